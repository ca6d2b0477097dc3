// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/xvfb.h"

namespace testing_support {

// Writes into `dir` a font directory that holds the cursor font only (which a server needs for
// itself) and returns its path.
std::string write_cursor_only_font_dir(const TempDir& dir);

// Replaces the font path of `server` for the rest of its life (the harness's servers never
// reset). A path set this way leaves out the server's built-in fonts unless it names
// "built-ins". False, with `error` filled, when the server refuses it.
bool set_font_path(const XvfbServer& server, const std::vector<std::string>& path,
                   std::string& error);

}  // namespace testing_support

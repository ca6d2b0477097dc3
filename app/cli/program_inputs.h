// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "toolkit/options/options.h"

namespace airplot {

// What this program tells the shared option parser about itself; the log's app value and
// extra columns come from here too.
const tilekit::AppInputs& program_inputs();

// The whole usage text: what --help prints and what every option error ends with.
std::string usage_text();

// The main window's title, by which window managers and the tests find the window.
inline constexpr const char* window_title = "airplot - util_cratewin";

}  // namespace airplot

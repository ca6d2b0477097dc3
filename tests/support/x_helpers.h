// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace testing_support {

// The first window below the root (searched depth first) whose WM_NAME is `title`; 0 when
// none appeared within the timeout.
Window wait_for_window(Display* display, const std::string& title, double timeout_seconds);

// 0xRRGGBB of one pixel of a drawable on a 24-bit TrueColor server.
std::uint32_t read_pixel(Display* display, Drawable drawable, int x, int y);

// Polls `condition` every 20 ms until it holds or the time is up.
bool eventually(const std::function<bool()>& condition, double timeout_seconds);

// Runs xdotool with the given arguments against `display_name`.
ProcessResult xdotool(const std::string& display_name, const std::vector<std::string>& args);

// Sends the window manager's close request (WM_PROTOCOLS / WM_DELETE_WINDOW) to `window`.
void send_delete_window(Display* display, Window window);

}  // namespace testing_support

// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

namespace airplot {

// Starts the background recording (CSV log, screenshot) for the new, not yet mapped window
// when one was asked for; may end the process when the log cannot be opened.
void start_recording(Display* display, Window window);

}  // namespace airplot

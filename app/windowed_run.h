// SPDX-License-Identifier: MIT
#pragma once

namespace airplot {

// Opens the display and the window, lays out the monitor, takes the first reading and runs
// until the window is closed. 0 after the close, 1 when the display cannot be opened
// ("airplot: cannot open display" on standard error).
int run_windowed();

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

#include "app/cli/run_plan.h"

namespace airplot {

// Opens the display and the window, lays out the monitor, takes the first reading and runs
// until the window is closed or --duration is over. 0 after the close, 1 when the display
// cannot be opened ("airplot: cannot open display" on standard error).
int run_windowed(RunPlan& plan);

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

#include "app/cli/run_plan.h"
#include "app/plan/plan_inputs.h"

namespace airplot {

// Opens the display and the window, lays out the monitor, takes the first reading and runs
// until the window is closed, --duration is over or SIGINT or SIGTERM comes. With --screenshot
// the run lasts until the worker has taken it, whatever --duration says. 0 after the close, the
// duration or a signal; 1 when the display cannot be opened ("airplot: cannot open display" on
// standard error) or the window was closed before the screenshot ("error: window closed before
// the screenshot"), or when a spot's position could not be written. With a floor plan in
// `floor` the window has the Plan view.
int run_windowed(RunPlan& plan, FloorPlanSurvey floor = {});

}  // namespace airplot

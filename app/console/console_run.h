// SPDX-License-Identifier: MIT
#pragma once

#include "app/cli/run_plan.h"

namespace airplot {

// --console: samples like the window does, with no X connection at all, printing the rows and
// messages on standard output, until SIGINT or SIGTERM or the end of --duration. Every second
// from the first is a tick: with no interface at the start the no-interface message comes
// once and the seconds until one appears are silent gaps. "--logging" works as in the window.
// A write to standard output that fails ends the run as a signal does: a reader that went away
// (EPIPE) with status 0 and nothing said, any other failure with "error: cannot write standard
// output: reason" and 1. Returns the exit status.
int run_console(RunPlan& plan);

}  // namespace airplot

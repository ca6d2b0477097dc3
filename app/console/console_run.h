// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>

#include "app/cli/run_plan.h"
#include "app/core/sampling_run.h"

namespace airplot {

// The console's reminders while a run has had no reading: "airplot: still no WiFi interface
// (N s)" every still_no_interface_seconds from `start` (on the run's clock), N the seconds
// since then.
struct NoInterfaceNotices {
    double start = 0.0;
    double next = start + still_no_interface_seconds;

    // After each tick: the reminders that are due, unless a reading has come.
    void after_tick(const SamplingRun& monitor, std::FILE* err);
};

// --console: samples like the window does, with no X connection at all, printing the rows and
// messages on standard output, until SIGINT or SIGTERM or the end of --duration. Every second
// from the first is a tick: with no interface at the start the no-interface message comes
// once, "airplot: still no WiFi interface (N s)" follows on standard error every 10 s until
// one appears, and the seconds meanwhile are gaps. A run of a --duration ends with
// run_closing_line on standard error. "--logging" works as in the window.
// A write to standard output that fails ends the run as a signal does: a reader that went away
// (EPIPE) with status 0 and nothing said, any other failure with "error: cannot write standard
// output: reason" and 1. Returns the exit status.
int run_console(RunPlan& plan);

}  // namespace airplot

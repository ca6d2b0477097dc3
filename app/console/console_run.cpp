// SPDX-License-Identifier: MIT
#include "app/console/console_run.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/console/console_output.h"
#include "app/core/sampling_run.h"
#include "app/window/recording_hook.h"
#include "toolkit/record/stop_signal.h"

namespace airplot {
namespace {

// One pass of the console loop at the monitor's clock: a due reading while live, else, once a
// second, a silent attempt at the first one.
void console_step(SamplingRun& monitor, double& next_attempt) {
    if (monitor.state.live) {
        if (reading_due(monitor)) run_tick(monitor, {});
    } else if (take_due_reading(next_attempt, monitor.clock())) {
        begin_live_run(monitor, {});
    }
}

double next_event(const SamplingRun& monitor, double next_attempt) {
    return monitor.state.live ? monitor.state.next_due : next_attempt;
}

// How a run whose standard output failed with `error` ends: a reader that went away (`| head`)
// is a normal end; anything else lost rows.
int status_after_output_error(int error) {
    if (error == 0 || error == EPIPE) return 0;
    std::fprintf(stderr, "error: cannot write standard output: %s\n", std::strerror(error));
    return 1;
}

}  // namespace

int run_console(RunPlan& plan) {
    // The stop signals end the run in order with status 0, with or without a worker.
    tilekit::open_wake_pipe();
    tilekit::install_stop_handlers();
    start_recording(nullptr, 0);

    SamplingRun monitor;
    // The rows' stream remembers why a write failed: a failed write ends the run like a signal.
    static WatchedOutput output;
    if (open_watched_output(STDOUT_FILENO, output)) monitor.out = output.file;
    monitor.source = std::move(plan.source);
    monitor.readings = plan.readings;
    const double start = monitor.clock();
    const double end = run_end(plan, start);

    double next_attempt = first_due_after(start);
    if (!begin_live_run(monitor, {})) print_message(monitor.out, no_reading_message(monitor, {}));
    while (!tilekit::stop_requested() && output.error == 0) {
        if (monitor.clock() >= end) break;
        console_step(monitor, next_attempt);
        const double now = monitor.clock();
        const double until = std::min(next_event(monitor, next_attempt), end);
        tilekit::wait_for_wake(seconds_until_due(until, now));
    }
    return status_after_output_error(output.error);
}

}  // namespace airplot

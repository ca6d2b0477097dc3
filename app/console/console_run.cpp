// SPDX-License-Identifier: MIT
#include "app/console/console_run.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/core/sampling_run.h"
#include "app/window/recording_hook.h"
#include "toolkit/record/stop_signal.h"
#include "toolkit/record/watched_output.h"

namespace airplot {
namespace {

// How a run whose standard output failed with `error` ends: a reader that went away (`| head`)
// is a normal end; anything else lost rows.
int status_after_output_error(int error) {
    if (error == 0 || error == EPIPE) return 0;
    std::fprintf(stderr, "error: cannot write standard output: %s\n", std::strerror(error));
    return 1;
}

}  // namespace

void NoInterfaceNotices::after_tick(const SamplingRun& monitor, std::FILE* err) {
    if (!monitor.awaiting_first_reading) return;
    while (monitor.clock() >= next) {
        print_message(err, still_no_interface_message(std::lround(next - start)));
        next += still_no_interface_seconds;
    }
}

int run_console(RunPlan& plan) {
    // The stop signals end the run in order with status 0, with or without a worker.
    tilekit::open_wake_pipe();
    tilekit::install_stop_handlers();
    start_recording(nullptr, 0);

    SamplingRun monitor;
    // The rows' stream remembers why a write failed: a failed write ends the run like a signal.
    static tilekit::WatchedOutput output;
    if (tilekit::open_watched_output(STDOUT_FILENO, output)) monitor.out = output.file;
    monitor.source = std::move(plan.source);
    monitor.readings = plan.readings;
    monitor.watchers = plan.watchers;
    monitor.ping = plan.ping;
    monitor.place = plan.place;
    const double start = monitor.clock();
    const double end = run_end(plan, start);

    // Live from the first second: a dead spot is gaps, not a run that has not begun.
    if (!begin_survey_run(monitor, {})) print_message(monitor.out, no_reading_message(monitor, {}));
    NoInterfaceNotices notices{start};
    while (!tilekit::stop_requested() && output.error == 0) {
        if (monitor.clock() >= end) break;
        if (reading_due(monitor)) run_tick(monitor, {});
        notices.after_tick(monitor, stderr);
        const double now = monitor.clock();
        tilekit::wait_for_wake(seconds_until_due(std::min(monitor.state.next_due, end), now));
    }
    // What the run measured, once it ends, whatever ended it.
    if (plan.duration_seconds) print_message(stderr, run_closing_line(monitor));
    return status_after_output_error(output.error);
}

}  // namespace airplot

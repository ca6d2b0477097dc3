// SPDX-License-Identifier: MIT
#include "app/console/console_run.h"

#include <algorithm>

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

}  // namespace

int run_console(RunPlan& plan) {
    // The stop signals end the run in order with status 0, with or without a worker.
    tilekit::open_wake_pipe();
    tilekit::install_stop_handlers();
    start_recording(nullptr, 0);

    SamplingRun monitor;
    monitor.source = std::move(plan.source);
    monitor.readings = plan.readings;
    const double start = monitor.clock();
    const double end = run_end(plan, start);

    double next_attempt = first_due_after(start);
    if (!begin_live_run(monitor, {})) print_message(monitor.out, no_reading_message(monitor, {}));
    while (!tilekit::stop_requested()) {
        if (monitor.clock() >= end) break;
        console_step(monitor, next_attempt);
        const double now = monitor.clock();
        const double until = std::min(next_event(monitor, next_attempt), end);
        tilekit::wait_for_wake(seconds_until_due(until, now));
    }
    return 0;
}

}  // namespace airplot

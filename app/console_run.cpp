// SPDX-License-Identifier: MIT
#include "app/console_run.h"

#include <algorithm>
#include <limits>

#include "app/recording_hook.h"
#include "app/sampling_run.h"
#include "toolkit/record/stop_signal.h"

namespace airplot {
namespace {

constexpr double no_end = std::numeric_limits<double>::infinity();

// Until the first reading: a silent attempt every second.
struct Polling {
    bool live = false;
    double next_attempt = 0.0;
};

// One pass of the console loop at the monitor's clock: a due reading or a due attempt.
void console_step(Monitor& monitor, Polling& polling) {
    if (polling.live) {
        if (reading_due(monitor)) run_tick(monitor, {});
        return;
    }
    if (!take_due_reading(polling.next_attempt, monitor.clock())) return;
    polling.live = begin_live_run(monitor, {});
}

double next_event(const Monitor& monitor, const Polling& polling) {
    return polling.live ? monitor.state.next_due : polling.next_attempt;
}

}  // namespace

int run_console(RunPlan& plan) {
    // The stop signals end the run in order with status 0, with or without a worker.
    tilekit::open_wake_pipe();
    tilekit::install_stop_handlers();
    start_recording(nullptr, 0);

    Monitor monitor;
    monitor.source = std::move(plan.source);
    monitor.readings = plan.readings;
    const double start = monitor.clock();
    const double end = plan.duration_seconds ? start + *plan.duration_seconds : no_end;

    Polling polling;
    polling.live = begin_live_run(monitor, {});
    if (!polling.live) {
        print_message(monitor.out, no_reading_message(monitor, {}));
        polling.next_attempt = first_due_after(start);
    }
    while (!tilekit::stop_requested()) {
        if (monitor.clock() >= end) break;
        console_step(monitor, polling);
        const double now = monitor.clock();
        const double until = std::min(next_event(monitor, polling), end);
        tilekit::wait_for_wake(seconds_until_due(until, now));
    }
    return 0;
}

}  // namespace airplot

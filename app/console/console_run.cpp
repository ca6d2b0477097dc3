// SPDX-License-Identifier: MIT
#include "app/console/console_run.h"

#include <algorithm>

#include "app/core/sampling_run.h"
#include "app/window/recording_hook.h"
#include "toolkit/record/stop_signal.h"

namespace airplot {

int run_console(RunPlan& plan) {
    // The stop signals end the run in order with status 0, with or without a worker.
    tilekit::open_wake_pipe();
    tilekit::install_stop_handlers();
    start_recording(nullptr, 0);

    SamplingRun monitor;
    monitor.source = std::move(plan.source);
    monitor.readings = plan.readings;
    monitor.place = plan.place;
    const double start = monitor.clock();
    const double end = run_end(plan, start);

    // Live from the first second: a dead spot is gaps, not a run that has not begun.
    if (!begin_survey_run(monitor, {})) print_message(monitor.out, no_reading_message(monitor, {}));
    while (!tilekit::stop_requested()) {
        if (monitor.clock() >= end) break;
        if (reading_due(monitor)) run_tick(monitor, {});
        const double now = monitor.clock();
        tilekit::wait_for_wake(seconds_until_due(std::min(monitor.state.next_due, end), now));
    }
    return 0;
}

}  // namespace airplot

// SPDX-License-Identifier: MIT
#include "app/console/scan_run.h"

#include <string>

#include "app/core/tick_schedule.h"
#include "app/scan/scan_table.h"
#include "app/survey/readings_log.h"
#include "toolkit/record/stop_signal.h"

namespace airplot {
namespace {

// The plan's own clocks and waits, or the real ones.
void fill_defaults(ScanPlan& plan) {
    // Each is filled in separately, so a caller can replace just the clock; the calls below rely
    // on none being empty.
    if (!plan.clock) plan.clock = monotonic_seconds;
    if (!plan.wall_clock) plan.wall_clock = wall_clock_ms;
    if (!plan.wait) plan.wait = tilekit::wait_for_wake;
    if (!plan.stop_requested) plan.stop_requested = tilekit::stop_requested;
}

// One scan, printed and logged, or its failure reported.
ScanStatus scan_once(ScanPlan& plan) {
    ScanResult result;
    std::string error;
    switch (plan.source->scan({}, ScanRequest::fresh, result, error)) {
        case ScanStatus::no_interface:
            std::fprintf(plan.out, "%s\n", no_scan_interface_message);
            std::fflush(plan.out);
            return ScanStatus::no_interface;
        case ScanStatus::failed:
            std::fprintf(plan.err, "error: %s\n", error.c_str());
            std::fflush(plan.err);
            return ScanStatus::failed;
        case ScanStatus::done:
            break;
    }
    std::fputs(format_scan(result).c_str(), plan.out);
    if (result.interrupted) std::fprintf(plan.out, "%s\n", interrupted_scan_note);
    std::fflush(plan.out);
    // The time stamp is read after the scan and its printing, not when the scan began.
    if (plan.log) log_scan(*plan.log, plan.wall_clock(), result);
    return ScanStatus::done;
}

}  // namespace

int run_scan(ScanPlan& plan) {
    fill_defaults(plan);
    // Read before the first scan, so the time that scan takes counts towards the duration.
    const double start = plan.clock();
    ScanStatus status = scan_once(plan);
    bool all_done = status == ScanStatus::done;
    // Without an interface there is nothing to repeat.
    if (!plan.duration_seconds || status == ScanStatus::no_interface) return all_done ? 0 : 1;
    const double end = start + *plan.duration_seconds;
    // Due times are counted from `start`, so slow scans do not shift them: a duration of 12 scans
    // at 0, 5 and 10, while one of 10 stops after 5, as the end itself is excluded.
    for (double next = start + scan_repeat_seconds; next < end; next += scan_repeat_seconds) {
        // A wait may end early, so the clock is asked again; when a scan overran the next due
        // time, the loop is skipped and the next scan follows at once.
        while (!plan.stop_requested() && plan.clock() < next)
            plan.wait(seconds_until_due(next, plan.clock()));
        if (plan.stop_requested()) break;
        std::fputs("\n", plan.out);
        status = scan_once(plan);
        if (status == ScanStatus::no_interface) return 1;
        // One failed scan keeps this false, whatever the later ones give.
        all_done = all_done && status == ScanStatus::done;
    }
    return all_done ? 0 : 1;
}

}  // namespace airplot

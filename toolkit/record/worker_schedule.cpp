// SPDX-License-Identifier: MIT
#include "toolkit/record/worker_schedule.h"

#include <algorithm>
#include <climits>

namespace tilekit {
namespace {

// Decides what the worker does on each pass of its loop and turns the resulting wait into a
// timeout for poll. plan_step picks the screenshot, a row or neither, and returns the due time
// that the caller hands back on the next pass. wait_for_wake then fixes a deadline with
// wait_deadline and measures what is left of it with seconds_until. No clock is read and no state
// kept here, so results depend on the arguments alone.
constexpr double longest_poll_seconds = 2147483.0;
constexpr double longest_deadline_seconds = 1e9;  // about 31 years
constexpr long nanoseconds_per_second = 1000000000L;

}  // namespace

double elapsed_seconds(std::chrono::nanoseconds since_start) {
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count()) /
           1000.0;
}

double next_row_due(double next_due, double elapsed, double interval_seconds) {
    next_due += interval_seconds;
    // A worker that fell behind skips the missed rows: with interval 5, due 5 and elapsed 12, the
    // next row comes at 17, not at 10.
    if (elapsed >= next_due) next_due = elapsed + interval_seconds;
    return next_due;
}

double wait_seconds(bool screenshot, bool logging, double next_due, double elapsed) {
    double target;
    if (screenshot && logging)
        target = std::min(screenshot_settle_seconds, next_due);
    else if (screenshot)
        target = screenshot_settle_seconds;
    else if (logging)
        target = next_due;
    else
        return idle_wait_seconds;
    return target - elapsed;
}

WorkerStep plan_step(const WorkerPlan& plan, double next_due, double elapsed) {
    WorkerStep step;
    step.next_due = next_due;
    if (plan.screenshot && elapsed >= screenshot_settle_seconds) {
        step.take_screenshot = true;
        return step;
    }
    if (plan.logging && elapsed >= next_due) {
        step.write_row = true;
        step.next_due = next_row_due(next_due, elapsed, plan.interval_seconds);
    }
    step.wait = wait_seconds(plan.screenshot, plan.logging, step.next_due, elapsed);
    return step;
}

timespec wait_deadline(const timespec& now, double wait) {
    wait = std::clamp(wait, 0.0, longest_deadline_seconds);
    const auto whole = static_cast<std::time_t>(wait);
    timespec deadline = now;
    deadline.tv_sec += whole;
    deadline.tv_nsec += static_cast<long>((wait - static_cast<double>(whole)) * 1e9);
    // Both parts are below one second, so a single carry is enough.
    if (deadline.tv_nsec >= nanoseconds_per_second) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= nanoseconds_per_second;
    }
    return deadline;
}

double seconds_until(const timespec& deadline, const timespec& now) {
    return static_cast<double>(deadline.tv_sec - now.tv_sec) +
           static_cast<double>(deadline.tv_nsec - now.tv_nsec) / 1e9;
}

int poll_timeout_ms(double remaining) {
    if (remaining > longest_poll_seconds) return INT_MAX;
    // Rounded up, so that poll does not time out before the deadline: 0.0004 s gives 1 ms, not 0.
    return static_cast<int>(remaining * 1000.0) + 1;
}

}  // namespace tilekit

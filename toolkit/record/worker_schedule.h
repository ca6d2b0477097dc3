// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <ctime>

namespace tilekit {

// The background worker's timing, in seconds since the worker started.

// The screenshot is taken once the window had this long to settle.
inline constexpr double screenshot_settle_seconds = 2.0;
// The wait when neither a screenshot nor a row is coming.
inline constexpr double idle_wait_seconds = 3600.0;

// Whole milliseconds (truncated) of `since_start`, in seconds.
double elapsed_seconds(std::chrono::nanoseconds since_start);

// When the row after the one written at `elapsed` is due: one interval after the previous due
// time, or, when the worker fell a whole interval behind, one interval from now.
double next_row_due(double next_due, double elapsed, double interval_seconds);

// How long to wait at `elapsed` for the next thing to do: the screenshot's settle time when
// one is wanted, the next row when logging, the earlier of both; idle_wait_seconds with
// neither. Not above 0 means: go round again at once.
double wait_seconds(bool screenshot, bool logging, double next_due, double elapsed);

// What the worker takes part in: a screenshot, a log, the log's interval.
struct WorkerPlan {
    bool screenshot = false;
    bool logging = false;
    double interval_seconds = 5.0;
};

// What the worker does on one turn of its loop at `elapsed`.
struct WorkerStep {
    bool take_screenshot = false;  // ends the process; nothing below applies then
    bool write_row = false;
    double next_due = 0.0;  // when the row after this turn's is due
    double wait = 0.0;      // then wait this long; not above 0: go round at once
};

WorkerStep plan_step(const WorkerPlan& plan, double next_due, double elapsed);

// `now` plus `wait` seconds, nanoseconds carried into seconds. Waits too long to be told
// apart from forever are shortened to a few decades, so that no count overflows.
timespec wait_deadline(const timespec& now, double wait);

// Seconds from `now` to `deadline`; negative once it has passed.
double seconds_until(const timespec& deadline, const timespec& now);

// The poll timeout for `remaining` seconds (> 0): milliseconds rounded up past the truncated
// value (t x 1000 truncated, plus 1), the largest int for more than 2147483 seconds.
int poll_timeout_ms(double remaining);

}  // namespace tilekit

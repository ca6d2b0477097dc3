// SPDX-License-Identifier: MIT
#include "app/core/tick_schedule.h"

#include <chrono>

namespace airplot {

// Reads the two clocks and keeps the beat of the readings, whose state is the next_due that the
// caller passes to take_due_reading and seconds_until_due.
double monotonic_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t wall_clock_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

double first_due_after(double now) {
    return now + sampling_interval_seconds;
}

bool take_due_reading(double& next_due, double now) {
    if (now < next_due) return false;
    next_due += sampling_interval_seconds;
    // With next_due 10.0, a call at 10.3 moves it to 11.0, keeping the beat; a call at 12.5 finds
    // 11.0 past too and sets 13.5.
    if (now >= next_due) next_due = first_due_after(now);
    return true;
}

double seconds_until_due(double next_due, double now) {
    return now < next_due ? next_due - now : 0.0;
}

}  // namespace airplot

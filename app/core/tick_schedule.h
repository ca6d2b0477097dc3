// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace airplot {

inline constexpr double sampling_interval_seconds = 1.0;

// Seconds on the monotonic clock, from an arbitrary origin.
double monotonic_seconds();

// Wall-clock milliseconds since the epoch, now: what time stamps are made of.
std::int64_t wall_clock_ms();

// The reading after one taken at `now`.
double first_due_after(double now);

// Readings are due every sampling_interval_seconds from the first one, whatever else happens
// meanwhile. True when a reading is due at `now`; `next_due` then moves on by one interval,
// or to one interval after `now` when the run fell more than an interval behind (a suspended
// machine): one reading, never a burst.
bool take_due_reading(double& next_due, double now);

// How long to wait at `now` for the reading due at `next_due`; 0 when it is due.
double seconds_until_due(double next_due, double now);

}  // namespace airplot

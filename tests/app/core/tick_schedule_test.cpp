// SPDX-License-Identifier: MIT
// The live reading's schedule as a function of the clock: readings due a second apart from the
// first one, whatever wakes the loop in between, and no burst after the machine stood still.
#include <gtest/gtest.h>

#include <vector>

#include "app/core/tick_schedule.h"

namespace {

using airplot::seconds_until_due;
using airplot::take_due_reading;

TEST(TickSchedule, OneReadingWhenDueAndTheNextASecondOnFromTheLastDueTime) {
    struct Case {
        const char* what;
        double next_due;
        double now;
        bool due;
        double next_after;
    };
    const Case cases[] = {
        {"early", 11.0, 10.999, false, 11.0},
        {"exactly due", 11.0, 11.0, true, 12.0},
        // Late by less than an interval: the schedule keeps its beat.
        {"late", 11.0, 11.7, true, 12.0},
        // A whole interval or more behind (a suspended machine): one reading, the next a
        // second after it.
        {"an interval behind", 11.0, 12.0, true, 13.0},
        {"long behind", 11.0, 3611.25, true, 3612.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double next_due = c.next_due;
        EXPECT_EQ(take_due_reading(next_due, c.now), c.due);
        EXPECT_DOUBLE_EQ(next_due, c.next_after);
    }
}

TEST(TickSchedule, WaitEndsAtTheDueTime) {
    EXPECT_DOUBLE_EQ(seconds_until_due(11.0, 10.25), 0.75);
    EXPECT_EQ(seconds_until_due(11.0, 11.0), 0.0);
    EXPECT_EQ(seconds_until_due(11.0, 12.5), 0.0);
}

// The loop's view: it wakes whenever input arrives or its wait (seconds_until_due) runs out,
// and takes a reading when one is due. Returns the times of the readings over `seconds`.
std::vector<double> readings_with_input_every(double input_interval, double seconds) {
    double next_due = airplot::first_due_after(0.0);
    double next_input = input_interval > 0 ? input_interval : seconds + 1;
    std::vector<double> taken;
    for (double now = 0.0;;) {
        const double timeout_at = now + seconds_until_due(next_due, now);
        now = std::min(timeout_at, next_input);
        if (now > seconds) break;
        if (now == next_input) next_input += input_interval;
        if (take_due_reading(next_due, now)) taken.push_back(now);
    }
    return taken;
}

TEST(TickSchedule, InputNeverHoldsReadingsBack) {
    for (double interval : {0.0, 0.02, 0.3, 0.999, 1.7}) {
        SCOPED_TRACE(interval);
        const std::vector<double> taken = readings_with_input_every(interval, 8.5);
        ASSERT_EQ(taken.size(), 8u);
        for (std::size_t i = 0; i < taken.size(); ++i)
            EXPECT_DOUBLE_EQ(taken[i], static_cast<double>(i + 1));
    }
}

}  // namespace

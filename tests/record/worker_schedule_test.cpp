// SPDX-License-Identifier: MIT
#include "toolkit/record/worker_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <vector>

namespace tk = tilekit;
using namespace std::chrono_literals;

namespace {

TEST(WorkerScheduleTest, ElapsedTimeCountsWholeMilliseconds) {
    struct Case {
        std::chrono::nanoseconds since_start;
        double seconds;
    } cases[] = {
        {0ns, 0.0},   {999999ns, 0.0},
        {1ms, 0.001}, {1999999999ns, 1.999},
        {2s, 2.0},    {3600s + 250ms + 999us, 3600.25},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(tk::elapsed_seconds(c.since_start), c.seconds) << c.since_start.count();
}

TEST(WorkerScheduleTest, NextRowIsOneIntervalOnUnlessAWholeIntervalWasMissed) {
    struct Case {
        double next_due, elapsed, interval, expected;
    } cases[] = {
        // on time
        {5.0, 5.0, 5.0, 10.0},
        // late, but within the interval: the grid is kept
        {5.0, 7.3, 5.0, 10.0},
        {5.0, 9.999, 5.0, 10.0},
        // a whole interval behind, or more after a pause: one interval from now
        {5.0, 10.0, 5.0, 15.0},
        {5.0, 23.4, 5.0, 28.4},
        // a quarter of a second
        {0.25, 0.25, 0.25, 0.5},
        {0.5, 0.501, 0.25, 0.75},
        {0.5, 0.75, 0.25, 1.0},
        {0.5, 0.8, 0.25, 1.05},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(tk::next_row_due(c.next_due, c.elapsed, c.interval), c.expected)
            << "due " << c.next_due << " at " << c.elapsed << " every " << c.interval;
}

TEST(WorkerScheduleTest, WaitAimsAtTheEarlierOfScreenshotAndRow) {
    struct Case {
        bool screenshot, logging;
        double next_due, elapsed, wait;
    } cases[] = {
        {true, false, 0.0, 0.0, 2.0},
        {true, false, 0.0, 1.5, 0.5},
        {false, true, 5.0, 0.001, 4.999},
        {true, true, 5.0, 0.0, 2.0},    // the screenshot comes first
        {true, true, 0.25, 0.0, 0.25},  // the row comes first
        {true, true, 1.75, 1.5, 0.25},
        {false, false, 0.0, 0.0, 3600.0},  // nothing to wait for
        {false, false, 0.0, 7200.0, 3600.0},
        {false, true, 5.0, 5.0, 0.0},  // due now: no wait
        {true, false, 0.0, 2.5, -0.5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(tk::wait_seconds(c.screenshot, c.logging, c.next_due, c.elapsed), c.wait, 1e-12)
            << c.screenshot << c.logging << " due " << c.next_due << " at " << c.elapsed;
}

TEST(WorkerScheduleTest, PollTimeoutRoundsUpPastTheTruncatedMillisecondsAndIsCapped) {
    struct Case {
        double remaining;
        int milliseconds;
    } cases[] = {
        {1e-9, 1},
        {0.0009, 1},
        {0.001, 2},
        {0.25, 251},
        {1.9994, 2000},
        {3600.0, 3600001},
        {2147483.0, 2147483001},
        {2147483.0001, INT_MAX},
        {1e300, INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tk::poll_timeout_ms(c.remaining), c.milliseconds) << c.remaining;
}

TEST(WorkerScheduleTest, DeadlineCarriesNanosecondsAndStaysFiniteForHugeWaits) {
    struct Case {
        timespec now;
        double wait;
        timespec deadline;
    } cases[] = {
        {{10, 0}, 3600.0, {3610, 0}},
        {{10, 900000000}, 0.25, {11, 150000000}},
        {{10, 999999999}, 0.000000001, {11, 0}},
        {{10, 500000000}, 0.0, {10, 500000000}},
        {{10, 500000000}, -3.0, {10, 500000000}},
    };
    for (const Case& c : cases) {
        const timespec d = tk::wait_deadline(c.now, c.wait);
        EXPECT_EQ(d.tv_sec, c.deadline.tv_sec) << c.wait;
        EXPECT_NEAR(static_cast<double>(d.tv_nsec), static_cast<double>(c.deadline.tv_nsec), 2)
            << c.wait;
        EXPECT_GE(d.tv_nsec, 0);
        EXPECT_LT(d.tv_nsec, 1000000000);
    }
    // An interval of 1e300 seconds passes the option parser; its wait must not overflow.
    const timespec now{1000, 0};
    const timespec far = tk::wait_deadline(now, 1e300);
    EXPECT_GT(far.tv_sec, now.tv_sec + 100L * 365 * 24 * 3600 / 10);
    EXPECT_GT(tk::seconds_until(far, now), 3600.0);
    EXPECT_EQ(tk::poll_timeout_ms(tk::seconds_until(far, now)), INT_MAX);
}

TEST(WorkerScheduleTest, SecondsUntilBorrowsAcrossTheSecond) {
    EXPECT_NEAR(tk::seconds_until({11, 100000000}, {10, 900000000}), 0.2, 1e-9);
    EXPECT_NEAR(tk::seconds_until({10, 900000000}, {11, 100000000}), -0.2, 1e-9);
    EXPECT_EQ(tk::seconds_until({5, 0}, {5, 0}), 0.0);
}

// The worker's loop run on a simulated clock: each wait ends a little after its deadline, as
// poll's rounded-up timeout does, and `pauses` stop the process at a moment for a while.
struct Timeline {
    std::vector<double> rows;
    double screenshot_at = -1;
};

struct Pause {
    double at, length;
};

Timeline simulate(const tk::WorkerPlan& plan, double until, std::vector<Pause> pauses = {}) {
    Timeline timeline;
    double clock = 0.0;
    double next_due = 0.0;
    if (plan.logging) {
        timeline.rows.push_back(0.0);
        next_due = plan.interval_seconds;
    }
    for (int turn = 0; turn < 100000 && clock < until; ++turn) {
        const double elapsed = std::floor(clock * 1000.0) / 1000.0;
        const tk::WorkerStep step = tk::plan_step(plan, next_due, elapsed);
        if (step.take_screenshot) {
            timeline.screenshot_at = clock;
            break;
        }
        if (step.write_row) timeline.rows.push_back(clock);
        next_due = step.next_due;
        const double before = clock;
        clock += 0.0002;  // the turn's own work
        if (step.wait > 0) clock += step.wait + 0.0007;
        for (const Pause& p : pauses)  // a wait that ends during a pause ends with the pause
            if (before < p.at && clock >= p.at) clock = std::max(clock, p.at + p.length);
    }
    return timeline;
}

TEST(WorkerScheduleTest, QuarterSecondIntervalGivesFourRowsASecond) {
    const Timeline timeline = simulate({false, true, 0.25}, 3.0);
    ASSERT_EQ(timeline.rows.size(), 12u);
    for (std::size_t i = 0; i < timeline.rows.size(); ++i) {
        EXPECT_GE(timeline.rows[i], 0.25 * i) << i;
        EXPECT_LT(timeline.rows[i], 0.25 * i + 0.005) << i;  // no drift accumulates
    }
    EXPECT_LT(timeline.screenshot_at, 0);
}

TEST(WorkerScheduleTest, ScreenshotAtTwoSecondsAfterTheRowsDueBeforeIt) {
    struct Case {
        double interval;
        std::size_t rows;
    } cases[] = {{0.25, 8}, {5.0, 1}, {1.0, 2}, {2.0, 1}};
    for (const Case& c : cases) {
        const Timeline timeline = simulate({true, true, c.interval}, 10.0);
        EXPECT_EQ(timeline.rows.size(), c.rows) << c.interval;
        EXPECT_GE(timeline.screenshot_at, 2.0) << c.interval;
        EXPECT_LT(timeline.screenshot_at, 2.01) << c.interval;
    }
    const Timeline alone = simulate({true, false, 5.0}, 10.0);
    EXPECT_TRUE(alone.rows.empty());
    EXPECT_GE(alone.screenshot_at, 2.0);
    EXPECT_LT(alone.screenshot_at, 2.01);
}

TEST(WorkerScheduleTest, AfterAPauseTheNextRowComesAtOnceAndTheScheduleRestarts) {
    const Timeline timeline = simulate({false, true, 5.0}, 45.0, {{12.0, 20.0}});
    ASSERT_GE(timeline.rows.size(), 6u);
    const double expected[] = {0, 5, 10, 32, 37, 42};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(timeline.rows[i], expected[i], 0.01) << i;

    // A pause shorter than the interval keeps the grid: the late row is written on waking and
    // the next one is back on time.
    const Timeline brief = simulate({false, true, 5.0}, 21.0, {{8.0, 3.0}});
    ASSERT_EQ(brief.rows.size(), 5u);
    const double on_grid[] = {0, 5, 11, 15, 20};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(brief.rows[i], on_grid[i], 0.01) << i;
}

}  // namespace

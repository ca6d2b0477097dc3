// SPDX-License-Identifier: MIT
// The console's reminders while a run has had no reading, on a clock the test moves.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/console/console_run.h"
#include "app/core/sampling_run.h"
#include "app/sources/wireless.h"
#include "tests/support/files.h"
#include "tests/support/output_capture.h"
#include "tests/support/wireless_fixture.h"

namespace {

namespace ts = testing_support;

TEST(NoInterfaceNotices, EveryTenSecondsUntilTheFirstReading) {
    ts::TempDir dir;
    ts::OutputCapture out, err;
    airplot::SamplingRun run;
    run.source = std::make_unique<airplot::WirelessTable>(dir.file("wireless"));
    run.out = out.file();
    double now = 100.0;
    run.clock = [&now] { return now; };
    ASSERT_FALSE(airplot::begin_survey_run(run, {}));
    airplot::NoInterfaceNotices notices{now};
    std::string said;
    // A tick a second; a late one (the machine was busy) says each notice it passed once.
    for (double at : {101.0, 109.0, 109.99, 110.0, 111.0, 119.0, 131.5}) {
        now = at;
        if (airplot::reading_due(run)) airplot::run_tick(run, {});
        notices.after_tick(run, err.file());
        said += std::to_string(static_cast<int>(at)) + ": " + err.take();
    }
    EXPECT_EQ(said,
              "101: 109: 109: 110: airplot: still no WiFi interface (10 s)\n111: 119: "
              "131: airplot: still no WiFi interface (20 s)\nairplot: still no WiFi interface "
              "(30 s)\n");
    // Once a reading came, nothing more is said.
    ts::write_wireless_table(dir.file("wireless"), {{"wlan0", 54, -56}});
    now = 140.5;
    ASSERT_TRUE(airplot::reading_due(run));
    airplot::run_tick(run, {});
    notices.after_tick(run, err.file());
    now = 160.0;
    notices.after_tick(run, err.file());
    EXPECT_EQ(err.take(), "");
}

}  // namespace

// SPDX-License-Identifier: MIT
// The metrics watching a sampling run: the run's ticks, gaps and roam decisions reach the
// textfile as the run makes them.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/sampling_run.h"
#include "app/metrics/metrics_watcher.h"
#include "tests/app/metrics/metrics_states.h"
#include "tests/support/files.h"
#include "tests/support/output_capture.h"

namespace {

namespace mt = metrics_testing;
namespace ts = testing_support;

// Its readings in turn; none: a failed reading.
struct Script : airplot::SignalSource {
    // One entry is used up by each read, failed ones included, so the index of an entry is also
    // the index of the step that sees it.
    std::vector<std::optional<airplot::Sample>> readings;
    std::size_t next = 0;
    bool read(std::string_view, airplot::Sample& sample) override {
        // The comma expression moves past the entry and then returns false, leaving sample
        // untouched. Reads beyond the end of the script fail in the same way.
        if (next >= readings.size() || !readings[next]) return ++next, false;
        sample = *readings[next++];
        return true;
    }
    std::vector<std::string> names() override { return {"wlan0"}; }
};

// The readings differ in access point and network name alone, so nothing else can cause or prevent
// a roam.
airplot::Sample on(const char* bssid, const char* ssid) {
    airplot::Sample reading = mt::linked_reading(bssid);
    reading.details.ssid = ssid;
    return reading;
}

TEST(MetricsWatcher, TakesTheRunsTicksAndRoams) {
    auto script = std::make_unique<Script>();
    // A gap between the two access points hides no roam; another network is none.
    script->readings = {on(mt::kAccessPointA, "home"), std::nullopt, on(mt::kAccessPointB, "home"),
                        on(mt::kAccessPointB, "home"), on(mt::kAccessPointA, "cafe")};
    ts::TempDir dir;
    airplot::MetricsFile file = airplot::metrics_file_at(dir.file("airplot.prom"));
    airplot::MetricsWatcher watcher;
    watcher.snapshot.version = "1.0.0";
    // The watcher keeps a pointer, so the file is declared before it and outlives it.
    watcher.file = &file;
    ts::OutputCapture out;
    airplot::SamplingRun run;
    run.out = out.file();
    // The run takes over the script, which is why the readings are filled in beforehand.
    run.source = std::move(script);
    run.watchers = {&watcher};

    struct Step {
        const char* tick;
        std::vector<std::string> lines;  // sample lines the file holds after it
    };
    // The opening part of the info line, up to the quote before the access point address; the
    // steps append the rest.
    const std::string info = R"(airplot_wifi_station_info{device="wlan0",bssid=")";
    // One step for each scripted reading, in the same order. The totals add up over the run: after
    // the last step there are 4 readings from 5 ticks, because one was a gap, and still 1 roam.
    const Step steps[] = {
        {"first reading",
         {info + mt::kAccessPointA + R"(",ssid="home",band="5",channel="36"} 1)",
          R"(airplot_wifi_up{device="wlan0"} 1)", R"(airplot_wifi_roams_total{device="wlan0"} 0)"}},
        {"gap",
         {R"(airplot_wifi_up{device="wlan0"} 0)", R"(airplot_wifi_gaps_total{device="wlan0"} 1)"}},
        {"roam across the gap",
         {info + mt::kAccessPointB + R"(",ssid="home",band="5",channel="36"} 1)",
          R"(airplot_wifi_roams_total{device="wlan0"} 1)"}},
        {"same access point", {R"(airplot_wifi_roams_total{device="wlan0"} 1)"}},
        {"another network",
         {info + mt::kAccessPointA + R"(",ssid="cafe",band="5",channel="36"} 1)",
          R"(airplot_wifi_roams_total{device="wlan0"} 1)",
          R"(airplot_wifi_readings_total{device="wlan0"} 4)"}},
    };
    ASSERT_TRUE(airplot::begin_live_run(run, ""));
    // The first reading is expected in the file as soon as begin_live_run returns, so step 0
    // checks without a tick; run_tick brings in each later one.
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].tick);
        if (i > 0) airplot::run_tick(run, "");
        const std::vector<std::string> lines = ts::lines_of(ts::read_file(file.path));
        // Whole lines are compared, and a count of 1 also rules out a series written twice.
        for (const std::string& line : steps[i].lines)
            EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
        // Step 1 is the gap, where no access point is known and the info line must be gone. In the
        // other steps a count of one shows that the line of the previous access point has not
        // stayed behind.
        EXPECT_EQ(ts::count_of(ts::read_file(file.path), "airplot_wifi_station_info{"),
                  i == 1 ? 0u : 1u);
    }
    EXPECT_FALSE(file.failed);
}

}  // namespace

// SPDX-License-Identifier: MIT
// A survey run as the console drives it, without a window: live from its first second, so a
// dead spot is gap rows in the readings file from the start, and the first reading that comes
// ends no outage.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/sampling_run.h"
#include "app/ping/ping_source.h"
#include "app/sources/wireless.h"
#include "app/survey/readings_log.h"
#include "tests/support/files.h"
#include "tests/support/output_capture.h"
#include "tests/support/wireless_fixture.h"

namespace {

namespace ts = testing_support;

const char* const kNoInterface = "airplot: no WiFi interface found (no rows in /proc/net/wireless)";

// A survey run on a wireless table in a temporary directory, with its readings file there and
// a clock the test moves.
struct SurveyRun {
    ts::TempDir dir;
    ts::OutputCapture out;
    airplot::ReadingsLog log;
    airplot::SamplingRun run;
    double now = 50.0;
    std::int64_t now_ms = 1797930902481;  // 2026-12-22T09:15:02.481Z

    SurveyRun() {
        std::string error;
        EXPECT_TRUE(airplot::open_readings_log(log, dir.file("readings.csv"), "shed", error))
            << error;
        run.source = std::make_unique<airplot::WirelessTable>(dir.file("wireless"));
        run.out = out.file();
        run.readings = &log;
        run.clock = [this] { return now; };
        run.wall_clock = [this] { return now_ms; };
    }
    void write_table(const std::vector<ts::WirelessRow>& rows) const {
        ts::write_wireless_table(dir.file("wireless"), rows);
    }
    // One second on, and the tick that is then due.
    airplot::TickOutcome next_tick(std::string_view wanted = {}) {
        now += 1.0;
        now_ms += 1000;
        EXPECT_TRUE(airplot::reading_due(run));
        return airplot::run_tick(run, wanted);
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> lines = ts::lines_of(ts::read_file(dir.file("readings.csv")));
        EXPECT_EQ(lines.at(0), airplot::readings_header);
        lines.erase(lines.begin());
        return lines;
    }
};

TEST(SurveyRun, ADeadSpotIsGapsFromTheFirstSecond) {
    SurveyRun s;  // no table at all
    EXPECT_FALSE(airplot::begin_survey_run(s.run, {}));
    const airplot::RunState& state = s.run.state;
    EXPECT_TRUE(state.live);
    EXPECT_EQ(state.sample_count, 1);
    EXPECT_EQ(state.next_due, 51.0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.next_tick(), airplot::TickOutcome::gap);
    // The caller says why once; the gaps themselves print nothing.
    EXPECT_EQ(s.out.take(), "");
    EXPECT_EQ(s.rows(), (std::vector<std::string>{
                            "2026-12-22T09:15:02.481Z,shed,,0,,,none,,,,,,,,,,,,,,,,,,,,,",
                            "2026-12-22T09:15:03.481Z,shed,,1,,,none,,,,,,,,,,,,,,,,,,,,,",
                            "2026-12-22T09:15:04.481Z,shed,,2,,,none,,,,,,,,,,,,,,,,,,,,,",
                            "2026-12-22T09:15:05.481Z,shed,,3,,,none,,,,,,,,,,,,,,,,,,,,,",
                            "2026-12-22T09:15:06.481Z,shed,,4,,,none,,,,,,,,,,,,,,,,,,,,,",
                        }));
    EXPECT_EQ(airplot::no_reading_message(s.run, {}), kNoInterface);
}

TEST(SurveyRun, TheFirstReadingAfterADeadStartEndsNoOutage) {
    SurveyRun s;
    s.write_table({});
    EXPECT_FALSE(airplot::begin_survey_run(s.run, {}));
    EXPECT_EQ(s.next_tick(), airplot::TickOutcome::gap);
    s.write_table({{"wlan0", 54, -56}});
    EXPECT_EQ(s.next_tick(), airplot::TickOutcome::reading);
    EXPECT_EQ(s.next_tick(), airplot::TickOutcome::reading);
    // Numbered on from the gaps, with a blank for each in the sparkline; no "back" message.
    EXPECT_EQ(s.out.take(),
              "[2] wlan0     -56 dBm good      link  77% |###########---------|   ▅\n"
              "[3] wlan0     -56 dBm good      link  77% |###########---------|   ▅▅\n");
    // A later outage is one.
    s.write_table({});
    EXPECT_EQ(s.next_tick(), airplot::TickOutcome::outage_started);
    s.write_table({{"wlan0", 54, -56}});
    EXPECT_EQ(s.next_tick(), airplot::TickOutcome::back);
    EXPECT_EQ(s.out.take(),
              "airplot: WiFi interface disappeared\n"
              "airplot: WiFi interface wlan0 back after 1 missed reading(s)\n"
              "[5] wlan0     -56 dBm good      link  77% |###########---------|   ▅▅ ▅\n");
    const std::vector<std::string> rows = s.rows();
    ASSERT_EQ(rows.size(), 6u);
    const char* const tails[] = {",shed,,0,,,none,,,,,,,,,,,,,,,,,,,,,",
                                 ",shed,,1,,,none,,,,,,,,,,,,,,,,,,,,,",
                                 ",shed,wlan0,2,-56,77,good,,,,,,,,,,,,,,,,,,,,,",
                                 ",shed,wlan0,3,-56,77,good,,,,,,,,,,,,,,,,,,,,,",
                                 ",shed,wlan0,4,,,none,,,,,,,,,,,,,,,,,,,,,",
                                 ",shed,wlan0,5,-56,77,good,,,,,,,,,,,,,,,,,,,,,"};
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].substr(24), tails[i]);
}

TEST(SurveyRun, AWantedNameNamesTheGapsBeforeItAppears) {
    SurveyRun s;
    s.write_table({{"wlan0", 54, -56}});
    EXPECT_FALSE(airplot::begin_survey_run(s.run, "wlan1"));
    EXPECT_EQ(s.next_tick("wlan1"), airplot::TickOutcome::gap);
    s.write_table({{"wlan0", 54, -56}, {"wlan1", 40, -60}});
    EXPECT_EQ(s.next_tick("wlan1"), airplot::TickOutcome::reading);
    const std::vector<std::string> rows = s.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].substr(24), ",shed,wlan1,0,,,none,,,,,,,,,,,,,,,,,,,,,");
    EXPECT_EQ(rows[1].substr(24), ",shed,wlan1,1,,,none,,,,,,,,,,,,,,,,,,,,,");
    EXPECT_EQ(rows[2].substr(24), ",shed,wlan1,2,-60,57,good,,,,,,,,,,,,,,,,,,,,,");
}

TEST(SurveyRun, AReadingAtOnceStartsLikeAnyLiveRun) {
    SurveyRun s;
    s.write_table({{"wlan0", 54, -56}});
    EXPECT_TRUE(airplot::begin_survey_run(s.run, {}));
    EXPECT_EQ(s.out.take(), "[0] wlan0     -56 dBm good      link  77% |###########---------| ▅\n");
    s.write_table({});
    EXPECT_EQ(s.next_tick(), airplot::TickOutcome::outage_started);
    s.write_table({{"wlan0", 54, -56}});
    EXPECT_EQ(s.next_tick(), airplot::TickOutcome::back);
    EXPECT_EQ(s.rows().size(), 3u);
}

// Readings as the test scripts them, one per read; none: the interface is not listed.
struct ScriptedSource final : airplot::SignalSource {
    std::deque<std::optional<airplot::Sample>> script;
    bool read(std::string_view, airplot::Sample& sample) override {
        std::optional<airplot::Sample> next = script.front();
        script.pop_front();
        if (next) sample = *next;
        return next.has_value();
    }
    std::vector<std::string> names() override { return {}; }
};

// Probes that hand out a new figure for each reading and note whose gateway was asked for.
struct RecordingProbes final : airplot::PingSource {
    int seconds = 0;
    std::vector<std::string> followed;
    airplot::PingFigures reading_second() override {
        ++seconds;
        return {airplot::TargetSecond{5, seconds % 5, 2.0 * seconds}, std::nullopt};
    }
    void link_changed(std::string_view interface) override { followed.emplace_back(interface); }
    std::vector<airplot::PingTargetStatus> status() const override { return {}; }
};

struct TickRecorder final : airplot::TickSink {
    std::vector<std::optional<airplot::PingFigures>> ticks;  // none: a tick without figures
    void take(const airplot::LiveTick& tick) override {
        ticks.push_back(tick.ping ? std::optional(*tick.ping) : std::nullopt);
    }
};

airplot::Sample linked(const char* interface, const char* bssid) {
    airplot::Sample sample;
    sample.interface = interface;
    sample.level = -60;
    sample.link = 50;
    sample.bssid = bssid;
    sample.details.ssid = "home";
    return sample;
}

TEST(SurveyRun, EchoFiguresGoWithEachReadingAndTheGatewayFollowsTheLink) {
    testing_support::OutputCapture out;
    auto source = std::make_unique<ScriptedSource>();
    const airplot::Sample first = linked("wlan0", "02:00:00:00:00:01");
    source->script = {first,
                      first,
                      linked("wlan0", "02:00:00:00:00:02"),  // a roam
                      std::nullopt,                          // a gap
                      linked("wlan0", "02:00:00:00:00:02"),  // back
                      linked("wlan1", "02:00:00:00:00:02")};
    RecordingProbes probes;
    TickRecorder ticks;
    airplot::SamplingRun run;
    run.source = std::move(source);
    run.out = out.file();
    run.ping = &probes;
    run.watchers = {&ticks};
    double now = 10.0;
    run.clock = [&] { return now; };
    ASSERT_TRUE(airplot::begin_survey_run(run, {}));
    for (int i = 0; i < 5; ++i) {
        now += 1.0;
        ASSERT_TRUE(airplot::reading_due(run));
        airplot::run_tick(run, {});
    }
    // The start, the roam, the end of the gap and the other interface; not the plain second
    // reading.
    EXPECT_EQ(probes.followed, (std::vector<std::string>{"wlan0", "wlan0", "wlan0", "wlan1"}));
    // Figures for each reading only, the same in the tick, the stored entry and the row.
    EXPECT_EQ(probes.seconds, 5);
    ASSERT_EQ(ticks.ticks.size(), 6u);
    EXPECT_EQ(ticks.ticks[3], std::nullopt);
    EXPECT_EQ(ticks.ticks[4]->gateway, (airplot::TargetSecond{5, 4, 8.0}));
    EXPECT_EQ(run.state.history[4].ping, *ticks.ticks[4]);
    const std::string rows = out.take();
    EXPECT_NE(rows.find("| \u2584\u2584\u2584 \u2584 gw 8.0 ms 80%\n"), std::string::npos) << rows;
}

}  // namespace

namespace {

TEST(RunTally, TheMedianOfEveryReadingOfTheRun) {
    struct Case {
        std::vector<int> levels;
        std::optional<int> median;
    };
    const Case cases[] = {
        {{}, std::nullopt},          {{-61}, -61},      {{-56, -70, -56}, -56},
        {{-60, -62}, -61},           {{-60, -61}, -61},  // -60.5, away from zero
        {{-40, -90, -50, -60}, -55},
    };
    for (const Case& c : cases) {
        airplot::RunTally tally;
        for (int level : c.levels) {
            ++tally.readings;
            ++tally.levels[level];
        }
        EXPECT_EQ(airplot::median_level(tally), c.median) << c.levels.size();
    }
}

// The counts are the whole run's, past what the history keeps; the place names it, else the
// interface, else the program when no interface was ever found.
TEST(RunTally, TheClosingLineSaysWhatTheRunMeasured) {
    SurveyRun s;
    EXPECT_FALSE(airplot::begin_survey_run(s.run, "wlan1"));
    s.next_tick("wlan1");
    EXPECT_EQ(airplot::run_closing_line(s.run), "airplot: airplot: 0 readings, 2 gaps, median -");
    s.run.place = "living room";
    EXPECT_EQ(airplot::run_closing_line(s.run),
              "airplot: living room: 0 readings, 2 gaps, median -");
    s.run.place.clear();
    s.write_table({{"wlan1", 40, -60}});
    for (int i = 0; i < 600; ++i) s.next_tick("wlan1");
    s.write_table({{"wlan1", 40, -71}});
    s.next_tick("wlan1");
    EXPECT_EQ(airplot::run_closing_line(s.run),
              "airplot: wlan1: 601 readings, 2 gaps, median -60 dBm");
    // Example data is never counted.
    airplot::Sample example;
    example.interface = "wlan0";
    example.level = -45;
    airplot::record_reading(s.run, example);
    EXPECT_EQ(s.run.tally.readings, 601);
}

// After example data, the first live row is announced; the example rows themselves are not.
TEST(SamplingRun, TheFirstLiveRowAfterExampleDataIsAnnounced) {
    SurveyRun s;
    airplot::Sample example;
    example.interface = "wlan0";
    example.level = -45;
    s.run.after_example = true;
    airplot::record_reading(s.run, example);
    EXPECT_EQ(s.out.take().rfind("[0] wlan0     -45 dBm", 0), 0u);
    s.write_table({{"wlan1", 40, -60}});
    airplot::reset_history(s.run.state);
    ASSERT_TRUE(airplot::begin_live_run(s.run, {}));
    s.next_tick();
    EXPECT_EQ(s.out.take(),
              "airplot: live readings from wlan1\n"
              "[0] wlan1     -60 dBm good      link  57% |##########----------| ▄\n"
              "[1] wlan1     -60 dBm good      link  57% |##########----------| ▄▄\n");
}

}  // namespace

// SPDX-License-Identifier: MIT
// Roams and changes of network: the messages made from two readings, and a run that prints
// them before the reading's row, across gaps, with the window's status line keeping a roam.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "app/core/link_change.h"
#include "app/core/sampling_run.h"
#include "app/window/controls.h"
#include "tests/app/window/monitor_test_support.h"
#include "tests/support/output_capture.h"

namespace {

using airplot::Sample;

// Checks what a change of link makes the program say, first from pairs of readings, then in the
// output of a live run, then in the window's status line. The run tests feed ScriptedSource from a
// deque: starting the run reads the first entry and each tick reads the next, with an empty entry
// standing for a missed reading. The script and the number of ticks therefore have to be changed
// together. The captured output is drained between steps, so an expected line is tied to the ticks
// since the last drain.
Sample reading(const std::string& bssid, std::optional<std::string> ssid, std::optional<int> freq,
               int level) {
    Sample sample;
    sample.interface = "wlan0";
    sample.level = level;
    sample.link = 50;
    sample.bssid = bssid;
    sample.freq_mhz = freq;
    sample.details.ssid = std::move(ssid);
    return sample;
}

const char* const ap_a = "02:00:00:00:00:0a";
const char* const ap_b = "02:00:00:00:00:0b";

TEST(LinkChange, Messages) {
    struct Case {
        const char* what;
        Sample before, now;
        std::string message;
    };
    // The network name decides first: two known, different names give "now on", even at one
    // address. With the names equal, or one of them unknown, a new address gives "roamed". An
    // empty address on either side gives no message, since there is nothing to compare. Control
    // bytes in a name come out escaped, so ESC prints as the four characters \x1b and never
    // reaches a terminal raw.
    const Case cases[] = {
        {"same access point", reading(ap_a, "home", 2412, -50), reading(ap_a, "home", 2412, -60),
         ""},
        {"roam", reading(ap_a, "home", 2412, -71), reading(ap_b, "home", 5180, -48),
         "airplot: roamed from 02:00:00:00:00:0a (2412 MHz, -71 dBm) to 02:00:00:00:00:0b "
         "(5180 MHz, -48 dBm)"},
        {"roam, frequency unknown", reading(ap_a, "home", std::nullopt, -71),
         reading(ap_b, "home", 5180, -48),
         "airplot: roamed from 02:00:00:00:00:0a (-- MHz, -71 dBm) to 02:00:00:00:00:0b (5180 "
         "MHz, -48 dBm)"},
        {"roam, SSID unknown on one side", reading(ap_a, std::nullopt, 2412, -71),
         reading(ap_b, "home", 2412, -48),
         "airplot: roamed from 02:00:00:00:00:0a (2412 MHz, -71 dBm) to 02:00:00:00:00:0b "
         "(2412 MHz, -48 dBm)"},
        {"another network", reading(ap_a, "home", 2412, -50), reading(ap_b, "cafe", 5180, -60),
         "airplot: now on cafe (02:00:00:00:00:0b, 5180 MHz)"},
        {"another network, same access point", reading(ap_a, "home", 2412, -50),
         reading(ap_a, "home-guest", 2412, -50),
         "airplot: now on home-guest (02:00:00:00:00:0a, 2412 MHz)"},
        {"a network name with control bytes", reading(ap_a, "home", 2412, -50),
         reading(ap_b, "x\x1b[2Jy", 2412, -50),
         "airplot: now on x\\x1b[2Jy (02:00:00:00:00:0b, 2412 MHz)"},
        {"the table knows no access point", reading("", std::nullopt, std::nullopt, -50),
         reading(ap_b, "home", 2412, -50), ""},
        {"the access point is no longer known", reading(ap_a, "home", 2412, -50),
         reading("", std::nullopt, std::nullopt, -50), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = airplot::link_change_message(c.before, c.now);
        EXPECT_EQ(message, c.message);
        // Ties the recogniser to the maker: each message made must be recognised, and the empty
        // string must not be.
        EXPECT_EQ(airplot::is_link_change_message(message), !c.message.empty());
    }
    // This line also starts with "airplot: ", so that prefix alone must not count as a link
    // change.
    EXPECT_FALSE(airplot::is_link_change_message("airplot: live sampling wlan0 (interval 1.0s)"));
}

// A source that gives its readings in turn; none: a failed reading.
struct ScriptedSource : airplot::SignalSource {
    // Points at the test's own deque, so a test can refill the script after the source has been
    // moved into the run.
    std::deque<std::optional<Sample>>* script;
    explicit ScriptedSource(std::deque<std::optional<Sample>>* s) : script(s) {}
    bool read(std::string_view, Sample& sample) override {
        // A used-up script reads as a failure too; front() on an empty deque would be undefined.
        if (script->empty()) return false;
        std::optional<Sample> next = script->front();
        script->pop_front();
        // The entry is already popped here, so one empty entry makes exactly one missed reading,
        // and sample is left untouched.
        if (!next) return false;
        sample = *next;
        return true;
    }
    std::vector<std::string> names() override { return {"wlan0"}; }
};

// The two misses between the access points must not lose the link before them: the message still
// gives -70 dBm, the level of the last good reading.
TEST(LinkChange, PrintedBeforeTheRowAcrossGaps) {
    std::deque<std::optional<Sample>> script = {reading(ap_a, "home", 2412, -70),
                                                std::nullopt,
                                                std::nullopt,
                                                reading(ap_b, "home", 5180, -50),
                                                reading(ap_b, "home", 5180, -52),
                                                reading(ap_a, "cafe", 2412, -60)};
    testing_support::OutputCapture out;
    airplot::SamplingRun run;
    run.out = out.file();
    run.source = std::make_unique<ScriptedSource>(&script);
    ASSERT_TRUE(airplot::begin_live_run(run, ""));
    // Drops what the start printed, so that later searches see only the ticks.
    out.take();
    airplot::run_tick(run, "");
    airplot::run_tick(run, "");
    out.take();
    airplot::run_tick(run, "");
    const std::string back = out.take();
    const std::string roam =
        "airplot: roamed from 02:00:00:00:00:0a (2412 MHz, -70 dBm) to 02:00:00:00:00:0b (5180 "
        "MHz, -50 dBm)\n";
    // After the back message, before the row.
    EXPECT_EQ(back.find("airplot: WiFi interface wlan0 back after 2 missed reading(s)\n" + roam),
              0u)
        << back;
    // If the message were the last thing printed, its end would equal the output's length; a
    // difference means that more text comes after it.
    EXPECT_NE(back.find(roam) + roam.size(), back.size()) << "the row follows";
    // The run keeps the message without the newline that the printed line ends with.
    EXPECT_EQ(run.link_change, roam.substr(0, roam.size() - 1));
    airplot::run_tick(run, "");
    EXPECT_EQ(out.take().find("airplot:"), std::string::npos);
    // The field describes the latest reading only: a second one from the same access point empties
    // it.
    EXPECT_EQ(run.link_change, "");
    airplot::run_tick(run, "");
    // The address changes here as well, from 0b to 0a, but the name goes from home to cafe, so the
    // network message wins over a roam. Position 0 puts it ahead of the row.
    EXPECT_EQ(out.take().find("airplot: now on cafe (02:00:00:00:00:0a, 2412 MHz)\n"), 0u);
}

// The middle reading succeeds but carries no address, so it must not replace the link that the
// next one is compared with. The expected text shows this: it gives -70 dBm from the first
// reading, not -60 from the middle one.
TEST(LinkChange, AReadingWithoutItsAccessPointHidesNoRoam) {
    // The default source gives the table's level alone when nl80211 did not answer.
    std::deque<std::optional<Sample>> script = {reading(ap_a, "home", 2412, -70),
                                                reading("", std::nullopt, std::nullopt, -60),
                                                reading(ap_b, "home", 2462, -50)};
    testing_support::OutputCapture out;
    airplot::SamplingRun run;
    run.out = out.file();
    run.source = std::make_unique<ScriptedSource>(&script);
    ASSERT_TRUE(airplot::begin_live_run(run, ""));
    airplot::run_tick(run, "");
    out.take();
    airplot::run_tick(run, "");
    EXPECT_EQ(out.take().find("airplot: roamed from 02:00:00:00:00:0a (2412 MHz, -70 dBm) to "
                              "02:00:00:00:00:0b (2462 MHz, -50 dBm)\n"),
              0u);
    // A new run starts without one to roam from.
    script = {reading(ap_a, "home", 2412, -70)};
    // The last link was 0b and the refilled script gives 0a, so a link kept from the earlier run
    // would show up here as a roam.
    ASSERT_TRUE(airplot::begin_live_run(run, ""));
    EXPECT_EQ(out.take().find("airplot: roamed"), std::string::npos);
}

// The status line outlives the run's own link_change field: a plain reading leaves the roam
// standing, an outage replaces it, and the return brings the live text instead of the old roam.
TEST(LinkChange, TheStatusLineKeepsARoamUntilAnotherMessage) {
    monitor_testing::MonitorFixture m;
    std::deque<std::optional<Sample>> script = {
        reading(ap_a, "home", 2412, -70), reading(ap_b, "home", 5180, -50),
        reading(ap_b, "home", 5180, -51), std::nullopt, reading(ap_b, "home", 5180, -52)};
    m->run.source = std::make_unique<ScriptedSource>(&script);
    airplot::start_sampling(*m);
    const std::string live = airplot::live_status_text("wlan0");
    EXPECT_EQ(m->status.text, live);
    airplot::sampling_tick(*m);
    const std::string roam =
        "airplot: roamed from 02:00:00:00:00:0a (2412 MHz, -70 dBm) to 02:00:00:00:00:0b (5180 "
        "MHz, -50 dBm)";
    EXPECT_EQ(m->status.text, roam);
    // Same access point as before, so no new message arises and the text must stay.
    airplot::sampling_tick(*m);
    EXPECT_EQ(m->status.text, roam);
    airplot::sampling_tick(*m);
    EXPECT_EQ(m->status.text, airplot::interface_disappeared_message);
    // The access point is the one from before the gap, so the return is no roam and the normal
    // live text comes back.
    airplot::sampling_tick(*m);
    EXPECT_EQ(m->status.text, live);
}

}  // namespace

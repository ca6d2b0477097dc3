// SPDX-License-Identifier: MIT
// What the window's views say of the echo probes: the summary line's figures and the first
// words of the verdict over the newest readings, and the chart's read-out of a second.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/core/run_state.h"
#include "app/window/views.h"
#include "tests/app/window/monitor_test_support.h"

namespace {

using airplot::PingFigures;
using airplot::PingRole;
using airplot::RunState;
using airplot::TargetSecond;

// The order of roles here is the order in which the summary line prints them, "gw" before "net".
const std::vector<PingRole> kGateway = {PingRole::gateway};
const std::vector<PingRole> kBoth = {PingRole::gateway, PingRole::internet};

// A second of five requests, `lost` of them lost; the median where any was answered.
TargetSecond second_of(int lost, double rtt_ms) {
    // With five requests each lost one is a 20% share, so `lost` = 2 reads as "40% lost" in the
    // expected texts.
    TargetSecond second{5, lost, std::nullopt};
    // With all five lost the median stays empty and `rtt_ms` is ignored, which is why all_lost can
    // pass 0 and still be shown as "-- ms".
    if (lost < 5) second.median_rtt_ms = rtt_ms;
    return second;
}

// `count` readings at `level`, each with `figures`, after what `state` holds.
void add(RunState& state, int count, int level, const PingFigures& figures) {
    for (int i = 0; i < count; ++i) {
        airplot::HistoryEntry entry = airplot::reading_entry(level, 54);
        entry.ping = figures;
        airplot::store_entry(state, entry);
        // Each stored entry is matched by one step of the count, as in add_gap(), so the sample
        // numbers of the read-out follow the entries.
        ++state.sample_count;
    }
}

// A gap takes a place and a sample number like a reading, but has no level and no figures: after
// three readings it reads "no reading, sample 3".
void add_gap(RunState& state) {
    airplot::store_entry(state, airplot::gap_entry());
    ++state.sample_count;
}

TEST(PingSummary, TheNewestFiguresAndTheVerdictsFirstWords) {
    // The first figure belongs to the gateway and the second to the internet host, whichever roles
    // a case asks for.
    const PingFigures clean = {second_of(0, 3.2), second_of(0, 18.4)};
    const PingFigures far_loss = {second_of(0, 3.2), second_of(2, 18.4)};
    const PingFigures all_lost = {second_of(5, 0), second_of(5, 0)};
    struct Case {
        const char* what;
        std::vector<PingRole> roles;
        std::function<void(RunState&)> fill;
        std::string figures, verdict;
    };
    // The roles decide what is printed: with none both texts are empty, although the entries carry
    // figures.
    const Case cases[] = {
        {"not pinging", {}, [&](RunState& s) { add(s, 40, -50, clean); }, "", ""},
        {"no entry yet", kGateway, [](RunState&) {}, "", ""},
        {"the gateway alone", kGateway,
         [&](RunState& s) {
             add(s, 1, -50, {second_of(0, 3.2), std::nullopt});
         },
         " | gw 3.2 ms, 0% lost", " | cause: too few readings to tell"},
        {"both, the far host losing a share", kBoth, [&](RunState& s) { add(s, 1, -50, far_loss); },
         " | gw 3.2 ms, 0% lost | net 18.4 ms, 40% lost", " | cause: too few readings to tell"},
        {"nothing answered, no request, no figures yet", kBoth,
         [&](RunState& s) {
             // Two kinds of "--" meet here: five lost of five leaves no median but a share of
             // 100%, while a second without requests has no share either.
             add(s, 1, -50, {second_of(5, 0), TargetSecond{}});
         },
         " | gw -- ms, 100% lost | net -- ms, -- lost", " | cause: too few readings to tell"},
        {"the first readings, before the probes have a second", kBoth,
         [&](RunState& s) { add(s, 1, -50, {}); }, " | gw -- | net --",
         " | cause: too few readings to tell"},
        {"a gap is newest: no figures", kGateway,
         [&](RunState& s) {
             // The clean reading must not show through the gap: the figures come from the newest
             // entry alone, while the verdict still has a reading to speak of.
             add(s, 1, -50, clean);
             add_gap(s);
         },
         "", " | cause: too few readings to tell"},
        {"loss while the signal is weak", kBoth,
         [&](RunState& s) {
             // The loss falls only on the 15 weak readings, and the clean ones at the end show
             // that the verdict looks back further than the figures do.
             add(s, 20, -50, clean);
             add(s, 15, -80, all_lost);
             add(s, 5, -50, clean);
         },
         " | gw 3.2 ms, 0% lost | net 18.4 ms, 0% lost", " | cause: the WiFi"},
        {"loss beyond the gateway", kBoth, [&](RunState& s) { add(s, 35, -50, far_loss); },
         " | gw 3.2 ms, 0% lost | net 18.4 ms, 40% lost", " | cause: beyond the WiFi"},
        {"no loss", kBoth, [&](RunState& s) { add(s, 30, -50, clean); },
         " | gw 3.2 ms, 0% lost | net 18.4 ms, 0% lost", " | cause: no loss pattern"},
        // Weak and lossy long ago, then 300 clean readings (and gaps, which are no readings).
        {"only the newest 300 readings", kBoth,
         [&](RunState& s) {
             // The newest 300 readings are the last 200 and the 100 before the gaps, all clean;
             // one reading further back would be weak and lossy.
             add(s, 100, -80, all_lost);
             add(s, 100, -50, clean);
             for (int i = 0; i < 10; ++i) add_gap(s);
             add(s, 200, -50, clean);
         },
         " | gw 3.2 ms, 0% lost | net 18.4 ms, 0% lost", " | cause: no loss pattern"},
        {"the 300th reading back still counts", kBoth,
         [&](RunState& s) {
             // After 299 clean readings the 300th back is the last lossy one, and that single
             // reading is enough to change the verdict.
             add(s, 100, -80, all_lost);
             add(s, 299, -50, clean);
         },
         " | gw 3.2 ms, 0% lost | net 18.4 ms, 0% lost", " | cause: the WiFi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunState state;
        c.fill(state);
        EXPECT_EQ(airplot::ping_figures_summary(state, c.roles), c.figures);
        EXPECT_EQ(airplot::ping_verdict_summary(state, c.roles), c.verdict);
    }
}

// The line ends with the verdict, which it keeps whole when it is cut; example data was never
// pinged.
TEST(PingSummary, TheSummaryLineEndsWithTheVerdict) {
    monitor_testing::MonitorFixture m;
    m->ping_roles = kGateway;
    m->run.state.interface_name = "wlan0";
    add(m->run.state, 3, -55, {second_of(1, 2.5), std::nullopt});
    airplot::refresh_views(*m);
    // The separator is part of the text, because kept_end below is compared with the length of the
    // whole ending, " | " included.
    const std::string verdict = " | cause: too few readings to tell";
    EXPECT_TRUE(m->summary.text.starts_with("wlan0: -55 dBm (good)")) << m->summary.text;
    EXPECT_TRUE(m->summary.text.ends_with(" | trend: flat | gw 2.5 ms, 20% lost" + verdict))
        << m->summary.text;
    EXPECT_EQ(m->summary.kept_end, verdict.size());

    // Only the flag changes. The readings and the roles stay, so it is the flag alone that removes
    // the figures and the kept ending.
    m->showing_example = true;
    airplot::refresh_views(*m);
    EXPECT_TRUE(m->summary.text.starts_with("example: ")) << m->summary.text;
    EXPECT_EQ(m->summary.text.find(" gw "), std::string::npos) << m->summary.text;
    EXPECT_EQ(m->summary.kept_end, 0u);
}

TEST(ChartReadout, AReadingsSecondOfEchoFigures) {
    RunState state;
    add(state, 1, -68, {second_of(0, 3.2), second_of(1, 18.4)});
    // A target without a second is left out of the read-out altogether, where the summary line
    // would say "gw --".
    add(state, 1, -60, {std::nullopt, second_of(5, 0)});
    add(state, 1, -61, {});
    add_gap(state);
    EXPECT_EQ(airplot::chart_readout(state, 0),
              "-68 dBm, sample 0, 0.0 s; gw 3.2 ms, 0% lost; net 18.4 ms, 20% lost");
    EXPECT_EQ(airplot::chart_readout(state, 1), "-60 dBm, sample 1, 1.0 s; net -- ms, 100% lost");
    EXPECT_EQ(airplot::chart_readout(state, 2), "-61 dBm, sample 2, 2.0 s");
    EXPECT_EQ(airplot::chart_readout(state, 3), "no reading, sample 3, 3.0 s");
}

}  // namespace

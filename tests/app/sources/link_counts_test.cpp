// SPDX-License-Identifier: MIT
// Counts since the previous reading from the kernel's running totals: forward, back (counting
// again from zero), unknown; the busy share of a channel; and a sequence of readings through
// a roam, a change of interface and a change of channel.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "app/sources/link_counts.h"

namespace {

using airplot::LinkTotals;
using airplot::Nl80211Peer;
using airplot::Nl80211SurveyEntry;
using airplot::Sample;
using std::nullopt;

TEST(LinkCounts, CounterDelta) {
    struct Case {
        std::optional<std::uint64_t> previous, current;
        std::optional<long long> delta;
    };
    const Case cases[] = {
        {100, 130, 30},
        {100, 100, 0},
        {100, 7, 7},  // went back: counts from zero
        {0, 0, 0},
        {nullopt, 5, nullopt},
        {5, nullopt, nullopt},
        {nullopt, nullopt, nullopt},
        {0, 4294967295u, 4294967295ll},
    };
    for (const Case& c : cases) EXPECT_EQ(airplot::counter_delta(c.previous, c.current), c.delta);
}

TEST(LinkCounts, BusyPercent) {
    struct Case {
        std::optional<std::uint64_t> active0, busy0, active1, busy1;
        std::optional<int> percent;
    };
    const Case cases[] = {
        {1000, 100, 2000, 280, 18},
        {1000, 100, 2000, 100, 0},
        {1000, 100, 2000, 1100, 100},
        {1000, 100, 2000, 1500, 100},     // capped
        {1000, 100, 1000, 100, nullopt},  // no time passed on the channel
        {1000, 100, 300, 60, 20},         // times went back: from zero
        {nullopt, 100, 2000, 280, nullopt},
        {1000, nullopt, 2000, 280, nullopt},
        {1000, 100, 2000, nullopt, nullopt},
        {1000, 100, 1200, 101, 1},  // 0.5 halves up
    };
    for (const Case& c : cases)
        EXPECT_EQ(airplot::busy_percent(c.active0, c.busy0, c.active1, c.busy1), c.percent);
}

Nl80211Peer figures(std::uint32_t packets, std::uint32_t retries, std::uint32_t failed,
                    std::uint32_t beacons) {
    Nl80211Peer p;
    p.tx_packets = packets;
    p.tx_retries = retries;
    p.tx_failed = failed;
    p.beacon_loss = beacons;
    return p;
}

struct Step {
    const char* what;
    std::string interface;
    std::string bssid;
    Nl80211Peer peer;
    std::optional<Nl80211SurveyEntry> survey;
    std::optional<long long> packets, retries, failed, beacons;
    std::optional<int> noise, busy;
};

TEST(LinkCounts, ASequenceOfReadings) {
    const Nl80211SurveyEntry ch1a{2412, true, -95, 10000, 1000};
    const Nl80211SurveyEntry ch1b{2412, true, -94, 11000, 1250};
    const Nl80211SurveyEntry ch36{5180, false, -100, 50000, 5000};
    const Nl80211SurveyEntry ch36b{5180, false, -99, 51000, 5100};
    const Nl80211SurveyEntry ch36c{5180, false, -99, 52000, 5100};
    const char* a = "02:00:00:00:00:0a";
    const char* b = "02:00:00:00:00:0b";
    const Step steps[] = {
        {"first: nothing to count against", "wlan0", a, figures(100, 10, 1, 0), ch1a, nullopt,
         nullopt, nullopt, nullopt, -95, nullopt},
        {"second", "wlan0", a, figures(150, 14, 1, 2), ch1b, 50, 4, 0, 2, -94, 25},
        {"a counter went back on the same access point", "wlan0", a, figures(20, 15, 1, 2), nullopt,
         20, 1, 0, 0, nullopt, nullopt},
        {"roamed: the new entry counts from its association", "wlan0", b, figures(30, 2, 0, 0),
         ch36, 30, 2, 0, 0, -100, nullopt},
        {"the same channel again", "wlan0", b, figures(40, 2, 0, 1), ch36b, 10, 0, 0, 1, -99, 10},
        {"another interface: nothing to count against", "wlan1", b, figures(45, 2, 0, 1), ch36b,
         nullopt, nullopt, nullopt, nullopt, -99, nullopt},
        {"counts unknown", "wlan1", b, Nl80211Peer{}, ch36b, nullopt, nullopt, nullopt, nullopt,
         -99, nullopt},
        {"known again: the unknown reading left nothing to count against", "wlan1", b,
         figures(50, 3, 0, 1), ch36c, nullopt, nullopt, nullopt, nullopt, -99, 0},
    };
    LinkTotals previous;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Sample sample;
        sample.interface = step.interface;
        sample.bssid = step.bssid;
        airplot::add_link_counts(step.peer, step.survey ? &*step.survey : nullptr, previous,
                                 sample);
        EXPECT_EQ(sample.details.tx_packets, step.packets);
        EXPECT_EQ(sample.details.tx_retries, step.retries);
        EXPECT_EQ(sample.details.tx_failed, step.failed);
        EXPECT_EQ(sample.details.beacon_loss, step.beacons);
        EXPECT_EQ(sample.details.noise_dbm, step.noise);
        EXPECT_EQ(sample.details.busy_percent, step.busy);
    }
}

}  // namespace

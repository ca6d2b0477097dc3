// SPDX-License-Identifier: MIT
// Counts since the previous reading from the kernel's running totals: forward, back (a wrap
// within one association, else counting again from zero), unknown; the busy share of a
// channel; a sequence of readings through a roam, a change of interface and a change of
// channel; one association told by its connected time; a multi-link connection changing links.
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

TEST(LinkCounts, StationCountDelta) {
    using airplot::Association;
    struct Case {
        std::optional<std::uint32_t> previous, current;
        Association association;
        std::optional<long long> delta;
    };
    const Case cases[] = {
        {100, 130, Association::same, 30},
        {100, 130, Association::unknown, 30},
        {100, 130, Association::new_one, 130},    // counted from the association
        {4294967290u, 5, Association::same, 11},  // wrapped at 2^32
        {4294967295u, 0, Association::same, 1},
        {4294967290u, 5, Association::unknown, 5},  // nothing tells a wrap: counted anew
        {4294967290u, 5, Association::new_one, 5},
        {100, 100, Association::same, 0},
        {nullopt, 5, Association::same, nullopt},
        {nullopt, 5, Association::new_one, 5},
        {5, nullopt, Association::new_one, nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(airplot::station_count_delta(c.previous, c.current, c.association), c.delta)
            << (c.previous ? std::to_string(*c.previous) : "-") << " -> "
            << (c.current ? std::to_string(*c.current) : "-");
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

// One reading of wlan0 through add_link_counts: `packets` sent in all, `connected` seconds of
// association, on `bssid` (and, of a multi-link access point, the link `link` on `freq`).
Sample counted(LinkTotals& previous, std::uint32_t packets, std::optional<std::uint32_t> connected,
               const char* bssid, std::optional<int> freq = nullopt, const char* link = nullptr) {
    Nl80211Peer peer = figures(packets, 0, 0, 0);
    peer.connected_seconds = connected;
    Sample sample;
    sample.interface = "wlan0";
    sample.bssid = bssid;
    sample.freq_mhz = freq;
    if (link) sample.details.link_bssid = link;
    airplot::add_link_counts(peer, nullptr, previous, sample);
    return sample;
}

// The connected time tells one association from the next on the same access point.
TEST(LinkCounts, OneAssociationOrTheNext) {
    struct Reading {
        const char* what;
        std::uint32_t packets;
        std::optional<std::uint32_t> connected;
        std::optional<long long> counted;
    };
    const Reading readings[] = {
        {"first", 4294967000u, 500, nullopt},
        {"wrapped while connected", 200, 501, 496},
        {"same second", 300, 501, 100},
        {"connected again: counts from zero", 40, 2, 40},
        {"no connected time, lower: counted anew", 10, nullopt, 10},
        {"no connected time, higher", 25, nullopt, 15},
    };
    LinkTotals previous;
    for (const Reading& reading : readings) {
        SCOPED_TRACE(reading.what);
        EXPECT_EQ(counted(previous, reading.packets, reading.connected, "02:00:00:00:00:0a")
                      .details.tx_packets,
                  reading.counted);
    }
}

// A multi-link connection keeps its BSSID (the MLD address) and its counts when the strongest
// link changes; the reading says which link it took before, until the link changes again or a
// new association begins.
TEST(LinkCounts, MultiLinkChangeOfLink) {
    struct Reading {
        const char* what;
        const char* bssid;
        const char* link;
        int freq;
        std::uint32_t packets, connected;
        std::optional<long long> counted;
        std::optional<int> previous_link;
    };
    const char* mld = "0a:0b:0c:0d:0e:0f";
    const char* other = "0a:0b:0c:0d:0e:ff";
    const char* on5 = "0a:00:00:00:00:01";
    const char* on6 = "0a:00:00:00:00:02";
    const Reading readings[] = {
        {"on 5 GHz", mld, on5, 5180, 10, 60, nullopt, nullopt},
        {"6 GHz link now the strongest", mld, on6, 5955, 100020, 61, 100010, 5180},
        {"stays on 6 GHz: the change is still told", mld, on6, 5955, 100030, 62, 10, 5180},
        {"back on 5 GHz", mld, on5, 5180, 100040, 63, 10, 5955},
        {"another access point", other, on5, 5180, 12, 1, 12, nullopt},
    };
    LinkTotals previous;
    for (const Reading& reading : readings) {
        SCOPED_TRACE(reading.what);
        const Sample sample = counted(previous, reading.packets, reading.connected, reading.bssid,
                                      reading.freq, reading.link);
        EXPECT_EQ(sample.details.tx_packets, reading.counted);
        EXPECT_EQ(sample.details.previous_link_mhz, reading.previous_link);
    }
}

}  // namespace

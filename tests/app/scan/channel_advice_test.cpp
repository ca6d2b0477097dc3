// SPDX-License-Identifier: MIT
// Channel overlap and load, the per-channel summary and the advice on constructed scans.
#include "app/scan/channel_advice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/scan/scan_test_networks.h"

namespace {

using airplot::ScanNetwork;
using airplot::WifiBand;
using scan_testing::mhz_2_4;
using scan_testing::mhz_5;
using scan_testing::network;

TEST(ChannelAdvice, OverlapOf2_4GhzChannels) {
    EXPECT_TRUE(airplot::channels_overlap_2_4(1, 1));
    EXPECT_TRUE(airplot::channels_overlap_2_4(1, 5));
    EXPECT_TRUE(airplot::channels_overlap_2_4(9, 6));
    EXPECT_FALSE(airplot::channels_overlap_2_4(1, 6));
    EXPECT_FALSE(airplot::channels_overlap_2_4(11, 6));
    // The share of channel 6 that a 20 MHz network k channels away covers: 22 MHz masks.
    const double shares[] = {22.0 / 22, 17.0 / 22, 12.0 / 22, 7.0 / 22, 2.0 / 22, 0.0};
    for (int k = 0; k <= 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_DOUBLE_EQ(airplot::overlap_share(network("n", mhz_2_4(6 + k), -50),
                                                WifiBand::ghz_2_4, mhz_2_4(6)),
                         shares[k]);
    }
    // Another band never overlaps.
    EXPECT_EQ(airplot::overlap_share(network("n", mhz_5(36), -50), WifiBand::ghz_2_4, mhz_2_4(6)),
              0);
}

TEST(ChannelAdvice, WideNetworksCoverTheirWholeWidth) {
    ScanNetwork ht40 = network("wide", mhz_2_4(6), -50);
    ht40.center_mhz = mhz_2_4(8);
    ht40.occupied_width_mhz = 40;
    EXPECT_DOUBLE_EQ(airplot::overlap_share(ht40, WifiBand::ghz_2_4, mhz_2_4(11)), 17.0 / 22);
    EXPECT_DOUBLE_EQ(airplot::overlap_share(ht40, WifiBand::ghz_2_4, mhz_2_4(3)), 7.0 / 22);
    EXPECT_EQ(airplot::overlap_share(ht40, WifiBand::ghz_2_4, mhz_2_4(1)), 0.0);

    ScanNetwork vht80 = network("wide5", mhz_5(36), -50);
    vht80.center_mhz = mhz_5(42);
    vht80.occupied_width_mhz = 80;
    for (int channel : {36, 40, 44, 48})
        EXPECT_DOUBLE_EQ(airplot::overlap_share(vht80, WifiBand::ghz_5, mhz_5(channel)), 1.0);
    EXPECT_EQ(airplot::overlap_share(vht80, WifiBand::ghz_5, mhz_5(52)), 0.0);
    EXPECT_EQ(airplot::overlap_share(vht80, WifiBand::ghz_5, mhz_5(32)), 0.0);
}

TEST(ChannelAdvice, RadarRules) {
    for (int channel : {36, 40, 44, 48, 149, 165}) EXPECT_FALSE(airplot::has_radar_rules(channel));
    for (int channel : {52, 64, 100, 120, 144}) EXPECT_TRUE(airplot::has_radar_rules(channel));
}

TEST(ChannelAdvice, SummaryPerChannelWithOverlap) {
    const std::vector<ScanNetwork> networks = {
        network("a", mhz_2_4(1), -60), network("b", mhz_2_4(1), -45),
        network("c", mhz_2_4(3), -70), network("d", mhz_2_4(6), std::nullopt),
        network("e", mhz_5(36), -66),  network("f", 5955, -80),
    };
    const std::vector<airplot::ChannelSummary> summary = airplot::channel_summary(networks);
    ASSERT_EQ(summary.size(), 5u);
    auto expect_row = [&](std::size_t i, WifiBand band, int channel, int count,
                          std::optional<int> strongest, int overlapping) {
        SCOPED_TRACE(i);
        EXPECT_EQ(summary[i].band, band);
        EXPECT_EQ(summary[i].channel, channel);
        EXPECT_EQ(summary[i].networks, count);
        EXPECT_EQ(summary[i].strongest_dbm, strongest);
        EXPECT_EQ(summary[i].overlapping, overlapping);
    };
    expect_row(0, WifiBand::ghz_2_4, 1, 2, -45, 1);
    expect_row(1, WifiBand::ghz_2_4, 3, 1, -70, 3);
    expect_row(2, WifiBand::ghz_2_4, 6, 1, std::nullopt, 1);
    expect_row(3, WifiBand::ghz_5, 36, 1, -66, 0);
    expect_row(4, WifiBand::ghz_6, 1, 1, -80, 0);
    EXPECT_TRUE(airplot::channel_summary({}).empty());
}

struct AdviceCase {
    const char* name;
    std::vector<ScanNetwork> networks;
    const char* advice;
};

std::vector<ScanNetwork> on_channels_5(const std::vector<int>& channels, int signal) {
    std::vector<ScanNetwork> networks;
    for (int channel : channels) networks.push_back(network("n", mhz_5(channel), signal));
    return networks;
}

std::vector<ScanNetwork> joined(std::vector<ScanNetwork> a, const std::vector<ScanNetwork>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<int> plain_5 = {36, 40, 44, 48, 149, 153, 157, 161, 165};
const std::vector<int> radar_5 = {52,  56,  60,  64,  100, 104, 108, 112,
                                  116, 120, 124, 128, 132, 136, 140, 144};

TEST(ChannelAdvice, AdviceOnConstructedScans) {
    const AdviceCase cases[] = {
        {"empty air", {}, "advice: 2.4 GHz: channel 1 (free); 5 GHz: channel 36 (free)"},
        {"one crowded channel",
         {network("x", mhz_2_4(1), -40), network("y", mhz_2_4(1), -50),
          network("z", mhz_5(36), -45)},
         "advice: 2.4 GHz: channel 6 (free); 5 GHz: channel 40 (free)"},
        {"a weak neighbour weighs less than a strong co-channel network",
         {network("weak", mhz_2_4(3), -80), network("loud", mhz_2_4(11), -50),
          network("far", mhz_2_4(1), -55)},
         "advice: 2.4 GHz: channel 6 (1 network overlaps, strongest -80 dBm); 5 GHz: channel 36 "
         "(free)"},
        {"all crowded",
         joined({network("a", mhz_2_4(1), -50), network("b", mhz_2_4(6), -60),
                 network("c", mhz_2_4(11), -45)},
                joined(on_channels_5(plain_5, -50), on_channels_5(radar_5, -50))),
         "advice: 2.4 GHz: channel 6 (all crowded, least: 1 network overlaps, strongest -60 dBm); "
         "5 GHz: channel 36 (all crowded, least: 1 network on it, strongest -50 dBm)"},
        {"5 GHz radar channels only taken", on_channels_5({52, 100, 120}, -40),
         "advice: 2.4 GHz: channel 1 (free); 5 GHz: channel 36 (free)"},
        {"5 GHz plain channels crowded, radar channels free", on_channels_5(plain_5, -55),
         "advice: 2.4 GHz: channel 1 (free); 5 GHz: channel 52 (radar rules (DFS), 36-48 and "
         "149-165 crowded; free)"},
        {"5 GHz plain channels busy but not crowded stay preferred",
         joined(on_channels_5(plain_5, -85), on_channels_5({149}, -82)),
         "advice: 2.4 GHz: channel 1 (free); 5 GHz: channel 36 (1 network on it, strongest -85 "
         "dBm)"},
        {"the own network is not counted",
         {network("home", mhz_2_4(1), -30, true), network("home", mhz_2_4(6), -45),
          network("other", mhz_2_4(11), -70)},
         "advice: 2.4 GHz: channel 1 (free); 5 GHz: channel 36 (free)"},
        {"networks without a signal still count",
         {network("quiet", mhz_2_4(1), std::nullopt), network("x", mhz_2_4(6), -90),
          network("y", mhz_2_4(11), -60)},
         "advice: 2.4 GHz: channel 1 (1 network overlaps); 5 GHz: channel 36 (free)"},
    };
    for (const AdviceCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(airplot::advice_line(airplot::advise_channels(c.networks)), c.advice);
    }
}

TEST(ChannelAdvice, ForeignNetworksLeaveOutTheOwnNameButNotHiddenOnes) {
    const std::vector<ScanNetwork> networks = {network("(hidden)", mhz_2_4(1), -40, true),
                                               network("(hidden)", mhz_2_4(6), -50),
                                               network("home", mhz_2_4(11), -60)};
    const std::vector<ScanNetwork> foreign = airplot::foreign_networks(networks);
    ASSERT_EQ(foreign.size(), 2u);
    EXPECT_EQ(foreign[0].freq_mhz, mhz_2_4(6));
    EXPECT_EQ(foreign[1].ssid, "home");
}

}  // namespace

// SPDX-License-Identifier: MIT
// Band and channel number of a centre frequency, for all three bands and just outside them.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/radio/channels.h"

namespace {

using airplot::WifiBand;

struct ChannelCase {
    int freq_mhz;
    std::optional<int> channel;
    std::optional<WifiBand> band;
};

void PrintTo(const ChannelCase& c, std::ostream* os) {
    *os << c.freq_mhz << " MHz";
}

class Channels : public testing::TestWithParam<ChannelCase> {};

TEST_P(Channels, NumberAndBand) {
    const ChannelCase& c = GetParam();
    EXPECT_EQ(airplot::channel_of_frequency(c.freq_mhz), c.channel);
    EXPECT_EQ(airplot::band_of_frequency(c.freq_mhz), c.band);
}

// Back from the number to the frequency for every channel the table gives one.
TEST_P(Channels, FrequencyOfTheChannel) {
    const ChannelCase& c = GetParam();
    if (!c.channel || !c.band) return;  // nothing to go back from
    EXPECT_EQ(airplot::frequency_of_channel(*c.band, *c.channel), c.freq_mhz);
    const std::optional<airplot::Channel> channel = airplot::channel_at(c.freq_mhz);
    ASSERT_TRUE(channel);
    EXPECT_EQ(*channel, (airplot::Channel{*c.band, *c.channel}));
}

constexpr auto g24 = WifiBand::ghz_2_4;
constexpr auto g5 = WifiBand::ghz_5;
constexpr auto g6 = WifiBand::ghz_6;

INSTANTIATE_TEST_SUITE_P(
    AllBands, Channels,
    testing::Values(
        // 2.4 GHz: 1..13 on the grid, 14 apart from it.
        ChannelCase{2412, 1, g24}, ChannelCase{2437, 6, g24}, ChannelCase{2472, 13, g24},
        ChannelCase{2484, 14, g24}, ChannelCase{2413, std::nullopt, g24},
        ChannelCase{2477, std::nullopt, g24},
        // 5 GHz, with the 4.9 GHz channels numbered from 4000 MHz.
        ChannelCase{5180, 36, g5}, ChannelCase{5500, 100, g5}, ChannelCase{5825, 165, g5},
        ChannelCase{5885, 177, g5}, ChannelCase{4920, 184, g5}, ChannelCase{4980, 196, g5},
        ChannelCase{5182, std::nullopt, g5},
        // 6 GHz: 5950 + 5n, and channel 2 below the first 20 MHz channel.
        ChannelCase{5955, 1, g6}, ChannelCase{5935, 2, g6}, ChannelCase{6115, 33, g6},
        ChannelCase{7115, 233, g6},
        // Outside the three bands.
        ChannelCase{0, std::nullopt, std::nullopt}, ChannelCase{-5, std::nullopt, std::nullopt},
        ChannelCase{2407, std::nullopt, std::nullopt}, ChannelCase{902, std::nullopt, std::nullopt},
        ChannelCase{7120, std::nullopt, std::nullopt},
        ChannelCase{60480, std::nullopt, std::nullopt}));

TEST(Channels, BandNames) {
    EXPECT_STREQ(airplot::band_name(g24), "2.4");
    EXPECT_STREQ(airplot::band_name(g5), "5");
    EXPECT_STREQ(airplot::band_name(g6), "6");
}

TEST(Channels, SpectrumAndOverlap) {
    using airplot::Spectrum;
    // A 20 MHz channel of 2.4 GHz reaches 22 MHz; elsewhere just its width.
    EXPECT_EQ(airplot::spectrum_of(g24, 2437, 20), (Spectrum{2426, 2448}));
    EXPECT_EQ(airplot::spectrum_of(g24, 2447, 40), (Spectrum{2426, 2468}));
    EXPECT_EQ(airplot::spectrum_of(g5, 5210, 80), (Spectrum{5170, 5250}));
    EXPECT_TRUE(airplot::spectra_overlap({2401, 2423}, {2421, 2443}));
    EXPECT_TRUE(airplot::spectra_overlap({2421, 2443}, {2401, 2423}));
    EXPECT_TRUE(airplot::spectra_overlap({5170, 5330}, {5250, 5270}));   // one inside the other
    EXPECT_FALSE(airplot::spectra_overlap({5170, 5250}, {5250, 5330}));  // edges touching
    EXPECT_FALSE(airplot::spectra_overlap({2401, 2423}, {2426, 2448}));
    for (int apart = 0; apart <= 6; ++apart) {
        SCOPED_TRACE(apart);
        EXPECT_EQ(airplot::channels_overlap_2_4(6, 6 + apart), apart <= 4);
        EXPECT_EQ(airplot::channels_overlap_2_4(6 + apart, 6), apart <= 4);
    }
}

TEST(Channels, RadarRules) {
    for (int channel : {36, 40, 44, 48, 149, 165}) EXPECT_FALSE(airplot::has_radar_rules(channel));
    for (int channel : {52, 64, 100, 120, 144}) EXPECT_TRUE(airplot::has_radar_rules(channel));
}

}  // namespace

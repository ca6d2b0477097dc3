// SPDX-License-Identifier: MIT
#include "app/sources/channels.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using airplot::Band;
using airplot::Channel;

// Checks how channel_of_frequency maps a frequency in MHz to a band and a channel number, and how
// band_ghz_text spells each band.
struct Case {
    int freq_mhz;
    std::optional<Channel> channel;
};

TEST(Channels, NumbersAndBandsOfFrequencies) {
    // A frequency between channels gives nothing rather than the nearest one, as 2413 shows. 2477
    // would be 14 by the 2.4 GHz rule of 2407 + 5 * number, but channel 14 lies at 2484. 7115 is
    // 5950 + 5 * 233, the highest 6 GHz channel here, and 7120 is already past the band. Zero and
    // negative input give nothing too.
    const Case cases[] = {
        {2412, Channel{Band::ghz_2_4, 1}},
        {2437, Channel{Band::ghz_2_4, 6}},
        {2462, Channel{Band::ghz_2_4, 11}},
        {2472, Channel{Band::ghz_2_4, 13}},
        {2484, Channel{Band::ghz_2_4, 14}},
        {2413, std::nullopt},
        {2400, std::nullopt},
        {2477, std::nullopt},
        {5180, Channel{Band::ghz_5, 36}},
        {5320, Channel{Band::ghz_5, 64}},
        {5500, Channel{Band::ghz_5, 100}},
        {5825, Channel{Band::ghz_5, 165}},
        {5885, Channel{Band::ghz_5, 177}},
        {4920, Channel{Band::ghz_5, 184}},
        {5935, Channel{Band::ghz_6, 2}},
        {5955, Channel{Band::ghz_6, 1}},
        {6115, Channel{Band::ghz_6, 33}},
        {7115, Channel{Band::ghz_6, 233}},
        {7120, std::nullopt},
        {0, std::nullopt},
        {-5, std::nullopt},
        {60480, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freq_mhz);
        EXPECT_EQ(airplot::channel_of_frequency(c.freq_mhz), c.channel);
    }
}

TEST(Channels, BandText) {
    EXPECT_STREQ(airplot::band_ghz_text(Band::ghz_2_4), "2.4");
    EXPECT_STREQ(airplot::band_ghz_text(Band::ghz_5), "5");
    EXPECT_STREQ(airplot::band_ghz_text(Band::ghz_6), "6");
}

}  // namespace

// SPDX-License-Identifier: MIT
// The channel a scan shows for a frequency: band and number together.
#include <gtest/gtest.h>

#include <optional>

#include "app/scan/scan_model.h"

namespace {

using airplot::Channel;
using airplot::WifiBand;

// Checks how channel_at turns a frequency in MHz into a band and a channel number, or into nothing
// where no channel lies, and how band_name spells a band.
struct Case {
    int freq_mhz;
    std::optional<Channel> channel;
};

TEST(ScanChannel, BandAndNumberOfFrequencies) {
    // The number alone is ambiguous, so the band is compared with it. 4920 counts from 4000,
    // giving 184. On 6 GHz numbers count from 5950, except 5935, which is channel 2 although it
    // lies below channel 1.
    const Case cases[] = {
        {2412, Channel{WifiBand::ghz_2_4, 1}},
        {2437, Channel{WifiBand::ghz_2_4, 6}},
        {2472, Channel{WifiBand::ghz_2_4, 13}},
        {2484, Channel{WifiBand::ghz_2_4, 14}},
        {2413, std::nullopt},
        {2477, std::nullopt},
        {5180, Channel{WifiBand::ghz_5, 36}},
        {5500, Channel{WifiBand::ghz_5, 100}},
        {5825, Channel{WifiBand::ghz_5, 165}},
        {4920, Channel{WifiBand::ghz_5, 184}},
        {5935, Channel{WifiBand::ghz_6, 2}},
        {5955, Channel{WifiBand::ghz_6, 1}},
        {7115, Channel{WifiBand::ghz_6, 233}},
        {7120, std::nullopt},
        {0, std::nullopt},
        {60480, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freq_mhz);
        EXPECT_EQ(airplot::channel_at(c.freq_mhz), c.channel);
    }
    EXPECT_STREQ(airplot::band_name(WifiBand::ghz_2_4), "2.4");
    EXPECT_STREQ(airplot::band_name(WifiBand::ghz_6), "6");
}

}  // namespace

// SPDX-License-Identifier: MIT
#include "app/sources/channels.h"

namespace airplot {
namespace {

constexpr int channel_spacing_mhz = 5;

// A channel numbered from `base` in steps of 5 MHz, when `freq_mhz` lies on that raster.
std::optional<Channel> on_raster(Band band, int freq_mhz, int base_mhz) {
    if ((freq_mhz - base_mhz) % channel_spacing_mhz != 0) return std::nullopt;
    return Channel{band, (freq_mhz - base_mhz) / channel_spacing_mhz};
}

}  // namespace

std::optional<Channel> channel_of_frequency(int freq_mhz) {
    if (freq_mhz == 2484) return Channel{Band::ghz_2_4, 14};
    if (freq_mhz >= 2412 && freq_mhz <= 2472) return on_raster(Band::ghz_2_4, freq_mhz, 2407);
    // Japan's 4.9 GHz channels count from 4000 MHz.
    if (freq_mhz >= 4910 && freq_mhz <= 4980) return on_raster(Band::ghz_5, freq_mhz, 4000);
    if (freq_mhz >= 5005 && freq_mhz <= 5920) return on_raster(Band::ghz_5, freq_mhz, 5000);
    // 6 GHz: channel 2 stands apart, below the band's 20 MHz raster.
    if (freq_mhz == 5935) return Channel{Band::ghz_6, 2};
    if (freq_mhz >= 5955 && freq_mhz <= 7115) return on_raster(Band::ghz_6, freq_mhz, 5950);
    return std::nullopt;
}

const char* band_ghz_text(Band band) {
    switch (band) {
        case Band::ghz_2_4:
            return "2.4";
        case Band::ghz_5:
            return "5";
        case Band::ghz_6:
            return "6";
    }
    return "?";
}

}  // namespace airplot

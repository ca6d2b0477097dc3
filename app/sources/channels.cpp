// SPDX-License-Identifier: MIT
#include "app/sources/channels.h"

namespace airplot {
namespace {

constexpr int channel_spacing_mhz = 5;
constexpr int channel_14_mhz = 2484;
constexpr int channel_2_6ghz_mhz = 5935;

// Channel n of a raster lies at base + 5 n; between `low` and `high` only.
std::optional<int> on_raster(int freq_mhz, int low, int high, int base_mhz) {
    if (freq_mhz < low || freq_mhz > high) return std::nullopt;
    if ((freq_mhz - base_mhz) % channel_spacing_mhz != 0) return std::nullopt;
    return (freq_mhz - base_mhz) / channel_spacing_mhz;
}

}  // namespace

std::optional<WifiBand> band_of_frequency(int freq_mhz) {
    if (freq_mhz >= 2412 && freq_mhz <= channel_14_mhz) return WifiBand::ghz_2_4;
    if (freq_mhz >= 4910 && freq_mhz <= 5920) return WifiBand::ghz_5;
    if (freq_mhz >= channel_2_6ghz_mhz && freq_mhz <= 7115) return WifiBand::ghz_6;
    return std::nullopt;
}

std::optional<int> channel_of_frequency(int freq_mhz) {
    if (freq_mhz == channel_14_mhz) return 14;
    // 6 GHz channel 2 stands apart, below the band's 20 MHz raster.
    if (freq_mhz == channel_2_6ghz_mhz) return 2;
    if (auto channel = on_raster(freq_mhz, 2412, 2472, 2407)) return channel;
    // Japan's 4.9 GHz channels count from 4000 MHz.
    if (auto channel = on_raster(freq_mhz, 4910, 4980, 4000)) return channel;
    if (auto channel = on_raster(freq_mhz, 5005, 5920, 5000)) return channel;
    return on_raster(freq_mhz, 5955, 7115, 5950);
}

const char* band_name(WifiBand band) {
    switch (band) {
        case WifiBand::ghz_2_4:
            return "2.4";
        case WifiBand::ghz_5:
            return "5";
        case WifiBand::ghz_6:
            return "6";
    }
    return "";
}

}  // namespace airplot

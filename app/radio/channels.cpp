// SPDX-License-Identifier: MIT
#include "app/radio/channels.h"

namespace airplot {
namespace {

// Centre frequencies in MHz: each band's lowest and highest channel, and where its numbering
// starts (channel n lies at base + 5 * n).
constexpr int ghz24_first = 2412, ghz24_last = 2472, ghz24_base = 2407;
// Off the 5 MHz grid of its band (2484 - 2407 = 77), so it is handled by itself in both
// directions.
constexpr int ghz24_channel14 = 2484;
constexpr int ghz49_first = 4910, ghz49_last = 4980, ghz49_base = 4000;
// The same stretch as numbers: 4000 + 5 * 182 = 4910 and 4000 + 5 * 196 = 4980.
constexpr int ghz49_first_channel = 182, ghz49_last_channel = 196;
constexpr int ghz5_first = 5005, ghz5_last = 5920, ghz5_base = 5000;
constexpr int ghz6_channel2 = 5935;
constexpr int ghz6_first = 5955, ghz6_last = 7115, ghz6_base = 5950;
constexpr int dsss_mask_margin_mhz = 1;
constexpr int overlap_free_channels_2_4 = 5;
constexpr int first_radar_channel = 52, last_radar_channel = 144;

// 2437 MHz from base 2407 is 30 / 5 = channel 6; 2438 leaves a remainder and gives none. The range
// is checked first, so the difference is positive.
std::optional<int> on_grid(int freq_mhz, int first, int last, int base) {
    if (freq_mhz < first || freq_mhz > last) return std::nullopt;
    if ((freq_mhz - base) % channel_spacing_mhz != 0) return std::nullopt;
    return (freq_mhz - base) / channel_spacing_mhz;
}

}  // namespace

// Wider than the channels: 2474 MHz lies in the 2.4 GHz band here yet has no channel number.
std::optional<WifiBand> band_of_frequency(int freq_mhz) {
    if (freq_mhz >= ghz24_first && freq_mhz <= ghz24_channel14) return WifiBand::ghz_2_4;
    if (freq_mhz >= ghz49_first && freq_mhz <= ghz5_last) return WifiBand::ghz_5;
    if (freq_mhz >= ghz6_channel2 && freq_mhz <= ghz6_last) return WifiBand::ghz_6;
    return std::nullopt;
}

// The two exceptions come first, as on_grid() has no answer for them. The grid ranges do not
// overlap, so at most one of the four calls gives a number.
std::optional<int> channel_of_frequency(int freq_mhz) {
    if (freq_mhz == ghz24_channel14) return 14;
    if (freq_mhz == ghz6_channel2) return 2;
    if (auto channel = on_grid(freq_mhz, ghz24_first, ghz24_last, ghz24_base)) return channel;
    if (auto channel = on_grid(freq_mhz, ghz49_first, ghz49_last, ghz49_base)) return channel;
    if (auto channel = on_grid(freq_mhz, ghz5_first, ghz5_last, ghz5_base)) return channel;
    return on_grid(freq_mhz, ghz6_first, ghz6_last, ghz6_base);
}

std::optional<Channel> channel_at(int freq_mhz) {
    const std::optional<WifiBand> band = band_of_frequency(freq_mhz);
    const std::optional<int> number = channel_of_frequency(freq_mhz);
    if (!band || !number) return std::nullopt;
    return Channel{*band, *number};
}

int frequency_of_channel(WifiBand band, int number) {
    switch (band) {
        case WifiBand::ghz_2_4:
            return number == 14 ? ghz24_channel14 : ghz24_base + number * channel_spacing_mhz;
        case WifiBand::ghz_5:
            // As the kernel numbers them: 182..196 are the 4.9 GHz channels.
            return (number >= ghz49_first_channel && number <= ghz49_last_channel ? ghz49_base
                                                                                  : ghz5_base) +
                   number * channel_spacing_mhz;
        case WifiBand::ghz_6:
            return number == 2 ? ghz6_channel2 : ghz6_base + number * channel_spacing_mhz;
    }
    return 0;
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

// 20 MHz at 2437 gives 2426 to 2448 on 2.4 GHz; 80 MHz at 5210 gives 5170 to 5250 on 5 GHz.
Spectrum spectrum_of(WifiBand band, int center_mhz, int width_mhz) {
    const int half = width_mhz / 2 + (band == WifiBand::ghz_2_4 ? dsss_mask_margin_mhz : 0);
    return {center_mhz - half, center_mhz + half};
}

bool spectra_overlap(const Spectrum& a, const Spectrum& b) {
    return a.low_mhz < b.high_mhz && b.low_mhz < a.high_mhz;
}

bool channels_overlap_2_4(int a, int b) {
    // The two differences stand for the absolute one: 2 and 6 overlap, 1 and 6 do not.
    return a - b < overlap_free_channels_2_4 && b - a < overlap_free_channels_2_4;
}

bool has_radar_rules(int channel_5ghz) {
    return channel_5ghz >= first_radar_channel && channel_5ghz <= last_radar_channel;
}

// Compares with band_name() itself, so a changed name is followed here without a second table.
std::optional<WifiBand> band_named(std::string_view name) {
    for (const WifiBand band : {WifiBand::ghz_2_4, WifiBand::ghz_5, WifiBand::ghz_6})
        if (name == band_name(band)) return band;
    return std::nullopt;
}

bool is_channel(WifiBand band, int number) {
    // Every band numbers its channels below 256; the bound keeps the arithmetic in range.
    if (number <= 0 || number > 255) return false;
    // There and back must give the same channel. The band counts as well: 5 GHz number 200 gives
    // 6000 MHz, which comes back as 6 GHz channel 10. No channel at all also compares unequal.
    return channel_at(frequency_of_channel(band, number)) == Channel{band, number};
}

}  // namespace airplot

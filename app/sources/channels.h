// SPDX-License-Identifier: MIT
#pragma once

// Channel arithmetic of the three WiFi bands: which band a frequency lies in and which channel
// number it is there. The one home of these numbers for every source that reads frequencies.

#include <optional>

namespace airplot {

enum class WifiBand {
    ghz_2_4,
    ghz_5,
    ghz_6,
};

// The band of a channel's centre frequency in MHz; none outside the three bands (sub-GHz,
// 60 GHz, nonsense).
std::optional<WifiBand> band_of_frequency(int freq_mhz);

// The channel number of a centre frequency as the kernel numbers it: 2.4 GHz 1..13 and 14
// (2484 MHz), 5 GHz (5000 + 5 * n, and the 4.9 GHz channels 4000 + 5 * n), 6 GHz (5950 +
// 5 * n, and channel 2 at 5935 MHz). None off the 5 MHz grid or outside the three bands.
std::optional<int> channel_of_frequency(int freq_mhz);

// "2.4", "5" or "6": how the readings file and the window name a band, in GHz.
const char* band_name(WifiBand band);

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

// Channel numbers and bands of WiFi centre frequencies, as the kernel numbers them.

#include <optional>

namespace airplot {

enum class WifiBand {
    ghz_2_4,
    ghz_5,
    ghz_6,
};

// The band of a centre frequency in MHz: 2412..2484 is 2.4 GHz, 4910..5920 is 5 GHz,
// 5935..7115 is 6 GHz; none elsewhere.
std::optional<WifiBand> band_of_frequency(int freq_mhz);

// The channel number of a centre frequency in MHz: 2.4 GHz 2412..2472 in steps of 5 (1..13)
// and 2484 (14); 5 GHz 4910..4980 (182..196) and 5005..5920 (1..184); 6 GHz 5935 (2) and
// 5955..7115 (1..233). None elsewhere and off the 5 MHz raster.
std::optional<int> channel_of_frequency(int freq_mhz);

// "2.4", "5" or "6": the band in GHz as tables and files write it.
const char* band_name(WifiBand band);

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace airplot {

// The bands a WiFi channel number belongs to.
enum class Band {
    ghz_2_4,
    ghz_5,
    ghz_6,
};

// A channel as the frequency names it: its band and its number in that band.
struct Channel {
    Band band = Band::ghz_2_4;
    int number = 0;
    friend bool operator==(const Channel&, const Channel&) = default;
};

// The channel of a centre frequency in MHz, as the kernel numbers it: 2.4 GHz 2412..2472 in
// steps of 5 (1..13) and 2484 (14); 5 GHz 4910..4980 (182..196) and 5005..5920 (1..184);
// 6 GHz 5935 (2) and 5955..7115 (1..233). None elsewhere and off the 5 MHz raster.
std::optional<Channel> channel_of_frequency(int freq_mhz);

// "2.4", "5" or "6": the band in GHz as tables and files write it.
const char* band_ghz_text(Band band);

}  // namespace airplot

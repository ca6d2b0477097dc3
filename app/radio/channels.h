// SPDX-License-Identifier: MIT
#pragma once

// Channel arithmetic of the three WiFi bands: which band a frequency lies in, which channel
// number it is there, and back. The one home of these numbers for the sources, the scan logic
// and the files alike.

#include <optional>
#include <string_view>

namespace airplot {

enum class WifiBand {
    ghz_2_4,
    ghz_5,
    ghz_6,
};

// Channel numbers step by this many MHz in every band.
inline constexpr int channel_spacing_mhz = 5;

// A channel as a frequency names it: its band and its number there.
struct Channel {
    WifiBand band = WifiBand::ghz_2_4;
    int number = 0;
    friend bool operator==(const Channel&, const Channel&) = default;
};

// The band of a channel's centre frequency in MHz; none outside the three bands (sub-GHz,
// 60 GHz, nonsense).
std::optional<WifiBand> band_of_frequency(int freq_mhz);

// The channel number of a centre frequency as the kernel numbers it: 2.4 GHz 1..13 and 14
// (2484 MHz), 5 GHz (5000 + 5 * n, and the 4.9 GHz channels 4000 + 5 * n), 6 GHz (5950 +
// 5 * n, and channel 2 at 5935 MHz). None off the 5 MHz grid or outside the three bands.
std::optional<int> channel_of_frequency(int freq_mhz);

// The channel of a centre frequency; none outside the bands or off their raster.
std::optional<Channel> channel_at(int freq_mhz);

// The centre frequency of channel `number` in `band` (2.4 GHz channel 14 at 2484 MHz, 6 GHz
// channel 2 at 5935 MHz); the inverse of channel_of_frequency on the bands' own channels.
int frequency_of_channel(WifiBand band, int number);

// "2.4", "5" or "6": how the readings file and the window name a band, in GHz.
const char* band_name(WifiBand band);

// A stretch of spectrum in MHz, from its lower to its upper edge.
struct Spectrum {
    int low_mhz = 0;
    int high_mhz = 0;
    friend bool operator==(const Spectrum&, const Spectrum&) = default;
};

// What a transmission `width_mhz` wide centred at `center_mhz` reaches in `band`: on 2.4 GHz
// 1 MHz past each edge (the 22 MHz mask of DSSS), elsewhere its width.
Spectrum spectrum_of(WifiBand band, int center_mhz, int width_mhz);

// Whether two stretches share spectrum; edges that only touch do not.
bool spectra_overlap(const Spectrum& a, const Spectrum& b);

// Two 20 MHz channels of 2.4 GHz overlap unless five channels (25 MHz) or more lie between
// their numbers.
bool channels_overlap_2_4(int a, int b);

// 5 GHz channels 52 to 144 fall under radar rules (DFS): an access point must listen first and
// leave the channel when it hears radar.
bool has_radar_rules(int channel_5ghz);

// The band band_name gives as `name`; none for any other text.
std::optional<WifiBand> band_named(std::string_view name);

// Whether `number` is one of the channels of `band` (the inverse of channel_of_frequency
// there), for any int.
bool is_channel(WifiBand band, int number);

}  // namespace airplot

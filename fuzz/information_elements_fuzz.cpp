// SPDX-License-Identifier: MIT
// The information-element parser over any bytes, as a beacon from anyone within radio range
// may carry them, and what the scan makes of its facts: the security label, the occupied band
// on each band's raster, the table's cells, the scan text and the advice.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "app/scan/channel_advice.h"
#include "app/scan/information_elements.h"
#include "app/scan/scan_table.h"

namespace {

// A primary channel in each band, and one inside a 6 GHz 320 MHz channel.
constexpr std::array<int, 4> primaries_mhz = {2437, 5180, 5955, 6135};

bool known_width(int width_mhz) {
    return width_mhz == 20 || width_mhz == 40 || width_mhz == 80 || width_mhz == 160 ||
           width_mhz == 320;
}

airplot::ScanNetwork network_of(const airplot::ElementFacts& facts, int freq_mhz, bool privacy) {
    airplot::ScanNetwork network;
    network.ssid = airplot::shown_ssid(facts.ssid.value_or(""), network.hidden);
    network.bssid = "02:00:00:00:00:01";
    network.freq_mhz = freq_mhz;
    network.channel = airplot::channel_at(freq_mhz);
    network.width_mhz = facts.width_mhz;
    const airplot::OccupiedBand band = airplot::occupied_band(freq_mhz, facts);
    network.center_mhz = band.center_mhz;
    network.occupied_width_mhz = band.width_mhz;
    network.signal_dbm = -60;
    network.channel_utilisation = facts.channel_utilisation;
    network.security = airplot::security_of(facts, privacy);
    return network;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const airplot::ElementFacts facts =
        airplot::parse_information_elements(std::span<const std::uint8_t>(data, size));
    if (facts.width_mhz && !known_width(*facts.width_mhz)) std::abort();
    if (facts.channel_utilisation &&
        (*facts.channel_utilisation < 0 || *facts.channel_utilisation > 255))
        std::abort();
    std::vector<airplot::ScanNetwork> networks;
    for (int freq_mhz : primaries_mhz) {
        for (bool privacy : {false, true}) {
            const airplot::ScanNetwork network = network_of(facts, freq_mhz, privacy);
            if (std::strcmp(airplot::security_text(network.security), "?") == 0) std::abort();
            if (network.occupied_width_mhz < 20 || network.occupied_width_mhz > 320) std::abort();
            if (airplot::network_cells(network).size() != 9) std::abort();
            networks.push_back(network);
        }
    }
    airplot::ScanResult result;
    result.networks = networks;
    const std::string text = airplot::format_scan(result);
    if (text.find("advice: 2.4 GHz: channel ") == std::string::npos) std::abort();
    return 0;
}

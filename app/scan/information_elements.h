// SPDX-License-Identifier: MIT
#pragma once

// The information elements of a beacon or probe response, read for what the scan shows: the
// name, the security, the channel width and how busy the access point finds its channel.
// Pure: bytes in, facts out.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/scan/scan_model.h"

namespace airplot {

struct ElementFacts {
    std::optional<std::string> ssid;  // the raw bytes of the first SSID element
    // An RSN element that parsed: the security its key managements give (see security_of).
    std::optional<Security> rsn;
    bool wpa = false;  // the WPA vendor element (00:50:f2, type 1)
    // Width and the centre of the whole width as a channel number, from HT, VHT, the 6 GHz
    // part of HE operation or EHT operation; the widest that is told wins.
    std::optional<int> width_mhz;
    std::optional<int> center_channel;       // 5 and 6 GHz (VHT, HE)
    int ht_secondary = 0;                    // HT40: +1 secondary above, -1 below, 0 none
    std::optional<int> channel_utilisation;  // BSS Load's, 0..255 (see ScanNetwork)
};

// Reads a sequence of elements (id, length, body). A truncated element ends the reading: what
// came before it stands, nothing is read past the end.
ElementFacts parse_information_elements(std::span<const std::uint8_t> elements);

// Security as the elements and the capability's privacy bit tell it: RSN by its strongest key
// management (SAE, FT over SAE and both with the larger key WPA3; 802.1X with the 192-bit
// suite WPA3-Enterprise, other 802.1X and FILS WPA2-Enterprise; PSK WPA2; OWE), RSN with
// none of those WPA2; else the WPA element WPA, the privacy bit WEP, nothing open.
Security security_of(const ElementFacts& facts, bool privacy);

// An SSID as shown (shown_ssid of app/radio/ssid.h), and whether it is hidden.
std::string shown_ssid(std::string_view raw, bool& hidden);

// The centre (MHz) and width of what the network occupies, from its primary frequency and
// the elements; the primary alone at 20 MHz when they tell nothing.
struct OccupiedBand {
    int center_mhz = 0;
    int width_mhz = 20;
};
OccupiedBand occupied_band(int freq_mhz, const ElementFacts& facts);

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "app/radio/channels.h"
#include "app/scan/scan_model.h"

namespace scan_testing {

// A network as a scan reports it: 20 MHz on `freq_mhz` unless told otherwise.
inline airplot::ScanNetwork network(const std::string& ssid, int freq_mhz,
                                    std::optional<int> signal_dbm, bool associated = false) {
    airplot::ScanNetwork n;
    n.ssid = ssid;
    n.hidden = ssid == "(hidden)";
    static int serial = 0;
    char bssid[18];
    std::snprintf(bssid, sizeof bssid, "02:00:00:00:%02x:%02x", (serial >> 8) & 0xff,
                  serial & 0xff);
    ++serial;
    n.bssid = bssid;
    n.freq_mhz = freq_mhz;
    n.channel = airplot::channel_at(freq_mhz);
    n.center_mhz = freq_mhz;
    n.signal_dbm = signal_dbm;
    n.seen_ms_ago = 300;
    n.associated = associated;
    n.security = airplot::Security::wpa2;
    return n;
}

// The 2.4 GHz and 5 GHz frequency of a channel number.
inline int mhz_2_4(int channel) {
    return airplot::frequency_of_channel(airplot::WifiBand::ghz_2_4, channel);
}
inline int mhz_5(int channel) {
    return airplot::frequency_of_channel(airplot::WifiBand::ghz_5, channel);
}

}  // namespace scan_testing

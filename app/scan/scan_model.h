// SPDX-License-Identifier: MIT
#pragma once

// What a scan found: one record per network (one access point's BSSID), as the scan's table,
// the channel summary, the advice, the window's Networks view and the scan file all read it.

#include <optional>
#include <string>
#include <vector>

#include "app/radio/channels.h"

namespace airplot {

// From the information elements: the RSN element's key managements (see security_of), the
// older WPA element alone WPA, the privacy bit alone WEP, nothing open.
enum class Security {
    open,
    wep,
    wpa,
    wpa2,
    wpa3,
    owe,              // Opportunistic Wireless Encryption: open to join, yet encrypted
    wpa2_enterprise,  // 802.1X (an authentication server)
    wpa3_enterprise,  // 802.1X with the 192-bit suite
};

// "open", "WEP", "WPA", "WPA2", "WPA3", "OWE", "WPA2-Enterprise" or "WPA3-Enterprise".
const char* security_text(Security security);

struct ScanNetwork {
    std::string ssid;  // as shown: "(hidden)", or the name with unprintable bytes as \xNN
    bool hidden = false;
    std::string bssid;  // "aa:bb:cc:dd:ee:ff"
    int freq_mhz = 0;   // the primary channel's centre
    std::optional<Channel> channel;
    std::optional<int> width_mhz;  // where the elements tell it
    // What the network occupies, for the channel load: the centre of its whole width (0: the
    // primary's) and that width; the primary's 20 MHz where the elements leave it open.
    int center_mhz = 0;
    int occupied_width_mhz = 20;
    std::optional<int> signal_dbm;
    // Where the driver gives no dBm, its own 0..100 measure (NL80211_BSS_SIGNAL_UNSPEC).
    std::optional<int> signal_percent;
    std::optional<long> seen_ms_ago;
    // The BSS Load element's channel utilisation: the share of time the access point found
    // the channel busy, 0..255 for 0..100%.
    std::optional<int> channel_utilisation;
    bool associated = false;  // the interface is associated with this one
    Security security = Security::open;
};

// The signal as dBm, for comparing networks: the dBm where the driver gives it, else its
// percentage on the common scale of 0% at -100 dBm to 100% at -50 dBm.
inline std::optional<int> comparable_signal_dbm(const ScanNetwork& network) {
    if (network.signal_dbm) return network.signal_dbm;
    if (network.signal_percent) return *network.signal_percent / 2 - 100;
    return std::nullopt;
}

inline constexpr const char* interrupted_scan_note =
    "scan: the kernel's list changed while it was read; a network may be missing";

// One scan of one interface.
struct ScanResult {
    std::string interface;
    std::vector<ScanNetwork> networks;  // in the kernel's order
    bool fresh = false;  // a scan was triggered and finished; false: the kernel's cached results
    // A scan was triggered but had not finished when its bound ran out: the results so far.
    bool unfinished = false;
    // The kernel's list changed while it was sent, twice over: a network may be missing.
    bool interrupted = false;
};

}  // namespace airplot

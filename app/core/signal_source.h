// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace airplot {

// How a link is doing beyond its level, as nl80211 tells it. Every field is unknown unless the
// kernel reported it; the counts are since the previous reading of the same link.
struct LinkDetails {
    std::optional<std::string> ssid;  // raw bytes, as the access point names its network
    std::optional<int> width_mhz;     // channel width
    std::optional<int> signal_avg_dbm;
    std::optional<int> beacon_dbm;  // beacon signal average
    std::optional<double> rx_bitrate_mbps;
    std::optional<int> tx_mcs;
    std::optional<int> tx_nss;  // spatial streams
    std::optional<int> rx_mcs;
    std::optional<int> rx_nss;
    std::optional<double> expected_mbps;  // the driver's expected throughput
    std::optional<long long> tx_packets;
    std::optional<long long> tx_retries;
    std::optional<long long> tx_failed;
    std::optional<long long> beacon_loss;
    std::optional<int> noise_dbm;     // noise floor of the channel in use
    std::optional<int> busy_percent;  // busy share of that channel's active time
    // A multi-link connection, whose BSSID is the access point's MLD address: the address of
    // the access point on the link the reading took (the strongest), and the frequency of the
    // link it took before, since the latest change of link within the same association.
    std::optional<std::string> link_bssid = std::nullopt;
    std::optional<int> previous_link_mhz = std::nullopt;
    bool operator==(const LinkDetails&) const = default;
};

// One reading of an interface; readings carry no time stamp.
struct Sample {
    std::string interface;  // at most max_interface_name bytes
    int link = 0;           // driver scale, treated as 0..70
    int level = 0;          // dBm
    // What nl80211 also tells; the wireless table never does.
    std::string bssid;                   // the access point, "aa:bb:cc:dd:ee:ff"; empty: unknown
    std::optional<int> freq_mhz;         // channel frequency
    std::optional<double> bitrate_mbps;  // transmit bitrate
    LinkDetails details = {};
};

// The link details of `details` (a reading of the same interface from nl80211: access point,
// channel, bitrates, counts, noise) taken into `reading`, whose level and link stay.
inline void take_link_details(Sample& reading, const Sample& details) {
    reading.bssid = details.bssid;
    reading.freq_mhz = details.freq_mhz;
    reading.bitrate_mbps = details.bitrate_mbps;
    reading.details = details.details;
}

// Where the monitor's readings come from: the kernel's wireless table, nl80211, or both in
// turn. A failed reading is a value (false), never a message: the monitor decides what to say.
class SignalSource {
  public:
    virtual ~SignalSource() = default;

    // A reading of the interface `wanted`, or of the first one this source lists when `wanted`
    // is empty. False with `sample` untouched when there is none.
    virtual bool read(std::string_view wanted, Sample& sample) = 0;

    // The interface names this source can see now, in its own order.
    virtual std::vector<std::string> names() = 0;

    // Where this source looks, as the no-interface messages name it: "in <where> (listed:
    // ...)" and "found (<why_none>)".
    virtual std::string_view where() const { return "/proc/net/wireless"; }
    virtual std::string_view why_none() const { return "no rows in /proc/net/wireless"; }
};

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

// nl80211 replies read into plain records, and the choices made from them: which interface,
// which station entry, which link. No socket here: the callers hand in messages.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/netlink/nl80211_interfaces.h"
#include "app/sources/wireless.h"

struct nlmsghdr;

namespace airplot {

// What a station entry, or one link of it, tells of the peer.
struct Nl80211Peer {
    std::string bssid;  // the peer's address, "aa:bb:cc:dd:ee:ff"
    std::optional<int> signal_dbm;
    std::optional<double> tx_bitrate_mbps;
    std::optional<int> signal_avg_dbm;
    std::optional<int> beacon_signal_dbm;  // average of the beacons' signal
    std::optional<int> tx_mcs;
    std::optional<int> tx_nss;
    std::optional<double> rx_bitrate_mbps;
    std::optional<int> rx_mcs;
    std::optional<int> rx_nss;
    std::optional<double> expected_mbps;
    // The kernel's totals since the station entry was made (association).
    std::optional<std::uint32_t> tx_packets;
    std::optional<std::uint32_t> tx_retries;
    std::optional<std::uint32_t> tx_failed;
    std::optional<std::uint32_t> beacon_loss;
    // Seconds since the association: it goes back only when a new one begins.
    std::optional<std::uint32_t> connected_seconds;
    bool operator==(const Nl80211Peer&) const = default;
};

struct Nl80211StationLink {
    int link_id = 0;
    Nl80211Peer peer;  // the address of the access point on this link
    bool operator==(const Nl80211StationLink&) const = default;
};

// One entry of a station dump. On a station interface the access point is such an entry.
struct Nl80211Station {
    Nl80211Peer peer;  // a multi-link access point: its MLD address and combined figures
    // Present only when the kernel's flag mask covers them.
    std::optional<bool> associated;
    std::optional<bool> authorized;
    bool tdls_peer = false;
    std::vector<Nl80211StationLink> links;  // a multi-link station: one entry per link
    bool operator==(const Nl80211Station&) const = default;
};

// One channel of a survey dump.
struct Nl80211SurveyEntry {
    int freq_mhz = 0;
    bool in_use = false;  // the channel the interface is on, where the driver marks it
    std::optional<int> noise_dbm;
    // Milliseconds the radio spent on the channel, and of them those it found the air busy:
    // running totals.
    std::optional<std::uint64_t> active_ms;
    std::optional<std::uint64_t> busy_ms;
    bool operator==(const Nl80211SurveyEntry&) const = default;
};

// The link quality the kernel itself reports in the wireless table for a signal in dBm, so
// that both sources give the same numbers for the same card: the signal clamped to
// -110..-40, plus 110.
int link_from_signal(int signal_dbm);

// One reply of a station dump. False, with `station` untouched, when the message names no
// station or is malformed.
//
// Attribute sizes are checked against the kernel's types before anything is read. A wrong
// size at the top level rejects the message; inside a nested attribute (station info, rate,
// one link) it makes that nest unread, so what it would have told stays unknown.
bool parse_station_message(nlmsghdr* message, Nl80211Station& station);

// One reply of a survey dump. False, with `entry` untouched, when the message names no channel
// frequency or is malformed; sizes are checked as for station entries.
bool parse_survey_message(nlmsghdr* message, Nl80211SurveyEntry& entry);

// The survey entry of the reading's channel `freq_mhz`: the one marked in use on it, else any
// on it (some drivers mark none; a multi-link station marks each of its links' channels).
// Without a frequency, the first one marked in use. Null when there is none.
const Nl80211SurveyEntry* link_survey_entry(const std::vector<Nl80211SurveyEntry>& entries,
                                            std::optional<int> freq_mhz);

// Adds one parsed entry to a dump's list. A later entry with the address of an earlier one
// (a kernel that sends a multi-link station's links in messages of their own) adds its links
// and what the earlier entry left unknown to that entry.
void add_station(std::vector<Nl80211Station>& stations, const Nl80211Station& entry);

// The access point among a station interface's entries: the first one whose flags say it is
// associated or authorized; failing that, the only entry, unless its flags say it is not
// associated. A TDLS peer (a direct link to another client) never is. Null when none is.
const Nl80211Station* access_point_entry(const std::vector<Nl80211Station>& stations);

// The figures a reading takes from the access point's entry: of a multi-link station the link
// with the strongest signal (the first of equals) with the entry's own counts and connected
// time, which are the whole station's and go on when another link becomes the strongest; else
// the entry's own.
Nl80211Peer reading_figures(const Nl80211Station& access_point);

// The reading of `interface` from its access point's entry (its figures as reading_figures
// chooses them): level, address, channel, bitrates, SSID and width. The address is the
// entry's own, of a multi-link access point its MLD address, with the address of the link in
// use in the details. The counts and the survey's figures are left to the caller, which knows
// the previous reading. False, with `sample` untouched, when there is no signal: not
// associated.
bool station_sample(const Nl80211Interface& interface, const Nl80211Station& access_point,
                    Sample& sample);

}  // namespace airplot

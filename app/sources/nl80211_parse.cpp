// SPDX-License-Identifier: MIT
#include "app/sources/nl80211_parse.h"

#include <linux/nl80211.h>
#include <netlink/attr.h>

#include <algorithm>
#include <cstring>

#include "app/netlink/netlink_message.h"

namespace airplot {
namespace {

// Turns nl80211 station and survey replies into plain records and chooses the ones a reading is
// built on. A station reply goes through parse_station_message, add_station merges it into the
// dump's list, access_point_entry picks the access point and station_sample makes a Sample of it;
// survey replies go through parse_survey_message and then link_survey_entry. Sizes are checked
// against the policy tables before a value is read, and each parser fills a local record that
// reaches the caller only on success. The tables are the only state that outlives a call.
constexpr int weakest_signal_dbm = -110;
constexpr int strongest_signal_dbm = -40;
// The kernel counts bitrates in units of 100 kbit/s. Its expected throughput is in "kbps" that
// rate control reckons as 1024 bit/s each; iw shows it as the value over 1024, and so does
// this, so that the two agree.
constexpr double bitrate_units_per_mbps = 10.0;
constexpr double expected_units_per_mbps = 1024.0;
// An HT MCS index counts eight rates for each number of spatial streams.
constexpr int ht_rates_per_stream = 8;

// The lambda fills the table once, on the first call, and later calls return the same object. An
// attribute that read_station_info or read_rates reads needs a row here: libnl's nla_get functions
// do not check the payload's size themselves.
const Policy<NL80211_STA_INFO_MAX>& station_info_policy() {
    static const Policy<NL80211_STA_INFO_MAX> policy = [] {
        Policy<NL80211_STA_INFO_MAX> p{};
        p[NL80211_STA_INFO_SIGNAL] = u8_attribute;
        p[NL80211_STA_INFO_TX_BITRATE] = nested_attribute;
        // An exact size, because read_station_info copies sizeof(nl80211_sta_flag_update) bytes
        // out of the payload; a shorter one would be read past its end.
        p[NL80211_STA_INFO_STA_FLAGS] = exact(NLA_UNSPEC, sizeof(nl80211_sta_flag_update));
        p[NL80211_STA_INFO_SIGNAL_AVG] = u8_attribute;
        p[NL80211_STA_INFO_BEACON_SIGNAL_AVG] = u8_attribute;
        p[NL80211_STA_INFO_RX_BITRATE] = nested_attribute;
        p[NL80211_STA_INFO_EXPECTED_THROUGHPUT] = u32_attribute;
        p[NL80211_STA_INFO_TX_PACKETS] = u32_attribute;
        p[NL80211_STA_INFO_TX_RETRIES] = u32_attribute;
        p[NL80211_STA_INFO_TX_FAILED] = u32_attribute;
        p[NL80211_STA_INFO_BEACON_LOSS] = u32_attribute;
        p[NL80211_STA_INFO_CONNECTED_TIME] = u32_attribute;
        return p;
    }();
    return policy;
}

// The two bitrates differ in width, and each row must match the getter that read_rate uses for it:
// nla_get_u16 for the older one, nla_get_u32 for the newer.
const Policy<NL80211_RATE_INFO_MAX>& rate_info_policy() {
    static const Policy<NL80211_RATE_INFO_MAX> policy = [] {
        Policy<NL80211_RATE_INFO_MAX> p{};
        p[NL80211_RATE_INFO_BITRATE] = u16_attribute;
        p[NL80211_RATE_INFO_BITRATE32] = u32_attribute;
        p[NL80211_RATE_INFO_MCS] = u8_attribute;
        p[NL80211_RATE_INFO_VHT_MCS] = u8_attribute;
        p[NL80211_RATE_INFO_VHT_NSS] = u8_attribute;
        p[NL80211_RATE_INFO_HE_MCS] = u8_attribute;
        p[NL80211_RATE_INFO_HE_NSS] = u8_attribute;
        p[NL80211_RATE_INFO_EHT_MCS] = u8_attribute;
        p[NL80211_RATE_INFO_EHT_NSS] = u8_attribute;
        return p;
    }();
    return policy;
}

// The in-use mark is a flag attribute without payload: its presence is its value. The two times
// are 64-bit totals.
const Policy<NL80211_SURVEY_INFO_MAX>& survey_info_policy() {
    static const Policy<NL80211_SURVEY_INFO_MAX> policy = [] {
        Policy<NL80211_SURVEY_INFO_MAX> p{};
        p[NL80211_SURVEY_INFO_FREQUENCY] = u32_attribute;
        p[NL80211_SURVEY_INFO_NOISE] = u8_attribute;
        p[NL80211_SURVEY_INFO_IN_USE] = flag_attribute;
        p[NL80211_SURVEY_INFO_TIME] = u64_attribute;
        p[NL80211_SURVEY_INFO_TIME_BUSY] = u64_attribute;
        return p;
    }();
    return policy;
}

// Each figure may be missing by itself: a rate of the standards before HT has a bitrate but no MCS
// and no stream count.
struct Rate {
    std::optional<double> mbps;
    std::optional<int> mcs;
    std::optional<int> nss;
};

// A rate nest. The 32-bit bitrate is the one to trust, the 16-bit one is there for older
// kernels and cannot hold rates above 6.5 Gbit/s. The MCS is the newest standard's that is
// given; an HT index also tells the number of streams.
Rate read_rate(nlattr* rate_nest) {
    Attributes<NL80211_RATE_INFO_MAX> rate{};
    Rate result;
    // One attribute of the wrong size leaves the whole rate unknown instead of half read.
    if (!parse_nest(rate_nest, rate_info_policy(), rate)) return result;
    // Tenths of a Mbit/s become Mbit/s: 8667 units give 866.7.
    if (rate[NL80211_RATE_INFO_BITRATE32])
        result.mbps = nla_get_u32(rate[NL80211_RATE_INFO_BITRATE32]) / bitrate_units_per_mbps;
    else if (rate[NL80211_RATE_INFO_BITRATE])
        result.mbps = nla_get_u16(rate[NL80211_RATE_INFO_BITRATE]) / bitrate_units_per_mbps;
    // Tested from the newest standard to the oldest, in one chain, so that the MCS and the stream
    // count come from the same standard.
    if (rate[NL80211_RATE_INFO_EHT_MCS]) {
        result.mcs = u8_value(rate[NL80211_RATE_INFO_EHT_MCS]);
        result.nss = u8_value(rate[NL80211_RATE_INFO_EHT_NSS]);
    } else if (rate[NL80211_RATE_INFO_HE_MCS]) {
        result.mcs = u8_value(rate[NL80211_RATE_INFO_HE_MCS]);
        result.nss = u8_value(rate[NL80211_RATE_INFO_HE_NSS]);
    } else if (rate[NL80211_RATE_INFO_VHT_MCS]) {
        result.mcs = u8_value(rate[NL80211_RATE_INFO_VHT_MCS]);
        result.nss = u8_value(rate[NL80211_RATE_INFO_VHT_NSS]);
    } else if (rate[NL80211_RATE_INFO_MCS]) {
        result.mcs = u8_value(rate[NL80211_RATE_INFO_MCS]);
        // Indexes 0 to 7 mean one stream and 8 to 15 two: 15 / 8 + 1 = 2. The MCS itself stays 15
        // and is not brought down to 0..7.
        result.nss = *result.mcs / ht_rates_per_stream + 1;
    }
    return result;
}

// A direction whose nest is absent keeps what the peer had. A nest that is there sets all three
// figures, to unknown if read_rate could not parse it.
void read_rates(const Attributes<NL80211_STA_INFO_MAX>& info, Nl80211Peer& peer) {
    if (info[NL80211_STA_INFO_TX_BITRATE]) {
        const Rate tx = read_rate(info[NL80211_STA_INFO_TX_BITRATE]);
        peer.tx_bitrate_mbps = tx.mbps;
        peer.tx_mcs = tx.mcs;
        peer.tx_nss = tx.nss;
    }
    if (info[NL80211_STA_INFO_RX_BITRATE]) {
        const Rate rx = read_rate(info[NL80211_STA_INFO_RX_BITRATE]);
        peer.rx_bitrate_mbps = rx.mbps;
        peer.rx_mcs = rx.mcs;
        peer.rx_nss = rx.nss;
    }
    // A value of 65536 becomes 64.0 here, where the bitrate divisor would make it 6553.6.
    if (info[NL80211_STA_INFO_EXPECTED_THROUGHPUT])
        peer.expected_mbps =
            nla_get_u32(info[NL80211_STA_INFO_EXPECTED_THROUGHPUT]) / expected_units_per_mbps;
}

// Signals, rates and counters from a station info nest; the flags too when `station` is given.
void read_station_info(nlattr* info_nest, Nl80211Peer& peer, Nl80211Station* station) {
    Attributes<NL80211_STA_INFO_MAX> info{};
    // Returning before the first assignment leaves the peer with the address its caller gave it
    // and every figure still unknown.
    if (!parse_nest(info_nest, station_info_policy(), info)) return;
    // The kernel puts a signed dBm into an unsigned byte, -60 as 196, hence signed_dbm and not
    // u8_value for the three signals.
    peer.signal_dbm = signed_dbm(info[NL80211_STA_INFO_SIGNAL]);
    peer.signal_avg_dbm = signed_dbm(info[NL80211_STA_INFO_SIGNAL_AVG]);
    peer.beacon_signal_dbm = signed_dbm(info[NL80211_STA_INFO_BEACON_SIGNAL_AVG]);
    read_rates(info, peer);
    peer.tx_packets = u32_value(info[NL80211_STA_INFO_TX_PACKETS]);
    peer.tx_retries = u32_value(info[NL80211_STA_INFO_TX_RETRIES]);
    peer.tx_failed = u32_value(info[NL80211_STA_INFO_TX_FAILED]);
    peer.beacon_loss = u32_value(info[NL80211_STA_INFO_BEACON_LOSS]);
    peer.connected_seconds = u32_value(info[NL80211_STA_INFO_CONNECTED_TIME]);
    // The flags belong to the station as a whole; the calls for single links pass a null station
    // and skip this.
    if (station && info[NL80211_STA_INFO_STA_FLAGS]) {
        nl80211_sta_flag_update flags;
        // Copied out rather than read through a cast pointer, which keeps clear of alignment and
        // aliasing rules.
        std::memcpy(&flags, nla_data(info[NL80211_STA_INFO_STA_FLAGS]), sizeof flags);
        // Three answers from two bit fields: the mask says whether the kernel knows the flag, the
        // set field what it is. With mask 0x82 and set 0x80, associated (bit 7) is true,
        // authorized (bit 1) is false and TDLS (bit 6) is unknown.
        auto flag = [&flags](int bit) -> std::optional<bool> {
            std::uint32_t mask = 1u << bit;
            if (!(flags.mask & mask)) return std::nullopt;
            return (flags.set & mask) != 0;
        };
        station->associated = flag(NL80211_STA_FLAG_ASSOCIATED);
        station->authorized = flag(NL80211_STA_FLAG_AUTHORIZED);
        // Unlike the two flags above, an unknown TDLS flag counts as false, so a driver that does
        // not report it can still have its access point found.
        station->tdls_peer = flag(NL80211_STA_FLAG_TDLS_PEER).value_or(false);
    }
}

// The pointer leads into the interface's own list and lasts only as long as that list is
// unchanged. Null when the link is not listed.
const Nl80211LinkChannel* link_channel(const Nl80211Interface& interface, int link_id) {
    for (const Nl80211LinkChannel& link : interface.links)
        if (link.link_id == link_id) return &link;
    return nullptr;
}

// Each of `into`'s unknown figures taken from `from`; the address stays.
void fill_unknown(Nl80211Peer& into, const Nl80211Peer& from) {
    // The test is for presence, not for value: a known count of 0 is kept and not replaced.
    auto take = [](auto& mine, const auto& theirs) {
        if (!mine) mine = theirs;
    };
    // A figure added to Nl80211Peer needs a line here too, or add_station drops it when it merges
    // two entries.
    take(into.signal_dbm, from.signal_dbm);
    take(into.tx_bitrate_mbps, from.tx_bitrate_mbps);
    take(into.signal_avg_dbm, from.signal_avg_dbm);
    take(into.beacon_signal_dbm, from.beacon_signal_dbm);
    take(into.tx_mcs, from.tx_mcs);
    take(into.tx_nss, from.tx_nss);
    take(into.rx_bitrate_mbps, from.rx_bitrate_mbps);
    take(into.rx_mcs, from.rx_mcs);
    take(into.rx_nss, from.rx_nss);
    take(into.expected_mbps, from.expected_mbps);
    take(into.tx_packets, from.tx_packets);
    take(into.tx_retries, from.tx_retries);
    take(into.tx_failed, from.tx_failed);
    take(into.beacon_loss, from.beacon_loss);
    take(into.connected_seconds, from.connected_seconds);
}

// Links without a signal are passed over, so null means no links or none with a signal. The strict
// comparison keeps the first of equals: of -60, -48 and -48 dBm the second link wins.
const Nl80211StationLink* strongest_link(const Nl80211Station& station) {
    const Nl80211StationLink* best = nullptr;
    for (const Nl80211StationLink& link : station.links) {
        if (!link.peer.signal_dbm) continue;
        if (!best || *link.peer.signal_dbm > *best->peer.signal_dbm) best = &link;
    }
    return best;
}

}  // namespace

// The result runs from 0 to 70: -65 dBm gives 45, -120 is raised to -110 and gives 0, -30 is
// lowered to -40 and gives 70.
int link_from_signal(int signal_dbm) {
    return std::clamp(signal_dbm, weakest_signal_dbm, strongest_signal_dbm) - weakest_signal_dbm;
}

bool parse_station_message(nlmsghdr* message, Nl80211Station& station) {
    Attributes<NL80211_ATTR_MAX> attributes{};
    if (!parse_message(message, NL80211_CMD_NEW_STATION, nl80211_attribute_policy(), attributes))
        return false;
    // The address is the key by which add_station finds entries that belong together, so an entry
    // without one is of no use.
    if (!attributes[NL80211_ATTR_MAC]) return false;
    Nl80211Station entry;
    entry.peer.bssid = format_mac(attributes[NL80211_ATTR_MAC]);
    if (attributes[NL80211_ATTR_STA_INFO])
        read_station_info(attributes[NL80211_ATTR_STA_INFO], entry.peer, &entry);
    if (attributes[NL80211_ATTR_MLO_LINKS]) {
        for_each_link(attributes[NL80211_ATTR_MLO_LINKS],
                      [&entry](int link_id, const Attributes<NL80211_ATTR_MAX>& link) {
                          // A link's reading is told by the address of its own access point.
                          if (!link[NL80211_ATTR_MAC]) return;
                          Nl80211StationLink record;
                          record.link_id = link_id;
                          record.peer.bssid = format_mac(link[NL80211_ATTR_MAC]);
                          // A link without station info is still recorded with its address;
                          // strongest_link later skips it for want of a signal.
                          if (link[NL80211_ATTR_STA_INFO])
                              read_station_info(link[NL80211_ATTR_STA_INFO], record.peer, nullptr);
                          entry.links.push_back(std::move(record));
                      });
    }
    station = std::move(entry);
    return true;
}

bool parse_survey_message(nlmsghdr* message, Nl80211SurveyEntry& entry) {
    Attributes<NL80211_ATTR_MAX> attributes{};
    if (!parse_message(message, NL80211_CMD_NEW_SURVEY_RESULTS, nl80211_attribute_policy(),
                       attributes))
        return false;
    if (!attributes[NL80211_ATTR_SURVEY_INFO]) return false;
    Attributes<NL80211_SURVEY_INFO_MAX> info{};
    if (!parse_nest(attributes[NL80211_ATTR_SURVEY_INFO], survey_info_policy(), info)) return false;
    // An entry is matched to the reading by its frequency alone, so one without a usable frequency
    // is rejected here.
    const std::optional<int> freq_mhz = frequency_mhz(info[NL80211_SURVEY_INFO_FREQUENCY]);
    if (!freq_mhz) return false;
    Nl80211SurveyEntry record;
    record.freq_mhz = *freq_mhz;
    record.in_use = info[NL80211_SURVEY_INFO_IN_USE] != nullptr;
    record.noise_dbm = signed_dbm(info[NL80211_SURVEY_INFO_NOISE]);
    record.active_ms = u64_value(info[NL80211_SURVEY_INFO_TIME]);
    record.busy_ms = u64_value(info[NL80211_SURVEY_INFO_TIME_BUSY]);
    entry = record;
    return true;
}

// The result points into `entries`. An in-use entry returns at once, even after an unmarked one on
// the same channel; `on_channel` only remembers the first unmarked match in case no marked one
// follows.
const Nl80211SurveyEntry* link_survey_entry(const std::vector<Nl80211SurveyEntry>& entries,
                                            std::optional<int> freq_mhz) {
    const Nl80211SurveyEntry* on_channel = nullptr;
    for (const Nl80211SurveyEntry& entry : entries) {
        if (freq_mhz && entry.freq_mhz != *freq_mhz) continue;
        if (entry.in_use) return &entry;
        // Without a wanted frequency there is no fallback: an unmarked entry could be any channel
        // the radio visited.
        if (!on_channel && freq_mhz) on_channel = &entry;
    }
    return on_channel;
}

void add_station(std::vector<Nl80211Station>& stations, const Nl80211Station& entry) {
    auto same = std::find_if(stations.begin(), stations.end(), [&entry](const Nl80211Station& s) {
        return s.peer.bssid == entry.peer.bssid;
    });
    if (same == stations.end()) {
        stations.push_back(entry);
        return;
    }
    // The earlier entry wins wherever both know a figure; the later one only fills gaps.
    fill_unknown(same->peer, entry.peer);
    if (!same->associated) same->associated = entry.associated;
    if (!same->authorized) same->authorized = entry.authorized;
    same->tdls_peer = same->tdls_peer || entry.tdls_peer;
    // Links are appended in order of arrival, which also settles ties in strongest_link.
    same->links.insert(same->links.end(), entry.links.begin(), entry.links.end());
}

const Nl80211Station* access_point_entry(const std::vector<Nl80211Station>& stations) {
    for (const Nl80211Station& station : stations) {
        if (station.tdls_peer) continue;
        // In this pass an unknown flag counts as no, since several entries may compete.
        if (station.associated.value_or(false) || station.authorized.value_or(false))
            return &station;
    }
    // With a single entry the unknown is read the other way, as yes: a driver that reports no
    // flags still gets its access point, while a flag known to be false rules the entry out.
    if (stations.size() == 1) {
        const Nl80211Station& only = stations.front();
        if (!only.tdls_peer && only.associated.value_or(true)) return &only;
    }
    return nullptr;
}

Nl80211Peer reading_figures(const Nl80211Station& access_point) {
    const Nl80211StationLink* link = strongest_link(access_point);
    if (!link) return access_point.peer;
    // The copy brings the link's own address along; station_sample compares it with the entry's to
    // tell whether a link was used.
    Nl80211Peer figures = link->peer;
    const Nl80211Peer& whole = access_point.peer;
    // The totals are replaced even when the station's own are unknown, so that a link's count is
    // never mixed into the station's series.
    figures.tx_packets = whole.tx_packets;
    figures.tx_retries = whole.tx_retries;
    figures.tx_failed = whole.tx_failed;
    figures.beacon_loss = whole.beacon_loss;
    figures.connected_seconds = whole.connected_seconds;
    return figures;
}

bool station_sample(const Nl80211Interface& interface, const Nl80211Station& access_point,
                    Sample& sample) {
    std::optional<int> freq_mhz = interface.freq_mhz;
    std::optional<int> width_mhz = interface.width_mhz;
    // reading_figures below makes the same choice through strongest_link, so the channel and the
    // figures belong to the same link. Frequency and width are replaced separately: a link that
    // lacks its width keeps the interface's.
    if (const Nl80211StationLink* link = strongest_link(access_point)) {
        if (const Nl80211LinkChannel* channel = link_channel(interface, link->link_id)) {
            if (channel->freq_mhz) freq_mhz = channel->freq_mhz;
            if (channel->width_mhz) width_mhz = channel->width_mhz;
        }
    } else if (!freq_mhz && interface.links.size() == 1) {
        // A multi-link connection on one link: the entry's figures are that link's.
        freq_mhz = interface.links.front().freq_mhz;
        if (!width_mhz) width_mhz = interface.links.front().width_mhz;
    }
    const Nl80211Peer figures = reading_figures(access_point);
    // Decided before anything is written to `sample`.
    if (!figures.signal_dbm) return false;

    Sample reading;
    reading.interface = interface.name.substr(0, max_interface_name);
    reading.level = *figures.signal_dbm;
    reading.link = link_from_signal(reading.level);
    reading.bssid = access_point.peer.bssid;
    reading.freq_mhz = freq_mhz;
    reading.bitrate_mbps = figures.tx_bitrate_mbps;
    LinkDetails& details = reading.details;
    details.ssid = interface.ssid;
    // When no link had a signal the figures are the entry's own, the two addresses are equal and
    // no link address is reported.
    if (!access_point.links.empty() && figures.bssid != reading.bssid)
        details.link_bssid = figures.bssid;
    details.width_mhz = width_mhz;
    details.signal_avg_dbm = figures.signal_avg_dbm;
    details.beacon_dbm = figures.beacon_signal_dbm;
    details.rx_bitrate_mbps = figures.rx_bitrate_mbps;
    details.tx_mcs = figures.tx_mcs;
    details.tx_nss = figures.tx_nss;
    details.rx_mcs = figures.rx_mcs;
    details.rx_nss = figures.rx_nss;
    details.expected_mbps = figures.expected_mbps;
    sample = std::move(reading);
    return true;
}

}  // namespace airplot

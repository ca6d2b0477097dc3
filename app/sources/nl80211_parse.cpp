// SPDX-License-Identifier: MIT
#include "app/sources/nl80211_parse.h"

#include <linux/genetlink.h>
#include <linux/nl80211.h>
#include <net/if.h>
#include <netlink/attr.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>

namespace airplot {
namespace {

constexpr int weakest_signal_dbm = -110;
constexpr int strongest_signal_dbm = -40;
constexpr std::uint16_t mac_length = 6;

// Exact sizes: libnl's policy types alone set only a minimum, and a longer attribute is as
// wrong as a shorter one.
constexpr nla_policy exact(std::uint16_t type, std::uint16_t size) {
    return nla_policy{type, size, size};
}
constexpr nla_policy u8_attribute = exact(NLA_U8, 1);
constexpr nla_policy u16_attribute = exact(NLA_U16, 2);
constexpr nla_policy u32_attribute = exact(NLA_U32, 4);
constexpr nla_policy mac_attribute = exact(NLA_UNSPEC, mac_length);
constexpr nla_policy nested_attribute = nla_policy{NLA_NESTED, 0, 0};
// NLA_STRING also demands the terminating NUL; the size counts it.
constexpr nla_policy string_attribute(std::uint16_t size_with_nul) {
    return nla_policy{NLA_STRING, 0, size_with_nul};
}

template <int Max>
using Policy = std::array<nla_policy, Max + 1>;
template <int Max>
using Attributes = std::array<nlattr*, Max + 1>;

// Interface records, the links inside them and station entries share the nl80211_attrs
// numbering; one policy serves them all.
const Policy<NL80211_ATTR_MAX>& attribute_policy() {
    static const Policy<NL80211_ATTR_MAX> policy = [] {
        Policy<NL80211_ATTR_MAX> p{};
        p[NL80211_ATTR_IFINDEX] = u32_attribute;
        p[NL80211_ATTR_IFNAME] = string_attribute(IFNAMSIZ);
        p[NL80211_ATTR_IFTYPE] = u32_attribute;
        p[NL80211_ATTR_MAC] = mac_attribute;
        p[NL80211_ATTR_WIPHY_FREQ] = u32_attribute;
        p[NL80211_ATTR_STA_INFO] = nested_attribute;
        p[NL80211_ATTR_MLO_LINKS] = nested_attribute;
        p[NL80211_ATTR_MLO_LINK_ID] = u8_attribute;
        return p;
    }();
    return policy;
}

const Policy<NL80211_STA_INFO_MAX>& station_info_policy() {
    static const Policy<NL80211_STA_INFO_MAX> policy = [] {
        Policy<NL80211_STA_INFO_MAX> p{};
        p[NL80211_STA_INFO_SIGNAL] = u8_attribute;
        p[NL80211_STA_INFO_TX_BITRATE] = nested_attribute;
        p[NL80211_STA_INFO_STA_FLAGS] = exact(NLA_UNSPEC, sizeof(nl80211_sta_flag_update));
        return p;
    }();
    return policy;
}

const Policy<NL80211_RATE_INFO_MAX>& rate_info_policy() {
    static const Policy<NL80211_RATE_INFO_MAX> policy = [] {
        Policy<NL80211_RATE_INFO_MAX> p{};
        p[NL80211_RATE_INFO_BITRATE] = u16_attribute;
        p[NL80211_RATE_INFO_BITRATE32] = u32_attribute;
        return p;
    }();
    return policy;
}

const Policy<CTRL_ATTR_MAX>& family_policy() {
    static const Policy<CTRL_ATTR_MAX> policy = [] {
        Policy<CTRL_ATTR_MAX> p{};
        p[CTRL_ATTR_FAMILY_ID] = u16_attribute;
        p[CTRL_ATTR_FAMILY_NAME] = string_attribute(GENL_NAMSIZ);
        return p;
    }();
    return policy;
}

// The attributes of a generic netlink message of command `command`; false when the message is
// another command, too short for its headers, or fails `policy`.
template <std::size_t Size>
bool parse_message(nlmsghdr* message, std::uint8_t command,
                   const std::array<nla_policy, Size>& policy,
                   std::array<nlattr*, Size>& attributes) {
    if (!message || !genlmsg_valid_hdr(message, 0)) return false;
    if (genlmsg_hdr(message)->cmd != command) return false;
    return genlmsg_parse(message, 0, attributes.data(), Size - 1, policy.data()) == 0;
}

template <std::size_t Size>
bool parse_nest(nlattr* nest, const std::array<nla_policy, Size>& policy,
                std::array<nlattr*, Size>& attributes) {
    return nla_parse_nested(attributes.data(), Size - 1, nest, policy.data()) == 0;
}

std::string format_mac(const nlattr* attribute) {
    const auto* bytes = static_cast<const unsigned char*>(nla_data(attribute));
    char text[3 * mac_length];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2],
                  bytes[3], bytes[4], bytes[5]);
    return text;
}

// Frequencies in MHz are far below INT_MAX; a value beyond it is none.
std::optional<int> frequency(const nlattr* attribute) {
    if (!attribute) return std::nullopt;
    std::uint32_t value = nla_get_u32(attribute);
    if (value > static_cast<std::uint32_t>(INT_MAX)) return std::nullopt;
    return static_cast<int>(value);
}

// The kernel counts bitrates in units of 100 kbit/s; the 32-bit figure is the one to trust,
// the 16-bit one is there for older kernels and cannot hold rates above 6.5 Gbit/s.
std::optional<double> tx_bitrate(nlattr* rate_nest) {
    Attributes<NL80211_RATE_INFO_MAX> rate{};
    if (!parse_nest(rate_nest, rate_info_policy(), rate)) return std::nullopt;
    if (rate[NL80211_RATE_INFO_BITRATE32])
        return nla_get_u32(rate[NL80211_RATE_INFO_BITRATE32]) / 10.0;
    if (rate[NL80211_RATE_INFO_BITRATE]) return nla_get_u16(rate[NL80211_RATE_INFO_BITRATE]) / 10.0;
    return std::nullopt;
}

// Signal and bitrate from a station info nest; the flags too when `station` is given.
void read_station_info(nlattr* info_nest, Nl80211Peer& peer, Nl80211Station* station) {
    Attributes<NL80211_STA_INFO_MAX> info{};
    if (!parse_nest(info_nest, station_info_policy(), info)) return;
    if (info[NL80211_STA_INFO_SIGNAL])
        peer.signal_dbm = static_cast<std::int8_t>(nla_get_u8(info[NL80211_STA_INFO_SIGNAL]));
    if (info[NL80211_STA_INFO_TX_BITRATE])
        peer.tx_bitrate_mbps = tx_bitrate(info[NL80211_STA_INFO_TX_BITRATE]);
    if (station && info[NL80211_STA_INFO_STA_FLAGS]) {
        nl80211_sta_flag_update flags;
        std::memcpy(&flags, nla_data(info[NL80211_STA_INFO_STA_FLAGS]), sizeof flags);
        auto flag = [&flags](int bit) -> std::optional<bool> {
            std::uint32_t mask = 1u << bit;
            if (!(flags.mask & mask)) return std::nullopt;
            return (flags.set & mask) != 0;
        };
        station->associated = flag(NL80211_STA_FLAG_ASSOCIATED);
        station->authorized = flag(NL80211_STA_FLAG_AUTHORIZED);
        station->tdls_peer = flag(NL80211_STA_FLAG_TDLS_PEER).value_or(false);
    }
}

// Calls `take(link_id, attributes)` for each link of an NL80211_ATTR_MLO_LINKS nest that
// passes the policy and names its link.
template <typename Take>
void for_each_link(nlattr* links_nest, Take take) {
    nlattr* link;
    int remaining;
    nla_for_each_nested(link, links_nest, remaining) {
        Attributes<NL80211_ATTR_MAX> attributes{};
        if (!parse_nest(link, attribute_policy(), attributes)) continue;
        if (!attributes[NL80211_ATTR_MLO_LINK_ID]) continue;
        take(static_cast<int>(nla_get_u8(attributes[NL80211_ATTR_MLO_LINK_ID])), attributes);
    }
}

std::optional<int> link_frequency(const Nl80211Interface& interface, int link_id) {
    for (const Nl80211LinkChannel& link : interface.links)
        if (link.link_id == link_id) return link.freq_mhz;
    return std::nullopt;
}

const Nl80211StationLink* strongest_link(const Nl80211Station& station) {
    const Nl80211StationLink* best = nullptr;
    for (const Nl80211StationLink& link : station.links) {
        if (!link.peer.signal_dbm) continue;
        if (!best || *link.peer.signal_dbm > *best->peer.signal_dbm) best = &link;
    }
    return best;
}

}  // namespace

int link_from_signal(int signal_dbm) {
    return std::clamp(signal_dbm, weakest_signal_dbm, strongest_signal_dbm) - weakest_signal_dbm;
}

bool is_station_interface_type(std::uint32_t type) {
    return type == NL80211_IFTYPE_STATION || type == NL80211_IFTYPE_P2P_CLIENT;
}

bool parse_family_message(nlmsghdr* message, std::uint16_t& family_id) {
    Attributes<CTRL_ATTR_MAX> attributes{};
    if (!parse_message(message, CTRL_CMD_NEWFAMILY, family_policy(), attributes)) return false;
    if (!attributes[CTRL_ATTR_FAMILY_ID] || !attributes[CTRL_ATTR_FAMILY_NAME]) return false;
    if (std::strcmp(nla_get_string(attributes[CTRL_ATTR_FAMILY_NAME]), NL80211_GENL_NAME) != 0)
        return false;
    family_id = nla_get_u16(attributes[CTRL_ATTR_FAMILY_ID]);
    return true;
}

bool parse_interface_message(nlmsghdr* message, Nl80211Interface& interface) {
    Attributes<NL80211_ATTR_MAX> attributes{};
    if (!parse_message(message, NL80211_CMD_NEW_INTERFACE, attribute_policy(), attributes))
        return false;
    if (!attributes[NL80211_ATTR_IFNAME] || !attributes[NL80211_ATTR_IFINDEX] ||
        !attributes[NL80211_ATTR_IFTYPE])
        return false;
    Nl80211Interface record;
    record.name = nla_get_string(attributes[NL80211_ATTR_IFNAME]);
    if (record.name.empty()) return false;
    record.ifindex = nla_get_u32(attributes[NL80211_ATTR_IFINDEX]);
    record.type = nla_get_u32(attributes[NL80211_ATTR_IFTYPE]);
    record.freq_mhz = frequency(attributes[NL80211_ATTR_WIPHY_FREQ]);
    if (attributes[NL80211_ATTR_MLO_LINKS]) {
        for_each_link(
            attributes[NL80211_ATTR_MLO_LINKS],
            [&record](int link_id, const Attributes<NL80211_ATTR_MAX>& link) {
                record.links.push_back({link_id, frequency(link[NL80211_ATTR_WIPHY_FREQ])});
            });
    }
    interface = std::move(record);
    return true;
}

bool parse_station_message(nlmsghdr* message, Nl80211Station& station) {
    Attributes<NL80211_ATTR_MAX> attributes{};
    if (!parse_message(message, NL80211_CMD_NEW_STATION, attribute_policy(), attributes))
        return false;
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
                          if (link[NL80211_ATTR_STA_INFO])
                              read_station_info(link[NL80211_ATTR_STA_INFO], record.peer, nullptr);
                          entry.links.push_back(std::move(record));
                      });
    }
    station = std::move(entry);
    return true;
}

void add_station(std::vector<Nl80211Station>& stations, const Nl80211Station& entry) {
    auto same = std::find_if(stations.begin(), stations.end(), [&entry](const Nl80211Station& s) {
        return s.peer.bssid == entry.peer.bssid;
    });
    if (same == stations.end()) {
        stations.push_back(entry);
        return;
    }
    if (!same->peer.signal_dbm) same->peer.signal_dbm = entry.peer.signal_dbm;
    if (!same->peer.tx_bitrate_mbps) same->peer.tx_bitrate_mbps = entry.peer.tx_bitrate_mbps;
    if (!same->associated) same->associated = entry.associated;
    if (!same->authorized) same->authorized = entry.authorized;
    same->tdls_peer = same->tdls_peer || entry.tdls_peer;
    same->links.insert(same->links.end(), entry.links.begin(), entry.links.end());
}

std::vector<const Nl80211Interface*> station_candidates(
    const std::vector<Nl80211Interface>& interfaces, std::string_view wanted) {
    std::vector<const Nl80211Interface*> candidates;
    for (const Nl80211Interface& interface : interfaces) {
        if (!wanted.empty() && interface.name != wanted) continue;
        if (is_station_interface_type(interface.type)) candidates.push_back(&interface);
        if (!wanted.empty()) break;
    }
    return candidates;
}

std::vector<std::string> station_interface_names(const std::vector<Nl80211Interface>& interfaces) {
    std::vector<std::string> names;
    for (const Nl80211Interface& interface : interfaces)
        if (is_station_interface_type(interface.type)) names.push_back(interface.name);
    return names;
}

const Nl80211Station* access_point_entry(const std::vector<Nl80211Station>& stations) {
    for (const Nl80211Station& station : stations) {
        if (station.tdls_peer) continue;
        if (station.associated.value_or(false) || station.authorized.value_or(false))
            return &station;
    }
    if (stations.size() == 1) {
        const Nl80211Station& only = stations.front();
        if (!only.tdls_peer && only.associated.value_or(true)) return &only;
    }
    return nullptr;
}

bool station_sample(const Nl80211Interface& interface, const Nl80211Station& access_point,
                    Sample& sample) {
    const Nl80211Peer* peer = &access_point.peer;
    std::optional<int> freq_mhz = interface.freq_mhz;
    if (const Nl80211StationLink* link = strongest_link(access_point)) {
        peer = &link->peer;
        if (std::optional<int> link_freq = link_frequency(interface, link->link_id))
            freq_mhz = link_freq;
    } else if (!freq_mhz && interface.links.size() == 1) {
        // A multi-link connection on one link: the entry's figures are that link's.
        freq_mhz = interface.links.front().freq_mhz;
    }
    if (!peer->signal_dbm) return false;

    Sample reading;
    reading.interface = interface.name.substr(0, max_interface_name);
    reading.level = *peer->signal_dbm;
    reading.link = link_from_signal(reading.level);
    reading.bssid = peer->bssid;
    reading.freq_mhz = freq_mhz;
    reading.bitrate_mbps = peer->tx_bitrate_mbps;
    sample = std::move(reading);
    return true;
}

}  // namespace airplot

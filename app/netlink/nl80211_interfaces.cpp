// SPDX-License-Identifier: MIT
#include "app/netlink/nl80211_interfaces.h"

#include <net/if.h>

namespace airplot {
namespace {

// Turns the kernel's dump of wireless interfaces into records and picks the station interfaces out
// of them. list_interfaces sends the dump request and passes the replies to
// parse_interface_message, which checks them against the shared attribute policy and builds one
// record from each that fits. The two selection functions work on the finished vector alone and
// need no socket. station_candidates returns pointers into that vector, so it has to outlive them
// and must not grow or shrink meanwhile.
constexpr std::uint16_t ssid_max_length = 32;

}  // namespace

const Policy<NL80211_ATTR_MAX>& nl80211_attribute_policy() {
    // Built once, on the first call, and then shared by reference. An attribute without an entry
    // stays zeroed, which libnl takes as no check of type or length. Add an entry before reading a
    // new attribute with nla_get_u32 and the like, which read their bytes without checking the
    // length.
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
        // An SSID is raw bytes that may include zeros and has no terminator, so only its greatest
        // length is checked, not a string type.
        p[NL80211_ATTR_SSID] = nla_policy{NLA_UNSPEC, 0, ssid_max_length};
        p[NL80211_ATTR_CHANNEL_WIDTH] = u32_attribute;
        p[NL80211_ATTR_SURVEY_INFO] = nested_attribute;
        p[NL80211_ATTR_BSS] = nested_attribute;
        return p;
    }();
    return policy;
}

std::optional<int> channel_width_mhz(const nlattr* attribute) {
    // An absent attribute is an ordinary case, so callers can pass an attribute slot straight in
    // without testing it.
    if (!attribute) return std::nullopt;
    switch (nla_get_u32(attribute)) {
        case NL80211_CHAN_WIDTH_20_NOHT:
        case NL80211_CHAN_WIDTH_20:
            return 20;
        case NL80211_CHAN_WIDTH_40:
            return 40;
        case NL80211_CHAN_WIDTH_80:
            return 80;
        case NL80211_CHAN_WIDTH_80P80:  // two 80 MHz segments
        case NL80211_CHAN_WIDTH_160:
            return 160;
        case NL80211_CHAN_WIDTH_320:
            return 320;
        case NL80211_CHAN_WIDTH_5:
            return 5;
        case NL80211_CHAN_WIDTH_10:
            return 10;
        case NL80211_CHAN_WIDTH_1:
            return 1;
        case NL80211_CHAN_WIDTH_2:
            return 2;
        case NL80211_CHAN_WIDTH_4:
            return 4;
        case NL80211_CHAN_WIDTH_8:
            return 8;
        case NL80211_CHAN_WIDTH_16:
            return 16;
        default:
            return std::nullopt;
    }
}

bool is_station_interface_type(std::uint32_t type) {
    return type == NL80211_IFTYPE_STATION || type == NL80211_IFTYPE_P2P_CLIENT;
}

bool parse_interface_message(nlmsghdr* message, Nl80211Interface& interface) {
    Attributes<NL80211_ATTR_MAX> attributes{};
    if (!parse_message(message, NL80211_CMD_NEW_INTERFACE, nl80211_attribute_policy(), attributes))
        return false;
    // The getters below read through these three pointers, so they must be present; the other
    // attributes are optional and leave their fields empty.
    if (!attributes[NL80211_ATTR_IFNAME] || !attributes[NL80211_ATTR_IFINDEX] ||
        !attributes[NL80211_ATTR_IFTYPE])
        return false;
    // Filled aside and moved out as the last step, which is what keeps the caller's record whole
    // on an early return.
    Nl80211Interface record;
    record.name = nla_get_string(attributes[NL80211_ATTR_IFNAME]);
    // An empty name could not be asked for later: station_candidates takes an empty `wanted` to
    // mean every interface.
    if (record.name.empty()) return false;
    record.ifindex = nla_get_u32(attributes[NL80211_ATTR_IFINDEX]);
    record.type = nla_get_u32(attributes[NL80211_ATTR_IFTYPE]);
    record.freq_mhz = frequency_mhz(attributes[NL80211_ATTR_WIPHY_FREQ]);
    record.width_mhz = channel_width_mhz(attributes[NL80211_ATTR_CHANNEL_WIDTH]);
    // Copied by length, not as a C string, so that a zero byte inside does not cut it short. An
    // attribute of length 0 gives an empty string, which is not the same as no SSID.
    if (const nlattr* ssid = attributes[NL80211_ATTR_SSID])
        record.ssid.emplace(static_cast<const char*>(nla_data(ssid)),
                            static_cast<std::size_t>(nla_len(ssid)));
    if (attributes[NL80211_ATTR_MLO_LINKS]) {
        for_each_link(
            attributes[NL80211_ATTR_MLO_LINKS],
            [&record](int link_id, const Attributes<NL80211_ATTR_MAX>& link) {
                record.links.push_back({link_id, frequency_mhz(link[NL80211_ATTR_WIPHY_FREQ]),
                                        channel_width_mhz(link[NL80211_ATTR_CHANNEL_WIDTH])});
            });
    }
    interface = std::move(record);
    return true;
}

Message interface_request(std::uint16_t family, int flags, std::uint8_t command,
                          std::uint32_t ifindex) {
    Message message = request(family, flags, command);
    // When the index does not fit, the message is freed, so a caller gets either a complete
    // request or null.
    if (message && nla_put_u32(message.get(), NL80211_ATTR_IFINDEX, ifindex) < 0) message.reset();
    return message;
}

Exchanged list_interfaces(NetlinkChannel& channel, std::uint16_t family, NetlinkDeadline deadline,
                          std::vector<Nl80211Interface>& interfaces) {
    Message dump = request(family, NLM_F_DUMP, NL80211_CMD_GET_INTERFACE);
    if (!dump) return {};
    // Replies gather here first; a dump that fails halfway leaves the caller's list as it was
    // instead of half replaced.
    std::vector<Nl80211Interface> found;
    const Exchanged result = channel.exchange(dump.get(), family, deadline, [&](nlmsghdr* reply) {
        Nl80211Interface interface;
        // A reply that is no interface record is passed over and does not end the dump.
        if (parse_interface_message(reply, interface)) found.push_back(std::move(interface));
    });
    if (result.end == NetlinkExchange::done) interfaces = std::move(found);
    return result;
}

std::vector<const Nl80211Interface*> station_candidates(
    const std::vector<Nl80211Interface>& interfaces, std::string_view wanted) {
    std::vector<const Nl80211Interface*> candidates;
    for (const Nl80211Interface& interface : interfaces) {
        if (!wanted.empty() && interface.name != wanted) continue;
        if (is_station_interface_type(interface.type)) candidates.push_back(&interface);
        // The search stops at the first interface of the wanted name even if its type was refused:
        // when `wanted` is "wlan0" and wlan0 is an access point, the result is empty.
        if (!wanted.empty()) break;
    }
    return candidates;
}

std::vector<std::string> station_interface_names(const std::vector<Nl80211Interface>& interfaces) {
    std::vector<std::string> names;
    // The names are copied, so unlike the pointers of station_candidates they stay valid without
    // the vector.
    for (const Nl80211Interface& interface : interfaces)
        if (is_station_interface_type(interface.type)) names.push_back(interface.name);
    return names;
}

}  // namespace airplot

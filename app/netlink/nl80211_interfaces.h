// SPDX-License-Identifier: MIT
#pragma once

// The wireless interfaces nl80211 lists, and which of them a reading or a scan may use.

#include <linux/nl80211.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/netlink/netlink_channel.h"
#include "app/netlink/netlink_message.h"

struct nlmsghdr;

namespace airplot {

// Interface records, the links inside them, station entries, survey entries and scan results
// share the nl80211_attrs numbering; one policy serves them all.
const Policy<NL80211_ATTR_MAX>& nl80211_attribute_policy();

// The width in MHz of an NL80211_CHAN_WIDTH_* value; unknown for one this build does not know.
std::optional<int> channel_width_mhz(const nlattr* attribute);

// The channel of one link of a multi-link interface.
struct Nl80211LinkChannel {
    int link_id = 0;
    std::optional<int> freq_mhz;
    std::optional<int> width_mhz = std::nullopt;
    bool operator==(const Nl80211LinkChannel&) const = default;
};

// One wireless interface of an interface dump.
struct Nl80211Interface {
    std::string name;
    std::uint32_t ifindex = 0;
    std::uint32_t type = 0;                 // enum nl80211_iftype
    std::optional<int> freq_mhz;            // the channel; a multi-link interface has none here
    std::vector<Nl80211LinkChannel> links;  // a multi-link interface: the channel of each link
    std::optional<int> width_mhz = std::nullopt;     // the channel's width
    std::optional<std::string> ssid = std::nullopt;  // the network a station is connected to
    bool operator==(const Nl80211Interface&) const = default;
};

// Station and P2P client interfaces: both are associated to an access point (a P2P group
// owner acts as one) and report it the same way.
bool is_station_interface_type(std::uint32_t type);

// One reply of an interface dump. False, with `interface` untouched, when the message is no
// interface record (no name, no index, no type: a P2P device, say) or is malformed.
bool parse_interface_message(nlmsghdr* message, Nl80211Interface& interface);

// Calls `take(link_id, attributes)` for each link of an NL80211_ATTR_MLO_LINKS nest that
// passes the policy and names its link.
template <typename Take>
void for_each_link(nlattr* links_nest, Take take) {
    nlattr* link;
    int remaining;
    nla_for_each_nested(link, links_nest, remaining) {
        Attributes<NL80211_ATTR_MAX> attributes{};
        if (!parse_nest(link, nl80211_attribute_policy(), attributes)) continue;
        if (!attributes[NL80211_ATTR_MLO_LINK_ID]) continue;
        take(static_cast<int>(nla_get_u8(attributes[NL80211_ATTR_MLO_LINK_ID])), attributes);
    }
}

// A request of `command` about the interface `ifindex` (NL80211_ATTR_IFINDEX); null when out
// of memory.
Message interface_request(std::uint16_t family, int flags, std::uint8_t command,
                          std::uint32_t ifindex);

// The interface dump of the nl80211 family `family`, into `interfaces` when it ends in full.
Exchanged list_interfaces(NetlinkChannel& channel, std::uint16_t family, NetlinkDeadline deadline,
                          std::vector<Nl80211Interface>& interfaces);

// The interfaces a reading of `wanted` may come from, in the order to ask them: `wanted` alone
// when it is a station interface, every station interface when `wanted` is empty (an idle one
// may be listed before the associated one), else none.
std::vector<const Nl80211Interface*> station_candidates(
    const std::vector<Nl80211Interface>& interfaces, std::string_view wanted);

// The names of the station interfaces, in dump order.
std::vector<std::string> station_interface_names(const std::vector<Nl80211Interface>& interfaces);

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

// The nl80211 family of the generic netlink controller: its id and its multicast groups.

#include <cstdint>
#include <string_view>

#include "app/netlink/netlink_channel.h"

struct nlmsghdr;

namespace airplot {

// A reply to the generic netlink controller's family lookup for "nl80211". False for any
// other message.
bool parse_family_message(nlmsghdr* message, std::uint16_t& family_id);

// The id of the multicast group `group` of a family lookup reply for "nl80211"; false when
// the reply is no such thing or names no such group.
bool parse_multicast_group(nlmsghdr* message, std::string_view group, std::uint32_t& id);

struct Nl80211Family {
    std::uint16_t id = 0;
    std::uint32_t scan_group = 0;  // 0: the kernel named no "scan" group
};

// How a family lookup went.
enum class FamilyLookup {
    found,
    absent,     // the controller answered: no nl80211 (no wireless driver loaded)
    no_answer,  // none in time, or the socket failed
};

FamilyLookup look_up_nl80211(NetlinkChannel& channel, NetlinkDeadline deadline,
                             Nl80211Family& family);

}  // namespace airplot

// SPDX-License-Identifier: MIT
#include "app/netlink/nl80211_family.h"

#include <linux/genetlink.h>
#include <linux/nl80211.h>

#include <cstring>

#include "app/netlink/netlink_message.h"

namespace airplot {
namespace {

constexpr const char* scan_group_name = "scan";

// Built once, on the first call. Attributes not listed keep an all-zero policy, which libnl lets
// through without a size check, so new ones from the kernel do not fail the parse.
const Policy<CTRL_ATTR_MAX>& family_policy() {
    static const Policy<CTRL_ATTR_MAX> policy = [] {
        Policy<CTRL_ATTR_MAX> p{};
        p[CTRL_ATTR_FAMILY_ID] = u16_attribute;
        p[CTRL_ATTR_FAMILY_NAME] = string_attribute(GENL_NAMSIZ);
        p[CTRL_ATTR_MCAST_GROUPS] = nested_attribute;
        return p;
    }();
    return policy;
}

const Policy<CTRL_ATTR_MCAST_GRP_MAX>& group_policy() {
    static const Policy<CTRL_ATTR_MCAST_GRP_MAX> policy = [] {
        Policy<CTRL_ATTR_MCAST_GRP_MAX> p{};
        p[CTRL_ATTR_MCAST_GRP_NAME] = string_attribute(GENL_NAMSIZ);
        p[CTRL_ATTR_MCAST_GRP_ID] = u32_attribute;
        return p;
    }();
    return policy;
}

// The attributes of a lookup reply that names "nl80211".
bool nl80211_reply(nlmsghdr* message, Attributes<CTRL_ATTR_MAX>& attributes) {
    if (!parse_message(message, CTRL_CMD_NEWFAMILY, family_policy(), attributes)) return false;
    // A policy checks only attributes that are present, so the name may still be missing. When it
    // is there, the policy has made sure of the NUL that strcmp needs.
    return attributes[CTRL_ATTR_FAMILY_NAME] &&
           std::strcmp(nla_get_string(attributes[CTRL_ATTR_FAMILY_NAME]), NL80211_GENL_NAME) == 0;
}

}  // namespace

// `family_id` is written only on success.
bool parse_family_message(nlmsghdr* message, std::uint16_t& family_id) {
    Attributes<CTRL_ATTR_MAX> attributes{};
    if (!nl80211_reply(message, attributes) || !attributes[CTRL_ATTR_FAMILY_ID]) return false;
    family_id = nla_get_u16(attributes[CTRL_ATTR_FAMILY_ID]);
    return true;
}

// The groups are a nest of entries, each itself a nest with a name and an id. An entry that is
// malformed or lacks either is skipped, not taken as the end, and `id` stays untouched when no
// entry matches.
bool parse_multicast_group(nlmsghdr* message, std::string_view group, std::uint32_t& id) {
    Attributes<CTRL_ATTR_MAX> attributes{};
    if (!nl80211_reply(message, attributes) || !attributes[CTRL_ATTR_MCAST_GROUPS]) return false;
    nlattr* entry;
    int remaining;
    nla_for_each_nested(entry, attributes[CTRL_ATTR_MCAST_GROUPS], remaining) {
        Attributes<CTRL_ATTR_MCAST_GRP_MAX> fields{};
        if (!parse_nest(entry, group_policy(), fields)) continue;
        if (!fields[CTRL_ATTR_MCAST_GRP_NAME] || !fields[CTRL_ATTR_MCAST_GRP_ID]) continue;
        if (nla_get_string(fields[CTRL_ATTR_MCAST_GRP_NAME]) != group) continue;
        id = nla_get_u32(fields[CTRL_ATTR_MCAST_GRP_ID]);
        return true;
    }
    return false;
}

FamilyLookup look_up_nl80211(NetlinkChannel& channel, NetlinkDeadline deadline,
                             Nl80211Family& family) {
    // The controller that knows the families has the fixed id GENL_ID_CTRL, so asking it needs no
    // lookup of its own. Its replies carry the same id as their type.
    Message lookup = request(GENL_ID_CTRL, 0, CTRL_CMD_GETFAMILY, 1);
    if (!lookup || nla_put_string(lookup.get(), CTRL_ATTR_FAMILY_NAME, NL80211_GENL_NAME) < 0)
        return FamilyLookup::no_answer;
    bool found = false;
    Nl80211Family answer;
    const Exchanged result =
        channel.exchange(lookup.get(), GENL_ID_CTRL, deadline, [&](nlmsghdr* reply) {
            // The first reply that names the family wins; later ones cannot overwrite it.
            if (found || !parse_family_message(reply, answer.id)) return;
            found = true;
            // The result is left aside on purpose: without a scan group the family still counts as
            // found, and `scan_group` keeps its default.
            parse_multicast_group(reply, scan_group_name, answer.scan_group);
        });
    // Broken comes first: even a family already read does not count when the exchange did not end
    // properly. A refusal, or a full answer without nl80211, means absent.
    if (result.end == NetlinkExchange::broken) return FamilyLookup::no_answer;
    if (result.end == NetlinkExchange::refused || !found) return FamilyLookup::absent;
    // Copied only now, so that the caller's value survives every failed lookup.
    family = answer;
    return FamilyLookup::found;
}

}  // namespace airplot

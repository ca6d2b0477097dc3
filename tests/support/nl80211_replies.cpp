// SPDX-License-Identifier: MIT
#include "tests/support/nl80211_replies.h"

#include <linux/genetlink.h>

#include <algorithm>
#include <cstring>

namespace nl80211_testing {

// Builds generic netlink messages attribute by attribute with libnl, in whatever shape a test
// needs. reply() writes the headers and then hands the message to a Fill callback, or leaves it at
// the headers when the callback is empty. station_reply() only returns such a callback, while
// family_reply() and scan_result() pass their own to reply(). A nest gets its length at
// nla_nest_end, so inner nests must be ended before the one around them. ExactCopy takes a message
// once it is complete.
Message reply(int family, std::uint8_t command, const Fill& fill) {
    Message message(nlmsg_alloc());
    genlmsg_put(message.get(), 0, 1, family, 0, NLM_F_MULTI, command, 1);
    if (fill) fill(message.get());
    return message;
}

// The inner min keeps the unsigned subtraction from wrapping, the outer max keeps the header
// whole. A message of 60 bytes with a cut of 8 gives 52; with a cut of 100 it gives 0, raised to
// NLMSG_HDRLEN, 16.
ExactCopy::ExactCopy(nl_msg* message, std::uint32_t cut) {
    const nlmsghdr* source = nlmsg_hdr(message);
    const std::uint32_t size =
        std::max<std::uint32_t>(source->nlmsg_len - std::min(cut, source->nlmsg_len), NLMSG_HDRLEN);
    bytes_ = std::make_unique<unsigned char[]>(size);
    std::memcpy(bytes_.get(), source, size);
    // The copied header still holds the uncut length, which would send a parser past the buffer.
    // Attribute lengths are left alone, so after a cut the last one can claim more than remains.
    header()->nlmsg_len = size;
}

void put_mac(nl_msg* message, const Mac& mac) {
    nla_put(message, NL80211_ATTR_MAC, static_cast<int>(mac.size()), mac.data());
}

void put_info(nl_msg* message, const Info& info) {
    nlattr* nest = nla_nest_start(message, NL80211_ATTR_STA_INFO);
    // The attribute is one unsigned byte, so a negative signal travels as its two's complement:
    // -55 is stored as 201.
    if (info.signal)
        nla_put_u8(message, NL80211_STA_INFO_SIGNAL, static_cast<std::uint8_t>(*info.signal));
    // Without a rate field there is no rate nest at all; extra_rate alone is enough to open one
    // without a bitrate.
    if (info.bitrate32 || info.bitrate16 || info.extra_rate) {
        nlattr* rate = nla_nest_start(message, NL80211_STA_INFO_TX_BITRATE);
        if (info.bitrate16) nla_put_u16(message, NL80211_RATE_INFO_BITRATE, *info.bitrate16);
        if (info.bitrate32) nla_put_u32(message, NL80211_RATE_INFO_BITRATE32, *info.bitrate32);
        // Something the parser does not read.
        nla_put_u8(message, NL80211_RATE_INFO_SHORT_GI, 1);
        if (info.extra_rate) info.extra_rate(message);
        nla_nest_end(message, rate);
    }
    if (info.sta_flags)
        nla_put(message, NL80211_STA_INFO_STA_FLAGS, sizeof *info.sta_flags, &*info.sta_flags);
    nla_put_u32(message, NL80211_STA_INFO_INACTIVE_TIME, 20);
    if (info.extra) info.extra(message);
    nla_nest_end(message, nest);
}

void put_links(nl_msg* message, const std::vector<LinkPart>& links) {
    nlattr* nest = nla_nest_start(message, NL80211_ATTR_MLO_LINKS);
    int index = 0;
    for (const LinkPart& part : links) {
        // Entries without a link id get types from 21 up, counted apart from the others: ids 0,
        // none, 2, none give 1, 21, 3, 22.
        nlattr* link = nla_nest_start(message, part.link_id ? *part.link_id + 1 : ++index + 20);
        if (part.link_id)
            nla_put_u8(message, NL80211_ATTR_MLO_LINK_ID, static_cast<std::uint8_t>(*part.link_id));
        if (part.mac) put_mac(message, *part.mac);
        if (part.freq) nla_put_u32(message, NL80211_ATTR_WIPHY_FREQ, *part.freq);
        if (part.info) put_info(message, *part.info);
        if (part.extra) part.extra(message);
        nla_nest_end(message, link);
    }
    nla_nest_end(message, nest);
}

Fill station_reply(const Mac& mac, std::optional<Info> info, std::vector<LinkPart> links) {
    // Captured by value, since the callback runs after station_reply() has returned.
    return [mac, info, links](nl_msg* m) {
        nla_put_u32(m, NL80211_ATTR_IFINDEX, 3);
        put_mac(m, mac);
        nla_put_u32(m, NL80211_ATTR_GENERATION, 9);
        if (info) put_info(m, *info);
        if (!links.empty()) put_links(m, links);
    };
}

void put_interface(nl_msg* message, const char* name, std::uint32_t ifindex, std::uint32_t type) {
    nla_put_u32(message, NL80211_ATTR_IFINDEX, ifindex);
    nla_put_string(message, NL80211_ATTR_IFNAME, name);
    nla_put_u32(message, NL80211_ATTR_IFTYPE, type);
    nla_put_u32(message, NL80211_ATTR_WIPHY, 0);
    nla_put_u64(message, NL80211_ATTR_WDEV, 1);
}

airplot::Nl80211Interface interface(std::string name, std::uint32_t ifindex, std::uint32_t type,
                                    std::optional<int> freq,
                                    std::vector<airplot::Nl80211LinkChannel> links) {
    airplot::Nl80211Interface made;
    made.name = std::move(name);
    made.ifindex = ifindex;
    made.type = type;
    made.freq_mhz = freq;
    made.links = std::move(links);
    return made;
}

Message family_reply(std::uint16_t id, std::uint32_t scan_group, const char* name,
                     const char* group) {
    // This copies the pointers, not the text, which is enough because reply() runs the callback
    // before it returns.
    return reply(GENL_ID_CTRL, CTRL_CMD_NEWFAMILY, [=](nl_msg* m) {
        nla_put_u16(m, CTRL_ATTR_FAMILY_ID, id);
        nla_put_string(m, CTRL_ATTR_FAMILY_NAME, name);
        nlattr* groups = nla_nest_start(m, CTRL_ATTR_MCAST_GROUPS);
        nlattr* config = nla_nest_start(m, 1);
        nla_put_string(m, CTRL_ATTR_MCAST_GRP_NAME, "config");
        nla_put_u32(m, CTRL_ATTR_MCAST_GRP_ID, 4);
        nla_nest_end(m, config);
        nlattr* scan = nla_nest_start(m, 2);
        nla_put_string(m, CTRL_ATTR_MCAST_GRP_NAME, group);
        nla_put_u32(m, CTRL_ATTR_MCAST_GRP_ID, scan_group);
        nla_nest_end(m, scan);
        nla_nest_end(m, groups);
    });
}

Message scan_result(const Fill& fill) {
    // `fill` must hold a callable: reply() tests only this lambda, and calling an empty
    // std::function throws.
    return reply(nl80211_family, NL80211_CMD_NEW_SCAN_RESULTS, [&](nl_msg* m) {
        nla_put_u32(m, NL80211_ATTR_IFINDEX, 3);
        nlattr* bss = nla_nest_start(m, NL80211_ATTR_BSS);
        fill(m);
        nla_nest_end(m, bss);
    });
}

}  // namespace nl80211_testing

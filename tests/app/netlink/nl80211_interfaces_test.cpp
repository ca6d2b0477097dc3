// SPDX-License-Identifier: MIT
// Interface dump replies built with libnl's own constructors, as the kernel sends them, read by
// the parser; then the interfaces a reading or a scan may use.
#include "app/netlink/nl80211_interfaces.h"

#include <gtest/gtest.h>
#include <linux/nl80211.h>
#include <netlink/attr.h>
#include <netlink/msg.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/nl80211_replies.h"

using airplot::Nl80211Interface;
using airplot::Nl80211LinkChannel;

namespace airplot {

// Stands in namespace airplot because gtest looks the overload up by the type's own namespace. A
// missing frequency is written as a dash, so a link 2 without one shows as 2@- and cannot be
// mistaken for a frequency of 0.
void PrintTo(const Nl80211Interface& interface, std::ostream* os) {
    *os << "{" << interface.name << " #" << interface.ifindex << " type " << interface.type
        << " freq " << (interface.freq_mhz ? std::to_string(*interface.freq_mhz) : "-")
        << " links:";
    for (const Nl80211LinkChannel& link : interface.links)
        *os << " " << link.link_id << "@" << (link.freq_mhz ? std::to_string(*link.freq_mhz) : "-");
    *os << "}";
}

}  // namespace airplot

namespace {

using namespace nl80211_testing;
using nl80211_testing::interface;

// The link addresses go into the replies but do not appear in the expected records; they only have
// to differ from one another.
const Mac link0_mac{0x0a, 0x00, 0x00, 0x00, 0x00, 0x01};
const Mac link1_mac{0x0a, 0x00, 0x00, 0x00, 0x00, 0x02};
const Mac link2_mac{0x0a, 0x00, 0x00, 0x00, 0x00, 0x03};

Nl80211Interface with_width(Nl80211Interface made, int width_mhz) {
    made.width_mhz = width_mhz;
    return made;
}

TEST(Nl80211InterfaceType, StationAndP2PClientAreStations) {
    EXPECT_TRUE(airplot::is_station_interface_type(NL80211_IFTYPE_STATION));
    EXPECT_TRUE(airplot::is_station_interface_type(NL80211_IFTYPE_P2P_CLIENT));
    // The types listed here must all be refused; an access point or the group owner of a P2P group
    // serves stations and is not one itself.
    for (std::uint32_t type :
         {NL80211_IFTYPE_UNSPECIFIED, NL80211_IFTYPE_ADHOC, NL80211_IFTYPE_AP,
          NL80211_IFTYPE_AP_VLAN, NL80211_IFTYPE_MONITOR, NL80211_IFTYPE_MESH_POINT,
          NL80211_IFTYPE_P2P_GO, NL80211_IFTYPE_P2P_DEVICE, NL80211_IFTYPE_OCB})
        EXPECT_FALSE(airplot::is_station_interface_type(type)) << type;
}

// The last two members have defaults, so a case names them only when it needs another command or a
// shortened message.
struct InterfaceCase {
    const char* what;
    Fill fill;
    std::optional<Nl80211Interface> parsed;  // nullopt: not an interface record
    std::uint8_t command = NL80211_CMD_NEW_INTERFACE;
    std::uint32_t cut = 0;  // bytes cut off the end of the message
};

void PrintTo(const InterfaceCase& c, std::ostream* os) {
    *os << c.what;
}

class Nl80211InterfaceMessage : public testing::TestWithParam<InterfaceCase> {};

// Checks both sides of the parser's contract: an accepted message fills the record, a refused one
// leaves it exactly as it was. Names are taken up to 15 bytes, the kernel's IFNAMSIZ of 16 less
// the terminator: wlan-0123456789 has 15 and passes, wlan-0123456789ab has 17 and does not.
TEST_P(Nl80211InterfaceMessage, Parses) {
    const InterfaceCase& c = GetParam();
    Message message = reply(nl80211_family, c.command, c.fill);
    ExactCopy copy(message.get(), c.cut);
    // An index and a type that no case uses, so a partly written record cannot pass for an
    // untouched one.
    const Nl80211Interface untouched = interface("untouched", 99, 99);
    Nl80211Interface record = untouched;
    ASSERT_EQ(airplot::parse_interface_message(copy.header(), record), c.parsed.has_value());
    EXPECT_EQ(record, c.parsed.value_or(untouched));
}

// nla_put copies from an address, so the values of the wrong size need objects of their own; at
// namespace scope the lambdas can use them without a capture. Two bytes and eight are both wrong
// for attributes that must have four.
const std::uint16_t two_bytes = 3;
const std::uint64_t eight_bytes = 3;

INSTANTIATE_TEST_SUITE_P(
    Replies, Nl80211InterfaceMessage,
    testing::Values(
        InterfaceCase{"station_on_a_channel",
                      [](nl_msg* m) {
                          put_interface(m, "wlan0", 3, NL80211_IFTYPE_STATION);
                          nla_put_u32(m, NL80211_ATTR_WIPHY_FREQ, 2437);
                          // The attribute holds an enum value and not a number of MHz; the parser
                          // translates NL80211_CHAN_WIDTH_20 to 20.
                          nla_put_u32(m, NL80211_ATTR_CHANNEL_WIDTH, NL80211_CHAN_WIDTH_20);
                      },
                      with_width(interface("wlan0", 3, NL80211_IFTYPE_STATION, 2437), 20)},
        InterfaceCase{"access_point",
                      [](nl_msg* m) {
                          // The parser keeps interfaces that are no stations; choosing among them
                          // is left to station_candidates.
                          put_interface(m, "ap0", 4, NL80211_IFTYPE_AP);
                          nla_put_u32(m, NL80211_ATTR_WIPHY_FREQ, 5180);
                      },
                      interface("ap0", 4, NL80211_IFTYPE_AP, 5180)},
        InterfaceCase{
            "p2p_client",
            [](nl_msg* m) { put_interface(m, "p2p-wlan0-0", 7, NL80211_IFTYPE_P2P_CLIENT); },
            interface("p2p-wlan0-0", 7, NL80211_IFTYPE_P2P_CLIENT)},
        InterfaceCase{"station_without_channel",
                      [](nl_msg* m) { put_interface(m, "wlp2s0", 2, NL80211_IFTYPE_STATION); },
                      interface("wlp2s0", 2, NL80211_IFTYPE_STATION)},
        InterfaceCase{"multi_link_station",
                      [](nl_msg* m) {
                          // No frequency at the interface's own level, so that one stays empty and
                          // the links carry their own. Link 2 has an id but no frequency and is
                          // kept with an empty one.
                          put_interface(m, "wlan0", 3, NL80211_IFTYPE_STATION);
                          put_links(m, {LinkPart{0, link0_mac, {}, 2412},
                                        LinkPart{1, link1_mac, {}, 5180},
                                        LinkPart{2, link2_mac, {}, {}}});
                      },
                      interface("wlan0", 3, NL80211_IFTYPE_STATION, std::nullopt,
                                {{0, 2412}, {1, 5180}, {2, std::nullopt}})},
        InterfaceCase{
            "link_without_id_left_out",
            [](nl_msg* m) {
                // Only the link without an id is dropped; the one after it is still read.
                put_interface(m, "wlan0", 3, NL80211_IFTYPE_STATION);
                put_links(m, {LinkPart{{}, link0_mac, {}, 2412}, LinkPart{1, link1_mac, {}, 5180}});
            },
            interface("wlan0", 3, NL80211_IFTYPE_STATION, std::nullopt, {{1, 5180}})},
        InterfaceCase{"link_with_two_byte_frequency_left_out",
                      [](nl_msg* m) {
                          // A frequency of the wrong size costs only the link it stands in, unlike
                          // the one at the top level in frequency_of_two_bytes, which costs the
                          // whole record.
                          put_interface(m, "wlan0", 3, NL80211_IFTYPE_STATION);
                          put_links(m, {LinkPart{0,
                                                 link0_mac,
                                                 {},
                                                 {},
                                                 [](nl_msg* m) {
                                                     nla_put(m, NL80211_ATTR_WIPHY_FREQ, 2,
                                                             &two_bytes);
                                                 }},
                                        LinkPart{1, link1_mac, {}, 5180}});
                      },
                      interface("wlan0", 3, NL80211_IFTYPE_STATION, std::nullopt, {{1, 5180}})},
        // A P2P device or a NAN interface has no network device: no name, no index.
        InterfaceCase{"p2p_device",
                      [](nl_msg* m) {
                          nla_put_u32(m, NL80211_ATTR_IFTYPE, NL80211_IFTYPE_P2P_DEVICE);
                          nla_put_u64(m, NL80211_ATTR_WDEV, 2);
                      },
                      std::nullopt},
        InterfaceCase{"no_name",
                      [](nl_msg* m) {
                          // Name, index and type are all required. This case and the two after it
                          // each leave out one of them.
                          nla_put_u32(m, NL80211_ATTR_IFINDEX, 3);
                          nla_put_u32(m, NL80211_ATTR_IFTYPE, NL80211_IFTYPE_STATION);
                      },
                      std::nullopt},
        InterfaceCase{"no_index",
                      [](nl_msg* m) {
                          nla_put_string(m, NL80211_ATTR_IFNAME, "wlan0");
                          nla_put_u32(m, NL80211_ATTR_IFTYPE, NL80211_IFTYPE_STATION);
                      },
                      std::nullopt},
        InterfaceCase{"no_type",
                      [](nl_msg* m) {
                          nla_put_u32(m, NL80211_ATTR_IFINDEX, 3);
                          nla_put_string(m, NL80211_ATTR_IFNAME, "wlan0");
                      },
                      std::nullopt},
        InterfaceCase{"empty_name",
                      [](nl_msg* m) { put_interface(m, "", 3, NL80211_IFTYPE_STATION); },
                      std::nullopt},
        InterfaceCase{"name_without_terminator",
                      [](nl_msg* m) {
                          nla_put_u32(m, NL80211_ATTR_IFINDEX, 3);
                          // Five bytes are the letters alone; nla_put_string would have written a
                          // sixth, the NUL that the parser insists on.
                          nla_put(m, NL80211_ATTR_IFNAME, 5, "wlan0");
                          nla_put_u32(m, NL80211_ATTR_IFTYPE, NL80211_IFTYPE_STATION);
                      },
                      std::nullopt},
        InterfaceCase{
            "name_longer_than_the_kernel_allows",
            [](nl_msg* m) { put_interface(m, "wlan-0123456789ab", 3, NL80211_IFTYPE_STATION); },
            std::nullopt},
        InterfaceCase{
            "name_of_fifteen_bytes",
            [](nl_msg* m) { put_interface(m, "wlan-0123456789", 3, NL80211_IFTYPE_STATION); },
            interface("wlan-0123456789", 3, NL80211_IFTYPE_STATION)},
        InterfaceCase{"index_of_two_bytes",
                      [](nl_msg* m) {
                          // The same index as wlan0 has elsewhere, but in two bytes: the size
                          // alone makes the parser refuse it.
                          nla_put(m, NL80211_ATTR_IFINDEX, 2, &two_bytes);
                          nla_put_string(m, NL80211_ATTR_IFNAME, "wlan0");
                          nla_put_u32(m, NL80211_ATTR_IFTYPE, NL80211_IFTYPE_STATION);
                      },
                      std::nullopt},
        InterfaceCase{"type_of_eight_bytes",
                      [](nl_msg* m) {
                          nla_put_u32(m, NL80211_ATTR_IFINDEX, 3);
                          nla_put_string(m, NL80211_ATTR_IFNAME, "wlan0");
                          // Longer than needed is refused as well: the size must match exactly,
                          // and the first four bytes are not used on their own.
                          nla_put(m, NL80211_ATTR_IFTYPE, 8, &eight_bytes);
                      },
                      std::nullopt},
        InterfaceCase{"frequency_of_two_bytes",
                      [](nl_msg* m) {
                          put_interface(m, "wlan0", 3, NL80211_IFTYPE_STATION);
                          nla_put(m, NL80211_ATTR_WIPHY_FREQ, 2, &two_bytes);
                      },
                      std::nullopt},
        InterfaceCase{"frequency_beyond_int",
                      [](nl_msg* m) {
                          put_interface(m, "wlan0", 3, NL80211_IFTYPE_STATION);
                          // 0x80000000 is 2147483648, one more than an int can hold. The attribute
                          // has the right size, so the record is kept, only without a frequency
                          // that would have turned negative.
                          nla_put_u32(m, NL80211_ATTR_WIPHY_FREQ, 0x80000000u);
                      },
                      interface("wlan0", 3, NL80211_IFTYPE_STATION)},
        // The frequency comes last; cut in half, it is no attribute at all.
        InterfaceCase{"cut_inside_the_last_attribute",
                      [](nl_msg* m) {
                          put_interface(m, "wlan0", 3, NL80211_IFTYPE_STATION);
                          // The attribute takes 8 bytes, a header of 4 and a value of 4. With 2
                          // cut off, 6 remain while the header still says 8, so walking the
                          // attributes stops before it. Nothing may be added after it, or the cut
                          // would hit something else.
                          nla_put_u32(m, NL80211_ATTR_WIPHY_FREQ, 2437);
                      },
                      interface("wlan0", 3, NL80211_IFTYPE_STATION), NL80211_CMD_NEW_INTERFACE, 2},
        InterfaceCase{"station_command",
                      [](nl_msg* m) { put_interface(m, "wlan0", 3, NL80211_IFTYPE_STATION); },
                      std::nullopt, NL80211_CMD_NEW_STATION},
        // Only the netlink header is left: no room for the generic netlink one.
        InterfaceCase{"no_generic_header",
                      [](nl_msg* m) { put_interface(m, "wlan0", 3, NL80211_IFTYPE_STATION); },
                      std::nullopt, NL80211_CMD_NEW_INTERFACE, 0xffff}),
    [](const testing::TestParamInfo<InterfaceCase>& info) { return std::string(info.param.what); });

// An empty name asks for every station, in the order of the list; any other must match in full, so
// wlan finds nothing although wlan0 is there. A name that matches does not lift the test of the
// type: ap0 exists and is still not offered.
TEST(Nl80211Interfaces, WantedOrEveryStation) {
    const std::vector<Nl80211Interface> interfaces = {
        interface("mon0", 5, NL80211_IFTYPE_MONITOR), interface("ap0", 4, NL80211_IFTYPE_AP),
        interface("wlan0", 3, NL80211_IFTYPE_STATION, 2437),
        interface("p2p-wlan0-0", 7, NL80211_IFTYPE_P2P_CLIENT)};
    using Candidates = std::vector<const Nl80211Interface*>;
    const struct {
        std::vector<Nl80211Interface> interfaces;
        const char* wanted;
        Candidates expected;
    } cases[] = {
        {interfaces, "", {&interfaces[2], &interfaces[3]}},
        {interfaces, "wlan0", {&interfaces[2]}},
        {interfaces, "p2p-wlan0-0", {&interfaces[3]}},
        {interfaces, "ap0", {}},
        {interfaces, "wlan", {}},
        {interfaces, "wlan1", {}},
        {{}, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        // Compared by name: the case holds its own copy of the list.
        std::vector<std::string> got, want;
        for (const Nl80211Interface* i : airplot::station_candidates(c.interfaces, c.wanted))
            got.push_back(i->name);
        for (const Nl80211Interface* i : c.expected) want.push_back(i->name);
        EXPECT_EQ(got, want);
    }
    // The list is a temporary that is gone after this statement, so only the emptiness of the
    // result is looked at and no pointer is kept.
    EXPECT_TRUE(airplot::station_candidates({interfaces[0], interfaces[1]}, "").empty());
    EXPECT_EQ(airplot::station_interface_names(interfaces),
              (std::vector<std::string>{"wlan0", "p2p-wlan0-0"}));
    EXPECT_TRUE(airplot::station_interface_names({interfaces[1]}).empty());
}

// An SSID is bytes with a length, not text: commas, quotes and a NUL come through unchanged, and
// one of length 0 is present but empty, unlike a missing one. Widths go from the enum to MHz, with
// 80+80 counted as 160. A width value that is unknown leaves only the width out; an attribute of a
// wrong size refuses the whole message.
TEST(Nl80211InterfaceDetails, SsidAndWidth) {
    struct Case {
        const char* what;
        // May be left empty, for the case that adds nothing; the test then does not call it.
        Fill fill;
        bool parses;
        std::optional<std::string> ssid;
        std::optional<int> width;
    };
    // 32 bytes is the longest SSID that 802.11 allows, so this one must just pass.
    const std::string longest(32, 'x');
    const Case cases[] = {
        {"neither", {}, true, std::nullopt, std::nullopt},
        {"ssid", [](nl_msg* m) { nla_put(m, NL80211_ATTR_SSID, 4, "home"); }, true, "home",
         std::nullopt},
        {"ssid with a comma, a quote and a NUL",
         [](nl_msg* m) { nla_put(m, NL80211_ATTR_SSID, 6, "a,\"\0bc"); }, true,
         std::string("a,\"\0bc", 6), std::nullopt},
        {"empty ssid", [](nl_msg* m) { nla_put(m, NL80211_ATTR_SSID, 0, ""); }, true, "",
         std::nullopt},
        {"longest ssid",
         [longest](nl_msg* m) { nla_put(m, NL80211_ATTR_SSID, 32, longest.data()); }, true, longest,
         std::nullopt},
        {"ssid too long",
         [longest](nl_msg* m) {
             const std::string more = longest + "y";
             nla_put(m, NL80211_ATTR_SSID, 33, more.data());
         },
         false, std::nullopt, std::nullopt},
        {"width 80",
         [](nl_msg* m) { nla_put_u32(m, NL80211_ATTR_CHANNEL_WIDTH, NL80211_CHAN_WIDTH_80); }, true,
         std::nullopt, 80},
        {"width 80+80",
         [](nl_msg* m) { nla_put_u32(m, NL80211_ATTR_CHANNEL_WIDTH, NL80211_CHAN_WIDTH_80P80); },
         true, std::nullopt, 160},
        {"width 320",
         [](nl_msg* m) { nla_put_u32(m, NL80211_ATTR_CHANNEL_WIDTH, NL80211_CHAN_WIDTH_320); },
         true, std::nullopt, 320},
        {"width 20 without HT",
         [](nl_msg* m) { nla_put_u32(m, NL80211_ATTR_CHANNEL_WIDTH, NL80211_CHAN_WIDTH_20_NOHT); },
         true, std::nullopt, 20},
        {"width 5",
         [](nl_msg* m) { nla_put_u32(m, NL80211_ATTR_CHANNEL_WIDTH, NL80211_CHAN_WIDTH_5); }, true,
         std::nullopt, 5},
        {"a width this build does not know",
         [](nl_msg* m) { nla_put_u32(m, NL80211_ATTR_CHANNEL_WIDTH, 200); }, true, std::nullopt,
         std::nullopt},
        {"width of one byte", [](nl_msg* m) { nla_put_u8(m, NL80211_ATTR_CHANNEL_WIDTH, 3); },
         false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case adds its attributes to an interface that is complete without them, so a
        // refusal can only come from what the case added.
        Message message = reply(nl80211_family, NL80211_CMD_NEW_INTERFACE, [&c](nl_msg* m) {
            put_interface(m, "wlan0", 3, NL80211_IFTYPE_STATION);
            nla_put_u32(m, NL80211_ATTR_WIPHY_FREQ, 5180);
            if (c.fill) c.fill(m);
        });
        ExactCopy copy(message.get());
        Nl80211Interface record;
        // ASSERT leaves the whole test at the first mismatch, so the cases after it are not run.
        ASSERT_EQ(airplot::parse_interface_message(copy.header(), record), c.parses);
        if (!c.parses) continue;
        EXPECT_EQ(record.ssid, c.ssid);
        EXPECT_EQ(record.width_mhz, c.width);
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
// nl80211 replies built with libnl's own constructors, as the kernel would send them, read by
// the parsers; then the choices made from the records: interface, access point, link.
#include <gtest/gtest.h>
#include <linux/genetlink.h>
#include <linux/nl80211.h>
#include <netlink/attr.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/sources/nl80211_parse.h"

using airplot::Nl80211Interface;
using airplot::Nl80211LinkChannel;
using airplot::Nl80211Peer;
using airplot::Nl80211Station;
using airplot::Nl80211StationLink;
using airplot::Nl80211SurveyEntry;
using airplot::Sample;

namespace airplot {

void PrintTo(const Nl80211Peer& peer, std::ostream* os) {
    *os << "{bssid " << peer.bssid << ", signal ";
    if (peer.signal_dbm)
        *os << *peer.signal_dbm;
    else
        *os << "-";
    *os << ", bitrate ";
    if (peer.tx_bitrate_mbps)
        *os << *peer.tx_bitrate_mbps;
    else
        *os << "-";
    *os << "}";
}

void PrintTo(const Nl80211Station& station, std::ostream* os) {
    auto flag = [os](const char* name, std::optional<bool> value) {
        *os << " " << name << "=" << (value ? (*value ? "yes" : "no") : "-");
    };
    PrintTo(station.peer, os);
    flag("associated", station.associated);
    flag("authorized", station.authorized);
    *os << " tdls=" << station.tdls_peer << " links:";
    for (const Nl80211StationLink& link : station.links) {
        *os << " [" << link.link_id << " ";
        PrintTo(link.peer, os);
        *os << "]";
    }
}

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

// Any id: the parsers never see the socket's family, the receive loop filters by it.
constexpr int nl80211_family = 0x1c;

struct MessageFree {
    void operator()(nl_msg* message) const { nlmsg_free(message); }
};
using Message = std::unique_ptr<nl_msg, MessageFree>;
using Fill = std::function<void(nl_msg*)>;

// A reply as the kernel sends one: the generic netlink header for `command`, then what `fill`
// adds.
Message reply(int family, std::uint8_t command, const Fill& fill) {
    Message message(nlmsg_alloc());
    genlmsg_put(message.get(), 0, 1, family, 0, NLM_F_MULTI, command, 1);
    if (fill) fill(message.get());
    return message;
}

// The message in a buffer of exactly its length, less `cut` bytes (never the netlink header),
// so that AddressSanitizer sees a read past its end.
class ExactCopy {
  public:
    explicit ExactCopy(nl_msg* message, std::uint32_t cut = 0) {
        const nlmsghdr* header = nlmsg_hdr(message);
        size_ = std::max<std::uint32_t>(header->nlmsg_len - std::min(cut, header->nlmsg_len),
                                        NLMSG_HDRLEN);
        bytes_ = std::make_unique<unsigned char[]>(size_);
        std::memcpy(bytes_.get(), header, size_);
        this->header()->nlmsg_len = size_;
    }
    nlmsghdr* header() { return reinterpret_cast<nlmsghdr*>(bytes_.get()); }

  private:
    std::uint32_t size_ = 0;
    std::unique_ptr<unsigned char[]> bytes_;
};

using Mac = std::array<std::uint8_t, 6>;
const Mac ap_mac{0x02, 0xAB, 0x00, 0x10, 0xfe, 0x09};
const char* const ap_bssid = "02:ab:00:10:fe:09";
const Mac mld_mac{0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
const Mac link0_mac{0x0a, 0x00, 0x00, 0x00, 0x00, 0x01};
const Mac link1_mac{0x0a, 0x00, 0x00, 0x00, 0x00, 0x02};
const Mac link2_mac{0x0a, 0x00, 0x00, 0x00, 0x00, 0x03};

void put_mac(nl_msg* message, const Mac& mac) {
    nla_put(message, NL80211_ATTR_MAC, static_cast<int>(mac.size()), mac.data());
}

nl80211_sta_flag_update flags(std::uint32_t mask, std::uint32_t set) {
    return nl80211_sta_flag_update{mask, set};
}
constexpr std::uint32_t bit(int flag) {
    return 1u << flag;
}
const std::uint32_t associated_bit = bit(NL80211_STA_FLAG_ASSOCIATED);
const std::uint32_t authorized_bit = bit(NL80211_STA_FLAG_AUTHORIZED);
const std::uint32_t tdls_bit = bit(NL80211_STA_FLAG_TDLS_PEER);
const std::uint32_t mac80211_mask = associated_bit | authorized_bit | tdls_bit |
                                    bit(NL80211_STA_FLAG_AUTHENTICATED) | bit(NL80211_STA_FLAG_WME);

// What goes into one NL80211_ATTR_STA_INFO nest.
struct Info {
    std::optional<int> signal = {};
    std::optional<std::uint32_t> bitrate32 = {};
    std::optional<std::uint16_t> bitrate16 = {};
    std::optional<nl80211_sta_flag_update> sta_flags = {};
    Fill extra = {};       // more attributes inside the station info
    Fill extra_rate = {};  // more attributes inside the rate
};

void put_info(nl_msg* message, const Info& info) {
    nlattr* nest = nla_nest_start(message, NL80211_ATTR_STA_INFO);
    if (info.signal)
        nla_put_u8(message, NL80211_STA_INFO_SIGNAL, static_cast<std::uint8_t>(*info.signal));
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

// One entry of an NL80211_ATTR_MLO_LINKS nest; the kernel numbers them link id + 1.
struct LinkPart {
    std::optional<int> link_id = {};
    std::optional<Mac> mac = {};
    std::optional<Info> info = {};
    std::optional<std::uint32_t> freq = {};
    Fill extra = {};
};

void put_links(nl_msg* message, const std::vector<LinkPart>& links) {
    nlattr* nest = nla_nest_start(message, NL80211_ATTR_MLO_LINKS);
    int index = 0;
    for (const LinkPart& part : links) {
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

TEST(Nl80211Link, IsTheKernelsWirelessTableFigure) {
    struct Case {
        int signal;
        int link;
    };
    // -56 dBm is the wireless table's "54.  -56." row of the table tests.
    for (Case c : {Case{-128, 0}, Case{-111, 0}, Case{-110, 0}, Case{-109, 1}, Case{-56, 54},
                   Case{-41, 69}, Case{-40, 70}, Case{-39, 70}, Case{0, 70}, Case{127, 70}})
        EXPECT_EQ(airplot::link_from_signal(c.signal), c.link) << c.signal << " dBm";
}

TEST(Nl80211InterfaceType, StationAndP2PClientAreStations) {
    EXPECT_TRUE(airplot::is_station_interface_type(NL80211_IFTYPE_STATION));
    EXPECT_TRUE(airplot::is_station_interface_type(NL80211_IFTYPE_P2P_CLIENT));
    for (std::uint32_t type :
         {NL80211_IFTYPE_UNSPECIFIED, NL80211_IFTYPE_ADHOC, NL80211_IFTYPE_AP,
          NL80211_IFTYPE_AP_VLAN, NL80211_IFTYPE_MONITOR, NL80211_IFTYPE_MESH_POINT,
          NL80211_IFTYPE_P2P_GO, NL80211_IFTYPE_P2P_DEVICE, NL80211_IFTYPE_OCB})
        EXPECT_FALSE(airplot::is_station_interface_type(type)) << type;
}

struct FamilyCase {
    const char* what;
    std::uint8_t command;
    Fill fill;
    bool parsed;
    std::uint16_t id;
};

class Nl80211Family : public testing::TestWithParam<FamilyCase> {};

TEST_P(Nl80211Family, Parses) {
    const FamilyCase& c = GetParam();
    Message message = reply(GENL_ID_CTRL, c.command, c.fill);
    ExactCopy copy(message.get());
    std::uint16_t id = 0xbeef;
    ASSERT_EQ(airplot::parse_family_message(copy.header(), id), c.parsed);
    EXPECT_EQ(id, c.parsed ? c.id : 0xbeef);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, Nl80211Family,
    testing::Values(
        FamilyCase{"nl80211", CTRL_CMD_NEWFAMILY,
                   [](nl_msg* m) {
                       nla_put_string(m, CTRL_ATTR_FAMILY_NAME, "nl80211");
                       nla_put_u16(m, CTRL_ATTR_FAMILY_ID, 0x22);
                       nla_put_u32(m, CTRL_ATTR_VERSION, 1);
                   },
                   true, 0x22},
        FamilyCase{"other_family", CTRL_CMD_NEWFAMILY,
                   [](nl_msg* m) {
                       nla_put_string(m, CTRL_ATTR_FAMILY_NAME, "nlctrl");
                       nla_put_u16(m, CTRL_ATTR_FAMILY_ID, 0x10);
                   },
                   false, 0},
        FamilyCase{"no_id", CTRL_CMD_NEWFAMILY,
                   [](nl_msg* m) { nla_put_string(m, CTRL_ATTR_FAMILY_NAME, "nl80211"); }, false,
                   0},
        FamilyCase{"no_name", CTRL_CMD_NEWFAMILY,
                   [](nl_msg* m) { nla_put_u16(m, CTRL_ATTR_FAMILY_ID, 0x22); }, false, 0},
        FamilyCase{"id_of_four_bytes", CTRL_CMD_NEWFAMILY,
                   [](nl_msg* m) {
                       nla_put_string(m, CTRL_ATTR_FAMILY_NAME, "nl80211");
                       nla_put_u32(m, CTRL_ATTR_FAMILY_ID, 0x22);
                   },
                   false, 0},
        FamilyCase{"id_of_one_byte", CTRL_CMD_NEWFAMILY,
                   [](nl_msg* m) {
                       nla_put_string(m, CTRL_ATTR_FAMILY_NAME, "nl80211");
                       nla_put_u8(m, CTRL_ATTR_FAMILY_ID, 0x22);
                   },
                   false, 0},
        FamilyCase{"another_command", CTRL_CMD_GETFAMILY,
                   [](nl_msg* m) {
                       nla_put_string(m, CTRL_ATTR_FAMILY_NAME, "nl80211");
                       nla_put_u16(m, CTRL_ATTR_FAMILY_ID, 0x22);
                   },
                   false, 0}),
    [](const testing::TestParamInfo<FamilyCase>& info) { return std::string(info.param.what); });

void put_interface(nl_msg* message, const char* name, std::uint32_t ifindex, std::uint32_t type) {
    nla_put_u32(message, NL80211_ATTR_IFINDEX, ifindex);
    nla_put_string(message, NL80211_ATTR_IFNAME, name);
    nla_put_u32(message, NL80211_ATTR_IFTYPE, type);
    nla_put_u32(message, NL80211_ATTR_WIPHY, 0);
    nla_put_u64(message, NL80211_ATTR_WDEV, 1);
}

Nl80211Interface interface(std::string name, std::uint32_t ifindex, std::uint32_t type,
                           std::optional<int> freq = std::nullopt,
                           std::vector<Nl80211LinkChannel> links = {}) {
    Nl80211Interface made;
    made.name = std::move(name);
    made.ifindex = ifindex;
    made.type = type;
    made.freq_mhz = freq;
    made.links = std::move(links);
    return made;
}

Nl80211Interface with_width(Nl80211Interface made, int width_mhz) {
    made.width_mhz = width_mhz;
    return made;
}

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

TEST_P(Nl80211InterfaceMessage, Parses) {
    const InterfaceCase& c = GetParam();
    Message message = reply(nl80211_family, c.command, c.fill);
    ExactCopy copy(message.get(), c.cut);
    const Nl80211Interface untouched = interface("untouched", 99, 99);
    Nl80211Interface record = untouched;
    ASSERT_EQ(airplot::parse_interface_message(copy.header(), record), c.parsed.has_value());
    EXPECT_EQ(record, c.parsed.value_or(untouched));
}

const std::uint16_t two_bytes = 3;
const std::uint64_t eight_bytes = 3;

INSTANTIATE_TEST_SUITE_P(
    Replies, Nl80211InterfaceMessage,
    testing::Values(
        InterfaceCase{"station_on_a_channel",
                      [](nl_msg* m) {
                          put_interface(m, "wlan0", 3, NL80211_IFTYPE_STATION);
                          nla_put_u32(m, NL80211_ATTR_WIPHY_FREQ, 2437);
                          nla_put_u32(m, NL80211_ATTR_CHANNEL_WIDTH, NL80211_CHAN_WIDTH_20);
                      },
                      with_width(interface("wlan0", 3, NL80211_IFTYPE_STATION, 2437), 20)},
        InterfaceCase{"access_point",
                      [](nl_msg* m) {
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
                put_interface(m, "wlan0", 3, NL80211_IFTYPE_STATION);
                put_links(m, {LinkPart{{}, link0_mac, {}, 2412}, LinkPart{1, link1_mac, {}, 5180}});
            },
            interface("wlan0", 3, NL80211_IFTYPE_STATION, std::nullopt, {{1, 5180}})},
        InterfaceCase{"link_with_two_byte_frequency_left_out",
                      [](nl_msg* m) {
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
                          nla_put(m, NL80211_ATTR_IFINDEX, 2, &two_bytes);
                          nla_put_string(m, NL80211_ATTR_IFNAME, "wlan0");
                          nla_put_u32(m, NL80211_ATTR_IFTYPE, NL80211_IFTYPE_STATION);
                      },
                      std::nullopt},
        InterfaceCase{"type_of_eight_bytes",
                      [](nl_msg* m) {
                          nla_put_u32(m, NL80211_ATTR_IFINDEX, 3);
                          nla_put_string(m, NL80211_ATTR_IFNAME, "wlan0");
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
                          nla_put_u32(m, NL80211_ATTR_WIPHY_FREQ, 0x80000000u);
                      },
                      interface("wlan0", 3, NL80211_IFTYPE_STATION)},
        // The frequency comes last; cut in half, it is no attribute at all.
        InterfaceCase{"cut_inside_the_last_attribute",
                      [](nl_msg* m) {
                          put_interface(m, "wlan0", 3, NL80211_IFTYPE_STATION);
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

Nl80211Peer peer(std::string bssid, std::optional<int> signal,
                 std::optional<double> bitrate = std::nullopt) {
    Nl80211Peer made;
    made.bssid = std::move(bssid);
    made.signal_dbm = signal;
    made.tx_bitrate_mbps = bitrate;
    return made;
}

Nl80211Station station(Nl80211Peer peer, std::optional<bool> associated = std::nullopt,
                       std::optional<bool> authorized = std::nullopt, bool tdls = false,
                       std::vector<Nl80211StationLink> links = {}) {
    return Nl80211Station{std::move(peer), associated, authorized, tdls, std::move(links)};
}

struct StationCase {
    const char* what;
    Fill fill;
    std::optional<Nl80211Station> parsed;  // nullopt: no station entry
    std::uint8_t command = NL80211_CMD_NEW_STATION;
};

void PrintTo(const StationCase& c, std::ostream* os) {
    *os << c.what;
}

class Nl80211StationMessage : public testing::TestWithParam<StationCase> {};

TEST_P(Nl80211StationMessage, Parses) {
    const StationCase& c = GetParam();
    Message message = reply(nl80211_family, c.command, c.fill);
    ExactCopy copy(message.get());
    const Nl80211Station untouched = station(peer("untouched", -1, 1.0), true, true);
    Nl80211Station record = untouched;
    ASSERT_EQ(airplot::parse_station_message(copy.header(), record), c.parsed.has_value());
    EXPECT_EQ(record, c.parsed.value_or(untouched));
}

Fill station_reply(const Mac& mac, std::optional<Info> info, std::vector<LinkPart> links = {}) {
    return [mac, info, links](nl_msg* m) {
        nla_put_u32(m, NL80211_ATTR_IFINDEX, 3);
        put_mac(m, mac);
        nla_put_u32(m, NL80211_ATTR_GENERATION, 9);
        if (info) put_info(m, *info);
        if (!links.empty()) put_links(m, links);
    };
}

const nl80211_sta_flag_update mac80211_connected =
    flags(mac80211_mask, associated_bit | authorized_bit);

INSTANTIATE_TEST_SUITE_P(
    Replies, Nl80211StationMessage,
    testing::Values(
        StationCase{"associated_access_point",
                    station_reply(ap_mac, Info{-56, 8667, 8667, mac80211_connected}),
                    station(peer(ap_bssid, -56, 866.7), true, true)},
        StationCase{"bitrate_of_sixteen_bits_only",
                    station_reply(ap_mac, Info{-60, {}, 540, mac80211_connected}),
                    station(peer(ap_bssid, -60, 54.0), true, true)},
        // Above 6.5 Gbit/s the kernel sends the 32-bit figure alone.
        StationCase{"bitrate_beyond_sixteen_bits",
                    station_reply(ap_mac, Info{-45, 115294, {}, mac80211_connected}),
                    station(peer(ap_bssid, -45, 11529.4), true, true)},
        StationCase{"no_bitrate", station_reply(ap_mac, Info{-70, {}, {}, mac80211_connected}),
                    station(peer(ap_bssid, -70), true, true)},
        StationCase{"rate_without_bitrate",
                    station_reply(ap_mac, Info{-70, {}, {}, mac80211_connected, {},
                                               [](nl_msg* m) {
                                                   nla_put_u8(m, NL80211_RATE_INFO_VHT_NSS, 2);
                                               }}),
                    station(peer(ap_bssid, -70), true, true)},
        StationCase{"no_signal", station_reply(ap_mac, Info{{}, 540, 540, mac80211_connected}),
                    station(peer(ap_bssid, std::nullopt, 54.0), true, true)},
        StationCase{"no_station_info", station_reply(ap_mac, std::nullopt),
                    station(peer(ap_bssid, std::nullopt))},
        StationCase{"no_flags", station_reply(ap_mac, Info{-56}), station(peer(ap_bssid, -56))},
        // The signal is a signed byte: 0xc8 is -56 dBm, not 200.
        StationCase{"signal_is_signed", station_reply(ap_mac, Info{0xc8}),
                    station(peer(ap_bssid, -56))},
        StationCase{"weakest_signal_byte", station_reply(ap_mac, Info{0x80}),
                    station(peer(ap_bssid, -128))},
        StationCase{"mask_without_associated",
                    station_reply(ap_mac,
                                  Info{-56, {}, {}, flags(authorized_bit, authorized_bit)}),
                    station(peer(ap_bssid, -56), std::nullopt, true)},
        StationCase{"authenticated_not_associated",
                    station_reply(ap_mac, Info{-56, {}, {}, flags(mac80211_mask, 0)}),
                    station(peer(ap_bssid, -56), false, false)},
        StationCase{"tdls_peer",
                    station_reply(ap_mac, Info{-30, {}, {},
                                               flags(mac80211_mask,
                                                     tdls_bit | associated_bit | authorized_bit)}),
                    station(peer(ap_bssid, -30), true, true, true)},
        // A wrong size inside the station info leaves the whole nest unread.
        StationCase{"signal_of_two_bytes",
                    station_reply(ap_mac, Info{{}, 540, {}, mac80211_connected,
                                               [](nl_msg* m) {
                                                   nla_put(m, NL80211_STA_INFO_SIGNAL, 2,
                                                           &two_bytes);
                                               }}),
                    station(peer(ap_bssid, std::nullopt))},
        StationCase{"flags_of_four_bytes",
                    station_reply(ap_mac, Info{-56, {}, {}, {},
                                               [](nl_msg* m) {
                                                   std::uint32_t mask = associated_bit;
                                                   nla_put(m, NL80211_STA_INFO_STA_FLAGS, 4,
                                                           &mask);
                                               }}),
                    station(peer(ap_bssid, std::nullopt))},
        // ... and inside the rate only the bitrate.
        StationCase{"bitrate32_of_two_bytes",
                    station_reply(ap_mac, Info{-56, {}, 540, mac80211_connected, {},
                                               [](nl_msg* m) {
                                                   nla_put(m, NL80211_RATE_INFO_BITRATE32, 2,
                                                           &two_bytes);
                                               }}),
                    station(peer(ap_bssid, -56), true, true)},
        StationCase{"no_address",
                    [](nl_msg* m) {
                        nla_put_u32(m, NL80211_ATTR_IFINDEX, 3);
                        put_info(m, Info{-56});
                    },
                    std::nullopt},
        StationCase{"address_of_four_bytes",
                    [](nl_msg* m) {
                        nla_put_u32(m, NL80211_ATTR_IFINDEX, 3);
                        nla_put(m, NL80211_ATTR_MAC, 4, ap_mac.data());
                        put_info(m, Info{-56});
                    },
                    std::nullopt},
        StationCase{"address_of_eight_bytes",
                    [](nl_msg* m) {
                        nla_put_u32(m, NL80211_ATTR_IFINDEX, 3);
                        nla_put(m, NL80211_ATTR_MAC, 8, &eight_bytes);
                        put_info(m, Info{-56});
                    },
                    std::nullopt},
        StationCase{"interface_command", station_reply(ap_mac, Info{-56}), std::nullopt,
                    NL80211_CMD_NEW_INTERFACE},
        StationCase{"multi_link_station",
                    station_reply(mld_mac, Info{-50, {}, {}, mac80211_connected},
                                  {LinkPart{0, link0_mac, Info{-70, 1441}},
                                   LinkPart{1, link1_mac, Info{-48, 28823}},
                                   LinkPart{2, link2_mac, {}}}),
                    station(peer("0a:0b:0c:0d:0e:0f", -50), true, true, false,
                            {{0, peer("0a:00:00:00:00:01", -70, 144.1)},
                             {1, peer("0a:00:00:00:00:02", -48, 2882.3)},
                             {2, peer("0a:00:00:00:00:03", std::nullopt)}})},
        StationCase{"link_without_address_left_out",
                    station_reply(mld_mac, Info{{}, {}, {}, mac80211_connected},
                                  {LinkPart{0, {}, Info{-40}}, LinkPart{1, link1_mac, Info{-60}}}),
                    station(peer("0a:0b:0c:0d:0e:0f", std::nullopt), true, true, false,
                            {{1, peer("0a:00:00:00:00:02", -60)}})},
        StationCase{"link_without_id_left_out",
                    station_reply(mld_mac, Info{{}, {}, {}, mac80211_connected},
                                  {LinkPart{{}, link0_mac, Info{-40}},
                                   LinkPart{1, link1_mac, Info{-60}}}),
                    station(peer("0a:0b:0c:0d:0e:0f", std::nullopt), true, true, false,
                            {{1, peer("0a:00:00:00:00:02", -60)}})},
        StationCase{"link_with_eight_byte_address_left_out",
                    station_reply(mld_mac, Info{{}, {}, {}, mac80211_connected},
                                  {LinkPart{0, {}, Info{-40}, {},
                                            [](nl_msg* m) {
                                                nla_put(m, NL80211_ATTR_MAC, 8, &eight_bytes);
                                            }},
                                   LinkPart{1, link1_mac, Info{-60}}}),
                    station(peer("0a:0b:0c:0d:0e:0f", std::nullopt), true, true, false,
                            {{1, peer("0a:00:00:00:00:02", -60)}})},
        StationCase{"link_with_two_byte_signal_has_none",
                    station_reply(mld_mac, Info{{}, {}, {}, mac80211_connected},
                                  {LinkPart{0, link0_mac,
                                            Info{{}, 1441, {}, {}, [](nl_msg* m) {
                                                     nla_put(m, NL80211_STA_INFO_SIGNAL, 2,
                                                             &two_bytes);
                                                 }}}}),
                    station(peer("0a:0b:0c:0d:0e:0f", std::nullopt), true, true, false,
                            {{0, peer("0a:00:00:00:00:01", std::nullopt)}})}),
    [](const testing::TestParamInfo<StationCase>& info) { return std::string(info.param.what); });

// Random bytes in place of attributes, read from an exact-size copy: every result is a clean
// refusal or a record, never a read past the message.
TEST(Nl80211Messages, SurviveGarbage) {
    std::uint32_t seed = 4242;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 2000; ++round) {
        std::uint8_t command = round % 2 ? NL80211_CMD_NEW_STATION : NL80211_CMD_NEW_INTERFACE;
        Message message = reply(nl80211_family, command, [&](nl_msg* m) {
            std::vector<unsigned char> bytes(32 + next() % 64);
            for (unsigned char& b : bytes) b = static_cast<unsigned char>(next());
            // Well-formed outer attributes around random payloads, then a random tail.
            int types[] = {NL80211_ATTR_IFINDEX,  NL80211_ATTR_IFNAME,    NL80211_ATTR_MAC,
                           NL80211_ATTR_STA_INFO, NL80211_ATTR_MLO_LINKS, NL80211_ATTR_IFTYPE};
            for (int type : types)
                if (next() % 2)
                    nla_put(m, type, static_cast<int>(bytes.size() % 24),
                            bytes.data() + next() % 8);
            nlmsg_append(m, bytes.data(), bytes.size(), 4);
        });
        ExactCopy copy(message.get(), next() % 8);
        Nl80211Interface interface;
        Nl80211Station station;
        airplot::parse_interface_message(copy.header(), interface);
        airplot::parse_station_message(copy.header(), station);
        EXPECT_LE(interface.name.size(), 15u);
    }
}

TEST(Nl80211Stations, PerLinkMessagesJoinTheirStation) {
    std::vector<Nl80211Station> stations;
    airplot::add_station(stations, station(peer("0a:0b:0c:0d:0e:0f", -50, 600.0), true, true));
    airplot::add_station(stations, station(peer(ap_bssid, -30), false, false));
    // A kernel that sends each link of a multi-link station in a message of its own repeats
    // the station's address with an empty station info.
    airplot::add_station(
        stations, station(peer("0a:0b:0c:0d:0e:0f", std::nullopt), std::nullopt, std::nullopt,
                          false, {{1, peer("0a:00:00:00:00:02", -45, 2882.3)}}));
    airplot::add_station(
        stations, station(peer("0a:0b:0c:0d:0e:0f", std::nullopt), std::nullopt, std::nullopt,
                          false, {{0, peer("0a:00:00:00:00:01", -60)}}));
    ASSERT_EQ(stations.size(), 2u);
    EXPECT_EQ(stations[0], station(peer("0a:0b:0c:0d:0e:0f", -50, 600.0), true, true, false,
                                   {{1, peer("0a:00:00:00:00:02", -45, 2882.3)},
                                    {0, peer("0a:00:00:00:00:01", -60)}}));
    EXPECT_EQ(stations[1], station(peer(ap_bssid, -30), false, false));
}

TEST(Nl80211Stations, LaterEntryFillsWhatTheFirstLeftUnknown) {
    std::vector<Nl80211Station> stations;
    airplot::add_station(stations, station(peer(ap_bssid, std::nullopt)));
    airplot::add_station(stations, station(peer(ap_bssid, -61, 72.2), true, false));
    airplot::add_station(stations, station(peer(ap_bssid, -20, 1.0), false, true));
    ASSERT_EQ(stations.size(), 1u);
    EXPECT_EQ(stations[0], station(peer(ap_bssid, -61, 72.2), true, false));
}

struct AccessPointCase {
    const char* what;
    std::vector<Nl80211Station> stations;
    int chosen;  // index into `stations`; -1: none
};

void PrintTo(const AccessPointCase& c, std::ostream* os) {
    *os << c.what;
}

class Nl80211AccessPoint : public testing::TestWithParam<AccessPointCase> {};

TEST_P(Nl80211AccessPoint, IsChosen) {
    const AccessPointCase& c = GetParam();
    const Nl80211Station* chosen = airplot::access_point_entry(c.stations);
    if (c.chosen < 0)
        EXPECT_EQ(chosen, nullptr);
    else
        EXPECT_EQ(chosen, &c.stations[static_cast<std::size_t>(c.chosen)]);
}

const Nl80211Station unknown_flags = station(peer(ap_bssid, -56));
const Nl80211Station connected = station(peer(ap_bssid, -56), true, true);
const Nl80211Station associated_only = station(peer(ap_bssid, -56), true, false);
const Nl80211Station authorized_only = station(peer(ap_bssid, -56), std::nullopt, true);
const Nl80211Station not_associated = station(peer(ap_bssid, -56), false, false);
const Nl80211Station tdls_peer = station(peer("02:00:00:00:00:77", -30), true, true, true);

INSTANTIATE_TEST_SUITE_P(
    Entries, Nl80211AccessPoint,
    testing::Values(AccessPointCase{"none", {}, -1},
                    AccessPointCase{"only_entry_without_flags", {unknown_flags}, 0},
                    AccessPointCase{"only_entry_connected", {connected}, 0},
                    AccessPointCase{"only_entry_not_associated", {not_associated}, -1},
                    AccessPointCase{"only_entry_a_tdls_peer", {tdls_peer}, -1},
                    AccessPointCase{"tdls_peer_first", {tdls_peer, connected}, 1},
                    AccessPointCase{
                        "associated_before_authorized", {not_associated, associated_only}, 1},
                    AccessPointCase{"authorized_known_alone", {not_associated, authorized_only}, 1},
                    AccessPointCase{"first_of_two_connected", {connected, connected}, 0},
                    AccessPointCase{"two_without_flags", {unknown_flags, unknown_flags}, -1}),
    [](const testing::TestParamInfo<AccessPointCase>& info) {
        return std::string(info.param.what);
    });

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
    EXPECT_TRUE(airplot::station_candidates({interfaces[0], interfaces[1]}, "").empty());
    EXPECT_EQ(airplot::station_interface_names(interfaces),
              (std::vector<std::string>{"wlan0", "p2p-wlan0-0"}));
    EXPECT_TRUE(airplot::station_interface_names({interfaces[1]}).empty());
}

struct SampleCase {
    const char* what;
    Nl80211Interface interface;
    Nl80211Station access_point;
    std::optional<Sample> sample;  // nullopt: no reading
};

void PrintTo(const SampleCase& c, std::ostream* os) {
    *os << c.what;
}

class Nl80211Reading : public testing::TestWithParam<SampleCase> {};

TEST_P(Nl80211Reading, IsTaken) {
    const SampleCase& c = GetParam();
    Sample sample{"untouched", 1, 2, "x", 3, 4.0};
    ASSERT_EQ(airplot::station_sample(c.interface, c.access_point, sample), c.sample.has_value());
    const Sample& expected = c.sample.value_or(Sample{"untouched", 1, 2, "x", 3, 4.0});
    EXPECT_EQ(sample.interface, expected.interface);
    EXPECT_EQ(sample.link, expected.link);
    EXPECT_EQ(sample.level, expected.level);
    EXPECT_EQ(sample.bssid, expected.bssid);
    EXPECT_EQ(sample.freq_mhz, expected.freq_mhz);
    EXPECT_EQ(sample.bitrate_mbps, expected.bitrate_mbps);
}

const Nl80211Interface single_link = interface("wlan0", 3, NL80211_IFTYPE_STATION, 2437);
const Nl80211Interface three_links =
    interface("wlan0", 3, NL80211_IFTYPE_STATION, std::nullopt, {{0, 2412}, {1, 5180}, {2, 5955}});
const Nl80211Interface one_link =
    interface("wlan0", 3, NL80211_IFTYPE_STATION, std::nullopt, {{1, 5180}});
const char* const mld_bssid = "0a:0b:0c:0d:0e:0f";

INSTANTIATE_TEST_SUITE_P(
    Readings, Nl80211Reading,
    testing::Values(
        SampleCase{"single_link", single_link, station(peer(ap_bssid, -56, 866.7), true, true),
                   Sample{"wlan0", 54, -56, ap_bssid, 2437, 866.7}},
        SampleCase{"no_bitrate_no_channel", interface("wlan0", 3, NL80211_IFTYPE_STATION),
                   station(peer(ap_bssid, -120)), Sample{"wlan0", 0, -120, ap_bssid, {}, {}}},
        SampleCase{"strong_signal", single_link, station(peer(ap_bssid, -20)),
                   Sample{"wlan0", 70, -20, ap_bssid, 2437, {}}},
        SampleCase{"no_signal_no_reading", single_link,
                   station(peer(ap_bssid, {}, 54.0), true, true), std::nullopt},
        SampleCase{"strongest_link", three_links,
                   station(peer(mld_bssid, -65, 100.0), true, true, false,
                           {{0, peer("0a:00:00:00:00:01", -70, 144.1)},
                            {1, peer("0a:00:00:00:00:02", -48, 2882.3)},
                            {2, peer("0a:00:00:00:00:03", -52, 1200.0)}}),
                   Sample{"wlan0", 62, -48, "0a:00:00:00:00:02", 5180, 2882.3}},
        SampleCase{
            "first_of_equally_strong_links", three_links,
            station(peer(mld_bssid, -65), true, true, false,
                    {{2, peer("0a:00:00:00:00:03", -50)}, {0, peer("0a:00:00:00:00:01", -50)}}),
            Sample{"wlan0", 60, -50, "0a:00:00:00:00:03", 5955, {}}},
        // The bitrate belongs to the chosen link, not to the station as a whole.
        SampleCase{"link_without_bitrate", three_links,
                   station(peer(mld_bssid, -65, 100.0), true, true, false,
                           {{0, peer("0a:00:00:00:00:01", -40)}}),
                   Sample{"wlan0", 70, -40, "0a:00:00:00:00:01", 2412, {}}},
        SampleCase{
            "links_without_signal", three_links,
            station(peer(mld_bssid, -58, 100.0), true, true, false,
                    {{0, peer("0a:00:00:00:00:01", {})}, {1, peer("0a:00:00:00:00:02", {})}}),
            Sample{"wlan0", 52, -58, mld_bssid, {}, 100.0}},
        SampleCase{"no_per_link_figures_on_one_link", one_link,
                   station(peer(mld_bssid, -58, 100.0), true, true),
                   Sample{"wlan0", 52, -58, mld_bssid, 5180, 100.0}},
        SampleCase{"no_per_link_figures_on_three_links", three_links,
                   station(peer(mld_bssid, -58), true, true),
                   Sample{"wlan0", 52, -58, mld_bssid, {}, {}}},
        SampleCase{
            "link_the_interface_does_not_list", one_link,
            station(peer(mld_bssid, -58), true, true, false, {{2, peer("0a:00:00:00:00:03", -52)}}),
            Sample{"wlan0", 58, -52, "0a:00:00:00:00:03", {}, {}}},
        SampleCase{
            "no_signal_anywhere", three_links,
            station(peer(mld_bssid, {}), true, true, false, {{0, peer("0a:00:00:00:00:01", {})}}),
            std::nullopt}),
    [](const testing::TestParamInfo<SampleCase>& info) { return std::string(info.param.what); });

// From the kernel's messages to a reading, the way the source takes one.
TEST(Nl80211Reading, FromDumpReplies) {
    Message wlan0 = reply(nl80211_family, NL80211_CMD_NEW_INTERFACE, [](nl_msg* m) {
        put_interface(m, "wlan0", 3, NL80211_IFTYPE_STATION);
        put_links(m, {LinkPart{0, link0_mac, {}, 2412}, LinkPart{1, link1_mac, {}, 5180}});
    });
    Message ap = reply(nl80211_family, NL80211_CMD_NEW_INTERFACE,
                       [](nl_msg* m) { put_interface(m, "ap0", 4, NL80211_IFTYPE_AP); });
    std::vector<Nl80211Interface> interfaces;
    for (nl_msg* m : {ap.get(), wlan0.get()}) {
        Nl80211Interface record;
        ExactCopy copy(m);
        if (airplot::parse_interface_message(copy.header(), record)) interfaces.push_back(record);
    }
    Message tdls =
        reply(nl80211_family, NL80211_CMD_NEW_STATION,
              station_reply({2, 0, 0, 0, 0, 0x77},
                            Info{-20, {}, {}, flags(mac80211_mask, tdls_bit | associated_bit)}));
    Message aggregated = reply(nl80211_family, NL80211_CMD_NEW_STATION,
                               station_reply(mld_mac, Info{-61, {}, {}, mac80211_connected}));
    Message link1 =
        reply(nl80211_family, NL80211_CMD_NEW_STATION,
              station_reply(mld_mac, Info{}, {LinkPart{1, link1_mac, Info{-47, 28823}}}));
    Message link0 =
        reply(nl80211_family, NL80211_CMD_NEW_STATION,
              station_reply(mld_mac, Info{}, {LinkPart{0, link0_mac, Info{-66, 1441}}}));
    std::vector<Nl80211Station> stations;
    for (nl_msg* m : {tdls.get(), aggregated.get(), link1.get(), link0.get()}) {
        Nl80211Station record;
        ExactCopy copy(m);
        if (airplot::parse_station_message(copy.header(), record))
            airplot::add_station(stations, record);
    }

    const std::vector<const Nl80211Interface*> candidates =
        airplot::station_candidates(interfaces, "");
    ASSERT_FALSE(candidates.empty());
    const Nl80211Interface* chosen = candidates.front();
    const Nl80211Station* access_point = airplot::access_point_entry(stations);
    ASSERT_NE(access_point, nullptr);
    Sample sample;
    ASSERT_TRUE(airplot::station_sample(*chosen, *access_point, sample));
    EXPECT_EQ(sample.interface, "wlan0");
    EXPECT_EQ(sample.level, -47);
    EXPECT_EQ(sample.link, 63);
    EXPECT_EQ(sample.bssid, "0a:00:00:00:00:02");
    EXPECT_EQ(sample.freq_mhz, 5180);
    EXPECT_EQ(sample.bitrate_mbps, 2882.3);
}

// --- The link's details: station info beyond the signal, interface SSID and width, survey. ---

// Every attribute of the details a station info nest may carry, each given by default.
struct DetailAttributes {
    bool signal_avg = true, beacon_signal = true, expected = true, tx_packets = true,
         tx_retries = true, tx_failed = true, beacon_loss = true, rx_rate = true, tx_mcs = true;
};

void put_details(nl_msg* m, const DetailAttributes& a) {
    if (a.signal_avg) nla_put_u8(m, NL80211_STA_INFO_SIGNAL_AVG, static_cast<std::uint8_t>(-57));
    if (a.beacon_signal)
        nla_put_u8(m, NL80211_STA_INFO_BEACON_SIGNAL_AVG, static_cast<std::uint8_t>(-55));
    // As iw shows it: the value over 1024.
    if (a.expected) nla_put_u32(m, NL80211_STA_INFO_EXPECTED_THROUGHPUT, 614912);
    if (a.tx_packets) nla_put_u32(m, NL80211_STA_INFO_TX_PACKETS, 4000000000u);
    if (a.tx_retries) nla_put_u32(m, NL80211_STA_INFO_TX_RETRIES, 70);
    if (a.tx_failed) nla_put_u32(m, NL80211_STA_INFO_TX_FAILED, 3);
    if (a.beacon_loss) nla_put_u32(m, NL80211_STA_INFO_BEACON_LOSS, 2);
    if (a.rx_rate) {
        nlattr* rate = nla_nest_start(m, NL80211_STA_INFO_RX_BITRATE);
        nla_put_u32(m, NL80211_RATE_INFO_BITRATE32, 7800);
        nla_put_u8(m, NL80211_RATE_INFO_HE_MCS, 9);
        nla_put_u8(m, NL80211_RATE_INFO_HE_NSS, 2);
        nla_nest_end(m, rate);
    }
}

Nl80211Peer detailed_peer(const DetailAttributes& a) {
    Nl80211Peer p = peer(ap_bssid, -56, 866.7);
    if (a.signal_avg) p.signal_avg_dbm = -57;
    if (a.beacon_signal) p.beacon_signal_dbm = -55;
    if (a.expected) p.expected_mbps = 600.5;
    if (a.tx_packets) p.tx_packets = 4000000000u;
    if (a.tx_retries) p.tx_retries = 70;
    if (a.tx_failed) p.tx_failed = 3;
    if (a.beacon_loss) p.beacon_loss = 2;
    if (a.rx_rate) {
        p.rx_bitrate_mbps = 780.0;
        p.rx_mcs = 9;
        p.rx_nss = 2;
    }
    if (a.tx_mcs) {
        p.tx_mcs = 9;
        p.tx_nss = 2;
    }
    return p;
}

struct DetailCase {
    const char* what;
    DetailAttributes given;
};

void PrintTo(const DetailCase& c, std::ostream* os) {
    *os << c.what;
}

class Nl80211StationDetails : public testing::TestWithParam<DetailCase> {};

TEST_P(Nl80211StationDetails, EachIsReadWhereGiven) {
    const DetailAttributes given = GetParam().given;
    Info info{-56, 8667, {}, mac80211_connected};
    info.extra = [given](nl_msg* m) { put_details(m, given); };
    if (given.tx_mcs)
        info.extra_rate = [](nl_msg* m) {
            nla_put_u8(m, NL80211_RATE_INFO_VHT_MCS, 9);
            nla_put_u8(m, NL80211_RATE_INFO_VHT_NSS, 2);
        };
    Message message = reply(nl80211_family, NL80211_CMD_NEW_STATION, station_reply(ap_mac, info));
    ExactCopy copy(message.get());
    Nl80211Station record;
    ASSERT_TRUE(airplot::parse_station_message(copy.header(), record));
    EXPECT_EQ(record, station(detailed_peer(given), true, true));
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, Nl80211StationDetails,
    testing::Values(DetailCase{"all", {}}, DetailCase{"no_signal_average", {.signal_avg = false}},
                    DetailCase{"no_beacon_signal", {.beacon_signal = false}},
                    DetailCase{"no_expected_throughput", {.expected = false}},
                    DetailCase{"no_tx_packets", {.tx_packets = false}},
                    DetailCase{"no_tx_retries", {.tx_retries = false}},
                    DetailCase{"no_tx_failed", {.tx_failed = false}},
                    DetailCase{"no_beacon_loss", {.beacon_loss = false}},
                    DetailCase{"no_rx_rate", {.rx_rate = false}},
                    DetailCase{"no_tx_mcs", {.tx_mcs = false}},
                    DetailCase{"none",
                               {false, false, false, false, false, false, false, false, false}}),
    [](const testing::TestParamInfo<DetailCase>& info) { return std::string(info.param.what); });

// The MCS of the newest standard given, the streams from it; HT's index tells the streams.
TEST(Nl80211StationDetails, RateStandards) {
    struct Case {
        const char* what;
        Fill rate;
        std::optional<int> mcs, nss;
    };
    const Case cases[] = {
        {"HT one stream", [](nl_msg* m) { nla_put_u8(m, NL80211_RATE_INFO_MCS, 7); }, 7, 1},
        {"HT two streams", [](nl_msg* m) { nla_put_u8(m, NL80211_RATE_INFO_MCS, 15); }, 15, 2},
        {"VHT",
         [](nl_msg* m) {
             nla_put_u8(m, NL80211_RATE_INFO_VHT_MCS, 8);
             nla_put_u8(m, NL80211_RATE_INFO_VHT_NSS, 3);
         },
         8, 3},
        {"HE over a stale HT index",
         [](nl_msg* m) {
             nla_put_u8(m, NL80211_RATE_INFO_MCS, 3);
             nla_put_u8(m, NL80211_RATE_INFO_HE_MCS, 11);
             nla_put_u8(m, NL80211_RATE_INFO_HE_NSS, 4);
         },
         11, 4},
        {"EHT",
         [](nl_msg* m) {
             nla_put_u8(m, NL80211_RATE_INFO_EHT_MCS, 13);
             nla_put_u8(m, NL80211_RATE_INFO_EHT_NSS, 2);
         },
         13, 2},
        {"VHT without streams", [](nl_msg* m) { nla_put_u8(m, NL80211_RATE_INFO_VHT_MCS, 5); }, 5,
         std::nullopt},
        {"legacy", {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Info info{-56, 540, {}, mac80211_connected};
        info.extra_rate = c.rate ? c.rate : [](nl_msg*) {};
        Message message =
            reply(nl80211_family, NL80211_CMD_NEW_STATION, station_reply(ap_mac, info));
        ExactCopy copy(message.get());
        Nl80211Station record;
        ASSERT_TRUE(airplot::parse_station_message(copy.header(), record));
        EXPECT_EQ(record.peer.tx_bitrate_mbps, 54.0);
        EXPECT_EQ(record.peer.tx_mcs, c.mcs);
        EXPECT_EQ(record.peer.tx_nss, c.nss);
    }
}

// A wrong size inside the station info makes the nest unread, a wrong size in a rate that
// rate alone.
TEST(Nl80211StationDetails, WrongSizes) {
    struct Case {
        const char* what;
        Fill info_extra, rate_extra;
        bool info_read;
    };
    const Case cases[] = {
        {"tx packets of eight bytes",
         [](nl_msg* m) { nla_put_u64(m, NL80211_STA_INFO_TX_PACKETS, 5); },
         {},
         false},
        {"beacon loss of two bytes",
         [](nl_msg* m) { nla_put_u16(m, NL80211_STA_INFO_BEACON_LOSS, 5); },
         {},
         false},
        {"signal average of four bytes",
         [](nl_msg* m) { nla_put_u32(m, NL80211_STA_INFO_SIGNAL_AVG, 5); },
         {},
         false},
        {"an MCS of two bytes",
         {},
         [](nl_msg* m) { nla_put_u16(m, NL80211_RATE_INFO_VHT_MCS, 5); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Info info{-56, 540, {}, mac80211_connected, c.info_extra, c.rate_extra};
        Message message =
            reply(nl80211_family, NL80211_CMD_NEW_STATION, station_reply(ap_mac, info));
        ExactCopy copy(message.get());
        Nl80211Station record;
        ASSERT_TRUE(airplot::parse_station_message(copy.header(), record));
        EXPECT_EQ(record.peer.signal_dbm.has_value(), c.info_read);
        EXPECT_FALSE(record.peer.tx_mcs.has_value());
        EXPECT_EQ(record.peer.tx_bitrate_mbps.has_value(), false) << "rate nest unread";
    }
}

TEST(Nl80211InterfaceDetails, SsidAndWidth) {
    struct Case {
        const char* what;
        Fill fill;
        bool parses;
        std::optional<std::string> ssid;
        std::optional<int> width;
    };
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
        Message message = reply(nl80211_family, NL80211_CMD_NEW_INTERFACE, [&c](nl_msg* m) {
            put_interface(m, "wlan0", 3, NL80211_IFTYPE_STATION);
            nla_put_u32(m, NL80211_ATTR_WIPHY_FREQ, 5180);
            if (c.fill) c.fill(m);
        });
        ExactCopy copy(message.get());
        Nl80211Interface record;
        ASSERT_EQ(airplot::parse_interface_message(copy.header(), record), c.parses);
        if (!c.parses) continue;
        EXPECT_EQ(record.ssid, c.ssid);
        EXPECT_EQ(record.width_mhz, c.width);
    }
}

// The width of one link of a multi-link interface, and the reading made on that link.
TEST(Nl80211InterfaceDetails, WidthOfALink) {
    Message message = reply(nl80211_family, NL80211_CMD_NEW_INTERFACE, [](nl_msg* m) {
        put_interface(m, "wlan0", 3, NL80211_IFTYPE_STATION);
        nla_put(m, NL80211_ATTR_SSID, 4, "home");
        LinkPart one{0, link0_mac, {}, 2412};
        LinkPart two{1, link1_mac, {}, 5955};
        two.extra = [](nl_msg* n) {
            nla_put_u32(n, NL80211_ATTR_CHANNEL_WIDTH, NL80211_CHAN_WIDTH_160);
        };
        put_links(m, {one, two});
    });
    ExactCopy copy(message.get());
    Nl80211Interface record;
    ASSERT_TRUE(airplot::parse_interface_message(copy.header(), record));
    ASSERT_EQ(record.links.size(), 2u);
    EXPECT_EQ(record.links[1].width_mhz, 160);
    Nl80211Station entry = station(peer("0a:0b:0c:0d:0e:0f", -60), true, true);
    entry.peer.tx_packets = 900;
    Nl80211StationLink strong{1, peer("0a:00:00:00:00:02", -40, 1200.0)};
    entry.links = {Nl80211StationLink{0, peer("0a:00:00:00:00:01", -70)}, strong};
    Sample sample;
    ASSERT_TRUE(airplot::station_sample(record, entry, sample));
    EXPECT_EQ(sample.freq_mhz, 5955);
    EXPECT_EQ(sample.details.width_mhz, 160);
    EXPECT_EQ(sample.details.ssid, "home");
    // The link's own rates; the counts of the station as a whole.
    EXPECT_EQ(airplot::reading_figures(entry).tx_packets, 900u);
    EXPECT_EQ(airplot::reading_figures(entry).tx_bitrate_mbps, 1200.0);
}

struct SurveyCase {
    const char* what;
    Fill info;  // inside NL80211_ATTR_SURVEY_INFO; empty: no survey info at all
    std::optional<Nl80211SurveyEntry> parsed;
    std::uint8_t command = NL80211_CMD_NEW_SURVEY_RESULTS;
};

void PrintTo(const SurveyCase& c, std::ostream* os) {
    *os << c.what;
}

class Nl80211SurveyMessage : public testing::TestWithParam<SurveyCase> {};

TEST_P(Nl80211SurveyMessage, Parses) {
    const SurveyCase& c = GetParam();
    Message message = reply(nl80211_family, c.command, [&c](nl_msg* m) {
        nla_put_u32(m, NL80211_ATTR_IFINDEX, 3);
        if (!c.info) return;
        nlattr* nest = nla_nest_start(m, NL80211_ATTR_SURVEY_INFO);
        c.info(m);
        nla_nest_end(m, nest);
    });
    ExactCopy copy(message.get());
    const Nl80211SurveyEntry untouched{1, true, -1, 1, 1};
    Nl80211SurveyEntry entry = untouched;
    ASSERT_EQ(airplot::parse_survey_message(copy.header(), entry), c.parsed.has_value());
    EXPECT_EQ(entry, c.parsed.value_or(untouched));
}

void put_survey(nl_msg* m, std::uint32_t freq, bool in_use, std::optional<int> noise,
                std::optional<std::uint64_t> active, std::optional<std::uint64_t> busy) {
    nla_put_u32(m, NL80211_SURVEY_INFO_FREQUENCY, freq);
    if (noise) nla_put_u8(m, NL80211_SURVEY_INFO_NOISE, static_cast<std::uint8_t>(*noise));
    if (in_use) nla_put_flag(m, NL80211_SURVEY_INFO_IN_USE);
    // The kernel pads 64-bit values with an attribute of its own first.
    if (active) {
        nla_put(m, NL80211_SURVEY_INFO_PAD, 0, nullptr);
        nla_put_u64(m, NL80211_SURVEY_INFO_TIME, *active);
    }
    if (busy) nla_put_u64(m, NL80211_SURVEY_INFO_TIME_BUSY, *busy);
    nla_put_u64(m, NL80211_SURVEY_INFO_TIME_RX, 5);  // not read
}

INSTANTIATE_TEST_SUITE_P(
    Replies, Nl80211SurveyMessage,
    testing::Values(
        SurveyCase{"in_use_with_everything",
                   [](nl_msg* m) { put_survey(m, 5180, true, -92, 123456789012ull, 4567); },
                   Nl80211SurveyEntry{5180, true, -92, 123456789012ull, 4567}},
        SurveyCase{"not_in_use", [](nl_msg* m) { put_survey(m, 2412, false, -95, 10, 2); },
                   Nl80211SurveyEntry{2412, false, -95, 10, 2}},
        SurveyCase{"no_noise", [](nl_msg* m) { put_survey(m, 2412, true, std::nullopt, 10, 2); },
                   Nl80211SurveyEntry{2412, true, std::nullopt, 10, 2}},
        SurveyCase{"no_times",
                   [](nl_msg* m) { put_survey(m, 2412, true, -90, std::nullopt, std::nullopt); },
                   Nl80211SurveyEntry{2412, true, -90, std::nullopt, std::nullopt}},
        SurveyCase{"no_frequency",
                   [](nl_msg* m) { nla_put_u8(m, NL80211_SURVEY_INFO_NOISE, 0xa0); }, std::nullopt},
        SurveyCase{"no_survey_info", {}, std::nullopt},
        SurveyCase{"time_of_four_bytes",
                   [](nl_msg* m) {
                       nla_put_u32(m, NL80211_SURVEY_INFO_FREQUENCY, 2412);
                       nla_put_u32(m, NL80211_SURVEY_INFO_TIME, 10);
                   },
                   std::nullopt},
        SurveyCase{"noise_of_two_bytes",
                   [](nl_msg* m) {
                       nla_put_u32(m, NL80211_SURVEY_INFO_FREQUENCY, 2412);
                       nla_put_u16(m, NL80211_SURVEY_INFO_NOISE, 10);
                   },
                   std::nullopt},
        SurveyCase{"station_command", [](nl_msg* m) { put_survey(m, 2412, true, -90, 1, 1); },
                   std::nullopt, NL80211_CMD_NEW_STATION}),
    [](const testing::TestParamInfo<SurveyCase>& info) { return std::string(info.param.what); });

TEST(Nl80211Survey, TheChannelInUse) {
    const std::vector<Nl80211SurveyEntry> marked = {
        {2412, false, -95, 1, 1}, {5180, true, -92, 1, 1}, {2437, false, -90, 1, 1}};
    const std::vector<Nl80211SurveyEntry> unmarked = {{2412, false, -95, 1, 1},
                                                      {2437, false, -90, 1, 1}};
    EXPECT_EQ(airplot::link_survey_entry(marked, 2437), &marked[1]) << "the mark wins";
    EXPECT_EQ(airplot::link_survey_entry(unmarked, 2437), &unmarked[1]);
    EXPECT_EQ(airplot::link_survey_entry(unmarked, 5180), nullptr);
    EXPECT_EQ(airplot::link_survey_entry(unmarked, std::nullopt), nullptr);
    EXPECT_EQ(airplot::link_survey_entry({}, 2412), nullptr);
}

}  // namespace

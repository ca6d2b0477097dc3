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
#include "tests/support/nl80211_replies.h"

using airplot::Nl80211Interface;
using airplot::Nl80211Peer;
using airplot::Nl80211Station;
using airplot::Nl80211StationLink;
using airplot::Nl80211SurveyEntry;
using airplot::Sample;

namespace airplot {

// GoogleTest finds this printer by argument-dependent lookup, so it has to live in the namespace
// of the type it prints. It runs when an expectation on a peer or station fails. It shows the
// address, the signal and the transmit bitrate; a mismatch in another figure, such as a packet
// count, fails the test without appearing in the text.
void PrintTo(const Nl80211Peer& peer, std::ostream* os) {
    *os << "{bssid " << peer.bssid << ", signal ";
    // Tests whether the figure is there, not whether it is zero: a signal of 0 dBm prints as 0 and
    // only a missing one as a dash.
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

// Builds on the peer printer twice, for the station as a whole and for each of its links, so a
// change in the peer's format shows in both places.
void PrintTo(const Nl80211Station& station, std::ostream* os) {
    // Three states need three words. The outer test asks whether the flag is known at all, the
    // inner one what it says: a flag the kernel did not report prints as a dash, one it reported
    // as unset prints as no.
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

}  // namespace airplot

namespace {

using namespace nl80211_testing;
using nl80211_testing::interface;

// The bytes mix upper and lower case hex on purpose of the comparison below: 0xAB has to come out
// as "ab" and 0x00 as two digits. The array and the text are the same address and must be changed
// together.
const Mac ap_mac{0x02, 0xAB, 0x00, 0x10, 0xfe, 0x09};
const char* const ap_bssid = "02:ab:00:10:fe:09";
const Mac mld_mac{0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
const Mac link0_mac{0x0a, 0x00, 0x00, 0x00, 0x00, 0x01};
const Mac link1_mac{0x0a, 0x00, 0x00, 0x00, 0x00, 0x02};
const Mac link2_mac{0x0a, 0x00, 0x00, 0x00, 0x00, 0x03};
// Payloads for attributes of a wrong size. What counts is the width of each object, since nla_put
// copies as many bytes as it is told: a call that passes a length of 8 needs an object of at least
// eight bytes behind the pointer.
const std::uint16_t two_bytes = 3;
const std::uint64_t eight_bytes = 3;

// The cases fit signal + 110, held between 0 and 70: -109 gives 1, -56 gives 54, -41 gives 69. The
// neighbours of both ends are there to catch an error of one, and -128 and 127 are the limits of a
// signed byte, which is how the signal arrives in a message.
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

// Builds an expected peer from the three figures most cases vary. The others keep their defaults,
// so a case that needs MCS, counts or averages sets them on the result, as detailed_peer does.
Nl80211Peer peer(std::string bssid, std::optional<int> signal,
                 std::optional<double> bitrate = std::nullopt) {
    Nl80211Peer made;
    made.bssid = std::move(bssid);
    made.signal_dbm = signal;
    made.tx_bitrate_mbps = bitrate;
    return made;
}

// The flags default to unknown, which is not the same as false: access_point_entry accepts a lone
// station with unknown flags but refuses one known not to be associated. Inside this function the
// parameter hides the helper of the same name.
Nl80211Station station(Nl80211Peer peer, std::optional<bool> associated = std::nullopt,
                       std::optional<bool> authorized = std::nullopt, bool tdls = false,
                       std::vector<Nl80211StationLink> links = {}) {
    // Aggregate initialisation goes by position, so the order here has to follow the order in
    // which Nl80211Station declares its members. Swapping the two optional flags would still
    // compile.
    return Nl80211Station{std::move(peer), associated, authorized, tdls, std::move(links)};
}

// One reply and what the parser has to make of it. The command has a default, so just the case
// that sends a station body under another command needs to name one.
struct StationCase {
    const char* what;
    Fill fill;
    std::optional<Nl80211Station> parsed;  // nullopt: no station entry
    std::uint8_t command = NL80211_CMD_NEW_STATION;
};

// Without a printer GoogleTest would dump the raw bytes of the parameter beside the test's name.
// The case's own name says more.
void PrintTo(const StationCase& c, std::ostream* os) {
    *os << c.what;
}

class Nl80211StationMessage : public testing::TestWithParam<StationCase> {};

// Covers both outcomes with one body. When the case expects a record, the parser must return true
// and fill it; when it expects none, the parser must return false and leave the caller's record as
// it was.
TEST_P(Nl80211StationMessage, Parses) {
    const StationCase& c = GetParam();
    Message message = reply(nl80211_family, c.command, c.fill);
    // The parser reads the copy, not libnl's own buffer. libnl allocates a message with room to
    // spare, and a read past the end could land there unnoticed.
    ExactCopy copy(message.get());
    // The starting record is filled with values that no case expects as a whole. On success this
    // shows that old contents do not leak through: "no_bitrate" must end without a bitrate
    // although the record began with 1.0, and "no_flags" must end with unknown flags although both
    // began as true.
    const Nl80211Station untouched = station(peer("untouched", -1, 1.0), true, true);
    Nl80211Station record = untouched;
    ASSERT_EQ(airplot::parse_station_message(copy.header(), record), c.parsed.has_value());
    EXPECT_EQ(record, c.parsed.value_or(untouched));
}

// The bitrates in the messages count steps of 100 kbit/s, so 8667 is expected as 866.7 and 115294
// as 11529.4. The first bitrate given to Info is the 32-bit one, the second the 16-bit one. The
// text of each case becomes part of a test name, so it has to be unique and made of letters,
// digits and underscores.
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
                                                   // The rate nest exists but holds just a stream
                                                   // count. A nest without a bitrate must leave the
                                                   // bitrate unknown, not zero, and must not harm the
                                                   // signal and flags next to it.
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
                                                   // Info's own signal is left empty here, so the
                                                   // malformed attribute is the one signal in the nest.
                                                   // The bitrate of 540 and the flags are well formed,
                                                   // yet the expected record has neither, because they
                                                   // share the nest with the bad attribute. The address
                                                   // lies outside and survives.
                                                   nla_put(m, NL80211_STA_INFO_SIGNAL, 2,
                                                           &two_bytes);
                                               }}),
                    station(peer(ap_bssid, std::nullopt))},
        StationCase{"flags_of_four_bytes",
                    station_reply(ap_mac, Info{-56, {}, {}, {},
                                               [](nl_msg* m) {
                                                   // The kernel's flag attribute is a pair of 32-bit
                                                   // words, the mask of known flags and their values.
                                                   // Four bytes hold the mask alone, so there is no
                                                   // telling whether a flag is set. The valid signal of
                                                   // -56 is lost with it.
                                                   std::uint32_t mask = associated_bit;
                                                   nla_put(m, NL80211_STA_INFO_STA_FLAGS, 4,
                                                           &mask);
                                               }}),
                    station(peer(ap_bssid, std::nullopt))},
        // ... and inside the rate only the bitrate.
        StationCase{"bitrate32_of_two_bytes",
                    station_reply(ap_mac, Info{-56, {}, 540, mac80211_connected, {},
                                               [](nl_msg* m) {
                                                   // A valid 16-bit bitrate of 540 sits beside the bad
                                                   // attribute, and the parser is expected not to fall
                                                   // back on it. The signal and flags lie one level
                                                   // further out and are kept.
                                                   nla_put(m, NL80211_RATE_INFO_BITRATE32, 2,
                                                           &two_bytes);
                                               }}),
                    station(peer(ap_bssid, -56), true, true)},
        StationCase{"no_address",
                    [](nl_msg* m) {
                        // An interface index and a sound station info do not make a station: the
                        // address is what add_station joins entries by, so a message without one
                        // is refused as a whole.
                        nla_put_u32(m, NL80211_ATTR_IFINDEX, 3);
                        put_info(m, Info{-56});
                    },
                    std::nullopt},
        StationCase{"address_of_four_bytes",
                    [](nl_msg* m) {
                        nla_put_u32(m, NL80211_ATTR_IFINDEX, 3);
                        // The first four bytes of a real address. Copying six bytes from this
                        // payload would run past the attribute.
                        nla_put(m, NL80211_ATTR_MAC, 4, ap_mac.data());
                        put_info(m, Info{-56});
                    },
                    std::nullopt},
        StationCase{"address_of_eight_bytes",
                    [](nl_msg* m) {
                        nla_put_u32(m, NL80211_ATTR_IFINDEX, 3);
                        // Too long is refused like too short. A check for a minimum length alone
                        // would take the first six of these eight bytes for an address.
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
                                                // The link's own address is left empty so that this
                                                // malformed one is the only one it has. The damage
                                                // stays within the link: it is dropped, while link 1
                                                // and the station's own flags are still expected.
                                                nla_put(m, NL80211_ATTR_MAC, 8, &eight_bytes);
                                            }},
                                   LinkPart{1, link1_mac, Info{-60}}}),
                    station(peer("0a:0b:0c:0d:0e:0f", std::nullopt), true, true, false,
                            {{1, peer("0a:00:00:00:00:02", -60)}})},
        StationCase{"link_with_two_byte_signal_has_none",
                    station_reply(mld_mac, Info{{}, {}, {}, mac80211_connected},
                                  {LinkPart{0, link0_mac,
                                            Info{{}, 1441, {}, {}, [](nl_msg* m) {
                                                     // Unlike a bad address, a bad signal does not cost
                                                     // the link its place, since its id and address are
                                                     // read from outside the station info. The bitrate of
                                                     // 1441 is lost together with the signal because both
                                                     // belong to the unread nest.
                                                     nla_put(m, NL80211_STA_INFO_SIGNAL, 2,
                                                             &two_bytes);
                                                 }}}}),
                    station(peer("0a:0b:0c:0d:0e:0f", std::nullopt), true, true, false,
                            {{0, peer("0a:00:00:00:00:01", std::nullopt)}})}),
    [](const testing::TestParamInfo<StationCase>& info) { return std::string(info.param.what); });

// Random bytes in place of attributes, read from an exact-size copy: every result is a clean
// refusal or a record, never a read past the message.
TEST(Nl80211Messages, SurviveGarbage) {
    // A fixed seed makes every run produce the same messages, so a failure can be reproduced.
    std::uint32_t seed = 4242;
    // A linear congruential generator on 32-bit wrap-around arithmetic. Its low bits repeat after
    // very short periods, and the calls below take remainders by 2 and 8, which look at just those
    // bits. Shifting eight of them away gives the remainders better ones.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 2000; ++round) {
        // Alternates the command so that both parsers get past their command check. Each message
        // still goes to both, so each parser also meets the other's command.
        std::uint8_t command = round % 2 ? NL80211_CMD_NEW_STATION : NL80211_CMD_NEW_INTERFACE;
        Message message = reply(nl80211_family, command, [&](nl_msg* m) {
            // Between 32 and 95 bytes. The lower limit matters: the attributes below take at most
            // 23 bytes starting at most 7 bytes in, so they end by byte 30 and the test does not
            // read outside its own vector.
            std::vector<unsigned char> bytes(32 + next() % 64);
            for (unsigned char& b : bytes) b = static_cast<unsigned char>(next());
            // Well-formed outer attributes around random payloads, then a random tail.
            int types[] = {NL80211_ATTR_IFINDEX,  NL80211_ATTR_IFNAME,    NL80211_ATTR_MAC,
                           NL80211_ATTR_STA_INFO, NL80211_ATTR_MLO_LINKS, NL80211_ATTR_IFTYPE};
            // A random half of the types goes in, in this fixed order, and all payloads of one
            // message have the same length. A length between 0 and 23 hits right and wrong sizes
            // alike: 4 suits the index, 6 an address, and the nested types get payloads that
            // seldom form proper attributes.
            for (int type : types)
                if (next() % 2)
                    nla_put(m, type, static_cast<int>(bytes.size() % 24),
                            bytes.data() + next() % 8);
            // Appended without an attribute header, so the walk over the attributes meets lengths
            // that may be zero, too small or larger than what remains.
            nlmsg_append(m, bytes.data(), bytes.size(), 4);
        });
        ExactCopy copy(message.get(), next() % 8);
        // Both records are new in each round, so what an earlier message left cannot influence the
        // check below. The names hide the helper functions of the same name within the loop.
        Nl80211Interface interface;
        Nl80211Station station;
        airplot::parse_interface_message(copy.header(), interface);
        airplot::parse_station_message(copy.header(), station);
        // Holds whether the parser accepted or refused the message. An interface name in Linux has
        // at most 15 characters and a terminating zero, so a longer one would mean that a random
        // payload was taken over unchecked.
        EXPECT_LE(interface.name.size(), 15u);
    }
}

// Two stations are known before the per-link messages arrive, so joining by address is put to the
// test: the links must go to the first entry, not to the latest one.
TEST(Nl80211Stations, PerLinkMessagesJoinTheirStation) {
    std::vector<Nl80211Station> stations;
    airplot::add_station(stations, station(peer("0a:0b:0c:0d:0e:0f", -50, 600.0), true, true));
    airplot::add_station(stations, station(peer(ap_bssid, -30), false, false));
    // A kernel that sends each link of a multi-link station in a message of its own repeats
    // the station's address with an empty station info.
    airplot::add_station(
        stations, station(peer("0a:0b:0c:0d:0e:0f", std::nullopt), std::nullopt, std::nullopt,
                          false, {{1, peer("0a:00:00:00:00:02", -45, 2882.3)}}));
    // Link 0 arrives after link 1 and is expected behind it. Links are kept in order of arrival,
    // which matters later, since station_sample takes the first of two equally strong links.
    airplot::add_station(
        stations, station(peer("0a:0b:0c:0d:0e:0f", std::nullopt), std::nullopt, std::nullopt,
                          false, {{0, peer("0a:00:00:00:00:01", -60)}}));
    ASSERT_EQ(stations.size(), 2u);
    // The messages that carried the links had no signal, bitrate or flags for the station. The -50
    // dBm, 600 Mbit/s and both flags of the first message must outlive them.
    EXPECT_EQ(stations[0], station(peer("0a:0b:0c:0d:0e:0f", -50, 600.0), true, true, false,
                                   {{1, peer("0a:00:00:00:00:02", -45, 2882.3)},
                                    {0, peer("0a:00:00:00:00:01", -60)}}));
    EXPECT_EQ(stations[1], station(peer(ap_bssid, -30), false, false));
}

// Each figure is settled by the first entry that knows it. The second entry fills in -61, 72.2 and
// both flags; the third differs in all of them and changes nothing.
TEST(Nl80211Stations, LaterEntryFillsWhatTheFirstLeftUnknown) {
    std::vector<Nl80211Station> stations;
    airplot::add_station(stations, station(peer(ap_bssid, std::nullopt)));
    airplot::add_station(stations, station(peer(ap_bssid, -61, 72.2), true, false));
    airplot::add_station(stations, station(peer(ap_bssid, -20, 1.0), false, true));
    ASSERT_EQ(stations.size(), 1u);
    // The second entry said that the station is not authorized. That is a known value, so the
    // later true does not replace it, as it would if false were treated like unknown.
    EXPECT_EQ(stations[0], station(peer(ap_bssid, -61, 72.2), true, false));
}

// A list of stations as the kernel might return it, and the position of the one that should count
// as the access point.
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
    // Compares addresses, not contents. In "first_of_two_connected" both entries are equal, and
    // only the pointer tells which was taken. It also requires the function to return a pointer
    // into the caller's vector instead of a copy.
    if (c.chosen < 0)
        EXPECT_EQ(chosen, nullptr);
    else
        EXPECT_EQ(chosen, &c.stations[static_cast<std::size_t>(c.chosen)]);
}

// The first five share address and signal and differ in their flags alone, so a choice among them
// can rest on nothing but the flags.
const Nl80211Station unknown_flags = station(peer(ap_bssid, -56));
const Nl80211Station connected = station(peer(ap_bssid, -56), true, true);
const Nl80211Station associated_only = station(peer(ap_bssid, -56), true, false);
const Nl80211Station authorized_only = station(peer(ap_bssid, -56), std::nullopt, true);
const Nl80211Station not_associated = station(peer(ap_bssid, -56), false, false);
// Stronger than the others at -30 dBm and both associated and authorized. If the choice went by
// signal or by those flags, this direct neighbour would be taken for the access point.
const Nl80211Station tdls_peer = station(peer("02:00:00:00:00:77", -30), true, true, true);

// The cases set these rules: a TDLS peer is out, a station known not to be associated is out, and
// of several connected ones the first wins. A station with unknown flags is accepted when it
// stands alone, but two of them leave no ground for a choice, so the answer is none.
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
        // The printable name doubles as the test's name, so two cases with the same text would
        // collide at registration.
        return std::string(info.param.what);
    });

// An interface and the station chosen as its access point, with the reading they should give
// together. The link's address stands apart from the sample because the test compares it
// separately, and just when a reading is expected.
struct SampleCase {
    const char* what;
    Nl80211Interface interface;
    Nl80211Station access_point;
    std::optional<Sample> sample;                          // nullopt: no reading
    std::optional<std::string> link_bssid = std::nullopt;  // the link the reading took
};

void PrintTo(const SampleCase& c, std::ostream* os) {
    *os << c.what;
}

class Nl80211Reading : public testing::TestWithParam<SampleCase> {};

TEST_P(Nl80211Reading, IsTaken) {
    const SampleCase& c = GetParam();
    // Starts from recognisable values, for the same two reasons as in the message tests: a refusal
    // must leave them alone, and a reading must replace each of them. "no_bitrate_no_channel" has
    // to clear the 3 and the 4.0, not just skip them.
    Sample sample{"untouched", 1, 2, "x", 3, 4.0};
    ASSERT_EQ(airplot::station_sample(c.interface, c.access_point, sample), c.sample.has_value());
    // value_or returns a temporary here. Binding it to a const reference keeps it alive to the end
    // of the test.
    const Sample& expected = c.sample.value_or(Sample{"untouched", 1, 2, "x", 3, 4.0});
    EXPECT_EQ(sample.interface, expected.interface);
    EXPECT_EQ(sample.link, expected.link);
    EXPECT_EQ(sample.level, expected.level);
    EXPECT_EQ(sample.bssid, expected.bssid);
    EXPECT_EQ(sample.freq_mhz, expected.freq_mhz);
    EXPECT_EQ(sample.bitrate_mbps, expected.bitrate_mbps);
    if (c.sample) {
        EXPECT_EQ(sample.details.link_bssid, c.link_bssid);
    }
}

// Here the frequency belongs to the interface itself. The multi-link interfaces below have none of
// their own and list one for each link, so the reading has to look it up by link id.
const Nl80211Interface single_link = interface("wlan0", 3, NL80211_IFTYPE_STATION, 2437);
const Nl80211Interface three_links =
    interface("wlan0", 3, NL80211_IFTYPE_STATION, std::nullopt, {{0, 2412}, {1, 5180}, {2, 5955}});
// With a single link there is no doubt about the channel. Even a station that reports no figures
// for its links gets 5180 from this interface, while the same station on three links gets no
// frequency.
const Nl80211Interface one_link =
    interface("wlan0", 3, NL80211_IFTYPE_STATION, std::nullopt, {{1, 5180}});
// The text form of mld_mac. It names the access point as a whole, whereas each link has an address
// of its own.
const char* const mld_bssid = "0a:0b:0c:0d:0e:0f";

// In "strongest_link" the signals are -70, -48 and -52. Link 1 wins, so the level is -48, the link
// figure 110 - 48 = 62, the frequency 5180 and the bitrate 2882.3, while the address remains the
// station's. When no link has a signal, the station's own -58 and its bitrate are used and no link
// address is given. GoogleTest lists these cases under "Readings/Nl80211Reading", apart from the
// plain test of that suite below.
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
                   Sample{"wlan0", 62, -48, mld_bssid, 5180, 2882.3}, "0a:00:00:00:00:02"},
        SampleCase{
            "first_of_equally_strong_links", three_links,
            station(peer(mld_bssid, -65), true, true, false,
                    {{2, peer("0a:00:00:00:00:03", -50)}, {0, peer("0a:00:00:00:00:01", -50)}}),
            Sample{"wlan0", 60, -50, mld_bssid, 5955, {}}, "0a:00:00:00:00:03"},
        // The bitrate belongs to the chosen link, not to the station as a whole.
        SampleCase{"link_without_bitrate", three_links,
                   station(peer(mld_bssid, -65, 100.0), true, true, false,
                           {{0, peer("0a:00:00:00:00:01", -40)}}),
                   Sample{"wlan0", 70, -40, mld_bssid, 2412, {}}, "0a:00:00:00:00:01"},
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
            Sample{"wlan0", 58, -52, mld_bssid, {}, {}}, "0a:00:00:00:00:03"},
        SampleCase{
            "no_signal_anywhere", three_links,
            station(peer(mld_bssid, {}), true, true, false, {{0, peer("0a:00:00:00:00:01", {})}}),
            std::nullopt}),
    [](const testing::TestParamInfo<SampleCase>& info) { return std::string(info.param.what); });

// From the kernel's messages to a reading, the way the source takes one.
TEST(Nl80211Reading, FromDumpReplies) {
    // The links carry ids and frequencies but no signal. Signals come with the station messages,
    // and the link id is what brings the two together at the end.
    Message wlan0 = reply(nl80211_family, NL80211_CMD_NEW_INTERFACE, [](nl_msg* m) {
        put_interface(m, "wlan0", 3, NL80211_IFTYPE_STATION);
        put_links(m, {LinkPart{0, link0_mac, {}, 2412}, LinkPart{1, link1_mac, {}, 5180}});
    });
    Message ap = reply(nl80211_family, NL80211_CMD_NEW_INTERFACE,
                       [](nl_msg* m) { put_interface(m, "ap0", 4, NL80211_IFTYPE_AP); });
    std::vector<Nl80211Interface> interfaces;
    // The access point's interface goes first, so taking the first parsed interface would be
    // wrong. The raw pointers are borrowed from the messages above, which stay alive until the
    // test ends.
    for (nl_msg* m : {ap.get(), wlan0.get()}) {
        Nl80211Interface record;
        ExactCopy copy(m);
        if (airplot::parse_interface_message(copy.header(), record)) interfaces.push_back(record);
    }
    // The strongest signal of all, at -20 dBm, and first in the dump. Its flags say associated, so
    // the TDLS flag is what has to rule it out.
    Message tdls =
        reply(nl80211_family, NL80211_CMD_NEW_STATION,
              station_reply({2, 0, 0, 0, 0, 0x77},
                            Info{-20, {}, {}, flags(mac80211_mask, tdls_bit | associated_bit)}));
    Message aggregated = reply(nl80211_family, NL80211_CMD_NEW_STATION,
                               station_reply(mld_mac, Info{-61, {}, {}, mac80211_connected}));
    // These two repeat the station's address with an empty station info and put the figures inside
    // the link. They bring no new station, and add_station must attach them to the entry made from
    // the aggregated message.
    Message link1 =
        reply(nl80211_family, NL80211_CMD_NEW_STATION,
              station_reply(mld_mac, Info{}, {LinkPart{1, link1_mac, Info{-47, 28823}}}));
    Message link0 =
        reply(nl80211_family, NL80211_CMD_NEW_STATION,
              station_reply(mld_mac, Info{}, {LinkPart{0, link0_mac, Info{-66, 1441}}}));
    std::vector<Nl80211Station> stations;
    // Order matters as it does in a real dump: the message for the whole station comes before
    // those for its links. The record is declared inside the loop, so each message is parsed into
    // an empty one.
    for (nl_msg* m : {tdls.get(), aggregated.get(), link1.get(), link0.get()}) {
        Nl80211Station record;
        ExactCopy copy(m);
        if (airplot::parse_station_message(copy.header(), record))
            airplot::add_station(stations, record);
    }

    // The candidates are pointers into the vector of interfaces, which therefore must not grow or
    // go away while they are in use.
    const std::vector<const Nl80211Interface*> candidates =
        airplot::station_candidates(interfaces, "");
    // Has to stop the test here, not just note a failure, because front() of an empty vector is
    // undefined behaviour.
    ASSERT_FALSE(candidates.empty());
    const Nl80211Interface* chosen = candidates.front();
    const Nl80211Station* access_point = airplot::access_point_entry(stations);
    ASSERT_NE(access_point, nullptr);
    Sample sample;
    ASSERT_TRUE(airplot::station_sample(*chosen, *access_point, sample));
    EXPECT_EQ(sample.interface, "wlan0");
    // Link 1 has -47, link 0 has -66 and the station as a whole -61. The strongest link sets the
    // level, and 110 - 47 = 63 is the figure checked next.
    EXPECT_EQ(sample.level, -47);
    EXPECT_EQ(sample.link, 63);
    // The access point's MLD address, which stays when another link becomes the strongest.
    EXPECT_EQ(sample.bssid, "0a:0b:0c:0d:0e:0f");
    EXPECT_EQ(sample.details.link_bssid, "0a:00:00:00:00:02");
    EXPECT_EQ(sample.freq_mhz, 5180);
    EXPECT_EQ(sample.bitrate_mbps, 2882.3);
}

// --- The link's details: station info beyond the signal, interface SSID and width, survey. ---

// Every attribute of the details a station info nest may carry, each given by default.
struct DetailAttributes {
    // The order is part of the contract: the case "none" gives ten values by position. A field
    // added here without a further false there would keep its default of true, and "none" would no
    // longer mean none.
    bool signal_avg = true, beacon_signal = true, expected = true, tx_packets = true,
         tx_retries = true, tx_failed = true, beacon_loss = true, rx_rate = true, tx_mcs = true,
         connected = true;
};

// Writes into a station info nest that is already open. The transmit MCS is not handled here,
// because it belongs in the nest of the transmit rate; the test adds it through Info's other hook.
void put_details(nl_msg* m, const DetailAttributes& a) {
    // The cast stores a negative figure as its two's complement byte, 256 - 57 = 199, and the
    // parser has to turn it back into -57.
    if (a.signal_avg) nla_put_u8(m, NL80211_STA_INFO_SIGNAL_AVG, static_cast<std::uint8_t>(-57));
    if (a.beacon_signal)
        nla_put_u8(m, NL80211_STA_INFO_BEACON_SIGNAL_AVG, static_cast<std::uint8_t>(-55));
    // As iw shows it: the value over 1024.
    if (a.expected) nla_put_u32(m, NL80211_STA_INFO_EXPECTED_THROUGHPUT, 614912);
    // Above 2147483647, the limit of a signed 32-bit integer. A counter held in an int on the way
    // would come out negative.
    if (a.tx_packets) nla_put_u32(m, NL80211_STA_INFO_TX_PACKETS, 4000000000u);
    if (a.tx_retries) nla_put_u32(m, NL80211_STA_INFO_TX_RETRIES, 70);
    if (a.tx_failed) nla_put_u32(m, NL80211_STA_INFO_TX_FAILED, 3);
    if (a.beacon_loss) nla_put_u32(m, NL80211_STA_INFO_BEACON_LOSS, 2);
    if (a.connected) nla_put_u32(m, NL80211_STA_INFO_CONNECTED_TIME, 3600);
    if (a.rx_rate) {
        // The receive rate is a nest within the nest, built like that of the transmit rate, and
        // must end up in fields of its own. Its 7800 stands for 780.0 Mbit/s, unlike the 866.7
        // sent for the other direction.
        nlattr* rate = nla_nest_start(m, NL80211_STA_INFO_RX_BITRATE);
        nla_put_u32(m, NL80211_RATE_INFO_BITRATE32, 7800);
        nla_put_u8(m, NL80211_RATE_INFO_HE_MCS, 9);
        nla_put_u8(m, NL80211_RATE_INFO_HE_NSS, 2);
        nla_nest_end(m, rate);
    }
}

// The counterpart of put_details: for each attribute written there, the value expected after
// parsing. A change to a number has to be made in both.
Nl80211Peer detailed_peer(const DetailAttributes& a) {
    Nl80211Peer p = peer(ap_bssid, -56, 866.7);
    if (a.signal_avg) p.signal_avg_dbm = -57;
    if (a.beacon_signal) p.beacon_signal_dbm = -55;
    // 614912 / 1024 = 600.5. The half shows that the division keeps its fraction.
    if (a.expected) p.expected_mbps = 600.5;
    if (a.tx_packets) p.tx_packets = 4000000000u;
    if (a.tx_retries) p.tx_retries = 70;
    if (a.tx_failed) p.tx_failed = 3;
    if (a.beacon_loss) p.beacon_loss = 2;
    if (a.connected) p.connected_seconds = 3600;
    if (a.rx_rate) {
        p.rx_bitrate_mbps = 780.0;
        p.rx_mcs = 9;
        p.rx_nss = 2;
    }
    // Follows the attributes which the test puts into the transmit rate nest. The bitrate of 866.7
    // above stays expected either way.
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
    // A copy of the flags, which the lambda below captures by value again, so the function stored
    // in info depends on no other object.
    const DetailAttributes given = GetParam().given;
    Info info{-56, 8667, {}, mac80211_connected};
    info.extra = [given](nl_msg* m) { put_details(m, given); };
    // When the flag is off, the hook stays unset and the transmit rate holds its bitrate alone.
    // The case thus shows that a bitrate can be read without an MCS.
    if (given.tx_mcs)
        info.extra_rate = [](nl_msg* m) {
            nla_put_u8(m, NL80211_RATE_INFO_VHT_MCS, 9);
            nla_put_u8(m, NL80211_RATE_INFO_VHT_NSS, 2);
        };
    Message message = reply(nl80211_family, NL80211_CMD_NEW_STATION, station_reply(ap_mac, info));
    ExactCopy copy(message.get());
    Nl80211Station record;
    ASSERT_TRUE(airplot::parse_station_message(copy.header(), record));
    // Compares the whole record, so a missing attribute must leave its own field unknown and may
    // not disturb its neighbours.
    EXPECT_EQ(record, station(detailed_peer(given), true, true));
}

// All cases but the first and last switch off one attribute. A field filled from the wrong
// attribute then shows up as a value where none is expected. The designated initialisers leave the
// other fields at true.
INSTANTIATE_TEST_SUITE_P(
    Attributes, Nl80211StationDetails,
    testing::Values(
        DetailCase{"all", {}}, DetailCase{"no_signal_average", {.signal_avg = false}},
        DetailCase{"no_beacon_signal", {.beacon_signal = false}},
        DetailCase{"no_expected_throughput", {.expected = false}},
        DetailCase{"no_tx_packets", {.tx_packets = false}},
        DetailCase{"no_tx_retries", {.tx_retries = false}},
        DetailCase{"no_tx_failed", {.tx_failed = false}},
        DetailCase{"no_beacon_loss", {.beacon_loss = false}},
        DetailCase{"no_rx_rate", {.rx_rate = false}}, DetailCase{"no_tx_mcs", {.tx_mcs = false}},
        DetailCase{"no_connected_time", {.connected = false}},
        DetailCase{"none", {false, false, false, false, false, false, false, false, false, false}}),
    [](const testing::TestParamInfo<DetailCase>& info) { return std::string(info.param.what); });

// The MCS of the newest standard given, the streams from it; HT's index tells the streams.
TEST(Nl80211StationDetails, RateStandards) {
    // The cases run in one loop instead of as parameters, so their names are free text and may
    // hold spaces.
    struct Case {
        const char* what;
        Fill rate;
        std::optional<int> mcs, nss;
    };
    // HT numbers its rates through the streams, eight to each: 15 / 8 + 1 = 2 streams, and the
    // index stays 15 instead of becoming 7. The later standards send the count separately, so VHT
    // without it leaves the streams unknown. In the HE case the index 3 would mean one stream; the
    // expected 11 and 4 show that it is passed over.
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
        // The legacy case has no function of its own. One that does nothing takes its place, so
        // the hook can be called in every case.
        info.extra_rate = c.rate ? c.rate : [](nl_msg*) {};
        Message message =
            reply(nl80211_family, NL80211_CMD_NEW_STATION, station_reply(ap_mac, info));
        ExactCopy copy(message.get());
        Nl80211Station record;
        ASSERT_TRUE(airplot::parse_station_message(copy.header(), record));
        // Checked for each standard: reading the MCS must not cost the bitrate of 540 in the same
        // nest.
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
        // Tells how far the damage reaches. False means that the signal, which is well formed, is
        // lost too; true means that the fault stayed within the rate.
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
        // The message is accepted even so, because its address lies outside both nests. Only the
        // figures are missing.
        ASSERT_TRUE(airplot::parse_station_message(copy.header(), record));
        EXPECT_EQ(record.peer.signal_dbm.has_value(), c.info_read);
        EXPECT_FALSE(record.peer.tx_mcs.has_value());
        // Expected in all four cases, for two reasons: in the first three the rate lies inside the
        // unread station info, in the last the rate itself has the bad attribute.
        EXPECT_EQ(record.peer.tx_bitrate_mbps.has_value(), false) << "rate nest unread";
    }
}

// The width of one link of a multi-link interface, and the reading made on that link.
TEST(Nl80211InterfaceDetails, WidthOfALink) {
    Message message = reply(nl80211_family, NL80211_CMD_NEW_INTERFACE, [](nl_msg* m) {
        put_interface(m, "wlan0", 3, NL80211_IFTYPE_STATION);
        // Four bytes without a terminating zero, as an SSID is sent. Its length comes from the
        // attribute, and a reader that looked for a zero would run on into what follows.
        nla_put(m, NL80211_ATTR_SSID, 4, "home");
        LinkPart one{0, link0_mac, {}, 2412};
        LinkPart two{1, link1_mac, {}, 5955};
        // Adds the width inside the nest of the second link. The first link has none, so a width
        // found on the interface or on link 0 would not pass.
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
    strong.peer.tx_packets = 12;  // a link's own count would restart when the link changes
    // Copies the link, so its packet count has to be set before this line. At -40 dBm against -70
    // it is the one the reading is made on, though it comes second.
    entry.links = {Nl80211StationLink{0, peer("0a:00:00:00:00:01", -70)}, strong};
    Sample sample;
    // Brings the two records together by link id: the station's entry gives id 1, and the
    // interface's link with that id gives 5955 MHz and 160 MHz.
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

// The same scheme as for stations: a full record or a refusal that leaves the caller's entry
// alone. The seed is marked in use and has all its values set, so "not_in_use" and "no_times" also
// show that old contents are cleared.
TEST_P(Nl80211SurveyMessage, Parses) {
    const SurveyCase& c = GetParam();
    Message message = reply(nl80211_family, c.command, [&c](nl_msg* m) {
        nla_put_u32(m, NL80211_ATTR_IFINDEX, 3);
        // Leaves the message with the interface index alone. An empty nest would be a different
        // case from no nest at all.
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

// Fills a survey nest that the caller has opened. Each optional left out means that the attribute
// is missing from the message, not that it is zero.
void put_survey(nl_msg* m, std::uint32_t freq, bool in_use, std::optional<int> noise,
                std::optional<std::uint64_t> active, std::optional<std::uint64_t> busy) {
    nla_put_u32(m, NL80211_SURVEY_INFO_FREQUENCY, freq);
    // The noise is sent as a byte like the signal: -92 goes out as 164 and must be read as signed.
    if (noise) nla_put_u8(m, NL80211_SURVEY_INFO_NOISE, static_cast<std::uint8_t>(*noise));
    if (in_use) nla_put_flag(m, NL80211_SURVEY_INFO_IN_USE);
    // The kernel pads 64-bit values with an attribute of its own first.
    if (active) {
        // An attribute of no length that stands before the time. The parser has to step over it
        // without taking it for a fault, although it refuses known attributes of a wrong size.
        nla_put(m, NL80211_SURVEY_INFO_PAD, 0, nullptr);
        nla_put_u64(m, NL80211_SURVEY_INFO_TIME, *active);
    }
    if (busy) nla_put_u64(m, NL80211_SURVEY_INFO_TIME_BUSY, *busy);
    nla_put_u64(m, NL80211_SURVEY_INFO_TIME_RX, 5);  // not read
}

// The time of 123456789012 does not fit in 32 bits, so a shortened counter would show. The
// frequency is required, since link_survey_entry finds entries by it; noise and times may be
// missing and stay unknown.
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
                       // The frequency is valid, yet the entry is refused because of the time.
                       // This is stricter than for a station, whose record survives an unread
                       // nest: here everything worth having lies inside the nest.
                       nla_put_u32(m, NL80211_SURVEY_INFO_FREQUENCY, 2412);
                       nla_put_u32(m, NL80211_SURVEY_INFO_TIME, 10);
                   },
                   std::nullopt},
        SurveyCase{"noise_of_two_bytes",
                   [](nl_msg* m) {
                       // Read as a single byte, this would pass for a noise of 10 or 0, depending
                       // on the byte order. Its size alone gives it away.
                       nla_put_u32(m, NL80211_SURVEY_INFO_FREQUENCY, 2412);
                       nla_put_u16(m, NL80211_SURVEY_INFO_NOISE, 10);
                   },
                   std::nullopt},
        SurveyCase{"station_command", [](nl_msg* m) { put_survey(m, 2412, true, -90, 1, 1); },
                   std::nullopt, NL80211_CMD_NEW_STATION}),
    [](const testing::TestParamInfo<SurveyCase>& info) { return std::string(info.param.what); });

// The entry of the reading's channel: marked in use there, else any there. A multi-link
// station marks each link's channel in use, so a mark elsewhere is another link's.
TEST(Nl80211Survey, TheEntryOfTheReadingsChannel) {
    // The lists cover the three situations: one channel in use, none in use, and two in use at
    // once. The expectations compare pointers into these vectors, since several entries hold the
    // same figures but for the noise.
    const std::vector<Nl80211SurveyEntry> marked = {
        {2412, false, -95, 1, 1}, {5180, true, -92, 1, 1}, {2437, false, -90, 1, 1}};
    const std::vector<Nl80211SurveyEntry> unmarked = {{2412, false, -95, 1, 1},
                                                      {2437, false, -90, 1, 1}};
    // 2437 is listed twice, first without the mark and later with it. The marked entry has to win,
    // so a search that stops at the first matching frequency gives the wrong one.
    const std::vector<Nl80211SurveyEntry> two_links = {
        {2437, false, -90, 1, 1}, {5180, true, -92, 1, 1}, {2437, true, -88, 1, 1}};
    EXPECT_EQ(airplot::link_survey_entry(marked, 5180), &marked[1]);
    EXPECT_EQ(airplot::link_survey_entry(marked, 2437), &marked[2]) << "another link's mark";
    EXPECT_EQ(airplot::link_survey_entry(two_links, 2437), &two_links[2]);
    EXPECT_EQ(airplot::link_survey_entry(two_links, 5180), &two_links[1]);
    EXPECT_EQ(airplot::link_survey_entry(unmarked, 2437), &unmarked[1]);
    // A known channel that is not in the list gives nothing. Another channel's noise would be
    // wrong for this reading, so there is no fallback.
    EXPECT_EQ(airplot::link_survey_entry(unmarked, 5180), nullptr);
    // Without the reading's channel, the one marked in use.
    EXPECT_EQ(airplot::link_survey_entry(marked, std::nullopt), &marked[1]);
    // With neither a channel nor a mark there is nothing to choose by, and the first entry is not
    // taken as a guess.
    EXPECT_EQ(airplot::link_survey_entry(unmarked, std::nullopt), nullptr);
    EXPECT_EQ(airplot::link_survey_entry({}, 2412), nullptr);
}

}  // namespace

// SPDX-License-Identifier: MIT
// Scan dump replies and scan events built with libnl's own constructors, as the kernel sends
// them, read by the scan parsers.
#include "app/sources/nl80211_scan.h"

#include <gtest/gtest.h>
#include <linux/genetlink.h>
#include <linux/nl80211.h>
#include <netlink/attr.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "tests/support/nl80211_replies.h"

namespace {

using airplot::ScanNetwork;
using airplot::Security;
using Bytes = std::vector<std::uint8_t>;

using namespace nl80211_testing;

const std::uint8_t bssid[6] = {0x02, 0x00, 0x00, 0x00, 0x01, 0xaf};

Bytes ssid_element(const char* name) {
    // Sized first: GCC 12 misreads an insert into a two-byte vector as out of bounds.
    const std::size_t length = std::strlen(name);
    Bytes bytes(2 + length);
    bytes[1] = static_cast<std::uint8_t>(length);
    std::copy(name, name + length, bytes.begin() + 2);
    return bytes;
}

const Bytes rsn_sae = {48,   20,   1, 0, 0x00, 0x0f, 0xac, 4,    1, 0, 0x00,
                       0x0f, 0xac, 4, 1, 0,    0x00, 0x0f, 0xac, 8, 0, 0};

void put_basics(nl_msg* m) {
    nla_put(m, NL80211_BSS_BSSID, 6, bssid);
    nla_put_u32(m, NL80211_BSS_FREQUENCY, 2437);
}

void put_elements(nl_msg* m, int type, const Bytes& elements) {
    nla_put(m, type, static_cast<int>(elements.size()), elements.data());
}

TEST(Nl80211Scan, ReadsAFullScanResult) {
    Message message = scan_result([](nl_msg* m) {
        put_basics(m);
        nla_put_u16(m, NL80211_BSS_CAPABILITY, 0x0011);
        nla_put_u32(m, NL80211_BSS_SIGNAL_MBM, static_cast<std::uint32_t>(-5650));
        nla_put_u32(m, NL80211_BSS_SEEN_MS_AGO, 1250);
        nla_put_u32(m, NL80211_BSS_STATUS, NL80211_BSS_STATUS_ASSOCIATED);
        Bytes elements = ssid_element("home");
        elements.insert(elements.end(), rsn_sae.begin(), rsn_sae.end());
        put_elements(m, NL80211_BSS_INFORMATION_ELEMENTS, elements);
    });
    ScanNetwork network;
    ASSERT_TRUE(airplot::parse_scan_message(nlmsg_hdr(message.get()), network));
    EXPECT_EQ(network.bssid, "02:00:00:00:01:af");
    EXPECT_EQ(network.ssid, "home");
    EXPECT_FALSE(network.hidden);
    EXPECT_EQ(network.freq_mhz, 2437);
    ASSERT_TRUE(network.channel);
    EXPECT_EQ(network.channel->number, 6);
    EXPECT_EQ(network.channel->band, airplot::WifiBand::ghz_2_4);
    EXPECT_EQ(network.signal_dbm, -57);  // -56.5 rounds away from zero
    EXPECT_EQ(network.seen_ms_ago, 1250);
    EXPECT_TRUE(network.associated);
    EXPECT_EQ(network.security, Security::wpa3);
}

struct Case {
    const char* name;
    Fill fill;
    bool parses;
    const char* ssid;
    Security security;
    bool associated;
};

TEST(Nl80211Scan, TableOfResults) {
    const Case cases[] = {
        {"no elements, no privacy: hidden and open", [](nl_msg* m) { put_basics(m); }, true,
         "(hidden)", Security::open, false},
        {"privacy without RSN is WEP",
         [](nl_msg* m) {
             put_basics(m);
             nla_put_u16(m, NL80211_BSS_CAPABILITY, 0x0010);
             put_elements(m, NL80211_BSS_INFORMATION_ELEMENTS, ssid_element("old"));
         },
         true, "old", Security::wep, false},
        {"beacon elements where the probe response has none",
         [](nl_msg* m) {
             put_basics(m);
             put_elements(m, NL80211_BSS_BEACON_IES, ssid_element("beacon"));
         },
         true, "beacon", Security::open, false},
        {"probe response wins over beacon (a hidden network that answered)",
         [](nl_msg* m) {
             put_basics(m);
             put_elements(m, NL80211_BSS_INFORMATION_ELEMENTS, ssid_element("probed"));
             put_elements(m, NL80211_BSS_BEACON_IES, ssid_element(""));
         },
         true, "probed", Security::open, false},
        {"authenticated only is not associated",
         [](nl_msg* m) {
             put_basics(m);
             nla_put_u32(m, NL80211_BSS_STATUS, NL80211_BSS_STATUS_AUTHENTICATED);
         },
         true, "(hidden)", Security::open, false},
        {"no BSSID", [](nl_msg* m) { nla_put_u32(m, NL80211_BSS_FREQUENCY, 2437); }, false, "",
         Security::open, false},
        {"no frequency", [](nl_msg* m) { nla_put(m, NL80211_BSS_BSSID, 6, bssid); }, false, "",
         Security::open, false},
        {"short BSSID",
         [](nl_msg* m) {
             nla_put(m, NL80211_BSS_BSSID, 4, bssid);
             nla_put_u32(m, NL80211_BSS_FREQUENCY, 2437);
         },
         false, "", Security::open, false},
        {"signal of the wrong size",
         [](nl_msg* m) {
             put_basics(m);
             nla_put_u8(m, NL80211_BSS_SIGNAL_MBM, 1);
         },
         false, "", Security::open, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Message message = scan_result(c.fill);
        ScanNetwork network;
        network.ssid = "untouched";
        ASSERT_EQ(airplot::parse_scan_message(nlmsg_hdr(message.get()), network), c.parses);
        if (!c.parses) {
            EXPECT_EQ(network.ssid, "untouched");
            continue;
        }
        EXPECT_EQ(network.ssid, c.ssid);
        EXPECT_EQ(network.security, c.security);
        EXPECT_EQ(network.associated, c.associated);
        EXPECT_FALSE(network.signal_dbm);
    }
}

TEST(Nl80211Scan, OtherMessagesAreNoScanResults) {
    ScanNetwork network;
    Message interface = reply(nl80211_family, NL80211_CMD_NEW_INTERFACE,
                              [](nl_msg* m) { nla_put_u32(m, NL80211_ATTR_IFINDEX, 3); });
    EXPECT_FALSE(airplot::parse_scan_message(nlmsg_hdr(interface.get()), network));
    Message no_bss = reply(nl80211_family, NL80211_CMD_NEW_SCAN_RESULTS,
                           [](nl_msg* m) { nla_put_u32(m, NL80211_ATTR_IFINDEX, 3); });
    EXPECT_FALSE(airplot::parse_scan_message(nlmsg_hdr(no_bss.get()), network));
    EXPECT_FALSE(airplot::parse_scan_message(nullptr, network));
}

TEST(Nl80211Scan, ScanEventsOfTheInterface) {
    bool aborted = true;
    Message done = reply(nl80211_family, NL80211_CMD_NEW_SCAN_RESULTS,
                         [](nl_msg* m) { nla_put_u32(m, NL80211_ATTR_IFINDEX, 3); });
    EXPECT_TRUE(airplot::is_scan_event(nlmsg_hdr(done.get()), 3, aborted));
    EXPECT_FALSE(aborted);
    EXPECT_FALSE(airplot::is_scan_event(nlmsg_hdr(done.get()), 4, aborted));
    Message stopped = reply(nl80211_family, NL80211_CMD_SCAN_ABORTED,
                            [](nl_msg* m) { nla_put_u32(m, NL80211_ATTR_IFINDEX, 3); });
    EXPECT_TRUE(airplot::is_scan_event(nlmsg_hdr(stopped.get()), 3, aborted));
    EXPECT_TRUE(aborted);
    Message started = reply(nl80211_family, NL80211_CMD_TRIGGER_SCAN,
                            [](nl_msg* m) { nla_put_u32(m, NL80211_ATTR_IFINDEX, 3); });
    EXPECT_FALSE(airplot::is_scan_event(nlmsg_hdr(started.get()), 3, aborted));
}

TEST(Nl80211Scan, EnabledChannelsOfAWiphyReply) {
    Message wiphy = reply(nl80211_family, NL80211_CMD_NEW_WIPHY, [](nl_msg* m) {
        nla_put_u32(m, NL80211_ATTR_WIPHY, 0);
        nlattr* bands = nla_nest_start(m, NL80211_ATTR_WIPHY_BANDS);
        auto band = [m](int index, std::initializer_list<std::pair<int, bool>> channels) {
            nlattr* nest = nla_nest_start(m, index);
            nlattr* freqs = nla_nest_start(m, NL80211_BAND_ATTR_FREQS);
            int i = 0;
            for (auto [mhz, disabled] : channels) {
                nlattr* channel = nla_nest_start(m, i++);
                nla_put_u32(m, NL80211_FREQUENCY_ATTR_FREQ, static_cast<std::uint32_t>(mhz));
                if (disabled) nla_put_flag(m, NL80211_FREQUENCY_ATTR_DISABLED);
                nla_nest_end(m, channel);
            }
            nla_nest_end(m, freqs);
            nla_nest_end(m, nest);
        };
        band(NL80211_BAND_2GHZ, {{2412, false}, {2467, true}});
        band(NL80211_BAND_6GHZ, {{5955, false}, {5975, false}, {6035, false}});
        nla_nest_end(m, bands);
    });
    std::vector<int> frequencies;
    ASSERT_TRUE(airplot::parse_wiphy_frequencies(nlmsg_hdr(wiphy.get()), frequencies));
    EXPECT_EQ(frequencies, (std::vector<int>{2412, 5955, 5975, 6035}));
    // 6 GHz: the preferred scanning channels only (5 at 5975, 21 at 6055...).
    EXPECT_EQ(airplot::fresh_scan_frequencies(frequencies), (std::vector<int>{2412, 5975}));
    EXPECT_EQ(airplot::fresh_scan_frequencies({5180, 5500, 6055, 7075, 7095}),
              (std::vector<int>{5180, 5500, 6055, 7095}));
    EXPECT_TRUE(airplot::fresh_scan_frequencies({}).empty());
    Message other = reply(nl80211_family, NL80211_CMD_NEW_INTERFACE, {});
    EXPECT_FALSE(airplot::parse_wiphy_frequencies(nlmsg_hdr(other.get()), frequencies));
}

}  // namespace

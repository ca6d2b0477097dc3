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
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/nl80211_replies.h"
#include "tests/support/scripted_netlink.h"

namespace {

using airplot::ScanNetwork;
using airplot::Security;
using Bytes = std::vector<std::uint8_t>;

using namespace nl80211_testing;

// The last byte, 0xaf, holds hex letters, so the text form expected in ReadsAFullScanResult also
// pins lower case.
const std::uint8_t bssid[6] = {0x02, 0x00, 0x00, 0x00, 0x01, 0xaf};

// Builds one 802.11 element: an ID byte, a length byte, then the name without its terminating
// zero. "home" becomes 0, 4, 'h', 'o', 'm', 'e', and an empty name becomes 0, 0. The length has to
// fit in one byte; 802.11 itself stops an SSID at 32.
Bytes ssid_element(const char* name) {
    // Sized first: GCC 12 misreads an insert into a two-byte vector as out of bounds.
    const std::size_t length = std::strlen(name);
    // The vector starts out zeroed, and byte 0 is left that way because 0 is the ID of the SSID
    // element.
    Bytes bytes(2 + length);
    bytes[1] = static_cast<std::uint8_t>(length);
    std::copy(name, name + length, bytes.begin() + 2);
    return bytes;
}

// The second byte, 20, counts the bytes after it, 22 in all. Keep it in step when changing the
// contents: ReadsAFullScanResult appends another element behind this one, which can only be found
// if this length is right.
const Bytes rsn_sae = {48,   20,   1, 0, 0x00, 0x0f, 0xac, 4,    1, 0, 0x00,
                       0x0f, 0xac, 4, 1, 0,    0x00, 0x0f, 0xac, 8, 0, 0};

// The two attributes a result can't do without: the "no BSSID" and "no frequency" rows below leave
// one out each and expect the parser to refuse. Rows that test something else start from here.
void put_basics(nl_msg* m) {
    nla_put(m, NL80211_BSS_BSSID, 6, bssid);
    nla_put_u32(m, NL80211_BSS_FREQUENCY, 2437);
}

// The type decides whose elements these are: NL80211_BSS_INFORMATION_ELEMENTS or
// NL80211_BSS_BEACON_IES. The bytes are copied into the message, so a temporary will do.
void put_elements(nl_msg* m, int type, const Bytes& elements) {
    nla_put(m, type, static_cast<int>(elements.size()), elements.data());
}

TEST(Nl80211Scan, ReadsAFullScanResult) {
    Message message = scan_result([](nl_msg* m) {
        put_basics(m);
        // The privacy bit, 0x0010, is set here as well. On its own it reads as WEP (see the table
        // below), so the wpa3 expected at the end shows that the RSN element takes precedence over
        // it.
        nla_put_u16(m, NL80211_BSS_CAPABILITY, 0x0011);
        // The attribute holds hundredths of a dBm as a signed number in an unsigned field. The
        // cast keeps the bit pattern, and the parser has to turn it back into -5650 before
        // scaling.
        nla_put_u32(m, NL80211_BSS_SIGNAL_MBM, static_cast<std::uint32_t>(-5650));
        nla_put_u32(m, NL80211_BSS_SEEN_MS_AGO, 1250);
        nla_put_u32(m, NL80211_BSS_STATUS, NL80211_BSS_STATUS_ASSOCIATED);
        Bytes elements = ssid_element("home");
        // Elements travel back to back in a single attribute, so they are joined in one buffer
        // before it is put, rather than put one by one.
        elements.insert(elements.end(), rsn_sae.begin(), rsn_sae.end());
        // BSS Load: 3 stations, the channel busy 128/255 of the time, no admission figure.
        const Bytes bss_load = {11, 5, 3, 0, 128, 0, 0};
        elements.insert(elements.end(), bss_load.begin(), bss_load.end());
        put_elements(m, NL80211_BSS_INFORMATION_ELEMENTS, elements);
    });
    ScanNetwork network;
    ASSERT_TRUE(airplot::parse_scan_message(nlmsg_hdr(message.get()), network));
    // The raw byte from the BSS Load element, on its 0 to 255 scale and not a percentage.
    EXPECT_EQ(network.channel_utilisation, 128);
    EXPECT_EQ(network.bssid, "02:00:00:00:01:af");
    EXPECT_EQ(network.ssid, "home");
    EXPECT_FALSE(network.hidden);
    EXPECT_EQ(network.freq_mhz, 2437);
    // The channel is dereferenced in the next lines, so an empty one has to end the test here.
    ASSERT_TRUE(network.channel);
    EXPECT_EQ(network.channel->number, 6);
    EXPECT_EQ(network.channel->band, airplot::WifiBand::ghz_2_4);
    EXPECT_EQ(network.signal_dbm, -57);  // -56.5 rounds away from zero
    EXPECT_EQ(network.seen_ms_ago, 1250);
    EXPECT_TRUE(network.associated);
    EXPECT_EQ(network.security, Security::wpa3);
}

// One row of the table. The last three fields are compared only where `parses` is true; in the
// refused rows they are fillers.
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
             // Privacy alone, with no RSN element to say more.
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
             // The beacon's SSID is empty, as a hidden network sends it. Were the beacon
             // preferred, the row would not read "probed".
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
             // Four bytes of the six: a short address makes the whole result invalid and is not
             // padded.
             nla_put(m, NL80211_BSS_BSSID, 4, bssid);
             nla_put_u32(m, NL80211_BSS_FREQUENCY, 2437);
         },
         false, "", Security::open, false},
        {"signal of the wrong size",
         [](nl_msg* m) {
             put_basics(m);
             // One byte where the signal takes four. The attribute is optional, yet a malformed
             // one refuses the whole message, unlike an absent one, which merely leaves the signal
             // empty.
             nla_put_u8(m, NL80211_BSS_SIGNAL_MBM, 1);
         },
         false, "", Security::open, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Message message = scan_result(c.fill);
        ScanNetwork network;
        // A marker to show that a refused message leaves the caller's network as it was, instead
        // of half filled.
        network.ssid = "untouched";
        // A mismatch ends the whole test, so later rows do not run; the trace above names the row
        // that stopped it.
        ASSERT_EQ(airplot::parse_scan_message(nlmsg_hdr(message.get()), network), c.parses);
        if (!c.parses) {
            EXPECT_EQ(network.ssid, "untouched");
            continue;
        }
        EXPECT_EQ(network.ssid, c.ssid);
        EXPECT_EQ(network.security, c.security);
        EXPECT_EQ(network.associated, c.associated);
        // No accepted row carries a signal, so the value has to stay empty and not turn into 0
        // dBm.
        EXPECT_FALSE(network.signal_dbm);
    }
}

// Where the driver gives no dBm, its own 0..100 measure; out of that range, nothing.
TEST(Nl80211Scan, UnspecifiedSignal) {
    // The two signals are independent: a row may expect either, both or neither. Compare the last
    // two rows: a value out of range (101) drops the percentage and keeps the network, while an
    // attribute of the wrong size refuses the message.
    const struct {
        const char* what;
        Fill fill;
        bool parses;
        std::optional<int> dbm, percent;
    } cases[] = {
        {"percent alone", [](nl_msg* m) { nla_put_u8(m, NL80211_BSS_SIGNAL_UNSPEC, 60); }, true,
         std::nullopt, 60},
        {"both",
         [](nl_msg* m) {
             nla_put_u8(m, NL80211_BSS_SIGNAL_UNSPEC, 100);
             nla_put_u32(m, NL80211_BSS_SIGNAL_MBM, static_cast<std::uint32_t>(-6000));
         },
         true, -60, 100},
        {"beyond 100", [](nl_msg* m) { nla_put_u8(m, NL80211_BSS_SIGNAL_UNSPEC, 101); }, true,
         std::nullopt, std::nullopt},
        {"of four bytes", [](nl_msg* m) { nla_put_u32(m, NL80211_BSS_SIGNAL_UNSPEC, 60); }, false,
         std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The BSSID and frequency are added for every row, so that a refusal can only come from
        // the signal attribute.
        Message message = scan_result([&c](nl_msg* m) {
            put_basics(m);
            c.fill(m);
        });
        ExactCopy copy(message.get());
        ScanNetwork network;
        ASSERT_EQ(airplot::parse_scan_message(copy.header(), network), c.parses);
        // Checked for the refused row too: there both signals must still be empty.
        EXPECT_EQ(network.signal_dbm, c.dbm);
        EXPECT_EQ(network.signal_percent, c.percent);
    }
}

TEST(Nl80211Scan, OtherMessagesAreNoScanResults) {
    ScanNetwork network;
    // A valid nl80211 message with the wrong command.
    Message interface = reply(nl80211_family, NL80211_CMD_NEW_INTERFACE,
                              [](nl_msg* m) { nla_put_u32(m, NL80211_ATTR_IFINDEX, 3); });
    EXPECT_FALSE(airplot::parse_scan_message(nlmsg_hdr(interface.get()), network));
    // The right command without the BSS attribute. A scan event looks just like this (see the next
    // test), so the command alone can't mark a result.
    Message no_bss = reply(nl80211_family, NL80211_CMD_NEW_SCAN_RESULTS,
                           [](nl_msg* m) { nla_put_u32(m, NL80211_ATTR_IFINDEX, 3); });
    EXPECT_FALSE(airplot::parse_scan_message(nlmsg_hdr(no_bss.get()), network));
    EXPECT_FALSE(airplot::parse_scan_message(nullptr, network));
}

TEST(Nl80211Scan, ScanEventsOfTheInterface) {
    // Starts as true so that the first event has to write false; left at false, the check after it
    // would prove nothing.
    bool aborted = true;
    Message done = reply(nl80211_family, NL80211_CMD_NEW_SCAN_RESULTS,
                         [](nl_msg* m) { nla_put_u32(m, NL80211_ATTR_IFINDEX, 3); });
    EXPECT_TRUE(airplot::is_scan_event(nlmsg_hdr(done.get()), 3, aborted));
    EXPECT_FALSE(aborted);
    // The same event asked about for interface 4: another interface's scan must not end ours.
    EXPECT_FALSE(airplot::is_scan_event(nlmsg_hdr(done.get()), 4, aborted));
    Message stopped = reply(nl80211_family, NL80211_CMD_SCAN_ABORTED,
                            [](nl_msg* m) { nla_put_u32(m, NL80211_ATTR_IFINDEX, 3); });
    EXPECT_TRUE(airplot::is_scan_event(nlmsg_hdr(stopped.get()), 3, aborted));
    EXPECT_TRUE(aborted);
    // The start of a scan is announced on the same interface, but it is not an end to wait for.
    Message started = reply(nl80211_family, NL80211_CMD_TRIGGER_SCAN,
                            [](nl_msg* m) { nla_put_u32(m, NL80211_ATTR_IFINDEX, 3); });
    EXPECT_FALSE(airplot::is_scan_event(nlmsg_hdr(started.get()), 3, aborted));
}

TEST(Nl80211Scan, EnabledChannelsOfAWiphyReply) {
    // The nesting follows the kernel's: bands, then a band by its index, then its frequencies,
    // then one numbered nest per channel. Closing a nest writes its final length, so the inner
    // ones are closed before the outer.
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
                // A flag attribute has no value: its presence means disabled, so it is left out
                // for a usable channel.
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
    // 2467 is gone because it was flagged disabled; the rest keep the order of the message, across
    // bands.
    EXPECT_EQ(frequencies, (std::vector<int>{2412, 5955, 5975, 6035}));
    // 6 GHz: the preferred scanning channels only (5 at 5975, 21 at 6055...).
    EXPECT_EQ(airplot::fresh_scan_frequencies(frequencies), (std::vector<int>{2412, 5975}));
    // Channels below 6 GHz pass unchanged. The preferred 6 GHz ones lie 80 MHz apart from 5975:
    // 6055 is one step on and 7095 fourteen, while 7075 falls between two steps and is dropped.
    EXPECT_EQ(airplot::fresh_scan_frequencies({5180, 5500, 6055, 7075, 7095}),
              (std::vector<int>{5180, 5500, 6055, 7095}));
    // Sub-GHz channels, which the kernel names by MHz and kHz, are not asked for.
    EXPECT_EQ(airplot::fresh_scan_frequencies({902, 903, 2412, 60480}), std::vector<int>{2412});
    EXPECT_TRUE(airplot::fresh_scan_frequencies({}).empty());
    Message other = reply(nl80211_family, NL80211_CMD_NEW_INTERFACE, {});
    EXPECT_FALSE(airplot::parse_wiphy_frequencies(nlmsg_hdr(other.get()), frequencies));
}

// --- Scans against a scripted kernel ---------------------------------------------------------

using Clock = std::chrono::steady_clock;
// Handed out in the family reply; the fresh scan test expects the source to join exactly this
// group.
constexpr std::uint32_t scan_group = 7;
// The interface index shared by the interface reply, the events and the check of the trigger.
constexpr std::uint32_t wlan0 = 3;

// Puts every frequency under the 2.4 GHz nest, whatever its band. The tests still expect 5180 and
// 5975 in the trigger, so the choice must rest on the frequency and not on the nest it came in.
Message wiphy_reply(std::initializer_list<int> frequencies) {
    // Capturing an initializer_list does not copy its elements. The fill has to run while the
    // caller's list is alive, so it must not be stored for later use.
    return reply(nl80211_family, NL80211_CMD_NEW_WIPHY, [frequencies](nl_msg* m) {
        nla_put_u32(m, NL80211_ATTR_WIPHY, 0);
        nlattr* bands = nla_nest_start(m, NL80211_ATTR_WIPHY_BANDS);
        nlattr* band = nla_nest_start(m, NL80211_BAND_2GHZ);
        nlattr* freqs = nla_nest_start(m, NL80211_BAND_ATTR_FREQS);
        int i = 0;
        for (int mhz : frequencies) {
            nlattr* channel = nla_nest_start(m, i++);
            nla_put_u32(m, NL80211_FREQUENCY_ATTR_FREQ, static_cast<std::uint32_t>(mhz));
            nla_nest_end(m, channel);
        }
        nla_nest_end(m, freqs);
        nla_nest_end(m, band);
        nla_nest_end(m, bands);
    });
}

// The last byte tells networks apart, so that one scan can return several distinct BSSIDs.
Message network_at(std::uint8_t last_byte, std::uint32_t freq) {
    return scan_result([=](nl_msg* m) {
        const std::uint8_t address[6] = {0x02, 0x00, 0x00, 0x00, 0x02, last_byte};
        nla_put(m, NL80211_BSS_BSSID, 6, address);
        nla_put_u32(m, NL80211_BSS_FREQUENCY, freq);
        nla_put_u32(m, NL80211_BSS_SIGNAL_MBM, static_cast<std::uint32_t>(-5000));
    });
}

Message scan_event(std::uint8_t command) {
    return reply(nl80211_family, command,
                 [](nl_msg* m) { nla_put_u32(m, NL80211_ATTR_IFINDEX, wlan0); });
}

// What a scan asks for and what the kernel answers: one station interface, a wiphy with
// channels on three bands, and results as `results` says for each dump.
struct ScriptedScans {
    NetlinkScript script;
    // The argument is the number of the dump, from 0, which lets a test answer a repeated dump
    // differently from the first.
    std::function<ScriptedAnswer(int dump)> results = [](int) {
        std::vector<Message> found;
        found.push_back(network_at(1, 2412));
        found.push_back(network_at(2, 5180));
        return answer_with(std::move(found));
    };
    // An answer without messages stands for an accepted trigger.
    std::function<ScriptedAnswer()> trigger = [] { return answer_with(std::vector<Message>{}); };
    std::function<ScriptedAnswer()> wiphy = [] {
        return answer_with(wiphy_reply({2412, 5180, 5955, 5975}));
    };
    std::vector<std::uint8_t> trigger_request;  // the trigger as it was sent
    // Counts the scan dumps asked for, which is how tests notice a repeat.
    int dumps = 0;

    ScriptedScans() {
        // The handler holds `this`, so the object must stay where it was built: a copy's handler
        // would still act on the original. It looks up `results`, `trigger` and `wiphy` at each
        // request, so a test can replace them after construction.
        script.answer = [this](const ScriptedRequest& request) -> ScriptedAnswer {
            // Tested before the command, because command numbers have meaning only within a family
            // and the controller's overlap with nl80211's.
            if (request.type == GENL_ID_CTRL) return answer_with(family_reply(0x1c, scan_group));
            switch (request.command) {
                case NL80211_CMD_GET_INTERFACE:
                    return answer_with(
                        reply(nl80211_family, NL80211_CMD_NEW_INTERFACE, [](nl_msg* m) {
                            put_interface(m, "wlan0", wlan0, NL80211_IFTYPE_STATION);
                        }));
                case NL80211_CMD_GET_WIPHY:
                    return wiphy();
                case NL80211_CMD_TRIGGER_SCAN: {
                    // The whole message, header included, is copied here, since it is examined
                    // only after the scan has returned.
                    const auto* bytes = reinterpret_cast<const std::uint8_t*>(request.message);
                    trigger_request.assign(bytes, bytes + request.message->nlmsg_len);
                    return trigger();
                }
                case NL80211_CMD_GET_SCAN:
                    // The handler gets the count before the increment: 0 for the first dump.
                    return results(dumps++);
                default:
                    // A command the script doesn't foresee gets an error, so the scan doesn't sit
                    // waiting for an answer.
                    return refusal(EOPNOTSUPP);
            }
        };
        // The end of the scan is queued in advance. A test that wants a scan without end clears
        // the events first.
        script.events.push_back(scan_event(NL80211_CMD_NEW_SCAN_RESULTS));
    }

    // Runs one scan with a source of its own. `allowed` stands in for the capability check, so the
    // tests don't depend on the rights they run with.
    airplot::ScanStatus scan(airplot::ScanResult& result, std::string& error,
                             airplot::ScanBounds bounds = {}, bool allowed = true,
                             airplot::ScanRequest request = airplot::ScanRequest::fresh) {
        airplot::Nl80211ScanSource source(script.opener(), bounds, [allowed] { return allowed; });
        return source.scan("", request, result, error);
    }
};

// The attributes of the trigger that was sent.
struct TriggerSent {
    std::vector<std::uint8_t> bytes;
    airplot::Attributes<NL80211_ATTR_MAX> attributes{};
    explicit TriggerSent(std::vector<std::uint8_t> sent) : bytes(std::move(sent)) {
        auto* header = reinterpret_cast<nlmsghdr*>(bytes.data());
        // The 0 says that no family header precedes the attributes, and the null policy that
        // nothing is validated. An attribute that wasn't sent stays null in the table.
        genlmsg_parse(header, 0, attributes.data(), NL80211_ATTR_MAX, nullptr);
    }
    // Lists the values in the order sent, ignoring each entry's index. The attribute must be
    // present, as the loop reads its header.
    std::vector<int> nested_u32(int type) const {
        std::vector<int> values;
        nlattr* entry;
        int remaining;
        nla_for_each_nested(entry, attributes[type], remaining)
            values.push_back(static_cast<int>(nla_get_u32(entry)));
        return values;
    }
    // Lengths instead of contents: a wildcard SSID is an entry of length 0, so {0} means one
    // wildcard, whereas an empty list would mean no SSID at all. The attribute must be present
    // here too.
    std::vector<int> nested_lengths(int type) const {
        std::vector<int> lengths;
        nlattr* entry;
        int remaining;
        nla_for_each_nested(entry, attributes[type], remaining) lengths.push_back(nla_len(entry));
        return lengths;
    }
};

// iw's way: one wildcard SSID, so that the radio sends probe requests (an active scan), the
// flag that brings in the 6 GHz access points that 2.4 and 5 GHz ones report, and the 6 GHz
// preferred channels only.
TEST(Nl80211ScanScripted, FreshScanIsActiveWithCoLocated6GHz) {
    ScriptedScans scans;
    airplot::ScanResult result;
    std::string error;
    ASSERT_EQ(scans.scan(result, error), airplot::ScanStatus::done) << error;
    EXPECT_TRUE(result.fresh);
    EXPECT_FALSE(result.unfinished);
    EXPECT_EQ(result.interface, "wlan0");
    EXPECT_EQ(result.networks.size(), 2u);
    EXPECT_EQ(scans.script.joined_groups(), std::vector<std::uint32_t>{scan_group});
    // The order matters: the wiphy is asked before the trigger, which lists frequencies taken from
    // its answer, and the results are dumped only after that.
    EXPECT_EQ(scans.script.commands(),
              (std::vector<std::uint8_t>{CTRL_CMD_GETFAMILY, NL80211_CMD_GET_INTERFACE,
                                         NL80211_CMD_GET_WIPHY, NL80211_CMD_TRIGGER_SCAN,
                                         NL80211_CMD_GET_SCAN}));
    // Without a trigger there would be no header for TriggerSent to parse.
    ASSERT_FALSE(scans.trigger_request.empty());
    const TriggerSent trigger(scans.trigger_request);
    ASSERT_TRUE(trigger.attributes[NL80211_ATTR_SCAN_SSIDS]);
    EXPECT_EQ(trigger.nested_lengths(NL80211_ATTR_SCAN_SSIDS), std::vector<int>{0});
    ASSERT_TRUE(trigger.attributes[NL80211_ATTR_SCAN_FLAGS]);
    EXPECT_EQ(nla_get_u32(trigger.attributes[NL80211_ATTR_SCAN_FLAGS]),
              std::uint32_t{NL80211_SCAN_FLAG_COLOCATED_6GHZ});
    // The wiphy offers 2412, 5180, 5955 and 5975; only 5955 goes, being a 6 GHz channel that isn't
    // a preferred one.
    EXPECT_EQ(trigger.nested_u32(NL80211_ATTR_SCAN_FREQUENCIES),
              (std::vector<int>{2412, 5180, 5975}));
    EXPECT_EQ(nla_get_u32(trigger.attributes[NL80211_ATTR_IFINDEX]), wlan0);
}

// An interrupted dump is asked for once more; interrupted again, it is taken as it is, with
// the note.
TEST(Nl80211ScanScripted, InterruptedDumpIsRepeatedOnce) {
    // The length of `interrupted` is also the number of dumps expected.
    const struct {
        const char* what;
        std::vector<bool> interrupted;  // each dump's
        std::size_t networks;
        bool noted;
    } cases[] = {
        {"whole at once", {false}, 2, false},
        {"whole the second time", {true, false}, 2, false},
        {"interrupted twice", {true, true}, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedScans scans;
        scans.results = [&c](int dump) {
            std::vector<Message> found;
            // The dump's number goes into the address, so results of two dumps can't pass for the
            // same network. In the second row dump 0 gives one network and dump 1 two; expecting 2
            // and not 3 shows that the interrupted dump is discarded, not merged.
            found.push_back(network_at(static_cast<std::uint8_t>(dump), 2437));
            if (!c.interrupted[static_cast<std::size_t>(dump)])
                found.push_back(network_at(9, 5180));
            ScriptedAnswer answer = answer_with(std::move(found));
            answer.interrupted = c.interrupted[static_cast<std::size_t>(dump)];
            return answer;
        };
        airplot::ScanResult result;
        std::string error;
        // Not allowed to trigger, so the scan goes to the cached results and the dump is all that
        // is tested.
        ASSERT_EQ(scans.scan(result, error, {}, false), airplot::ScanStatus::done);
        EXPECT_EQ(scans.dumps, static_cast<int>(c.interrupted.size()));
        EXPECT_EQ(result.networks.size(), c.networks);
        EXPECT_EQ(result.interrupted, c.noted);
    }
}

// One bound for the whole of a fresh scan: a scan that never ends leaves the results so far,
// dumped within the bound.
TEST(Nl80211ScanScripted, OneBoundForTheWholeScan) {
    // Short bounds, since both rows wait until time runs out.
    const airplot::ScanBounds bounds{std::chrono::milliseconds(300), std::chrono::milliseconds(100),
                                     std::chrono::milliseconds(300)};
    const struct {
        const char* what;
        bool events, wiphy_answers;
        airplot::ScanStatus status;
    } cases[] = {
        {"the scan never ends", false, true, airplot::ScanStatus::done},
        {"the wiphy dump never ends", true, false, airplot::ScanStatus::failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedScans scans;
        // Removes the event the constructor queued, so the accepted scan never reports its end.
        if (!c.events) scans.script.events.clear();
        if (!c.wiphy_answers) scans.wiphy = [] { return silence(); };
        airplot::ScanResult result;
        std::string error;
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(scans.scan(result, error, bounds), c.status) << error;
        const auto elapsed = Clock::now() - start;
        // The 150 ms are slack for a busy machine. Steps that each started a bound of their own
        // could add up to more than this.
        EXPECT_LT(elapsed, bounds.fresh + std::chrono::milliseconds(150));
        if (c.status == airplot::ScanStatus::done) {
            EXPECT_TRUE(result.unfinished);
            EXPECT_FALSE(result.fresh);
            // The results so far are still dumped, once, and come back marked unfinished and not
            // fresh.
            EXPECT_EQ(scans.dumps, 1);
            EXPECT_EQ(result.networks.size(), 2u);
        } else {
            EXPECT_EQ(error, "scan on wlan0 failed: no answer from the kernel");
        }
    }
}

// How the kernel takes the trigger: refused for want of the capability leaves the cached
// results, busy (another scan runs) waits for that one's end, anything else fails.
TEST(Nl80211ScanScripted, TriggerAnswers) {
    // In the busy row the event queued by the constructor plays the end of the other scan, which
    // is why that result counts as fresh. A missing permission is no failure: the status is done
    // and the error stays empty, and only `fresh` tells the difference.
    const struct {
        const char* what;
        int refusal;  // 0: accepted
        airplot::ScanStatus status;
        bool fresh;
        const char* error;
    } cases[] = {
        {"accepted", 0, airplot::ScanStatus::done, true, ""},
        {"busy", EBUSY, airplot::ScanStatus::done, true, ""},
        {"not permitted", EPERM, airplot::ScanStatus::done, false, ""},
        {"network down", ENETDOWN, airplot::ScanStatus::failed, false,
         "scan on wlan0 failed: Network is down"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedScans scans;
        // For 0 the default handler stays, which accepts the trigger.
        if (c.refusal) scans.trigger = [&c] { return refusal(c.refusal); };
        airplot::ScanResult result;
        std::string error;
        EXPECT_EQ(scans.scan(result, error), c.status);
        EXPECT_EQ(result.fresh, c.fresh);
        EXPECT_EQ(error, c.error);
    }
}

// Without the capability, or asked for the cached results, no scan is triggered.
TEST(Nl80211ScanScripted, CachedResultsTriggerNothing) {
    // Each pass takes away one condition only: first a fresh scan without the capability, then the
    // capability with cached results asked for.
    for (const bool allowed : {false, true}) {
        ScriptedScans scans;
        airplot::ScanResult result;
        std::string error;
        const airplot::ScanRequest request =
            allowed ? airplot::ScanRequest::cached : airplot::ScanRequest::fresh;
        ASSERT_EQ(scans.scan(result, error, {}, allowed, request), airplot::ScanStatus::done);
        EXPECT_FALSE(result.fresh);
        // The wiphy is missing from the list as well: its channels serve only the trigger, so
        // cached results don't ask for them.
        EXPECT_EQ(scans.script.commands(),
                  (std::vector<std::uint8_t>{CTRL_CMD_GETFAMILY, NL80211_CMD_GET_INTERFACE,
                                             NL80211_CMD_GET_SCAN}));
    }
}

}  // namespace

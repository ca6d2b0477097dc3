// SPDX-License-Identifier: MIT
// The nl80211 source against a scripted kernel (timeouts, socket errors, refusals, a survey
// that never answers, a multi-link station changing links, counters across a failed reading),
// the retry gate, and the real source on a machine without a wireless driver.
#include <gtest/gtest.h>
#include <linux/genetlink.h>
#include <linux/nl80211.h>
#include <netlink/attr.h>
#include <netlink/msg.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/link_change.h"
#include "app/core/link_text.h"
#include "app/sources/nl80211_source.h"
#include "tests/support/nl80211_replies.h"
#include "tests/support/scripted_netlink.h"

using airplot::Nl80211Source;
using airplot::RetryGate;
using airplot::Sample;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

TEST(Nl80211RetryGate, WaitsOutTheIntervalAfterAFailureOnly) {
    const Clock::time_point t0 = Clock::now();
    RetryGate gate(milliseconds(1000), milliseconds(4000));
    EXPECT_TRUE(gate.may_try(t0));
    gate.failed(t0);
    EXPECT_FALSE(gate.may_try(t0));
    EXPECT_FALSE(gate.may_try(t0 + milliseconds(999)));
    EXPECT_TRUE(gate.may_try(t0 + milliseconds(1000)));
    gate.succeeded();
    EXPECT_TRUE(gate.may_try(t0 + milliseconds(1001)));
}

// Failures in a row double the wait up to the limit; a success starts it again at the interval.
TEST(Nl80211RetryGate, FailuresInARowWaitLongerUpToTheLimit) {
    const Clock::time_point t0 = Clock::now();
    RetryGate gate(milliseconds(1000), milliseconds(4000));
    const struct {
        int failed_at_ms;
        int wait_ms;
    } failures[] = {{0, 1000}, {1000, 2000}, {3000, 4000}, {7000, 4000}, {11000, 4000}};
    for (const auto& f : failures) {
        SCOPED_TRACE(f.failed_at_ms);
        const Clock::time_point at = t0 + milliseconds(f.failed_at_ms);
        gate.failed(at);
        EXPECT_FALSE(gate.may_try(at + milliseconds(f.wait_ms - 1)));
        EXPECT_TRUE(gate.may_try(at + milliseconds(f.wait_ms)));
    }
    gate.succeeded();
    EXPECT_TRUE(gate.may_try(t0 + milliseconds(15001)));
    gate.failed(t0 + milliseconds(20000));
    EXPECT_TRUE(gate.may_try(t0 + milliseconds(21000)));
}

using namespace nl80211_testing;

constexpr std::uint32_t wlan0 = 3;
constexpr std::uint32_t wlan1 = 4;
const Mac ap_mac{0x02, 0x00, 0x00, 0x00, 0x00, 0x0a};
constexpr const char* ap_bssid = "02:00:00:00:00:0a";

// A kernel with two idle-or-associated station interfaces, answered as a test sets them: what
// each interface's station dump and survey say, and whether the family is there at all.
struct ScriptedKernel {
    NetlinkScript script;
    std::function<ScriptedAnswer(std::uint32_t ifindex)> stations;
    std::function<ScriptedAnswer(std::uint32_t ifindex)> survey = [](std::uint32_t) {
        return answer_with(std::vector<Message>{});
    };
    std::function<ScriptedAnswer()> family = [] { return answer_with(family_reply(0x1c, 7)); };

    ScriptedKernel() {
        script.answer = [this](const ScriptedRequest& request) -> ScriptedAnswer {
            if (request.type == GENL_ID_CTRL) return family();
            switch (request.command) {
                case NL80211_CMD_GET_INTERFACE:
                    return answer_with(interface_replies());
                case NL80211_CMD_GET_STATION:
                    return stations(request.ifindex);
                case NL80211_CMD_GET_SURVEY:
                    return survey(request.ifindex);
                default:
                    return refusal(EOPNOTSUPP);
            }
        };
    }
    static std::vector<Message> interface_replies() {
        std::vector<Message> replies;
        replies.push_back(reply(nl80211_family, NL80211_CMD_NEW_INTERFACE, [](nl_msg* m) {
            put_interface(m, "wlan0", wlan0, NL80211_IFTYPE_STATION);
            nla_put_u32(m, NL80211_ATTR_WIPHY_FREQ, 2437);
        }));
        replies.push_back(reply(nl80211_family, NL80211_CMD_NEW_INTERFACE, [](nl_msg* m) {
            put_interface(m, "wlan1", wlan1, NL80211_IFTYPE_STATION);
            nla_put_u32(m, NL80211_ATTR_WIPHY_FREQ, 5180);
        }));
        return replies;
    }
    // The commands of the requests since the last call, with the interface they name.
    std::vector<std::string> requests() {
        std::vector<std::string> seen;
        for (const ScriptedRequest& request : script.requests()) {
            std::string what = request.type == GENL_ID_CTRL ? "family" : "";
            if (request.command == NL80211_CMD_GET_INTERFACE) what = "interfaces";
            if (request.command == NL80211_CMD_GET_STATION) what = "stations";
            if (request.command == NL80211_CMD_GET_SURVEY) what = "survey";
            if (request.ifindex) what += "(" + std::to_string(request.ifindex) + ")";
            seen.push_back(std::to_string(request.channel) + ":" + what);
        }
        script.forget_requests();
        return seen;
    }
};

// The access point's entry: associated, at `signal`, with `packets` sent.
ScriptedAnswer access_point(int signal, std::uint32_t packets = 10, std::uint32_t connected = 60) {
    Info info{signal, 1440, {}, mac80211_connected};
    info.extra = [=](nl_msg* m) {
        nla_put_u32(m, NL80211_STA_INFO_TX_PACKETS, packets);
        nla_put_u32(m, NL80211_STA_INFO_CONNECTED_TIME, connected);
    };
    return answer_with(reply(nl80211_family, NL80211_CMD_NEW_STATION, station_reply(ap_mac, info)));
}

ScriptedAnswer idle() {
    return answer_with(std::vector<Message>{});
}

using Strings = std::vector<std::string>;

// The first interface's station dump gets no answer within the reading's bound, with a second
// interface listed after it: the reading ends there, on no socket at all, and the next one
// opens a new socket at once instead of waiting out the retry interval.
TEST(Nl80211SourceScripted, TimeoutOnTheFirstOfTwoInterfaces) {
    ScriptedKernel kernel;
    int wlan0_dumps = 0;
    kernel.stations = [&](std::uint32_t ifindex) {
        if (ifindex == wlan1) return access_point(-50);
        return ++wlan0_dumps == 1 ? silence() : idle();
    };
    Nl80211Source source(kernel.script.opener());
    Sample sample;
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(source.read("", sample));
    EXPECT_LT(milliseconds_since(start), 1000.0);
    EXPECT_EQ(kernel.requests(), (Strings{"1:family", "1:interfaces", "1:stations(3)"}));
    ASSERT_TRUE(source.read("", sample));
    EXPECT_EQ(sample.interface, "wlan1");
    EXPECT_EQ(sample.level, -50);
    EXPECT_EQ(kernel.requests(), (Strings{"2:family", "2:interfaces", "2:stations(3)",
                                          "2:stations(4)", "2:survey(4)"}));
}

// A socket that fails at once leaves time to ask the next interface on a new one.
TEST(Nl80211SourceScripted, SocketErrorOnTheFirstOfTwoInterfaces) {
    ScriptedKernel kernel;
    kernel.stations = [](std::uint32_t ifindex) {
        return ifindex == wlan1 ? access_point(-61) : socket_error();
    };
    Nl80211Source source(kernel.script.opener());
    Sample sample;
    ASSERT_TRUE(source.read("", sample));
    EXPECT_EQ(sample.interface, "wlan1");
    EXPECT_EQ(kernel.requests(), (Strings{"1:family", "1:interfaces", "1:stations(3)", "2:family",
                                          "2:stations(4)", "2:survey(4)"}));
}

// An optional part that fails leaves the reading whole, without its figures; every reading
// comes, each on a new socket after the timeout.
TEST(Nl80211SourceScripted, SurveyFailuresLeaveTheReadingWhole) {
    const struct {
        const char* what;
        std::function<ScriptedAnswer()> survey;
        int sockets_after_three;
    } cases[] = {
        {"no answer", [] { return silence(); }, 3},
        {"refused", [] { return refusal(EOPNOTSUPP); }, 1},
        {"socket error", [] { return socket_error(); }, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedKernel kernel;
        kernel.stations = [](std::uint32_t ifindex) {
            return ifindex == wlan0 ? access_point(-55) : idle();
        };
        kernel.survey = [&c](std::uint32_t) { return c.survey(); };
        Nl80211Source source(kernel.script.opener());
        for (int reading = 0; reading < 3; ++reading) {
            Sample sample;
            ASSERT_TRUE(source.read("", sample)) << "reading " << reading;
            EXPECT_EQ(sample.level, -55);
            EXPECT_EQ(sample.bssid, ap_bssid);
            EXPECT_FALSE(sample.details.noise_dbm);
        }
        EXPECT_EQ(kernel.script.opened(), c.sockets_after_three);
    }
}

// Only a lookup that finds no nl80211 waits out the retry interval; one that got no answer is
// tried again at the next reading.
TEST(Nl80211SourceScripted, RetryIntervalOnlyAfterNoFamily) {
    {
        ScriptedKernel kernel;
        kernel.family = [] { return refusal(ENOENT); };
        Nl80211Source source(kernel.script.opener());
        Sample sample;
        EXPECT_FALSE(source.read("", sample));
        EXPECT_FALSE(source.read("", sample));
        EXPECT_TRUE(source.names().empty());
        EXPECT_EQ(kernel.requests(), Strings{"1:family"});
    }
    {
        ScriptedKernel kernel;
        kernel.stations = [](std::uint32_t) { return access_point(-40); };
        int lookups = 0;
        kernel.family = [&lookups] {
            return ++lookups == 1 ? socket_error() : answer_with(family_reply(0x1c, 7));
        };
        Nl80211Source source(kernel.script.opener());
        Sample sample;
        EXPECT_FALSE(source.read("wlan0", sample));
        EXPECT_TRUE(source.read("wlan0", sample));
        EXPECT_EQ(kernel.script.opened(), 2);
    }
    {
        ScriptedKernel kernel;
        kernel.script.refuse_open = true;
        Nl80211Source source(kernel.script.opener());
        Sample sample;
        EXPECT_FALSE(source.read("", sample));
    }
}

// A failed reading forgets the totals: after an outage the counts start again, whatever the
// kernel counted meanwhile.
TEST(Nl80211SourceScripted, FailedReadingClearsTheBaseline) {
    ScriptedKernel kernel;
    int dump = 0;
    kernel.stations = [&dump](std::uint32_t ifindex) {
        if (ifindex != wlan0) return idle();
        switch (dump++) {
            case 0:
                return access_point(-50, 100, 60);
            case 1:
                return access_point(-50, 150, 61);
            case 2:
                return idle();  // the link dropped
            default:
                return access_point(-50, 400, 75);
        }
    };
    Nl80211Source source(kernel.script.opener());
    Sample sample;
    ASSERT_TRUE(source.read("wlan0", sample));
    EXPECT_FALSE(sample.details.tx_packets);
    ASSERT_TRUE(source.read("wlan0", sample));
    EXPECT_EQ(sample.details.tx_packets, 50);
    EXPECT_FALSE(source.read("wlan0", sample));
    ASSERT_TRUE(source.read("wlan0", sample));
    EXPECT_FALSE(sample.details.tx_packets) << "nothing to count against after the gap";
}

// A multi-link access point whose strongest link moves from 5 to 6 GHz and back: one access
// point throughout (its MLD address), its counts going on, no roam; the window's link line
// tells the change of band; the survey entry is that of the link in use.
TEST(Nl80211SourceScripted, MultiLinkStationChangesLinks) {
    const Mac mld{0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
    const Mac on5{0x0a, 0x00, 0x00, 0x00, 0x00, 0x01};
    const Mac on6{0x0a, 0x00, 0x00, 0x00, 0x00, 0x02};
    struct Step {
        int signal5, signal6;
        std::uint32_t packets;
    };
    const Step steps[] = {{-50, -70, 10}, {-72, -48, 100020}, {-52, -70, 100030}};
    std::size_t step = 0;
    ScriptedKernel kernel;
    kernel.script.answer = [&, base = kernel.script.answer](const ScriptedRequest& request) {
        if (request.command == NL80211_CMD_GET_INTERFACE)
            return answer_with(reply(nl80211_family, NL80211_CMD_NEW_INTERFACE, [&](nl_msg* m) {
                put_interface(m, "wlan0", wlan0, NL80211_IFTYPE_STATION);
                nla_put(m, NL80211_ATTR_SSID, 4, "home");
                put_links(m, {LinkPart{0, on5, {}, 5180}, LinkPart{1, on6, {}, 5955}});
            }));
        if (request.command == NL80211_CMD_GET_SURVEY) {
            std::vector<Message> entries;
            for (auto [freq, noise] : {std::pair{5180, -95}, std::pair{5955, -91}})
                entries.push_back(reply(
                    nl80211_family, NL80211_CMD_NEW_SURVEY_RESULTS,
                    [freq = freq, noise = noise](nl_msg* m) {
                        nlattr* info = nla_nest_start(m, NL80211_ATTR_SURVEY_INFO);
                        nla_put_u32(m, NL80211_SURVEY_INFO_FREQUENCY, freq);
                        nla_put_u8(m, NL80211_SURVEY_INFO_NOISE, static_cast<std::uint8_t>(noise));
                        nla_put_flag(m, NL80211_SURVEY_INFO_IN_USE);
                        nla_nest_end(m, info);
                    }));
            return answer_with(std::move(entries));
        }
        if (request.command != NL80211_CMD_GET_STATION) return base(request);
        const std::uint32_t connected = 100 + static_cast<std::uint32_t>(step);
        const Step& now = steps[step++];
        Info whole{{}, {}, {}, mac80211_connected};
        whole.extra = [&now, connected](nl_msg* m) {
            nla_put_u32(m, NL80211_STA_INFO_TX_PACKETS, now.packets);
            nla_put_u32(m, NL80211_STA_INFO_CONNECTED_TIME, connected);
        };
        // Each link counts its own packets, which restart on its own.
        Info link5{now.signal5, 28823};
        link5.extra = [](nl_msg* m) { nla_put_u32(m, NL80211_STA_INFO_TX_PACKETS, 5); };
        Info link6{now.signal6, 57646};
        link6.extra = [](nl_msg* m) { nla_put_u32(m, NL80211_STA_INFO_TX_PACKETS, 3); };
        return answer_with(
            reply(nl80211_family, NL80211_CMD_NEW_STATION,
                  station_reply(mld, whole, {LinkPart{0, on5, link5}, LinkPart{1, on6, link6}})));
    };
    Nl80211Source source(kernel.script.opener());
    std::vector<Sample> readings(3);
    for (Sample& reading : readings) ASSERT_TRUE(source.read("", reading));

    for (const Sample& reading : readings) EXPECT_EQ(reading.bssid, "0a:0b:0c:0d:0e:0f");
    EXPECT_EQ(readings[0].freq_mhz, 5180);
    EXPECT_EQ(readings[0].details.noise_dbm, -95);
    EXPECT_EQ(readings[1].freq_mhz, 5955);
    EXPECT_EQ(readings[1].details.noise_dbm, -91) << "the 6 GHz link's channel";
    EXPECT_EQ(readings[1].details.link_bssid, "0a:00:00:00:00:02");
    EXPECT_EQ(readings[1].details.tx_packets, 100010);
    EXPECT_EQ(readings[2].details.tx_packets, 10);
    EXPECT_EQ(airplot::link_change_message(readings[0], readings[1]), "");
    EXPECT_EQ(airplot::link_change_message(readings[1], readings[2]), "");
    EXPECT_EQ(readings[0].details.previous_link_mhz, std::nullopt);
    EXPECT_NE(airplot::link_details_text(readings[1]).find("ch 1 (6 GHz, -- MHz)  link 5 -> 6 GHz"),
              std::string::npos)
        << airplot::link_details_text(readings[1]);
    EXPECT_NE(
        airplot::link_details_text(readings[2]).find("ch 36 (5 GHz, -- MHz)  link 6 -> 5 GHz"),
        std::string::npos)
        << airplot::link_details_text(readings[2]);
}

// A radio registered with the kernel's wireless stack, whatever its driver.
bool machine_has_a_radio() {
    std::error_code error;
    std::filesystem::directory_iterator radios("/sys/class/ieee80211", error);
    return !error && radios != std::filesystem::directory_iterator();
}

// On a server, in CI and on the build machine: no wireless driver, so no nl80211 family, or a
// family without radios. Every answer is "nothing", quickly and silently.
class Nl80211SourceWithoutRadio : public testing::Test {
  protected:
    void SetUp() override {
        if (machine_has_a_radio())
            GTEST_SKIP() << "this machine has a radio (/sys/class/ieee80211); the test is for "
                            "machines without one";
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    // The figures are printed once the output is no longer captured.
    void TearDown() override {
        if (IsSkipped()) return;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        for (const std::string& line : measured_) std::cout << line << "\n";
    }

    // Times one call; the first call opens a socket and asks for the family, the second finds
    // the retry gate shut.
    template <typename Call>
    double timed(const std::string& what, Call call) {
        Clock::time_point start = Clock::now();
        call();
        double ms = milliseconds_since(start);
        measured_.push_back(what + ": " + std::to_string(ms) + " ms");
        return ms;
    }

    std::vector<std::string> measured_;
};

TEST_F(Nl80211SourceWithoutRadio, ReadIsFalseWellWithinTheBound) {
    for (std::string wanted : {"", "wlan0"}) {
        Nl80211Source source;
        Sample sample{"untouched", 1, 2, "", {}, {}};
        for (const char* call : {"first", "again"}) {
            double ms = timed("read(\"" + wanted + "\") " + call,
                              [&] { EXPECT_FALSE(source.read(wanted, sample)); });
            EXPECT_LT(ms, 1000.0);
        }
        EXPECT_EQ(sample.interface, "untouched");
        EXPECT_EQ(sample.link, 1);
        EXPECT_EQ(sample.level, 2);
    }
}

TEST_F(Nl80211SourceWithoutRadio, NamesAreEmptyWellWithinTheBound) {
    Nl80211Source source;
    for (const char* call : {"first", "again"}) {
        double ms =
            timed(std::string("names() ") + call, [&] { EXPECT_TRUE(source.names().empty()); });
        EXPECT_LT(ms, 1000.0);
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
// The probes without their thread, on a clock the test moves: which reply answers which
// request (the kernel's identifier, duplicates, late and foreign replies), the seconds the
// readings take, and what a refused socket leaves.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ping/pinger.h"
#include "tests/app/ping/fake_echo_socket.h"
#include "tests/support/output_capture.h"

namespace {

using airplot::PingRole;
using airplot::TargetSecond;
using ping_testing::FakeEchoSocket;
using ping_testing::reply_to;
using ping_testing::SentRequest;

airplot::IpAddress ipv4(const char* text) {
    airplot::IpAddress address;
    address.family = AF_INET;
    inet_pton(AF_INET, text, address.bytes.data());
    return address;
}

airplot::IpAddress ipv6(const char* text) {
    airplot::IpAddress address;
    address.family = AF_INET6;
    inet_pton(AF_INET6, text, address.bytes.data());
    return address;
}

// A reply datagram and how many milliseconds after its request it comes.
struct Delivery {
    int delay_ms = 0;
    std::vector<std::uint8_t> datagram;
};
// The replies to request number `index` (from 0).
using Answer = std::function<std::vector<Delivery>(const SentRequest& request, int index)>;

// The probes of one host, run in steps of a millisecond.
struct ProbeRun {
    FakeEchoSocket* socket = nullptr;
    airplot::Pinger pinger;
    Answer answer;
    int now_ms = 0;
    std::multimap<int, std::vector<std::uint8_t>> pending;  // by delivery time

    explicit ProbeRun(Answer answer_with, bool with_ip_header = false)
        : pinger({{PingRole::internet, "192.0.2.7", ipv4("192.0.2.7")}}, 7),
          answer(std::move(answer_with)) {
        airplot::OpenedEchoSocket opened;
        auto fake = std::make_unique<FakeEchoSocket>(with_ip_header);
        socket = fake.get();
        testing_support::OutputCapture err;
        EXPECT_TRUE(pinger.open_sockets(
            [&](int family) {
                airplot::OpenedEchoSocket o;
                if (family == AF_INET) o.socket = std::move(fake);
                return o;
            },
            err.file()));
        EXPECT_EQ(err.take(), "");
    }
    double now() const { return now_ms / 1000.0; }
    void run_until(double seconds) {
        for (; now_ms < static_cast<int>(seconds * 1000 + 0.5); ++now_ms) {
            if (now_ms % 200 == 0) {
                const std::size_t before = socket->sent().size();
                pinger.send_round(now());
                const std::vector<SentRequest> sent = socket->sent();
                for (std::size_t i = before; i < sent.size(); ++i)
                    for (Delivery& d : answer(sent[i], static_cast<int>(i)))
                        pending.emplace(now_ms + d.delay_ms, std::move(d.datagram));
            }
            while (!pending.empty() && pending.begin()->first <= now_ms) {
                socket->deliver(std::move(pending.begin()->second));
                pending.erase(pending.begin());
            }
            pinger.take_replies(now());
        }
    }
    std::optional<TargetSecond> reading_at(double seconds) {
        run_until(seconds);
        return pinger.reading_second(now()).internet;
    }
};

// Round-trip times are differences of clock readings: equal to a rounding error.
void expect_second(const std::optional<TargetSecond>& actual, const TargetSecond& expected) {
    ASSERT_TRUE(actual.has_value());
    EXPECT_EQ(actual->requests, expected.requests);
    EXPECT_EQ(actual->lost, expected.lost);
    ASSERT_EQ(actual->median_rtt_ms.has_value(), expected.median_rtt_ms.has_value());
    if (expected.median_rtt_ms) {
        EXPECT_NEAR(*actual->median_rtt_ms, *expected.median_rtt_ms, 1e-6);
    }
}

std::vector<std::uint8_t> with_ip_header(std::vector<std::uint8_t> icmp, std::size_t length) {
    std::vector<std::uint8_t> header(length, 0);
    header[0] = static_cast<std::uint8_t>(0x40 | length / 4);
    header.insert(header.end(), icmp.begin(), icmp.end());
    return header;
}

struct MatchCase {
    const char* name;
    Answer answer;
    TargetSecond expected;  // of the second [1 s, 2 s): requests 5 to 9
    bool raw_v4 = false;
};

std::vector<Delivery> once(int delay_ms, std::vector<std::uint8_t> datagram) {
    std::vector<Delivery> deliveries;
    deliveries.push_back({delay_ms, std::move(datagram)});
    return deliveries;
}

TEST(ReplyMatching, BySequenceAndCookieWhateverTheIdentifier) {
    const std::vector<MatchCase> cases = {
        {"the kernel's own identifier",
         [](const SentRequest& r, int) { return once(3, reply_to(r.packet, AF_INET, 0x1234)); },
         {5, 0, 3.0}},
        {"every reply twice",
         [](const SentRequest& r, int) {
             std::vector<Delivery> twice = once(3, reply_to(r.packet, AF_INET));
             twice.push_back({40, reply_to(r.packet, AF_INET)});
             return twice;
         },
         {5, 0, 3.0}},
        {"every other one after more than a second",
         [](const SentRequest& r, int i) {
             return once(i % 2 ? 1100 : 4, reply_to(r.packet, AF_INET));
         },
         {5, 3, 4.0}},
        {"times that vary",
         [](const SentRequest& r, int i) {
             const int delays[] = {10, 2, 30, 4, 6};
             return once(delays[i % 5], reply_to(r.packet, AF_INET));
         },
         {5, 0, 6.0}},
        {"another prober's cookie",
         [](const SentRequest& r, int) {
             std::vector<std::uint8_t> reply = reply_to(r.packet, AF_INET);
             reply[airplot::echo_header_bytes] ^= 0x01;
             return once(3, reply);
         },
         {5, 5, std::nullopt}},
        {"a sequence number never sent",
         [](const SentRequest& r, int) {
             std::vector<std::uint8_t> reply = reply_to(r.packet, AF_INET);
             reply[6] ^= 0x80;  // in the header and in the payload alike
             reply[airplot::echo_header_bytes + 8] ^= 0x80;
             return once(3, reply);
         },
         {5, 5, std::nullopt}},
        {"the request itself, as a raw socket sees its own on loopback",
         [](const SentRequest& r, int) { return once(0, r.packet); },
         {5, 5, std::nullopt}},
        {"a reply cut short",
         [](const SentRequest& r, int) {
             std::vector<std::uint8_t> reply = reply_to(r.packet, AF_INET);
             reply.resize(40);
             return once(3, reply);
         },
         {5, 5, std::nullopt}},
        {"a raw socket's IP header, with options",
         [](const SentRequest& r, int) {
             return once(3, with_ip_header(reply_to(r.packet, AF_INET), 24));
         },
         {5, 0, 3.0},
         true},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeRun run(c.answer, c.raw_v4);
        run.run_until(2.0);  // the second a reading at 3 s asks for
        expect_second(run.pinger.reading_second(3.0).internet, c.expected);
    }
}

TEST(ReplyMatching, RequestsAreWhatTheKernelIsGiven) {
    ProbeRun run([](const SentRequest&, int) { return std::vector<Delivery>(); });
    run.run_until(0.5);
    const std::vector<SentRequest> sent = run.socket->sent();
    ASSERT_EQ(sent.size(), 3u);  // at 0, 200 and 400 ms
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].to, ipv4("192.0.2.7"));
        EXPECT_EQ(sent[i].packet.size(), 8u + 56u);
        EXPECT_EQ(sent[i].packet[0], 8);  // echo request
        EXPECT_EQ(sent[i].packet[7], i);  // the sequence
    }
}

TEST(ReadingSeconds, EachRequestCountsInOneReadingOnly) {
    // Request 12 (sent at 2.4 s) is never answered; the rest after 5 ms.
    ProbeRun run([](const SentRequest& r, int i) {
        return i == 12 ? std::vector<Delivery>() : once(5, reply_to(r.packet, AF_INET));
    });
    // Nothing has had its second yet.
    const std::optional<TargetSecond> first = run.reading_at(0.5);
    expect_second(first, {0, 0, std::nullopt});
    EXPECT_EQ(airplot::loss_percent(*first), std::nullopt);
    // A second that began before the first request tells nothing either.
    expect_second(run.reading_at(2.3), {0, 0, std::nullopt});  // [-0.5, 1.3)
    // Then up to where the last one's second ended (the matching cases above show that a
    // first reading takes one second).
    expect_second(run.reading_at(3.0), {3, 0, 5.0});  // [1.3, 2)
    // Readings a little early or late take the seconds up to them, without a hole or overlap.
    expect_second(run.reading_at(3.95), {5, 1, 5.0});  // [2, 2.95)
    EXPECT_EQ(airplot::loss_percent(TargetSecond{5, 1, 5.0}), 20.0);
    expect_second(run.reading_at(5.1), {6, 0, 5.0});  // [2.95, 4.1)
    // After a long pause, two seconds at most.
    expect_second(run.reading_at(9.0), {10, 0, 5.0});  // [6, 8)

    run.pinger.settle(run.now());
    const std::vector<airplot::PingTargetStatus> status = run.pinger.status(run.now());
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].name, "192.0.2.7");
    EXPECT_EQ(status[0].address, "192.0.2.7");
    EXPECT_EQ(status[0].requests, 45);  // 0 to 8.8 s
    EXPECT_EQ(status[0].lost, 1);
    ASSERT_TRUE(status[0].median_rtt_ms);
    EXPECT_NEAR(*status[0].median_rtt_ms, 5.0, 1e-6);
}

// Opens the families a test says, each as it says: a socket, refused to the user, or failed.
struct Opener {
    std::map<int, airplot::EchoSocketRefusal> refusals;  // missing: a socket
    std::vector<int> asked;
    airplot::OpenedEchoSocket operator()(int family) {
        asked.push_back(family);
        airplot::OpenedEchoSocket opened;
        const auto refusal = refusals.find(family);
        if (refusal == refusals.end()) {
            opened.socket = std::make_unique<FakeEchoSocket>();
        } else {
            opened.refusal = refusal->second;
            opened.error = "Address family not supported by protocol";
        }
        return opened;
    }
};

TEST(PingSockets, WhatARefusedSocketLeaves) {
    using airplot::EchoSocketRefusal;
    const airplot::PingTarget gateway{PingRole::gateway, "gateway", std::nullopt};
    const airplot::PingTarget host4{PingRole::internet, "example.net", ipv4("192.0.2.7")};
    const airplot::PingTarget host6{PingRole::internet, "2001:db8::7", ipv6("2001:db8::7")};
    const std::string not_allowed = std::string(airplot::ping_not_allowed_message) + "\n";
    struct Case {
        const char* name;
        std::vector<airplot::PingTarget> targets;
        std::map<int, EchoSocketRefusal> refusals;
        std::vector<int> asked;
        std::string message;
        bool gateway_pinged, host_pinged;
    };
    const std::vector<Case> cases = {
        {"a user outside the ping group, root's raw socket refused too",
         {gateway, host4},
         {{AF_INET, EchoSocketRefusal::not_allowed}, {AF_INET6, EchoSocketRefusal::not_allowed}},
         {AF_INET, AF_INET6},
         not_allowed,
         false,
         false},
        {"a kernel without IPv6: the gateway over IPv4 alone, nothing said",
         {gateway},
         {{AF_INET6, EchoSocketRefusal::failed}},
         {AF_INET, AF_INET6},
         "",
         true,
         false},
        {"an IPv6 host alone opens only IPv6", {host6}, {}, {AF_INET6}, "", false, true},
        {"a host whose family fails is named",
         {gateway, host6},
         {{AF_INET6, EchoSocketRefusal::failed}},
         {AF_INET, AF_INET6},
         "airplot: cannot ping 2001:db8::7: Address family not supported by protocol\n",
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        airplot::Pinger pinger(c.targets, 1);
        Opener opener{c.refusals, {}};
        testing_support::OutputCapture err;
        EXPECT_EQ(pinger.open_sockets(std::ref(opener), err.file()),
                  c.gateway_pinged || c.host_pinged);
        EXPECT_EQ(opener.asked, c.asked);
        EXPECT_EQ(err.take(), c.message);
        EXPECT_EQ(pinger.pinged(PingRole::gateway), c.gateway_pinged);
        EXPECT_EQ(pinger.pinged(PingRole::internet), c.host_pinged);
        // A target not pinged is left out of the readings, which go on.
        const airplot::PingFigures second = pinger.reading_second(3.0);
        EXPECT_EQ(second.gateway.has_value(), c.gateway_pinged);
        EXPECT_EQ(second.internet.has_value(), c.host_pinged);
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
// The probes on their own thread with stand-in sockets that answer at once: requests go out
// while the test's thread does nothing but wait, the gateway is looked up on the probes' thread
// when the link changes, a reading's figures come without waiting; and a refused socket starts
// no thread at all.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/ping/prober.h"
#include "tests/app/ping/fake_echo_socket.h"
#include "tests/support/output_capture.h"

namespace {

using airplot::PingRole;
using ping_testing::FakeEchoSocket;

airplot::IpAddress ipv4(const char* text) {
    airplot::IpAddress address;
    inet_pton(AF_INET, text, address.bytes.data());
    return address;
}

template <typename Condition>
bool eventually(Condition condition, double seconds = 10.0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(Prober, ProbesOnItsOwnThread) {
    std::atomic<int> lookups{0};
    airplot::ProberSetup setup;
    setup.targets = {{PingRole::gateway, "gateway", std::nullopt},
                     {PingRole::internet, "192.0.2.7", ipv4("192.0.2.7")}};
    setup.open_socket = [](int family) {
        airplot::OpenedEchoSocket opened;
        auto socket = std::make_unique<FakeEchoSocket>();
        socket->on_send = [family](FakeEchoSocket& self, const ping_testing::SentRequest& r) {
            self.deliver(ping_testing::reply_to(r.packet, family));
        };
        opened.socket = std::move(socket);
        return opened;
    };
    setup.gateway_of = [&](const std::string& interface) -> std::optional<airplot::IpAddress> {
        ++lookups;
        if (interface != "wlan0") return std::nullopt;
        return ipv4("10.1.0.1");
    };
    testing_support::OutputCapture err;
    setup.err = err.file();
    airplot::Prober prober(std::move(setup));
    ASSERT_TRUE(prober.running());

    prober.link_changed("wlan0");
    ASSERT_TRUE(eventually([&] {
        const std::vector<airplot::PingTargetStatus> status = prober.status();
        return status.size() == 2 && status[0].address == "10.1.0.1" && status[0].requests > 0;
    }));
    EXPECT_EQ(lookups, 1);
    // Two seconds on, a whole second of requests has had its second to be answered.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    const airplot::PingFigures second = prober.reading_second();
    ASSERT_TRUE(second.gateway && second.internet);
    for (const airplot::TargetSecond& target : {*second.gateway, *second.internet}) {
        EXPECT_GE(target.requests, 4);
        EXPECT_LE(target.requests, 6);
        EXPECT_EQ(target.lost, 0);
        EXPECT_TRUE(target.median_rtt_ms);
    }
    const std::vector<airplot::PingTargetStatus> status = prober.status();
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[1].name, "192.0.2.7");
    EXPECT_GE(status[1].requests, 10);
    EXPECT_EQ(status[1].lost, 0);
    EXPECT_EQ(lookups, 1);  // a known gateway is not looked for again by itself
    EXPECT_EQ(err.take(), "");
}

TEST(Prober, ARefusedSocketStartsNoThread) {
    airplot::ProberSetup setup;
    setup.targets = {{PingRole::internet, "192.0.2.7", ipv4("192.0.2.7")}};
    setup.open_socket = [](int) {
        airplot::OpenedEchoSocket opened;
        opened.refusal = airplot::EchoSocketRefusal::not_allowed;
        return opened;
    };
    testing_support::OutputCapture err;
    setup.err = err.file();
    airplot::Prober prober(std::move(setup));
    EXPECT_FALSE(prober.running());
    EXPECT_EQ(err.take(), std::string(airplot::ping_not_allowed_message) + "\n");
    prober.link_changed("wlan0");
    EXPECT_EQ(prober.reading_second(), airplot::PingFigures{});
    EXPECT_TRUE(prober.status().empty());
}

}  // namespace

// SPDX-License-Identifier: MIT
// Which route's gateway is an interface's first hop, on tables of constructed routes; and the
// kernel's own table read over rtnetlink.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/rtnetlink.h>

#include <string>
#include <vector>

#include "app/ping/default_gateway.h"

namespace {

using airplot::RouteRecord;

// Checks the choice of an interface's gateway on routing tables built by hand, then reads the
// kernel's own table once. The helpers turn address text into route records, so a case is a list
// of routes and the gateway text expected for the wireless interface, index 3. A colon in the text
// makes an address IPv6.
airplot::IpAddress address(const char* text) {
    airplot::IpAddress ip;
    ip.family = std::string(text).find(':') == std::string::npos ? AF_INET : AF_INET6;
    inet_pton(ip.family, text, ip.bytes.data());
    return ip;
}

// A default route (or one to a prefix of `prefix` bits) through interface `index`.
RouteRecord route(const char* gateway, int index, std::uint32_t metric = 0, int prefix = 0,
                  std::uint32_t table = RT_TABLE_MAIN) {
    RouteRecord r;
    r.family = address(gateway).family;
    r.destination_prefix = prefix;
    r.table = table;
    r.type = RTN_UNICAST;
    r.priority = metric;
    r.hops.push_back({index, address(gateway)});
    return r;
}

TEST(DefaultGateway, TheRouteOfTheInterface) {
    constexpr int wlan = 3, eth = 2;
    RouteRecord unreachable = route("10.0.0.9", wlan);
    // It differs from a usable default route through wlan only in its type, so nothing but the
    // type can rule it out.
    unreachable.type = RTN_UNREACHABLE;
    RouteRecord multipath = route("10.9.0.1", eth);
    // The first hop leaves through eth, so the search has to go past it to find wlan's 10.9.0.2.
    multipath.hops.push_back({wlan, address("10.9.0.2")});
    struct Case {
        const char* name;
        std::vector<RouteRecord> routes;
        std::string gateway;  // empty: none
    };
    // The numbers after the interface are metric, prefix length and table. Metric 50 sits between
    // 600 and 90, so taking the first or last route would fail; the IPv4 route wins at 600 against
    // IPv6 at 0, so family counts before metric.
    const std::vector<Case> cases = {
        {"another interface's default route", {route("192.168.1.1", eth)}, ""},
        {"the wired and the wireless one",
         {route("192.168.1.1", eth, 100), route("192.168.8.1", wlan, 600)},
         "192.168.8.1"},
        {"the lowest metric",
         {route("10.0.0.1", wlan, 600), route("10.0.0.2", wlan, 50), route("10.0.0.3", wlan, 90)},
         "10.0.0.2"},
        {"IPv4 before IPv6", {route("fe80::1", wlan, 0), route("10.0.0.1", wlan, 600)}, "10.0.0.1"},
        {"IPv6 alone, link-local with its interface", {route("fe80::1", wlan)}, "fe80::1"},
        {"not a default route, another table, not unicast",
         {route("10.0.0.1", wlan, 0, 24), route("10.0.0.2", wlan, 0, 0, 100), unreachable},
         ""},
        {"one hop of a multipath route", {multipath}, "10.9.0.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<airplot::IpAddress> found = airplot::default_gateway_of(c.routes, wlan);
        if (c.gateway.empty()) {
            EXPECT_EQ(found, std::nullopt);
            continue;
        }
        ASSERT_TRUE(found);
        airplot::IpAddress expected = address(c.gateway.c_str());
        // A link-local address means nothing without its interface, and address() sets no scope,
        // so the expected value gets it here.
        if (c.gateway.rfind("fe80:", 0) == 0) expected.scope_id = wlan;
        EXPECT_EQ(*found, expected);
    }
}

TEST(DefaultGateway, TheKernelsTableReads) {
    std::vector<RouteRecord> routes;
    std::string error;
    ASSERT_TRUE(airplot::read_routes(routes, error)) << error;
    // Every system has its local table's routes, at least those of the loopback interface.
    EXPECT_FALSE(routes.empty());
    // An interface that does not exist gives no gateway.
    EXPECT_EQ(airplot::default_gateway("no-such-if0"), std::nullopt);
}

}  // namespace

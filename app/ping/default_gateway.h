// SPDX-License-Identifier: MIT
#pragma once

// The first hop of an interface: its default route's gateway, from the kernel's routing table.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/ping/ip_address.h"

namespace airplot {

// One next hop of a route.
struct RouteHop {
    int interface_index = 0;
    std::optional<IpAddress> gateway;
};

// A route as rtnetlink tells it, the fields the choice of a gateway looks at.
struct RouteRecord {
    int family = 0;
    int destination_prefix = 0;  // 0: a default route
    std::uint32_t table = 0;
    int type = 0;                // RTN_UNICAST and so on
    std::uint32_t priority = 0;  // the metric: lower wins
    std::vector<RouteHop> hops;
};

// The gateway of the main table's default route through interface `interface_index`, the one
// of lowest metric; IPv4 before IPv6. An IPv6 gateway carries the interface as its scope.
std::optional<IpAddress> default_gateway_of(const std::vector<RouteRecord>& routes,
                                            int interface_index);

// The kernel's routes, asked over rtnetlink; false with `error` filled when it cannot be asked.
bool read_routes(std::vector<RouteRecord>& routes, std::string& error);

// The default gateway of the interface named `interface`, asked of the kernel; none when it
// has none (or is gone).
std::optional<IpAddress> default_gateway(const std::string& interface);

}  // namespace airplot

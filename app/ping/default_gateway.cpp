// SPDX-License-Identifier: MIT
#include "app/ping/default_gateway.h"

#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netlink/addr.h>
#include <netlink/cache.h>
#include <netlink/errno.h>
#include <netlink/netlink.h>
#include <netlink/route/nexthop.h>
#include <netlink/route/route.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

namespace airplot {
namespace {

// Finds the gateway of an interface by reading the kernel's routes and choosing among the default
// ones. default_gateway turns the name into an index, read_routes copies the routes into plain
// records by way of record_of, and default_gateway_of chooses from those records without asking
// the kernel. Addresses pass through address_of, which gives none for a null address or one whose
// length does not fit its family.
std::optional<IpAddress> address_of(nl_addr* address) {
    if (!address) return std::nullopt;
    IpAddress ip;
    ip.family = nl_addr_get_family(address);
    const unsigned length = nl_addr_get_len(address);
    if ((ip.family != AF_INET || length != 4) && (ip.family != AF_INET6 || length != 16))
        return std::nullopt;
    std::memcpy(ip.bytes.data(), nl_addr_get_binary_addr(address), length);
    return ip;
}

bool link_local(const IpAddress& address) {
    // The range fe80::/10: the first byte is 0xfe and the top two bits of the second are 10. So
    // fe80 and febf match, while fec0 does not, as 0xc0 & 0xc0 is 0xc0.
    return address.family == AF_INET6 && address.bytes[0] == 0xfe &&
           (address.bytes[1] & 0xc0) == 0x80;
}

RouteRecord record_of(rtnl_route* route) {
    RouteRecord record;
    record.family = rtnl_route_get_family(route);
    nl_addr* destination = rtnl_route_get_dst(route);
    // A route without a destination address counts as prefix length 0, a default route.
    record.destination_prefix =
        destination ? static_cast<int>(nl_addr_get_prefixlen(destination)) : 0;
    record.table = rtnl_route_get_table(route);
    record.type = rtnl_route_get_type(route);
    record.priority = rtnl_route_get_priority(route);
    const int hops = rtnl_route_get_nnexthops(route);
    // A multipath route has several hops. A hop without a gateway is kept, with the field empty,
    // and is passed over when choosing.
    for (int i = 0; i < hops; ++i) {
        rtnl_nexthop* hop = rtnl_route_nexthop_n(route, i);
        record.hops.push_back(
            {rtnl_route_nh_get_ifindex(hop), address_of(rtnl_route_nh_get_gateway(hop))});
    }
    return record;
}

}  // namespace

std::optional<IpAddress> default_gateway_of(const std::vector<RouteRecord>& routes,
                                            int interface_index) {
    std::optional<IpAddress> best;
    const RouteRecord* best_route = nullptr;
    // The family is compared before the metric, and an equal metric keeps the earlier route. An
    // IPv4 route of metric 600 replaces an IPv6 one of metric 100; a second IPv4 route of metric
    // 600 does not replace the first.
    auto better = [&](const RouteRecord& route) {
        if (!best_route) return true;
        if (route.family != best_route->family) return route.family == AF_INET;
        return route.priority < best_route->priority;
    };
    for (const RouteRecord& route : routes) {
        // The type test drops default routes that lead nowhere, such as unreachable or blackhole
        // ones.
        if (route.destination_prefix != 0 || route.table != RT_TABLE_MAIN ||
            route.type != RTN_UNICAST || (route.family != AF_INET && route.family != AF_INET6))
            continue;
        for (const RouteHop& hop : route.hops) {
            if (hop.interface_index != interface_index || !hop.gateway ||
                hop.gateway->family != route.family || !better(route))
                continue;
            best = hop.gateway;
            best_route = &route;
            // The remaining hops share this route's metric, so none of them could be better.
            break;
        }
    }
    // A link-local address is only meaningful together with its interface; to_sockaddr passes this
    // scope on to the kernel.
    if (best && link_local(*best)) best->scope_id = static_cast<std::uint32_t>(interface_index);
    return best;
}

bool read_routes(std::vector<RouteRecord>& routes, std::string& error) {
    std::unique_ptr<nl_sock, decltype(&nl_socket_free)> socket(nl_socket_alloc(), nl_socket_free);
    if (!socket) {
        error = "out of memory";
        return false;
    }
    if (const int failed = nl_connect(socket.get(), NETLINK_ROUTE); failed < 0) {
        error = nl_geterror(failed);
        return false;
    }
    nl_cache* cache = nullptr;
    // AF_UNSPEC asks for the routes of both families at once. On failure `routes` is still
    // untouched, as it is cleared only afterwards.
    if (const int failed = rtnl_route_alloc_cache(socket.get(), AF_UNSPEC, 0, &cache); failed < 0) {
        error = nl_geterror(failed);
        return false;
    }
    routes.clear();
    // The objects belong to the cache; record_of copies what it needs, so the records outlive the
    // nl_cache_free below.
    for (nl_object* object = nl_cache_get_first(cache); object; object = nl_cache_get_next(object))
        routes.push_back(record_of(reinterpret_cast<rtnl_route*>(object)));
    nl_cache_free(cache);
    return true;
}

std::optional<IpAddress> default_gateway(const std::string& interface) {
    const unsigned index = if_nametoindex(interface.c_str());
    // Interface indexes start at 1; 0 is how if_nametoindex reports a failure.
    if (index == 0) return std::nullopt;
    std::vector<RouteRecord> routes;
    std::string error;
    if (!read_routes(routes, error)) return std::nullopt;
    return default_gateway_of(routes, static_cast<int>(index));
}

}  // namespace airplot

// SPDX-License-Identifier: MIT
#include "app/ping/ping_targets.h"

#include <netdb.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>

#include "toolkit/record/printable_text.h"

namespace airplot {

// Turns the text given to --ping into targets in two steps: parse_ping_targets splits it into
// names without looking anything up, then resolve_ping_targets makes the entries and asks
// resolve_ping_host for the host's address. Each step returns false with a message on failure. The
// parser fills a local PingTargetNames and assigns it to the caller's only at the end, so rejected
// text leaves the caller's names as they were.
bool parse_ping_targets(std::string_view text, PingTargetNames& names, std::string& error) {
    PingTargetNames parsed;
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // Without a further comma the count passed is npos, which makes substr take the rest of
        // the text.
        const std::string_view target =
            text.substr(start, comma == std::string_view::npos ? comma : comma - start);
        // Empty text, a doubled comma and a trailing comma all end here: "gateway," has its comma
        // at 7, so the next round starts at 8, the text's size, where substr still gives an empty
        // view.
        if (target.empty()) {
            error = "invalid --ping '" + std::string(text) + "' (an empty target)";
            return false;
        }
        if (++count > 2) {
            error = "--ping takes at most two targets: gateway and one host";
            return false;
        }
        if (target == gateway_target_name) {
            if (parsed.gateway) {
                error = "--ping names gateway twice";
                return false;
            }
            parsed.gateway = true;
        } else {
            if (!parsed.host.empty()) {
                error = "--ping takes one host besides gateway, not two";
                return false;
            }
            parsed.host = target;
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    names = parsed;
    return true;
}

bool resolve_ping_host(const std::string& host, IpAddress& address, std::string& reason) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_RAW;  // one entry per address
    addrinfo* found = nullptr;
    const int failed = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (failed != 0) {
        // Only EAI_SYSTEM leaves its cause in errno; the other codes have texts of their own.
        reason = failed == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(failed);
        return false;
    }
    bool any = false;
    for (const addrinfo* entry = found; entry && !any; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET) {
            const auto* in4 = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            // The reset clears the twelve bytes IPv4 leaves unused and the scope, which comparing
            // two addresses takes in.
            address = {};
            address.family = AF_INET;
            std::memcpy(address.bytes.data(), &in4->sin_addr, sizeof in4->sin_addr);
            any = true;
        } else if (entry->ai_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
            address = {};
            address.family = AF_INET6;
            std::memcpy(address.bytes.data(), &in6->sin6_addr, sizeof in6->sin6_addr);
            address.scope_id = in6->sin6_scope_id;
            any = true;
        }
    }
    freeaddrinfo(found);
    if (!any) reason = "no IPv4 or IPv6 address";
    return any;
}

bool resolve_ping_targets(const PingTargetNames& names, std::vector<PingTarget>& targets,
                          std::string& error) {
    // A host that fails to resolve leaves the gateway's entry in the list, so the result counts
    // only when this returns true.
    targets.clear();
    if (names.gateway) targets.push_back({PingRole::gateway, gateway_target_name, std::nullopt});
    if (names.host.empty()) return true;
    IpAddress address;
    std::string reason;
    if (!resolve_ping_host(names.host, address, reason)) {
        error = "cannot resolve ping target " + tilekit::printable_text(names.host) + ": " + reason;
        return false;
    }
    targets.push_back({PingRole::internet, names.host, address});
    return true;
}

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

// --ping: which targets a run pings, and the host's address.

#include <string>
#include <string_view>
#include <vector>

#include "app/ping/ip_address.h"
#include "app/ping/pinger.h"

namespace airplot {

inline constexpr const char* gateway_target_name = "gateway";

// The targets as --ping names them: "gateway" and at most one host, in any order.
struct PingTargetNames {
    bool gateway = false;
    std::string host;  // empty: none
    bool operator==(const PingTargetNames&) const = default;
};

// Reads a comma-separated list of at most two targets: "gateway" (once) and one host name or
// IPv4/IPv6 address. False with `error` saying what is wrong.
bool parse_ping_targets(std::string_view text, PingTargetNames& names, std::string& error);

// The first address `host` resolves to (a literal address as it is); false with `reason` as
// the resolver gives it.
bool resolve_ping_host(const std::string& host, IpAddress& address, std::string& reason);

// The targets of `names`, the gateway first and without an address until it is looked up;
// false with "cannot resolve ping target NAME: reason" in `error`.
bool resolve_ping_targets(const PingTargetNames& names, std::vector<PingTarget>& targets,
                          std::string& error);

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

// Where the metrics endpoint listens, as --metrics gives it.

#include <optional>
#include <string>
#include <string_view>

namespace airplot {

// A bare port listens on this address only: the machine's own scraper, nobody else.
inline constexpr const char* metrics_default_host = "127.0.0.1";

struct MetricsAddress {
    std::string host;  // a numeric IPv4 address, or an IPv6 one without its brackets
    bool ipv6 = false;
    int port = 0;  // 1..65535
    bool operator==(const MetricsAddress&) const = default;
};

// "PORT", "IPV4:PORT" or "[IPV6]:PORT", with numeric addresses only; none for anything else
// (a host name, port 0 or above 65535, a missing port).
std::optional<MetricsAddress> parse_metrics_address(std::string_view text);

// "127.0.0.1:9100", "[::]:9100": how messages name it, and how the server is told it.
std::string address_text(const MetricsAddress& address);

}  // namespace airplot

// SPDX-License-Identifier: MIT
#include "app/metrics/metrics_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

namespace airplot {
namespace {

// Reads a listening address from text and writes it back. parse_metrics_address splits at the last
// colon, gives the right side to parse_port and checks the left with numeric_address, as IPv6 if
// bracketed, else as IPv4. A failed check at any step gives none. address_text puts the brackets
// back, so a parsed address survives the round trip.
std::optional<int> parse_port(std::string_view text) {
    // Five digits at most keep the number within an int: 99999 still converts and then fails the
    // range check.
    if (text.empty() || text.size() > 5) return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int port = 0;
    std::from_chars(text.data(), text.data() + text.size(), port);
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

bool numeric_address(const std::string& host, int family) {
    // Room for an IPv6 address, the larger of the two; the bytes themselves are not used.
    unsigned char bytes[16];
    return inet_pton(family, host.c_str(), bytes) == 1;
}

}  // namespace

std::optional<MetricsAddress> parse_metrics_address(std::string_view text) {
    // The last colon, since an IPv6 address has its own: "[::1]:9100" splits into "[::1]" and
    // "9100".
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        const std::optional<int> port = parse_port(text);
        if (!port) return std::nullopt;
        return MetricsAddress{metrics_default_host, false, *port};
    }
    const std::optional<int> port = parse_port(text.substr(colon + 1));
    if (!port) return std::nullopt;
    std::string_view host = text.substr(0, colon);
    MetricsAddress address;
    address.port = *port;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        address.host = std::string(host.substr(1, host.size() - 2));
        address.ipv6 = true;
        if (!numeric_address(address.host, AF_INET6)) return std::nullopt;
    } else {
        address.host = std::string(host);
        if (!numeric_address(address.host, AF_INET)) return std::nullopt;
    }
    return address;
}

std::string address_text(const MetricsAddress& address) {
    const std::string host = address.ipv6 ? "[" + address.host + "]" : address.host;
    return host + ":" + std::to_string(address.port);
}

}  // namespace airplot

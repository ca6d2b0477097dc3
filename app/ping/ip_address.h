// SPDX-License-Identifier: MIT
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <string>

namespace airplot {

// An IPv4 or IPv6 address to send echo requests to.
struct IpAddress {
    int family = AF_INET;                  // AF_INET or AF_INET6
    std::array<std::uint8_t, 16> bytes{};  // network order; the first 4 for IPv4
    std::uint32_t scope_id = 0;            // the interface of an IPv6 link-local address
    bool operator==(const IpAddress&) const = default;
};

// "192.0.2.1", "2001:db8::1", "fe80::1%wlan0" (a link-local address with its interface's name,
// or its number when the interface is gone).
std::string address_text(const IpAddress& address);

// The address as a socket address of its family; the length used.
socklen_t to_sockaddr(const IpAddress& address, sockaddr_storage& out);

}  // namespace airplot

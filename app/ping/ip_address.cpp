// SPDX-License-Identifier: MIT
#include "app/ping/ip_address.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

namespace airplot {

// Turns an IpAddress into text to show and into the socket address that system calls take. Both
// keep an IPv6 scope: the text ends in the interface's name, as in fe80::1%wlan0, or in its
// number, fe80::1%3, when that index has no name.
std::string address_text(const IpAddress& address) {
    char text[INET6_ADDRSTRLEN] = "";
    if (!inet_ntop(address.family, address.bytes.data(), text, sizeof text)) return "";
    std::string shown = text;
    if (address.family == AF_INET6 && address.scope_id != 0) {
        char name[IF_NAMESIZE] = "";
        shown += '%';
        shown += if_indextoname(address.scope_id, name) ? std::string(name)
                                                        : std::to_string(address.scope_id);
    }
    return shown;
}

socklen_t to_sockaddr(const IpAddress& address, sockaddr_storage& out) {
    // Fields not set below, the port among them, stay zero.
    std::memset(&out, 0, sizeof out);
    if (address.family == AF_INET6) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(out);
        in6.sin6_family = AF_INET6;
        std::memcpy(&in6.sin6_addr, address.bytes.data(), sizeof in6.sin6_addr);
        in6.sin6_scope_id = address.scope_id;
        // The length is that of the family's own structure, not of the larger storage.
        return sizeof in6;
    }
    auto& in4 = reinterpret_cast<sockaddr_in&>(out);
    in4.sin_family = AF_INET;
    std::memcpy(&in4.sin_addr, address.bytes.data(), sizeof in4.sin_addr);
    return sizeof in4;
}

}  // namespace airplot

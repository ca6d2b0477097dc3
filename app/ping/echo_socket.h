// SPDX-License-Identifier: MIT
#pragma once

// The edge where echo requests leave and replies come in: an ICMP socket of one family, or a
// test's stand-in for one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "app/ping/ip_address.h"

namespace airplot {

class EchoSocket {
  public:
    virtual ~EchoSocket() = default;
    // Readable when a reply may be waiting.
    virtual int descriptor() const = 0;
    // Sends one echo request (ICMP header and payload); false when the kernel refused it (no
    // route in a dead spot, say).
    virtual bool send(std::span<const std::uint8_t> packet, const IpAddress& to) = 0;
    // One waiting datagram into `buffer`: its length, or none when nothing is waiting.
    virtual std::optional<std::size_t> receive(std::span<std::uint8_t> buffer) = 0;
    // Whether a received datagram starts with the IP header (an IPv4 raw socket's do).
    virtual bool with_ip_header() const = 0;
};

// Why no socket could be opened.
enum class EchoSocketRefusal {
    none,
    not_allowed,  // the ping sockets are not for this user and raw ones are not either
    failed,       // anything else (a kernel without the family); `error` says what
};

struct OpenedEchoSocket {
    std::unique_ptr<EchoSocket> socket;
    EchoSocketRefusal refusal = EchoSocketRefusal::none;
    std::string error;
};

// An unprivileged ICMP datagram socket of `family` (AF_INET or AF_INET6), non-blocking; where
// the kernel refuses it to this user (net.ipv4.ping_group_range), a raw ICMP socket for those
// who may open one (root, CAP_NET_RAW) that lets only echo replies through.
OpenedEchoSocket open_echo_socket(int family);

inline constexpr const char* ping_not_allowed_message =
    "airplot: cannot ping: ICMP sockets are not allowed for this user "
    "(net.ipv4.ping_group_range)";

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

// Echo requests and replies as bytes: what goes into an ICMP socket and what comes out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace airplot {

inline constexpr std::size_t echo_header_bytes = 8;
inline constexpr std::size_t echo_payload_bytes = 56;

// An echo request of `family` (AF_INET or AF_INET6): the ICMP header with `identifier` and
// `sequence`, then echo_payload_bytes of payload that open with `cookie` and the sequence
// again. The IPv4 checksum is filled in (a raw socket sends it as it is); for IPv6 the kernel
// fills it.
std::vector<std::uint8_t> echo_request(int family, std::uint16_t identifier, std::uint16_t sequence,
                                       std::uint64_t cookie);

// What an echo reply of our form says. The identifier is not ours to rely on: a datagram
// socket's kernel puts its own in.
struct EchoReply {
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
    std::uint64_t cookie = 0;
};

// The echo reply in `datagram` as an ICMP socket of `family` hands it over, `with_ip_header`
// for an IPv4 raw socket (which gives the IP header first). None for anything else: another
// ICMP type, a truncated packet, a payload not of our form (its length, the sequence repeated).
std::optional<EchoReply> parse_echo_reply(std::span<const std::uint8_t> datagram, int family,
                                          bool with_ip_header);

}  // namespace airplot

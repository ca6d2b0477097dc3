// SPDX-License-Identifier: MIT
// Echo replies as an ICMP socket hands them over: any bytes, read as the first byte says (IPv4
// or IPv6, with a raw socket's IP header or without), and matched against requests sent.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "app/ping/echo_packet.h"
#include "app/ping/echo_tracker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int family = data[0] & 1 ? AF_INET6 : AF_INET;
    const bool with_ip_header = family == AF_INET && (data[0] & 2);
    const std::span<const std::uint8_t> datagram(data + 1, size - 1);
    const std::optional<airplot::EchoReply> reply =
        airplot::parse_echo_reply(datagram, family, with_ip_header);
    if (!reply) return 0;
    const std::size_t icmp_length = airplot::echo_header_bytes + airplot::echo_payload_bytes;
    if (datagram.size() < icmp_length) std::abort();
    if (!with_ip_header && datagram.size() != icmp_length) std::abort();
    // A request of every fourth sequence number; the reply answers one at most once.
    airplot::EchoTracker tracker;
    for (int sequence = 0; sequence < 65536; sequence += 4)
        tracker.sent(static_cast<std::uint16_t>(sequence), 0.0);
    const airplot::ReplyOutcome first = tracker.reply(reply->sequence, 0.01);
    if ((first == airplot::ReplyOutcome::answered) != (reply->sequence % 4 == 0)) std::abort();
    if (tracker.reply(reply->sequence, 0.02) == airplot::ReplyOutcome::answered) std::abort();
    return 0;
}

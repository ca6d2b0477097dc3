// SPDX-License-Identifier: MIT
#include "app/ping/echo_packet.h"

#include <sys/socket.h>

namespace airplot {
namespace {

// Builds ICMP echo requests and reads the replies, both against one layout of 64 bytes: an 8-byte
// header, then the cookie, the sequence again and a counting pattern. echo_request writes this
// layout and parse_echo_reply checks for it, so a change to one needs the matching change to the
// other. Numbers are stored most significant byte first, whatever the host's byte order.
constexpr std::uint8_t echo_request_v4 = 8, echo_reply_v4 = 0;
constexpr std::uint8_t echo_request_v6 = 128, echo_reply_v6 = 129;
constexpr std::size_t cookie_bytes = 8;

void put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}

std::uint16_t get16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] << 8 | at[1]);
}

// The internet checksum: the ones' complement of the ones' complement sum of 16-bit words.
std::uint16_t internet_checksum(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    // The bound leaves out the last byte of an odd length; the next line adds it as the high half
    // of a word padded with zero.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) sum += get16(&bytes[i]);
    if (bytes.size() % 2) sum += static_cast<std::uint32_t>(bytes.back()) << 8;
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    // By now the carries above 16 bits have been folded back in: 0xffff + 0x0002 = 0x10001 becomes
    // 0x0002, and its complement is 0xfffd.
    return static_cast<std::uint16_t>(~sum);
}

}  // namespace

std::vector<std::uint8_t> echo_request(int family, std::uint16_t identifier, std::uint16_t sequence,
                                       std::uint64_t cookie) {
    // The vector starts zeroed, which leaves the code at 0 and the checksum field at 0, as the sum
    // below needs.
    std::vector<std::uint8_t> packet(echo_header_bytes + echo_payload_bytes);
    packet[0] = family == AF_INET6 ? echo_request_v6 : echo_request_v4;
    put16(&packet[4], identifier);
    put16(&packet[6], sequence);
    std::uint8_t* payload = &packet[echo_header_bytes];
    for (std::size_t i = 0; i < cookie_bytes; ++i)
        payload[i] = static_cast<std::uint8_t>(cookie >> (8 * (cookie_bytes - 1 - i)));
    put16(&payload[cookie_bytes], sequence);
    // The rest is a counting pattern, as ping fills it.
    for (std::size_t i = cookie_bytes + 2; i < echo_payload_bytes; ++i)
        payload[i] = static_cast<std::uint8_t>(i);
    // This has to stay the last write, because the checksum covers the header and the whole
    // payload.
    if (family != AF_INET6) put16(&packet[2], internet_checksum(packet));
    return packet;
}

std::optional<EchoReply> parse_echo_reply(std::span<const std::uint8_t> datagram, int family,
                                          bool with_ip_header) {
    if (with_ip_header) {
        if (datagram.empty()) return std::nullopt;
        // The low four bits give the header length in 32-bit words: 0x45 means 5 * 4 = 20 bytes,
        // the least an IPv4 header can have.
        const std::size_t ip_header = static_cast<std::size_t>(datagram[0] & 0x0f) * 4;
        if (ip_header < 20 || datagram.size() < ip_header) return std::nullopt;
        datagram = datagram.subspan(ip_header);
    }
    // The exact length also keeps every fixed offset read below inside the datagram.
    if (datagram.size() != echo_header_bytes + echo_payload_bytes) return std::nullopt;
    const std::uint8_t reply_type = family == AF_INET6 ? echo_reply_v6 : echo_reply_v4;
    if (datagram[0] != reply_type || datagram[1] != 0) return std::nullopt;
    EchoReply reply;
    reply.identifier = get16(&datagram[4]);
    reply.sequence = get16(&datagram[6]);
    const std::uint8_t* payload = &datagram[echo_header_bytes];
    // Undoes the shifts of echo_request, first byte highest. The cookie is only returned;
    // comparing it is left to the caller.
    for (std::size_t i = 0; i < cookie_bytes; ++i) reply.cookie = reply.cookie << 8 | payload[i];
    if (get16(&payload[cookie_bytes]) != reply.sequence) return std::nullopt;
    return reply;
}

}  // namespace airplot

// SPDX-License-Identifier: MIT
#include "app/netlink/netlink_message.h"

#include <netlink/msg.h>

#include <climits>
#include <cstdio>

namespace airplot {

void MessageFree::operator()(nl_msg* message) const {
    nlmsg_free(message);
}

Message request(int family, int flags, std::uint8_t command, std::uint8_t version) {
    Message message(nlmsg_alloc());
    // A header that does not fit frees the message, so callers have only null to test. The port
    // and the sequence are left automatic, for the channel to fill in when it sends.
    if (message &&
        !genlmsg_put(message.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family, 0, flags, command, version))
        message.reset();
    return message;
}

bool is_generic_command(nlmsghdr* message, std::uint8_t command) {
    // The length is checked before the command byte is read; the 0 says that no family header
    // follows the generic one.
    return message && genlmsg_valid_hdr(message, 0) && genlmsg_hdr(message)->cmd == command;
}

std::optional<int> u8_value(const nlattr* attribute) {
    if (!attribute) return std::nullopt;
    return nla_get_u8(attribute);
}

std::optional<std::uint32_t> u32_value(const nlattr* attribute) {
    if (!attribute) return std::nullopt;
    return nla_get_u32(attribute);
}

std::optional<std::uint64_t> u64_value(const nlattr* attribute) {
    if (!attribute) return std::nullopt;
    return nla_get_u64(attribute);
}

std::optional<int> signed_dbm(const nlattr* attribute) {
    if (!attribute) return std::nullopt;
    // The cast to a signed byte restores the sign: 0xC4 is 196 as a u8 and -60 dBm here.
    return static_cast<std::int8_t>(nla_get_u8(attribute));
}

std::optional<int> frequency_mhz(const nlattr* attribute) {
    if (!attribute) return std::nullopt;
    const std::uint32_t value = nla_get_u32(attribute);
    // Tested before the cast, which would turn such a value negative.
    if (value > static_cast<std::uint32_t>(INT_MAX)) return std::nullopt;
    return static_cast<int>(value);
}

std::string format_mac(const nlattr* attribute) {
    const auto* bytes = static_cast<const unsigned char*>(nla_data(attribute));
    // 18 bytes: six pairs of digits, five colons and the terminating NUL. Unlike the readers
    // above, this one takes no null attribute.
    char text[3 * mac_length];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2],
                  bytes[3], bytes[4], bytes[5]);
    return text;
}

}  // namespace airplot

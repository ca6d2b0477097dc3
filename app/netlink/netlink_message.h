// SPDX-License-Identifier: MIT
#pragma once

// Generic netlink messages as both nl80211 users build and read them: requests, attribute
// policies of exact sizes, and the attributes of a reply.

#include <netlink/attr.h>
#include <netlink/genl/genl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct nl_msg;
struct nlmsghdr;

namespace airplot {

struct MessageFree {
    void operator()(nl_msg* message) const;
};
using Message = std::unique_ptr<nl_msg, MessageFree>;

// A generic netlink request to `family` without attributes yet; null when out of memory.
Message request(int family, int flags, std::uint8_t command, std::uint8_t version = 0);

inline constexpr std::uint16_t mac_length = 6;

// Exact sizes: libnl's policy types alone set only a minimum, and a longer attribute is as
// wrong as a shorter one.
constexpr nla_policy exact(std::uint16_t type, std::uint16_t size) {
    return nla_policy{type, size, size};
}
inline constexpr nla_policy u8_attribute = exact(NLA_U8, 1);
inline constexpr nla_policy u16_attribute = exact(NLA_U16, 2);
inline constexpr nla_policy u32_attribute = exact(NLA_U32, 4);
inline constexpr nla_policy u64_attribute = exact(NLA_U64, 8);
inline constexpr nla_policy flag_attribute = exact(NLA_FLAG, 0);
inline constexpr nla_policy mac_attribute = exact(NLA_UNSPEC, mac_length);
inline constexpr nla_policy nested_attribute = nla_policy{NLA_NESTED, 0, 0};
inline constexpr nla_policy bytes_attribute = nla_policy{NLA_UNSPEC, 0, 0};
// NLA_STRING also demands the terminating NUL; the size counts it.
constexpr nla_policy string_attribute(std::uint16_t size_with_nul) {
    return nla_policy{NLA_STRING, 0, size_with_nul};
}

template <int Max>
using Policy = std::array<nla_policy, Max + 1>;
template <int Max>
using Attributes = std::array<nlattr*, Max + 1>;

// True when `message` is a generic netlink message of command `command` whose headers fit.
bool is_generic_command(nlmsghdr* message, std::uint8_t command);

// The attributes of a generic netlink message of command `command`; false when the message is
// another command, too short for its headers, or fails `policy`.
template <std::size_t Size>
bool parse_message(nlmsghdr* message, std::uint8_t command,
                   const std::array<nla_policy, Size>& policy,
                   std::array<nlattr*, Size>& attributes) {
    if (!is_generic_command(message, command)) return false;
    return genlmsg_parse(message, 0, attributes.data(), Size - 1, policy.data()) == 0;
}

// The attributes of a nest; false when it fails `policy`.
template <std::size_t Size>
bool parse_nest(nlattr* nest, const std::array<nla_policy, Size>& policy,
                std::array<nlattr*, Size>& attributes) {
    return nla_parse_nested(attributes.data(), Size - 1, nest, policy.data()) == 0;
}

// The value of an attribute a policy has sized, or unknown when it is absent.
std::optional<int> u8_value(const nlattr* attribute);
std::optional<std::uint32_t> u32_value(const nlattr* attribute);
std::optional<std::uint64_t> u64_value(const nlattr* attribute);
// A u8 the kernel fills with a signed dBm figure.
std::optional<int> signed_dbm(const nlattr* attribute);
// A u32 frequency in MHz; those are far below INT_MAX, and a value beyond it is none.
std::optional<int> frequency_mhz(const nlattr* attribute);

// "aa:bb:cc:dd:ee:ff" of an attribute of at least mac_length bytes (a policy said so).
std::string format_mac(const nlattr* attribute);

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

// nl80211 replies built with libnl's own constructors, as the kernel sends them, for the tests
// of the parsers, the sources and the scripted exchanges.

#include <linux/nl80211.h>
#include <netlink/attr.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/netlink/netlink_message.h"
#include "app/netlink/nl80211_interfaces.h"

namespace nl80211_testing {

using airplot::Message;
using Fill = std::function<void(nl_msg*)>;

// Any id: the parsers never see the socket's family, the exchange filters by it.
inline constexpr int nl80211_family = 0x1c;

// A reply as the kernel sends one in a dump: the generic netlink header for `command`, then
// what `fill` adds.
Message reply(int family, std::uint8_t command, const Fill& fill);

// The message in a buffer of exactly its length, less `cut` bytes (never the netlink header),
// so that AddressSanitizer sees a read past its end.
class ExactCopy {
  public:
    explicit ExactCopy(nl_msg* message, std::uint32_t cut = 0);
    nlmsghdr* header() { return reinterpret_cast<nlmsghdr*>(bytes_.get()); }

  private:
    std::unique_ptr<unsigned char[]> bytes_;
};

using Mac = std::array<std::uint8_t, 6>;
void put_mac(nl_msg* message, const Mac& mac);

constexpr std::uint32_t bit(int flag) {
    return 1u << flag;
}
inline constexpr std::uint32_t associated_bit = bit(NL80211_STA_FLAG_ASSOCIATED);
inline constexpr std::uint32_t authorized_bit = bit(NL80211_STA_FLAG_AUTHORIZED);
inline constexpr std::uint32_t tdls_bit = bit(NL80211_STA_FLAG_TDLS_PEER);
// The flags mac80211 reports on a station interface.
inline constexpr std::uint32_t mac80211_mask = associated_bit | authorized_bit | tdls_bit |
                                               bit(NL80211_STA_FLAG_AUTHENTICATED) |
                                               bit(NL80211_STA_FLAG_WME);
inline nl80211_sta_flag_update flags(std::uint32_t mask, std::uint32_t set) {
    return nl80211_sta_flag_update{mask, set};
}
inline const nl80211_sta_flag_update mac80211_connected =
    flags(mac80211_mask, associated_bit | authorized_bit);

// What goes into one NL80211_ATTR_STA_INFO nest.
struct Info {
    std::optional<int> signal = {};
    std::optional<std::uint32_t> bitrate32 = {};
    std::optional<std::uint16_t> bitrate16 = {};
    std::optional<nl80211_sta_flag_update> sta_flags = {};
    Fill extra = {};       // more attributes inside the station info
    Fill extra_rate = {};  // more attributes inside the rate
};
void put_info(nl_msg* message, const Info& info);

// One entry of an NL80211_ATTR_MLO_LINKS nest; the kernel numbers them link id + 1.
struct LinkPart {
    std::optional<int> link_id = {};
    std::optional<Mac> mac = {};
    std::optional<Info> info = {};
    std::optional<std::uint32_t> freq = {};
    Fill extra = {};
};
void put_links(nl_msg* message, const std::vector<LinkPart>& links);

// A station entry of the interface with index 3.
Fill station_reply(const Mac& mac, std::optional<Info> info, std::vector<LinkPart> links = {});

void put_interface(nl_msg* message, const char* name, std::uint32_t ifindex, std::uint32_t type);

// The record parse_interface_message makes of such a reply.
airplot::Nl80211Interface interface(std::string name, std::uint32_t ifindex, std::uint32_t type,
                                    std::optional<int> freq = std::nullopt,
                                    std::vector<airplot::Nl80211LinkChannel> links = {});

// The controller's answer to a lookup of `name`, with the groups "config" (4) and `group`.
Message family_reply(std::uint16_t id, std::uint32_t scan_group, const char* name = "nl80211",
                     const char* group = "scan");

// A scan result of the interface with index 3: a BSS nest with what `fill` adds.
Message scan_result(const Fill& fill);

}  // namespace nl80211_testing

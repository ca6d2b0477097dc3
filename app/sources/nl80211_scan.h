// SPDX-License-Identifier: MIT
#pragma once

// Scans over nl80211: the kernel's cached scan results of an interface (a dump anyone may
// ask for) and, with CAP_NET_ADMIN, a triggered scan waited for first.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/scan/scan_source.h"

struct nlmsghdr;

namespace airplot {

inline constexpr std::chrono::seconds fresh_scan_bound{fresh_scan_seconds};
// The longest the lookups and the dump of results may take together.
inline constexpr std::chrono::seconds scan_dump_bound{3};

// One reply of a scan dump (NL80211_CMD_NEW_SCAN_RESULTS with a BSS nest). False, with
// `network` untouched, when the message is no scan result or is malformed (no BSSID, no
// frequency, a wrong attribute size). The information elements of the probe response are read,
// those of the beacon where there are none.
bool parse_scan_message(nlmsghdr* message, ScanNetwork& network);

// The id of the multicast group `group` of a family lookup reply for "nl80211"; false when
// the reply is no such thing or names no such group.
bool parse_multicast_group(nlmsghdr* message, std::string_view group, std::uint32_t& id);

// True for a scan event (NL80211_CMD_NEW_SCAN_RESULTS or NL80211_CMD_SCAN_ABORTED) of the
// interface `ifindex`; `aborted` tells which.
bool is_scan_event(nlmsghdr* message, std::uint32_t ifindex, bool& aborted);

// The enabled channel frequencies (MHz) of a wiphy dump reply, added to `frequencies`; false
// when the message is no wiphy record.
bool parse_wiphy_frequencies(nlmsghdr* message, std::vector<int>& frequencies);

// What a fresh scan asks for: every enabled channel but the 6 GHz ones off the preferred
// scanning channels (5, 21, ... 229), as WiFi clients scan: a 6 GHz access point elsewhere is
// announced by a 2.4 or 5 GHz one, and passive scanning of all 59 would take longer than the
// bound. Empty when `enabled` is: then the kernel picks the channels itself.
std::vector<int> fresh_scan_frequencies(const std::vector<int>& enabled);

// CAP_NET_ADMIN in the process's effective set.
bool has_net_admin();

// Scans through the kernel. Each scan opens its sockets and closes them again.
class Nl80211ScanSource final : public ScanSource {
  public:
    ScanStatus scan(std::string_view wanted, ScanRequest request, ScanResult& result,
                    std::string& error) override;
    bool fresh_allowed() override { return has_net_admin(); }
};

}  // namespace airplot

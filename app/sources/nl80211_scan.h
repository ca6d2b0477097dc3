// SPDX-License-Identifier: MIT
#pragma once

// Scans over nl80211: the kernel's cached scan results of an interface (a dump anyone may
// ask for) and, with CAP_NET_ADMIN, a triggered scan waited for first.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/netlink/netlink_channel.h"
#include "app/scan/scan_source.h"

struct nlmsghdr;

namespace airplot {

// How long a scan may take, from its first request to the end of the results' dump.
struct ScanBounds {
    // A fresh scan: the lookups, the trigger, the wait for its end and the dump together.
    std::chrono::milliseconds fresh{std::chrono::seconds(fresh_scan_seconds)};
    // The share of `fresh` kept for the dump: the wait for the scan's end stops before it.
    std::chrono::milliseconds dump_share{1000};
    // The lookups and the dump of the cached results.
    std::chrono::milliseconds cached{3000};
};

// One reply of a scan dump (NL80211_CMD_NEW_SCAN_RESULTS with a BSS nest). False, with
// `network` untouched, when the message is no scan result or is malformed (no BSSID, no
// frequency, a wrong attribute size). The information elements of the probe response are read,
// those of the beacon where there are none. The signal is the dBm figure where the driver
// gives one, its own 0..100 measure otherwise.
bool parse_scan_message(nlmsghdr* message, ScanNetwork& network);

// True for a scan event (NL80211_CMD_NEW_SCAN_RESULTS or NL80211_CMD_SCAN_ABORTED) of the
// interface `ifindex`; `aborted` tells which.
bool is_scan_event(nlmsghdr* message, std::uint32_t ifindex, bool& aborted);

// The enabled channel frequencies (MHz) of a wiphy dump reply, added to `frequencies`; false
// when the message is no wiphy record.
bool parse_wiphy_frequencies(nlmsghdr* message, std::vector<int>& frequencies);

// What a fresh scan asks for: every enabled channel of the 2.4, 5 and 6 GHz bands but the
// 6 GHz ones off the preferred scanning channels (5, 21, ... 229), as WiFi clients scan: the
// kernel adds the 6 GHz access points that the 2.4 and 5 GHz ones report as co-located, and
// scanning all 59 would take longer than the bound. Empty when `enabled` is: then the kernel
// picks the channels itself.
std::vector<int> fresh_scan_frequencies(const std::vector<int>& enabled);

// CAP_NET_ADMIN in the process's effective set.
bool has_net_admin();

// Scans through the kernel: an active scan (probe requests for any network, with the
// co-located 6 GHz access points) where a fresh one is asked for and allowed. Each scan opens
// its channels and closes them again. A results dump that the kernel's list changing
// interrupted is asked for once more, then taken as it is.
class Nl80211ScanSource final : public ScanSource {
  public:
    explicit Nl80211ScanSource(ChannelOpener opener = open_kernel_channel, ScanBounds bounds = {},
                               std::function<bool()> may_trigger = has_net_admin);
    ScanStatus scan(std::string_view wanted, ScanRequest request, ScanResult& result,
                    std::string& error) override;
    bool fresh_allowed() override { return may_trigger_(); }

  private:
    ChannelOpener opener_;
    ScanBounds bounds_;
    std::function<bool()> may_trigger_;
};

}  // namespace airplot

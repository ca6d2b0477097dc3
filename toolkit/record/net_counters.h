// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace tilekit {

// The received and transmitted byte totals over every interface listed in the table at `path`
// (loopback included), as decimal texts, received first. "0" and "0" when the table is missing.
std::vector<std::string> read_net_counters(const std::string& path = "/proc/net/dev");

}  // namespace tilekit

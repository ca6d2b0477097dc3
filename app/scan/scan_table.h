// SPDX-License-Identifier: MIT
#pragma once

// The text of a scan as `--scan` prints it: the networks, the channel summary, the note on
// cached results. Pure.

#include <string>
#include <vector>

#include "app/scan/channel_advice.h"
#include "app/scan/scan_model.h"
#include "app/scan/scan_source.h"

namespace airplot {

// Strongest first (a percentage compared as comparable_signal_dbm reads it); networks without
// a signal last; equal signals keep the kernel's order.
std::vector<ScanNetwork> sorted_by_signal(const std::vector<ScanNetwork>& networks);

// The cells of one network as the table and the window's list show them: ssid (with "* " in
// front of the associated one), bssid, freq, channel, band, width, signal (dBm, else the
// driver's percentage as "N%"), seen, security.
std::vector<std::string> network_cells(const ScanNetwork& network);

// The header line and one line per network, strongest first.
std::string format_network_table(const std::vector<ScanNetwork>& networks);

// The header line and one line per channel with networks, by band and channel; "-" in the
// overlap column outside 2.4 GHz.
std::string format_channel_summary(const std::vector<ChannelSummary>& summary);

// "scan: cached results from N s ago (a fresh scan needs CAP_NET_ADMIN)", N the age of the
// most recently seen network in whole seconds; "scan: no cached results (a fresh scan needs
// CAP_NET_ADMIN)" when there are none.
std::string cached_results_line(const std::vector<ScanNetwork>& networks);

// "scan: a fresh scan did not finish within 10 s; these are the results so far".
std::string unfinished_scan_line();

// Everything `--scan` prints for one scan: the table, the summary, the cached-results line
// when the scan was not fresh (the unfinished-scan line when one did not end in time), the
// advice line.
std::string format_scan(const ScanResult& result);

}  // namespace airplot

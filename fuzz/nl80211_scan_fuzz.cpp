// SPDX-License-Identifier: MIT
// The scan reply parsers over any bytes, taken as one netlink message, and the scan's text
// and advice made of what they read: a beacon's elements come from anyone within radio range.
#include <linux/netlink.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/radio/channels.h"
#include "app/scan/channel_advice.h"
#include "app/scan/information_elements.h"
#include "app/scan/scan_table.h"
#include "app/sources/nl80211_scan.h"
#include "app/survey/scan_log.h"
#include "app/survey/scan_report.h"
#include "toolkit/record/printable_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The bytes as information elements too: the parser's own bounds, without netlink's.
    const std::vector<std::uint8_t> elements(data, data + size);
    airplot::ElementFacts facts = airplot::parse_information_elements(elements);
    bool hidden = false;
    const std::string ssid = airplot::shown_ssid(facts.ssid.value_or(""), hidden);
    // The shown name is safe on a terminal as it is.
    if (tilekit::printable_text(ssid) != ssid) std::abort();
    if (size < NLMSG_HDRLEN) return 0;
    std::vector<std::uint8_t> buffer(data, data + size);
    auto* header = reinterpret_cast<nlmsghdr*>(buffer.data());
    header->nlmsg_len = static_cast<std::uint32_t>(size);
    bool aborted = false;
    airplot::is_scan_event(header, 3, aborted);
    airplot::ScanNetwork network;
    if (!airplot::parse_scan_message(header, network)) return 0;
    airplot::ScanResult result;
    result.networks = {network, network};
    result.networks[1].associated = !network.associated;
    const std::string text = airplot::format_scan(result);
    if (text.find("advice: 2.4 GHz: channel ") == std::string::npos) std::abort();
    // A row of the scan file reads back as one record, where the kernel gave a channel's
    // frequency and a signal a level can be (the report takes no other).
    std::string row = airplot::scan_row(0, "place", network);
    row.pop_back();
    airplot::ScanRecord record;
    const bool real =
        airplot::channel_at(network.freq_mhz) &&
        (!network.signal_dbm || (*network.signal_dbm >= -256 && *network.signal_dbm <= 63));
    if (real && !airplot::parse_scan_record(row, record)) std::abort();
    return 0;
}

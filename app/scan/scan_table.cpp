// SPDX-License-Identifier: MIT
#include "app/scan/scan_table.h"

#include <algorithm>
#include <cstdio>

#include "toolkit/record/printable_text.h"

namespace airplot {
namespace {

// Renders a scan as plain text, keeping no state between calls and printing nothing itself.
// format_scan drives the rest: the networks go through sorting, cell building and line layout to
// become the table, then come the channel summary, at most one line on where the results came
// from, and the advice. A network's cells are built apart from their layout, as nine strings in a
// fixed order that the header row shares. A missing reading is shown as a dash.
constexpr const char* no_value = "-";
constexpr const char* fresh_scan_note = "(a fresh scan needs CAP_NET_ADMIN)";

std::string number_or_none(const std::optional<int>& value) {
    return value ? std::to_string(*value) : no_value;
}

std::string seen_cell(const std::optional<long>& seen_ms_ago) {
    if (!seen_ms_ago) return no_value;
    char text[32];
    // The age is shown in seconds with one decimal: 1234 ms gives "1.2s".
    std::snprintf(text, sizeof text, "%.1fs", static_cast<double>(*seen_ms_ago) / 1000.0);
    return text;
}

// dBm where the driver gives them, else its own percentage.
std::string signal_cell(const ScanNetwork& network) {
    if (network.signal_dbm) return std::to_string(*network.signal_dbm);
    if (network.signal_percent) return std::to_string(*network.signal_percent) + "%";
    return no_value;
}

// The SSID column's width in characters; a longer name is shown whole and pushes the rest on.
constexpr std::size_t ssid_column_width = 34;

// `text` padded to `width` characters (not bytes: a name may be UTF-8), never cut.
std::string padded(const std::string& text, std::size_t width) {
    const std::size_t length = tilekit::printable_length(text);
    // Returning early for a long name also keeps the unsigned subtraction from wrapping round to a
    // huge padding.
    return length >= width ? text : text + std::string(width - length, ' ');
}

// Reads cells[0] to cells[8] without checking the size, so a caller must pass nine cells in the
// order network_cells gives them.
std::string table_line(const std::vector<std::string>& cells) {
    char line[512];
    // The SSID is padded beforehand because printf widths count bytes, which would shift the
    // columns after a UTF-8 name.
    std::snprintf(line, sizeof line, "%s %-17s %5s %4s %4s %5s %6s %6s %s\n",
                  padded(cells[0], ssid_column_width).c_str(), cells[1].c_str(), cells[2].c_str(),
                  cells[3].c_str(), cells[4].c_str(), cells[5].c_str(), cells[6].c_str(),
                  cells[7].c_str(), cells[8].c_str());
    return line;
}

}  // namespace

std::vector<ScanNetwork> sorted_by_signal(const std::vector<ScanNetwork>& networks) {
    std::vector<ScanNetwork> sorted = networks;
    std::stable_sort(sorted.begin(), sorted.end(), [](const ScanNetwork& a, const ScanNetwork& b) {
        const std::optional<int> a_dbm = comparable_signal_dbm(a), b_dbm = comparable_signal_dbm(b);
        // Where one signal is missing, the network that has one goes first; where both are,
        // neither precedes the other, which keeps the ordering strict as std::stable_sort
        // requires. A network at 60% compares as 60 / 2 - 100 = -70 dBm and so comes after one at
        // -65 dBm.
        if (!a_dbm || !b_dbm) return a_dbm.has_value() && !b_dbm;
        return *a_dbm > *b_dbm;
    });
    return sorted;
}

std::vector<std::string> network_cells(const ScanNetwork& network) {
    // Both prefixes are two characters wide, as is the indent of the header's "  ssid", so names
    // line up whether or not they are marked.
    return {(network.associated ? "* " : "  ") + network.ssid,
            network.bssid,
            std::to_string(network.freq_mhz),
            network.channel ? std::to_string(network.channel->number) : no_value,
            network.channel ? band_name(network.channel->band) : no_value,
            number_or_none(network.width_mhz),
            signal_cell(network),
            seen_cell(network.seen_ms_ago),
            security_text(network.security)};
}

std::string format_network_table(const std::vector<ScanNetwork>& networks) {
    std::string text =
        table_line({"  ssid", "bssid", "MHz", "chan", "band", "width", "dBm", "seen", "security"});
    for (const ScanNetwork& network : sorted_by_signal(networks))
        text += table_line(network_cells(network));
    return text;
}

std::string format_channel_summary(const std::vector<ChannelSummary>& summary) {
    std::string text = "band  channel  networks  strongest  overlap\n";
    for (const ChannelSummary& row : summary) {
        const std::string strongest =
            row.strongest_dbm ? std::to_string(*row.strongest_dbm) + " dBm" : no_value;
        const std::string overlap =
            row.band == WifiBand::ghz_2_4 ? std::to_string(row.overlapping) : no_value;
        char line[128];
        std::snprintf(line, sizeof line, "%-4s %8d %9d %10s %8s\n", band_name(row.band),
                      row.channel, row.networks, strongest.c_str(), overlap.c_str());
        text += line;
    }
    return text;
}

std::string cached_results_line(const std::vector<ScanNetwork>& networks) {
    // The smallest age seen so far; networks without an age are passed over, and it stays empty
    // when none has one.
    std::optional<long> newest;
    for (const ScanNetwork& network : networks)
        if (network.seen_ms_ago && (!newest || *network.seen_ms_ago < *newest))
            newest = network.seen_ms_ago;
    if (!newest) return std::string("scan: no cached results ") + fresh_scan_note;
    // Integer division drops the part second: 4900 ms reads as "4 s ago".
    return "scan: cached results from " + std::to_string(*newest / 1000) + " s ago " +
           fresh_scan_note;
}

std::string unfinished_scan_line() {
    return "scan: a fresh scan did not finish within " + std::to_string(fresh_scan_seconds) +
           " s; these are the results so far";
}

std::string format_scan(const ScanResult& result) {
    std::string text = format_network_table(result.networks);
    text += format_channel_summary(channel_summary(result.networks));
    // Tested before `fresh`, so that a result which is both unfinished and not fresh gets this
    // line alone and is not called cached.
    if (result.unfinished)
        text += unfinished_scan_line() + "\n";
    else if (!result.fresh)
        text += cached_results_line(result.networks) + "\n";
    text += advice_line(advise_channels(result.networks)) + "\n";
    return text;
}

}  // namespace airplot

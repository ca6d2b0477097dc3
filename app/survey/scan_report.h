// SPDX-License-Identifier: MIT
#pragma once

// The report's part on the scan file: per place, the strongest networks of others on the
// channel of the network the interface was connected to there.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace airplot {

// Foreign networks listed per place, at most.
inline constexpr std::size_t report_foreign_networks = 3;

// One row of a scan file as the report needs it.
struct ScanRecord {
    std::string place;
    std::string bssid;
    std::string ssid;
    std::string channel;  // "6 (2.4)": number and band; empty when the row had none
    std::optional<int> signal_dbm;
    bool associated = false;
};

// Parses a data row (without its line end). False when it is malformed: not ten fields, a
// frequency, channel or signal that does not read, an association other than "yes" or "no".
bool parse_scan_record(std::string_view row, ScanRecord& record);

// A foreign network at a place, with its strongest signal there.
struct ForeignNetwork {
    std::string bssid;
    std::string ssid;
    std::optional<int> signal_dbm;
};

struct PlaceScans {
    std::string place;
    std::string connected_channel;       // of the latest associated row; empty: never connected
    std::vector<std::string> own_ssids;  // of the associated rows
    std::vector<ScanRecord> rows;        // every row of the place
};

struct ScanReport {
    std::vector<PlaceScans> places;  // in order of first appearance
    long malformed = 0;
};

void add_scan_row(ScanReport& report, std::string_view row);

// The networks on the place's connected channel that are not its own (neither the associated
// BSSID nor another with the associated name), strongest first, at most
// report_foreign_networks.
std::vector<ForeignNetwork> strongest_foreign(const PlaceScans& place);

// The section: a blank line, its title, the header and one line per place.
std::string format_scan_report(const ScanReport& report);

// Reads the scan file at `path` when there is one and prints the section on `out` (a note on
// `err` counts malformed rows). 0, also without a scan file; 2 after "error: cannot read scan
// file PATH: reason" or "error: scan file PATH has header '...', expected '...'" on `err`.
int report_scan_file(const std::string& path, std::FILE* out, std::FILE* err);

}  // namespace airplot

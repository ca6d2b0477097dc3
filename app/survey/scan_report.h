// SPDX-License-Identifier: MIT
#pragma once

// The report's part on the scan file: per place, the strongest networks of others on the
// channel of the network the interface was connected to there.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/survey/survey_report.h"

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

// Parses a data row (without its line end). False when it is malformed, with the first reason
// in `why` when given: not ten fields, a field that does not fit its column (file_columns.h: a
// BSSID that is not six hex pairs, a frequency that is no channel's, a signal out of range, an
// association other than "yes" or "no", ...), or a channel that its band does not have.
bool parse_scan_record(std::string_view row, ScanRecord& record, std::string* why = nullptr);

// A foreign network at a place, with its strongest signal there.
struct ForeignNetwork {
    std::string bssid;
    std::string ssid;
    std::optional<int> signal_dbm;
};

// A network heard at a place, not associated, on one channel under one name.
struct SightingKey {
    std::string channel;
    std::string bssid;
    std::string ssid;
    bool operator==(const SightingKey&) const = default;
};

struct SightingKeyHash {
    std::size_t operator()(const SightingKey& key) const;
};

struct Sighting {
    std::uint64_t first_row = 0;    // the scan file's order: the first row that heard it
    std::optional<int> signal_dbm;  // the strongest
};

// What the report keeps of a place's scans: not the rows, but each network once.
struct PlaceScans {
    std::string place;
    std::string connected_channel;  // of the latest associated row; empty: never connected
    std::unordered_set<std::string> own_ssids;  // of the associated rows
    std::unordered_map<SightingKey, Sighting, SightingKeyHash> sightings;
};

struct ScanReport {
    std::vector<PlaceScans> places;  // in order of first appearance
    std::unordered_map<std::string, std::size_t> place_index;
    std::uint64_t rows = 0;  // rows taken
    MalformedRows malformed;
};

// Adds the file's row `row_number` (its header being row 1), or counts it as malformed.
void add_scan_row(ScanReport& report, std::string_view row, long row_number);

// The networks on the place's connected channel that are not its own (neither the associated
// BSSID nor another with the associated name), strongest first, at most
// report_foreign_networks.
std::vector<ForeignNetwork> strongest_foreign(const PlaceScans& place);

// The section: a blank line, its title, the header and one line per place.
std::string format_scan_report(const ScanReport& report);

// Reads the scan file at `path` when there is one, a row at a time, and prints the section on
// `out` (a note on `err` counts malformed rows and names the first, as malformed_note does). 0,
// also without a scan file; 2 after "error: cannot read scan file PATH: reason", "error: scan
// file PATH is empty" or "error: scan file PATH has header '...', expected '...'" on `err`.
int report_scan_file(const std::string& path, std::FILE* out, std::FILE* err);

}  // namespace airplot

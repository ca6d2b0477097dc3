// SPDX-License-Identifier: MIT
#pragma once

// The scan file of a survey: every network of each scan at a place, next to the readings file.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/scan/scan_model.h"
#include "toolkit/record/csv_file.h"

namespace airplot {

inline constexpr const char* scan_file_header =
    "timestamp,place,bssid,ssid,freq_mhz,channel,band_ghz,signal_dbm,security,associated";

// Where the scan file of the readings file `readings_path` lies: "<readings>.scan.csv".
std::string scan_file_path(std::string_view readings_path);

// One row and its line feed, its place a CSV field as every file's. The SSID is the shown one;
// channel, band and signal are empty where unknown; associated is "yes" or "no".
std::string scan_row(std::int64_t unix_ms, const std::string& place, const ScanNetwork& network);

struct ScanLog {
    tilekit::CsvFile file;
    std::string place;
};

// Opens `path` for appending under scan_file_header; on false `error` holds the message.
bool open_scan_log(ScanLog& log, const std::string& path, const std::string& place,
                   std::string& error);

// Appends one row per network of `result`, in the order the table shows them.
void log_scan(ScanLog& log, std::int64_t unix_ms, const ScanResult& result);

}  // namespace airplot

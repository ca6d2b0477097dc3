// SPDX-License-Identifier: MIT
#include "app/survey/scan_log.h"

#include "app/scan/scan_table.h"
#include "app/survey/readings_log.h"

namespace airplot {

// Appends the networks of a scan to a CSV file whose path is built from the readings file's.
// open_scan_log has to succeed before log_scan, which takes the open file and the place from the
// ScanLog, so one log serves one place. Rows go out in the order of sorted_by_signal, formatted by
// scan_row.
std::string scan_file_path(std::string_view readings_path) {
    return std::string(readings_path) + ".scan.csv";
}

std::string scan_row(std::int64_t unix_ms, const std::string& place, const ScanNetwork& network) {
    std::string row = readings_timestamp(unix_ms) + "," + tilekit::csv_field(place) + "," +
                      network.bssid + "," + tilekit::csv_field(network.ssid) + "," +
                      std::to_string(network.freq_mhz) + ",";
    // An unknown channel still writes the comma between channel and band, so the row keeps ten
    // fields.
    if (network.channel)
        row += std::to_string(network.channel->number) + "," + band_name(network.channel->band);
    else
        row += ",";
    row += ",";
    if (network.signal_dbm) row += std::to_string(*network.signal_dbm);
    row += std::string(",") + security_text(network.security) + "," +
           (network.associated ? "yes" : "no") + "\n";
    return row;
}

bool open_scan_log(ScanLog& log, const std::string& path, const std::string& place,
                   std::string& error) {
    log.place = place;
    return tilekit::open_csv_append(log.file, path, scan_file_header, "scan file", error);
}

void log_scan(ScanLog& log, std::int64_t unix_ms, const ScanResult& result) {
    for (const ScanNetwork& network : sorted_by_signal(result.networks))
        tilekit::append_csv_line(log.file, scan_row(unix_ms, log.place, network));
}

}  // namespace airplot

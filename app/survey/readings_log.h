// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "app/core/run_state.h"
#include "app/core/signal_source.h"
#include "toolkit/record/csv_file.h"

namespace airplot {

inline constexpr const char* readings_header =
    "timestamp,place,interface,sample,level_dbm,link_percent,quality,bssid,freq_mhz,bitrate_mbps";

// Wall-clock milliseconds since the epoch as "%Y-%m-%dT%H:%M:%S.mmmZ" in UTC.
std::string readings_timestamp(std::int64_t unix_ms);

// Wall-clock milliseconds since the epoch, now.
std::int64_t wall_clock_ms();

// One row and its line feed: a reading (its level, link percentage, quality word and what its
// source knew of BSSID, frequency and bitrate), or a gap (`reading` nullptr: level, link and the
// last three empty, quality "none") of the interface `interface_name`.
std::string readings_row(std::int64_t unix_ms, const std::string& place,
                         const std::string& interface_name, long sample, const Sample* reading);

// The readings file of a live run: one row per tick, readings and gaps alike.
struct ReadingsLog {
    tilekit::CsvFile file;
    std::string place;
};

// Opens `path` for appending under readings_header (a new or empty file gets it, another header
// is refused). On false `error` holds the message.
bool open_readings_log(ReadingsLog& log, const std::string& path, const std::string& place,
                       std::string& error);

// Appends the row of one tick; a failed write is reported once and makes the exit status 1.
void log_reading(ReadingsLog& log, std::int64_t unix_ms, const std::string& interface_name,
                 long sample, const Sample* reading);

}  // namespace airplot

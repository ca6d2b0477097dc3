// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/core/run_state.h"
#include "app/core/signal_source.h"
#include "app/core/tick_sink.h"
#include "toolkit/record/csv_file.h"

namespace airplot {

// The columns of every readings file, then the link's details that later files have too, then
// the echo figures of the newest.
inline constexpr const char* readings_header_ten_columns =
    "timestamp,place,interface,sample,level_dbm,link_percent,quality,bssid,freq_mhz,bitrate_mbps";
inline constexpr const char* readings_header_link_columns =
    "timestamp,place,interface,sample,level_dbm,link_percent,quality,bssid,freq_mhz,bitrate_mbps,"
    "ssid,channel,band_ghz,width_mhz,signal_avg_dbm,beacon_dbm,rx_bitrate_mbps,expected_mbps,"
    "tx_packets,tx_retries,tx_failed,beacon_loss,noise_dbm,busy_percent";
inline constexpr const char* readings_header =
    "timestamp,place,interface,sample,level_dbm,link_percent,quality,bssid,freq_mhz,bitrate_mbps,"
    "ssid,channel,band_ghz,width_mhz,signal_avg_dbm,beacon_dbm,rx_bitrate_mbps,expected_mbps,"
    "tx_packets,tx_retries,tx_failed,beacon_loss,noise_dbm,busy_percent,"
    "gateway_rtt_ms,gateway_loss_percent,internet_rtt_ms,internet_loss_percent";
inline constexpr std::size_t readings_columns_old = 10;
inline constexpr std::size_t readings_columns_link = 24;
inline constexpr std::size_t readings_columns = 28;

// Wall-clock milliseconds since the epoch as "%Y-%m-%dT%H:%M:%S.mmmZ" in UTC.
std::string readings_timestamp(std::int64_t unix_ms);

// One row and its line feed: a reading (its level, link percentage, quality word, what its
// source knew of BSSID, frequency, bitrate and the link's details, each empty where unknown,
// and the echo figures of `ping`, empty without), or a gap (`reading` nullptr: all but the
// first four and the quality "none" empty) of the interface `interface_name`. `columns`:
// readings_columns, or readings_columns_link or readings_columns_old for a file under an older
// header.
std::string readings_row(std::int64_t unix_ms, const std::string& place,
                         const std::string& interface_name, long sample, const Sample* reading,
                         std::size_t columns = readings_columns, const PingFigures* ping = nullptr);

// The readings file of a live run: one row per tick, readings and gaps alike. A file deleted
// during the run (its folder, say) ends the run at the next tick, as a stop request does, after
// "error: readings file PATH was removed".
struct ReadingsLog final : TickSink {
    tilekit::CsvFile file;
    std::string place;
    std::size_t columns = readings_columns;  // fewer under an older header

    void take(const LiveTick& tick) override;
};

// Opens `path` for appending under readings_header (a new or empty file gets it). A file under
// the older 24- or ten-column header is appended to in those columns, after "airplot: readings
// file PATH has the older 24-column header; writing those columns only" (or "ten-column") on
// `err`; another header is refused. On false `error` holds the message.
bool open_readings_log(ReadingsLog& log, const std::string& path, const std::string& place,
                       std::string& error, std::FILE* err = stderr);

// Appends the row of one tick; a failed write is reported once and makes the exit status 1.
void log_reading(ReadingsLog& log, std::int64_t unix_ms, const std::string& interface_name,
                 long sample, const Sample* reading, const PingFigures* ping = nullptr);

}  // namespace airplot

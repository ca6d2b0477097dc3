// SPDX-License-Identifier: MIT
#include "app/survey/readings_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "app/core/signal_stats.h"

namespace airplot {

std::string readings_timestamp(std::int64_t unix_ms) {
    // Floor division, so that a time before the epoch still has milliseconds in 0..999.
    std::int64_t seconds = unix_ms / 1000;
    std::int64_t millis = unix_ms % 1000;
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    char text[64] = "";
    if (!gmtime_r(&time, &utc)) return text;
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(millis));
    return text;
}

std::int64_t wall_clock_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string readings_row(std::int64_t unix_ms, const std::string& place,
                         const std::string& interface_name, long sample, const Sample* reading) {
    std::string row = readings_timestamp(unix_ms) + "," + tilekit::csv_field(place) + "," +
                      tilekit::csv_field(interface_name) + "," + std::to_string(sample) + ",";
    if (!reading) return row + ",,none,,,\n";
    row += std::to_string(reading->level) + "," + std::to_string(link_percent(reading->link)) +
           "," + quality_word(reading->level) + "," + tilekit::csv_field(reading->bssid) + ",";
    if (reading->freq_mhz) row += std::to_string(*reading->freq_mhz);
    row += ",";
    if (reading->bitrate_mbps) {
        char rate[64];
        std::snprintf(rate, sizeof rate, "%.1f", *reading->bitrate_mbps);
        row += rate;
    }
    return row + "\n";
}

bool open_readings_log(ReadingsLog& log, const std::string& path, const std::string& place,
                       std::string& error) {
    log.place = place;
    return tilekit::open_csv_append(log.file, path, readings_header, "readings file", error);
}

void log_reading(ReadingsLog& log, std::int64_t unix_ms, const std::string& interface_name,
                 long sample, const Sample* reading) {
    tilekit::append_csv_line(log.file,
                             readings_row(unix_ms, log.place, interface_name, sample, reading));
}

}  // namespace airplot

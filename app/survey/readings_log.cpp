// SPDX-License-Identifier: MIT
#include "app/survey/readings_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "app/core/signal_stats.h"
#include "app/radio/channels.h"
#include "app/survey/ping_columns.h"
#include "toolkit/record/stop_signal.h"

namespace airplot {
namespace {

// Turns readings into rows of the readings file and appends them in the columns that file already
// has. open_readings_log finds which of three headers the file takes and stores the number of
// columns in the log; log_reading passes that number to readings_row, which leaves out the groups
// of columns the file lacks. The log therefore has to be opened before take or log_reading is
// called. A missing value becomes an empty field with its comma kept, so all rows of a file have
// the same number of fields.
template <typename Number>
std::string optional_field(const std::optional<Number>& value) {
    return value ? std::to_string(*value) : std::string();
}

// Bitrates and throughputs in Mb/s with one decimal, as the kernel's 100 kbit/s units give.
std::string rate_field(const std::optional<double>& mbps) {
    if (!mbps) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", *mbps);
    return text;
}

// The fourteen columns after bitrate_mbps, in the header's order.
std::string detail_fields(const Sample& reading) {
    const LinkDetails& d = reading.details;
    std::optional<int> channel;
    std::string band;
    // Channel and band both come from the frequency, so without one both fields are empty. A
    // frequency that belongs to no band leaves the band empty.
    if (reading.freq_mhz) {
        channel = channel_of_frequency(*reading.freq_mhz);
        if (const std::optional<WifiBand> in = band_of_frequency(*reading.freq_mhz))
            band = band_name(*in);
    }
    const std::string fields[] = {
        d.ssid ? tilekit::csv_field(*d.ssid) : std::string(),
        optional_field(channel),
        band,
        optional_field(d.width_mhz),
        optional_field(d.signal_avg_dbm),
        optional_field(d.beacon_dbm),
        rate_field(d.rx_bitrate_mbps),
        rate_field(d.expected_mbps),
        optional_field(d.tx_packets),
        optional_field(d.tx_retries),
        optional_field(d.tx_failed),
        optional_field(d.beacon_loss),
        optional_field(d.noise_dbm),
        optional_field(d.busy_percent),
    };
    std::string text;
    for (const std::string& field : fields) {
        // The first element is known by its address, which works only because the loop binds a
        // reference; a copy would have another address.
        if (&field != fields) text += ",";
        text += field;
    }
    return text;
}

}  // namespace

std::string readings_timestamp(std::int64_t unix_ms) {
    // Floor division, so that a time before the epoch still has milliseconds in 0..999.
    std::int64_t seconds = unix_ms / 1000;
    std::int64_t millis = unix_ms % 1000;
    // One millisecond before the epoch, -1, divides into 0 seconds and -1 ms, which becomes -1 s
    // and 999 ms: "1969-12-31T23:59:59.999Z".
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    char text[64] = "";
    // A time whose year does not fit a tm gives an empty time stamp.
    if (!gmtime_r(&time, &utc)) return text;
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // Written from `length` on, over the null that strftime left, so the two parts form one
    // string.
    std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(millis));
    return text;
}

std::string readings_row(std::int64_t unix_ms, const std::string& place,
                         const std::string& interface_name, long sample, const Sample* reading,
                         std::size_t columns, const PingFigures* ping) {
    std::string row = readings_timestamp(unix_ms) + "," + tilekit::csv_field(place) + "," +
                      tilekit::csv_field(interface_name) + "," + std::to_string(sample) + ",";
    // Each header extends the one before it, so the number of columns alone tells which groups a
    // row has.
    const bool details = columns >= readings_columns_link;
    const bool figures = columns >= readings_columns;
    if (!reading) {
        // A gap: level and link empty, the quality "none", then BSSID, frequency and bitrate
        // empty. With the four fields already in the row that makes ten.
        row += ",,none,,,";
        // Each empty field brings the comma before it, so 24 - 10 = 14 commas add fourteen fields.
        if (details) row += std::string(readings_columns_link - readings_columns_old, ',');
        if (figures) row += "," + ping_fields(nullptr);
        return row + "\n";
    }
    row += std::to_string(reading->level) + "," + std::to_string(link_percent(reading->link)) +
           "," + quality_word(reading->level) + "," + tilekit::csv_field(reading->bssid) + "," +
           optional_field(reading->freq_mhz) + "," + rate_field(reading->bitrate_mbps);
    if (details) row += "," + detail_fields(*reading);
    // `ping` may be null beside a real reading; its four fields are then empty.
    if (figures) row += "," + ping_fields(ping);
    return row + "\n";
}

bool open_readings_log(ReadingsLog& log, const std::string& path, const std::string& place,
                       std::string& error, std::FILE* err) {
    log.place = place;
    log.columns = readings_columns;
    // The newest header is tried first, and a file that takes it gets every column.
    if (tilekit::open_csv_append(log.file, path, readings_header, "readings file", error))
        return true;
    // A file of an earlier version goes on in its own columns rather than being refused.
    struct Older {
        const char* header;
        std::size_t columns;
        const char* named;
    };
    constexpr Older older[] = {{readings_header_link_columns, readings_columns_link, "24-column"},
                               {readings_header_ten_columns, readings_columns_old, "ten-column"}};
    for (const Older& version : older) {
        // Kept apart from `error`, so that when no header fits the caller still gets the message
        // of the first attempt, which names the current header.
        std::string older_error;
        if (!tilekit::open_csv_append(log.file, path, version.header, "readings file", older_error))
            continue;
        // From here on rows are cut to the older file's columns, and the echo figures are dropped
        // without a further message.
        log.columns = version.columns;
        std::fprintf(err,
                     "airplot: readings file %s has the older %s header; writing those columns "
                     "only\n",
                     path.c_str(), version.named);
        std::fflush(err);
        return true;
    }
    return false;
}

// A null `reading` writes a gap row. The place and the number of columns come from the log, so
// they stay the same for the whole run.
void log_reading(ReadingsLog& log, std::int64_t unix_ms, const std::string& interface_name,
                 long sample, const Sample* reading, const PingFigures* ping) {
    tilekit::append_csv_line(log.file, readings_row(unix_ms, log.place, interface_name, sample,
                                                    reading, log.columns, ping));
}

void ReadingsLog::take(const LiveTick& tick) {
    log_reading(*this, tick.unix_ms, tick.interface, tick.sample, tick.reading, tick.ping);
    // Readings that go nowhere are no survey: the run ends as a stop signal would end it.
    if (file.removed) tilekit::request_stop();
}

}  // namespace airplot

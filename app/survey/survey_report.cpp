// SPDX-License-Identifier: MIT
#include "app/survey/survey_report.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "app/core/link_change.h"
#include "app/survey/readings_log.h"

namespace airplot {
namespace {

// The columns of the link's details, counted from 0, in rows that have them.
constexpr std::size_t ssid_column = 10;
constexpr std::size_t channel_column = 11;
constexpr std::size_t tx_packets_column = 18;
constexpr std::size_t tx_retries_column = 19;

// Indexes into report_qualities.
constexpr std::size_t excellent_band = 0, good_band = 1, weak_band = 3, none_band = 4;

// A place wants attention when this share of its seconds, or more, is weak or without signal.
constexpr long attention_percent = 20;

template <typename Number>
bool read_number(std::string_view text, Number& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

// "2026-12-22T09:15:02.481Z": digits where the pattern has them, the separators as they are.
bool valid_timestamp(std::string_view text) {
    constexpr std::string_view pattern = "dddd-dd-ddTdd:dd:dd.dddZ";
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == 'd' ? !digit : text[i] != pattern[i]) return false;
    }
    return true;
}

std::string shown_place(const std::string& place) {
    return place.empty() ? "(none)" : place;
}

// In dBm; only for a place with readings.
double average_level(const PlaceTally& tally) {
    return static_cast<double>(tally.level_sum) / static_cast<double>(tally.readings);
}

// The share of a place's seconds at "good" or better, compared as exact fractions.
bool larger_good_share(const PlaceTally& a, const PlaceTally& b) {
    const long long a_good = a.rows_by_quality[excellent_band] + a.rows_by_quality[good_band];
    const long long b_good = b.rows_by_quality[excellent_band] + b.rows_by_quality[good_band];
    return a_good * (b.readings + b.gaps) > b_good * (a.readings + a.gaps);
}

// "avg -80.5 dBm", or "no readings".
std::string attention_average(const PlaceTally& tally) {
    if (tally.readings == 0) return "no readings";
    char text[48];
    std::snprintf(text, sizeof text, "avg %.1f dBm", average_level(tally));
    return text;
}

std::string format_tally(const PlaceTally& tally) {
    const long rows = tally.readings + tally.gaps;
    char min[16] = "-", avg[32] = "-", max[16] = "-";
    if (tally.readings > 0) {
        std::snprintf(min, sizeof min, "%d", tally.min);
        std::snprintf(avg, sizeof avg, "%.1f", average_level(tally));
        std::snprintf(max, sizeof max, "%d", tally.max);
    }
    const auto& by = tally.rows_by_quality;
    char line[256];
    std::snprintf(
        line, sizeof line, "%-16.16s %8ld %5ld %5s %6s %5s %9d%% %4d%% %4d%% %4d%% %4d%%\n",
        shown_place(tally.place).c_str(), tally.readings, tally.gaps, min, avg, max,
        rounded_percent(by[0], rows), rounded_percent(by[1], rows), rounded_percent(by[2], rows),
        rounded_percent(by[3], rows), rounded_percent(by[4], rows));
    return line;
}

// An empty field is unknown; anything else must read as a number.
template <typename Number>
bool read_optional(std::string_view text, std::optional<Number>& value) {
    if (text.empty()) return true;
    Number number{};
    if (!read_number(text, number)) return false;
    value = number;
    return true;
}

// from_chars for doubles is not in every standard library this builds with.
bool read_decimal(std::string_view text, std::optional<double>& value) {
    if (text.empty()) return true;
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const double number = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || errno != 0 || !std::isfinite(number)) return false;
    value = number;
    return true;
}

// True when `text` ends inside a quoted field: the record goes on after the line break.
bool inside_quotes(std::string_view text) {
    return std::count(text.begin(), text.end(), '"') % 2 != 0;
}

// A quoted field (an SSID of at most ssid_line_breaks_max line breaks) may hold a line break:
// joins the lines that follow `line` while its record is open, if that makes a row that
// parses. Otherwise `line` stays as it was and the lines read go back to `ahead`.
constexpr int ssid_line_breaks_max = 32;
template <typename Take>
void join_quoted_lines(std::string& line, std::deque<std::string>& ahead, Take take) {
    std::string joined = line;
    std::vector<std::string> read;
    std::string more;
    while (inside_quotes(joined) && read.size() < ssid_line_breaks_max && take(more)) {
        joined += "\n" + more;
        read.push_back(more);
    }
    ReadingsRecord record;
    if (!inside_quotes(joined) && parse_readings_record(joined, record, readings_columns)) {
        line = std::move(joined);
        return;
    }
    ahead.insert(ahead.begin(), read.begin(), read.end());
}

bool read_link_columns(const std::vector<std::string>& fields, ReadingsRecord& record) {
    if (!read_decimal(fields[9], record.tx_bitrate_mbps)) return false;
    if (fields.size() < readings_columns) return true;
    if (!fields[ssid_column].empty()) record.ssid = fields[ssid_column];
    return read_optional(fields[channel_column], record.channel) &&
           read_optional(fields[tx_packets_column], record.tx_packets) &&
           read_optional(fields[tx_retries_column], record.tx_retries);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2.0;
}

// Whether the reading in `record` ended a roam, against the newest reading before it.
bool ends_roam(const LastReading& last, const ReadingsRecord& record) {
    if (!last.known || last.place != record.place || last.interface != record.interface ||
        record.sample <= last.sample)
        return false;  // another run: no roam between the two
    return roamed(last.bssid, last.ssid, record.bssid, record.ssid);
}

void add_access_point(SurveyReport& report, const ReadingsRecord& record) {
    // A reading that names no access point tells nothing of a roam either way.
    if (record.gap || record.bssid.empty()) return;
    const bool roam = ends_roam(report.last, record);
    report.last = {true, record.place, record.interface, record.sample, record.bssid, record.ssid};
    auto tally = std::find_if(report.access_points.begin(), report.access_points.end(),
                              [&](const AccessPointTally& t) {
                                  return t.place == record.place && t.bssid == record.bssid;
                              });
    if (tally == report.access_points.end()) {
        tally = report.access_points.insert(report.access_points.end(), AccessPointTally{});
        tally->place = record.place;
        tally->bssid = record.bssid;
    }
    if (!tally->ssid) tally->ssid = record.ssid;
    if (!tally->channel) tally->channel = record.channel;
    ++tally->readings;
    tally->levels.push_back(record.level);
    if (record.tx_bitrate_mbps) tally->tx_bitrates.push_back(*record.tx_bitrate_mbps);
    if (record.tx_packets && record.tx_retries) {
        tally->tx_packets += *record.tx_packets;
        tally->tx_retries += *record.tx_retries;
    }
    if (roam) ++tally->roams_in;
}

std::string format_access_point(const AccessPointTally& tally, long place_readings) {
    std::vector<double> levels(tally.levels.begin(), tally.levels.end());
    char channel[16] = "-", median_tx[32] = "-", retries[32] = "-", median_dbm[32];
    if (tally.channel) std::snprintf(channel, sizeof channel, "%d", *tally.channel);
    std::snprintf(median_dbm, sizeof median_dbm, "%.1f", median(levels));
    if (!tally.tx_bitrates.empty())
        std::snprintf(median_tx, sizeof median_tx, "%.1f", median(tally.tx_bitrates));
    if (tally.tx_packets > 0)
        std::snprintf(
            retries, sizeof retries, "%.1f",
            100.0 * static_cast<double>(tally.tx_retries) / static_cast<double>(tally.tx_packets));
    const std::string ssid = tally.ssid ? shown_ssid(*tally.ssid) : "-";
    char line[320];
    std::snprintf(line, sizeof line,
                  "%-16.16s %-18.18s %-16.16s %8s %9ld %5d%% %11s %15s %8s %9ld\n",
                  shown_place(tally.place).c_str(), tally.bssid.c_str(), ssid.c_str(), channel,
                  tally.readings, rounded_percent(tally.readings, place_readings), median_dbm,
                  median_tx, retries, tally.roams_in);
    return line;
}

std::string format_access_points(const SurveyReport& report) {
    if (report.access_points.empty()) return {};
    std::string text = std::string("\n") + access_point_header;
    for (const PlaceTally& place : report.places) {
        std::vector<const AccessPointTally*> here;
        for (const AccessPointTally& tally : report.access_points)
            if (tally.place == place.place) here.push_back(&tally);
        std::stable_sort(here.begin(), here.end(),
                         [](const AccessPointTally* a, const AccessPointTally* b) {
                             return a->readings > b->readings;
                         });
        for (const AccessPointTally* tally : here)
            text += format_access_point(*tally, place.readings);
    }
    return text;
}

// One line of `file` without its line end (and a carriage return before it); false at the end.
bool next_line(std::FILE* file, std::string& line, bool& failed) {
    char* buffer = nullptr;
    std::size_t capacity = 0;
    errno = 0;
    const ssize_t length = getline(&buffer, &capacity, file);
    if (length < 0) {
        failed = std::ferror(file) != 0;
        std::free(buffer);
        return false;
    }
    line.assign(buffer, static_cast<std::size_t>(length));
    std::free(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace

bool split_csv_record(std::string_view row, std::vector<std::string>& fields) {
    fields.clear();
    std::string field;
    std::size_t i = 0;
    for (;;) {
        field.clear();
        if (i < row.size() && row[i] == '"') {
            // A quoted field: up to the quote that is not doubled.
            for (++i;; ++i) {
                if (i >= row.size()) return false;
                if (row[i] != '"') {
                    field += row[i];
                } else if (i + 1 < row.size() && row[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
            if (i < row.size() && row[i] != ',') return false;
        } else {
            const std::size_t comma = std::min(row.find(',', i), row.size());
            field.assign(row.substr(i, comma - i));
            i = comma;
        }
        fields.push_back(field);
        if (i >= row.size()) return true;
        ++i;  // the comma
    }
}

bool parse_readings_record(std::string_view row, ReadingsRecord& record, std::size_t columns) {
    std::vector<std::string> fields;
    if (!split_csv_record(row, fields) || fields.size() != columns) return false;
    long sample = 0;
    if (!valid_timestamp(fields[0]) || !read_number(fields[3], sample)) return false;
    const auto quality = std::find(report_qualities.begin(), report_qualities.end(), fields[6]) -
                         report_qualities.begin();
    if (quality == static_cast<long>(report_qualities.size())) return false;
    const bool gap = fields[6] == "none";
    ReadingsRecord parsed;
    parsed.place = fields[1];
    parsed.interface = fields[2];
    parsed.sample = sample;
    parsed.gap = gap;
    parsed.quality = static_cast<std::size_t>(quality);
    if (gap) {
        if (!fields[4].empty() || !fields[5].empty()) return false;
    } else {
        int link = 0;
        if (!read_number(fields[4], parsed.level) || !read_number(fields[5], link)) return false;
        parsed.bssid = fields[7];
        if (!read_link_columns(fields, parsed)) return false;
    }
    record = std::move(parsed);
    return true;
}

void add_record(PlaceTally& tally, const ReadingsRecord& record) {
    ++tally.rows_by_quality[record.quality];
    if (record.gap) {
        ++tally.gaps;
        return;
    }
    tally.min = tally.readings ? std::min(tally.min, record.level) : record.level;
    tally.max = tally.readings ? std::max(tally.max, record.level) : record.level;
    tally.level_sum += record.level;
    ++tally.readings;
}

void add_row(SurveyReport& report, std::string_view row) {
    ReadingsRecord record;
    if (!parse_readings_record(row, record, report.columns)) {
        ++report.malformed;
        return;
    }
    auto place = std::find_if(report.places.begin(), report.places.end(),
                              [&](const PlaceTally& t) { return t.place == record.place; });
    if (place == report.places.end())
        place = report.places.insert(report.places.end(), PlaceTally{record.place});
    add_record(*place, record);
    add_record(report.all, record);
    add_access_point(report, record);
}

int rounded_percent(long count, long total) {
    if (total <= 0) return 0;
    // Whole numbers only: count * 100 / total rounded half up, exact for any file size.
    const long long scaled = static_cast<long long>(count) * 200 + total;
    return static_cast<int>(scaled / (2LL * total));
}

std::string format_table(const SurveyReport& report) {
    std::string text = report_header;
    for (const PlaceTally& place : report.places) text += format_tally(place);
    return text + format_tally(report.all);
}

std::vector<const PlaceTally*> ranked_places(const SurveyReport& report) {
    std::vector<const PlaceTally*> ranked;
    for (const PlaceTally& place : report.places) ranked.push_back(&place);
    auto better = [](const PlaceTally* a, const PlaceTally* b) {
        if (larger_good_share(*a, *b)) return true;
        if (larger_good_share(*b, *a)) return false;
        if (a->readings == 0 || b->readings == 0) return a->readings > 0 && b->readings == 0;
        return average_level(*a) > average_level(*b);
    };
    std::stable_sort(ranked.begin(), ranked.end(), better);
    return ranked;
}

std::string format_ranking(const SurveyReport& report) {
    std::string names;
    for (const PlaceTally* place : ranked_places(report))
        names += (names.empty() ? "" : ", ") + shown_place(place->place);
    return "ranking (best first): " + (names.empty() ? std::string("(no places)") : names) + "\n";
}

std::string format_attention(const SurveyReport& report) {
    std::string text;
    for (const PlaceTally& place : report.places) {
        const long rows = place.readings + place.gaps;
        const long without = place.rows_by_quality[none_band];
        const long weak = place.rows_by_quality[weak_band];
        if (rows == 0 || (without + weak) * 100 < attention_percent * rows) continue;
        std::string parts;
        auto add_part = [&](long count, const char* what) {
            const int percent = rounded_percent(count, rows);
            if (percent == 0) return;
            if (!parts.empty()) parts += ", ";
            parts += std::to_string(percent) + "% " + what;
        };
        add_part(without, "without signal");
        add_part(weak, "weak");
        text += "attention: " + shown_place(place.place) + ": " + parts + " (" +
                attention_average(place) + ")\n";
    }
    return text.empty() ? "attention: none\n" : text;
}

std::string format_report(const SurveyReport& report) {
    return format_table(report) + "\n" + format_ranking(report) + format_attention(report) +
           format_access_points(report);
}

int run_report(const std::string& path, std::FILE* out, std::FILE* err) {
    auto cannot_read = [&](int error) {
        std::fprintf(err, "error: cannot read readings file %s: %s\n", path.c_str(),
                     std::strerror(error ? error : EIO));
        return 2;
    };
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return cannot_read(errno);
    std::string line;
    bool failed = false;
    const bool has_first = next_line(file, line, failed);
    const bool has_header =
        has_first && (line == readings_header || line == readings_header_ten_columns);
    const std::string first_line = has_first ? line : std::string();
    SurveyReport report;
    report.columns = line == readings_header ? readings_columns : readings_columns_old;
    if (has_header) {
        std::deque<std::string> lines;  // read ahead for a record that did not go on
        auto take = [&](std::string& taken) {
            if (lines.empty()) return next_line(file, taken, failed);
            taken = std::move(lines.front());
            lines.pop_front();
            return true;
        };
        while (take(line)) {
            if (report.columns == readings_columns && inside_quotes(line))
                join_quoted_lines(line, lines, take);
            if (!line.empty()) add_row(report, line);
        }
    }
    const int read_errno = errno;
    std::fclose(file);
    if (failed) return cannot_read(read_errno);
    if (!has_header) {
        std::fprintf(err, "error: readings file %s has header '%s', expected '%s'\n", path.c_str(),
                     first_line.c_str(), readings_header);
        return 2;
    }
    std::fputs(format_report(report).c_str(), out);
    std::fflush(out);
    if (report.malformed > 0)
        std::fprintf(err, "report: %ld malformed row(s) skipped\n", report.malformed);
    return 0;
}

}  // namespace airplot

// SPDX-License-Identifier: MIT
#include "app/survey/survey_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/core/link_change.h"
#include "app/survey/readings_log.h"
#include "app/survey/scan_log.h"
#include "app/survey/scan_report.h"
#include "toolkit/record/csv_file.h"
#include "toolkit/record/printable_text.h"

namespace airplot {
namespace {

// The columns of the link's details, counted from 0, in rows that have them.
constexpr std::size_t ssid_column = 10;
constexpr std::size_t channel_column = 11;
constexpr std::size_t tx_packets_column = 18;
constexpr std::size_t tx_retries_column = 19;
// The access points' table shows this many characters of an SSID.
constexpr std::size_t ssid_width = 16;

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

// The place column's width, in characters.
constexpr std::size_t place_width = 16;

// `text` cut to `width` characters and padded with spaces to them.
std::string fit_to_width(std::string_view text, std::size_t width) {
    std::string fitted(tilekit::utf8_prefix(text, width));
    fitted.append(width - tilekit::utf8_length(fitted), ' ');
    return fitted;
}

std::string shown_place(const std::string& place) {
    return place.empty() ? "(none)" : tilekit::printable_text(place);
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

// One table line; `shown` is the place column as the line shows it.
std::string format_tally(const PlaceTally& tally, const std::string& shown) {
    const long rows = tally.readings + tally.gaps;
    char min[16] = "-", avg[32] = "-", max[16] = "-";
    if (tally.readings > 0) {
        std::snprintf(min, sizeof min, "%d", tally.min);
        std::snprintf(avg, sizeof avg, "%.1f", average_level(tally));
        std::snprintf(max, sizeof max, "%d", tally.max);
    }
    const auto& by = tally.rows_by_quality;
    char line[512];
    std::snprintf(line, sizeof line, "%s %8ld %5ld %5s %6s %5s %9d%% %4d%% %4d%% %4d%% %4d%%\n",
                  fit_to_width(shown, place_width).c_str(), tally.readings, tally.gaps, min, avg,
                  max, rounded_percent(by[0], rows), rounded_percent(by[1], rows),
                  rounded_percent(by[2], rows), rounded_percent(by[3], rows),
                  rounded_percent(by[4], rows));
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
    std::snprintf(line, sizeof line, "%s %-18.18s %s %8s %9ld %5d%% %11s %15s %8s %9ld\n",
                  fit_to_width(shown_place(tally.place), place_width).c_str(), tally.bssid.c_str(),
                  fit_to_width(ssid, ssid_width).c_str(), channel, tally.readings,
                  rounded_percent(tally.readings, place_readings), median_dbm, median_tx, retries,
                  tally.roams_in);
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

// The place columns of the table: each place cut to the column, and where two places would
// show the same, "[n]" at the end of both and the full name on note line n below the table.
struct PlaceColumn {
    std::vector<std::string> shown;
    std::vector<std::string> notes;
};

// "[n]": how a cut place points to its note.
std::string note_mark(std::size_t note) {
    char mark[32];
    std::snprintf(mark, sizeof mark, "[%zu]", note);
    return mark;
}

PlaceColumn place_column(const std::vector<PlaceTally>& places) {
    PlaceColumn column;
    std::vector<std::string> cut;
    for (const PlaceTally& place : places)
        cut.emplace_back(tilekit::utf8_prefix(shown_place(place.place), place_width));
    for (std::size_t i = 0; i < places.size(); ++i) {
        const std::string full = shown_place(places[i].place);
        if (std::count(cut.begin(), cut.end(), cut[i]) < 2) {
            column.shown.push_back(full);
            continue;
        }
        column.notes.push_back(full);
        const std::string mark = note_mark(column.notes.size());
        column.shown.push_back(std::string(tilekit::utf8_prefix(full, place_width - mark.size())) +
                               mark);
    }
    return column;
}

// Why a file cannot be read as a readings file before anything is read from it; empty when
// it can. Regular files, FIFOs and character devices can.
std::string unreadable_kind(const struct stat& status) {
    if (S_ISDIR(status.st_mode)) return std::strerror(EISDIR);
    if (S_ISBLK(status.st_mode)) return "a block device, not a readings file";
    if (S_ISSOCK(status.st_mode)) return "a socket, not a readings file";
    return "";
}

}  // namespace

bool parse_readings_record(std::string_view row, ReadingsRecord& record, std::size_t columns) {
    std::vector<std::string> fields;
    if (!tilekit::split_csv_fields(row, fields) || fields.size() != columns) return false;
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
    if (report.on_record) report.on_record(record);
}

int rounded_percent(long count, long total) {
    if (total <= 0) return 0;
    // Whole numbers only: count * 100 / total rounded half up, exact for any file size.
    const long long scaled = static_cast<long long>(count) * 200 + total;
    return static_cast<int>(scaled / (2LL * total));
}

LineReader::LineReader(int fd) : fd_(fd) {}

ReadLine LineReader::next(std::size_t limit, std::string& line) {
    line.clear();
    bool any = false;  // a byte of this line was read
    for (;;) {
        if (start_ == end_ && !refill()) {
            if (failed_) return ReadLine::failed;
            const bool was_dropping = dropping_;
            dropping_ = false;
            // The last line without a line end still counts.
            if (!any || was_dropping) return ReadLine::end;
            return finish(line);
        }
        const char* begin = buffer_ + start_;
        const auto* feed = static_cast<const char*>(std::memchr(begin, '\n', end_ - start_));
        const std::size_t length = feed ? static_cast<std::size_t>(feed - begin) : end_ - start_;
        if (dropping_) {
            // The rest of a line that was too long, read and dropped, never kept.
            start_ += length + (feed ? 1 : 0);
            dropping_ = !feed;
            continue;
        }
        const std::size_t room = limit - line.size();
        if (length > room) {
            line.append(begin, room);
            start_ += room;
            dropping_ = true;
            return ReadLine::too_long;
        }
        line.append(begin, length);
        any = true;
        start_ += length;
        if (feed) {
            ++start_;
            return finish(line);
        }
    }
}

bool LineReader::refill() {
    start_ = end_ = 0;
    for (;;) {
        const ssize_t n = read(fd_, buffer_, sizeof buffer_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failed_ = true;
            error_ = errno;
        }
        if (n <= 0) return false;
        end_ = static_cast<std::size_t>(n);
        return true;
    }
}

ReadLine LineReader::finish(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return ReadLine::line;
}

std::string format_table(const SurveyReport& report) {
    std::string text = report_header;
    const PlaceColumn column = place_column(report.places);
    for (std::size_t i = 0; i < report.places.size(); ++i)
        text += format_tally(report.places[i], column.shown[i]);
    text += format_tally(report.all, report.all.place);
    for (std::size_t i = 0; i < column.notes.size(); ++i)
        text += note_mark(i + 1) + " " + column.notes[i] + "\n";
    return text;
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

int open_report_input(const std::string& path, std::string& reason) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0) {
        reason = std::strerror(errno);
        if (fd >= 0) close(fd);
        return -1;
    }
    reason = unreadable_kind(status);
    if (!reason.empty()) {
        close(fd);
        return -1;
    }
    // A writer that comes later is waited for as any reader waits for its data.
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

ReadLine next_report_record(LineReader& reader, std::string& record) {
    ReadLine read = reader.next(report_row_limit, record);
    std::string more;
    while (read == ReadLine::line && tilekit::csv_record_open(record)) {
        const ReadLine next = reader.next(report_row_limit, more);
        // A quote left open at the end: the record is what there is, and malformed.
        if (next == ReadLine::end) return ReadLine::line;
        if (next == ReadLine::failed) return next;
        if (next == ReadLine::too_long || record.size() + 1 + more.size() > report_row_limit)
            return ReadLine::too_long;
        record += '\n';
        record += more;
    }
    return read;
}

int run_report(const std::string& path, std::FILE* out, std::FILE* err,
               const RecordSink& on_record) {
    auto cannot_read = [&](const std::string& reason) {
        std::fprintf(err, "error: cannot read readings file %s: %s\n", path.c_str(),
                     reason.c_str());
        return 2;
    };
    std::string reason;
    const int fd = open_report_input(path, reason);
    if (fd < 0) return cannot_read(reason);
    LineReader reader(fd);
    std::string line;
    const ReadLine first = reader.next(tilekit::csv_first_line_limit, line);
    const bool has_header =
        first == ReadLine::line && (line == readings_header || line == readings_header_ten_columns);
    // A first line past the limit is shown by what the limit kept of it.
    const std::string first_line = first == ReadLine::end ? std::string() : line;
    SurveyReport report;
    report.columns = line == readings_header ? readings_columns : readings_columns_old;
    report.on_record = on_record;
    ReadLine read = first;
    if (has_header)
        while ((read = next_report_record(reader, line)) != ReadLine::end &&
               read != ReadLine::failed) {
            if (read == ReadLine::too_long)
                ++report.malformed;
            else if (!line.empty())
                add_row(report, line);
        }
    close(fd);
    if (read == ReadLine::failed)
        return cannot_read(std::strerror(reader.error() ? reader.error() : EIO));
    if (!has_header) {
        const std::string shown = tilekit::printable_excerpt(first_line);
        std::fprintf(err, "error: readings file %s has header '%s', expected '%s'\n", path.c_str(),
                     shown.c_str(), readings_header);
        return 2;
    }
    std::fputs(format_report(report).c_str(), out);
    std::fflush(out);
    if (report.malformed > 0)
        std::fprintf(err, "report: %ld malformed row(s) skipped\n", report.malformed);
    return report_scan_file(scan_file_path(path), out, err);
}

}  // namespace airplot

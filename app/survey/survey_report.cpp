// SPDX-License-Identifier: MIT
#include "app/survey/survey_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/core/link_change.h"
#include "app/radio/channels.h"
#include "app/radio/ssid.h"
#include "app/survey/file_columns.h"
#include "app/survey/readings_log.h"
#include "app/survey/scan_log.h"
#include "app/survey/scan_report.h"
#include "toolkit/record/csv_file.h"
#include "toolkit/record/printable_text.h"

namespace airplot {
namespace {

// The columns of the readings file, counted from 0, as the report reads them.
constexpr std::size_t sample_column = 3, level_column = 4, link_column = 5, quality_column = 6,
                      bssid_column = 7, bitrate_column = 9;
// In rows that have the link's columns.
constexpr std::size_t ssid_column = 10, channel_column = 11, band_column = 12,
                      tx_packets_column = 18, tx_retries_column = 19;
// In rows that have the echo figures: each target's round trip, then its share lost.
constexpr std::size_t gateway_rtt_column = 24, gateway_loss_column = 25, internet_rtt_column = 26,
                      internet_loss_column = 27;
// The access points' table shows this many characters of an SSID.
constexpr std::size_t ssid_width = 16;
// The place column's width, in characters.
constexpr std::size_t place_width = 16;
// A BSSID's column: its 17 characters and a space.
constexpr std::size_t bssid_width = 18;

// Indexes into report_qualities.
constexpr std::size_t excellent_band = 0, good_band = 1, weak_band = 3, none_band = 4;

// A place wants attention when this share of its seconds, or more, is weak or without signal.
constexpr long attention_percent = 20;

std::string shown_place(const std::string& place) {
    return place.empty() ? "(none)" : tilekit::printable_text(place);
}

// The place column: "(none)" for the empty place.
std::string place_cell(const std::string& place, std::size_t width) {
    return place.empty() ? tilekit::printable_column("(none)", width)
                         : tilekit::printable_column(place, width);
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

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// `text` right-aligned in `width` characters (it is plain ASCII).
std::string right(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// "avg -80.5 dBm", or "no readings".
std::string attention_average(const PlaceTally& tally) {
    if (tally.readings == 0) return "no readings";
    return "avg " + formatted("%.1f", average_level(tally)) + " dBm";
}

// One table line; `cell` is the place column, cut and padded already.
std::string format_tally(const PlaceTally& tally, const std::string& cell) {
    const long rows = tally.readings + tally.gaps;
    std::string min = "-", avg = "-", max = "-";
    if (tally.readings > 0) {
        min = std::to_string(tally.min);
        avg = formatted("%.1f", average_level(tally));
        max = std::to_string(tally.max);
    }
    std::string line = cell + " " + right(std::to_string(tally.readings), 8) + " " +
                       right(std::to_string(tally.gaps), 5) + " " + right(min, 5) + " " +
                       right(avg, 6) + " " + right(max, 5);
    const std::size_t widths[] = {9, 4, 4, 4, 4};
    for (std::size_t band = 0; band < report_qualities.size(); ++band) {
        line += ' ';
        line +=
            right(std::to_string(rounded_percent(tally.rows_by_quality[band], rows)), widths[band]);
        line += '%';
    }
    return line + "\n";
}

// The fields of the row being parsed, kept from row to row so that a large file does not
// allocate them anew for every row.
struct RowScratch {
    std::vector<std::string> fields;
    std::vector<std::optional<double>> numbers;
};

RowScratch& scratch() {
    thread_local RowScratch kept;
    return kept;
}

// Why the row's fields disagree with each other; empty when they do not.
std::string row_misfit(const std::vector<std::string>& fields, bool gap) {
    const char* quality = fields[quality_column].c_str();
    for (const std::size_t column : {level_column, link_column}) {
        const std::string name(readings_file_columns()[column].name);
        if (gap && !fields[column].empty()) return name + " given where quality is none";
        if (!gap && fields[column].empty())
            return name + " missing where quality is " + std::string(quality);
    }
    for (const std::size_t column :
         {gateway_rtt_column, gateway_loss_column, internet_rtt_column, internet_loss_column}) {
        if (column >= fields.size() || fields[column].empty()) continue;
        const std::string name(readings_file_columns()[column].name);
        if (gap) return name + " given where quality is none";
        // A round trip is the median of answered requests, so their share was written too.
        const bool round_trip = column == gateway_rtt_column || column == internet_rtt_column;
        if (round_trip && fields[column + 1].empty())
            return name + " without " + std::string(readings_file_columns()[column + 1].name);
    }
    if (fields.size() > band_column && !fields[channel_column].empty() &&
        !fields[band_column].empty()) {
        const WifiBand band = *band_named(fields[band_column]);
        if (!is_channel(band, std::stoi(fields[channel_column])))
            return "channel " + fields[channel_column] + " is not a channel of the " +
                   fields[band_column] + " GHz band";
    }
    return "";
}

template <typename Number>
std::optional<Number> number_at(const std::vector<std::optional<double>>& numbers,
                                std::size_t column) {
    if (column >= numbers.size() || !numbers[column]) return std::nullopt;
    return static_cast<Number>(*numbers[column]);
}

// Whether the reading in `record` ended a roam, against the newest reading before it.
bool ends_roam(const LastReading& last, const ReadingsRecord& record) {
    if (!last.known || last.place != record.place || last.interface != record.interface ||
        record.sample <= last.sample)
        return false;  // another run: no roam between the two
    return roamed(last.bssid, last.ssid, record.bssid, record.ssid);
}

void add_access_point(SurveyReport& report, std::size_t place, const ReadingsRecord& record) {
    // A reading that names no access point tells nothing of a roam either way.
    if (record.gap || record.bssid.empty()) return;
    const bool roam = ends_roam(report.last, record);
    report.last = {true, record.place, record.interface, record.sample, record.bssid, record.ssid};
    const AccessPointKey key{place, bssid_number(record.bssid)};
    const auto [found, added] =
        report.access_point_index.try_emplace(key, report.access_points.size());
    if (added) {
        report.access_points.emplace_back();
        report.access_points.back().place = place;
        report.access_points.back().bssid = key.bssid;
    }
    AccessPointTally& tally = report.access_points[found->second];
    if (!tally.ssid) tally.ssid = record.ssid;
    if (!tally.channel) tally.channel = record.channel;
    ++tally.readings;
    tally.levels.add(record.level);
    if (record.tx_bitrate_mbps) tally.tx_bitrates.add(*record.tx_bitrate_mbps);
    if (record.tx_packets && record.tx_retries) {
        tally.tx_packets += *record.tx_packets;
        tally.tx_retries += *record.tx_retries;
    }
    if (roam) ++tally.roams_in;
}

std::string format_access_point(const AccessPointTally& tally, const PlaceTally& place) {
    std::string channel = "-", median_tx = "-", retries = "-";
    if (tally.channel) channel = std::to_string(*tally.channel);
    if (tally.tx_bitrates.total() > 0) median_tx = formatted("%.1f", tally.tx_bitrates.median());
    if (tally.tx_packets > 0)
        retries = formatted("%.1f", 100.0L * static_cast<long double>(tally.tx_retries) /
                                        static_cast<long double>(tally.tx_packets));
    const std::string ssid = tally.ssid ? shown_ssid(*tally.ssid) : "-";
    return place_cell(place.place, place_width) + " " +
           tilekit::printable_column(bssid_text(tally.bssid), bssid_width) + " " +
           tilekit::printable_column(ssid, ssid_width) + " " + right(channel, 8) + " " +
           right(std::to_string(tally.readings), 9) + " " +
           right(std::to_string(rounded_percent(tally.readings, place.readings)) + "%", 6) + " " +
           right(formatted("%.1f", tally.levels.median()), 11) + " " + right(median_tx, 15) + " " +
           right(retries, 8) + " " + right(std::to_string(tally.roams_in), 9) + "\n";
}

// The place columns of the table: each place cut to the column, and where two places would
// show the same, "[n]" at the end of both and the full name on note line n below the table.
struct PlaceColumn {
    std::vector<std::string> shown;  // cut and padded
    std::vector<std::string> notes;
};

// "[n]": how a cut place points to its note.
std::string note_mark(std::size_t note) {
    return "[" + std::to_string(note) + "]";
}

PlaceColumn place_column(const std::vector<PlaceTally>& places) {
    PlaceColumn column;
    std::vector<std::string> cut;
    std::unordered_map<std::string, long> showing;  // how many places each cut text shows
    cut.reserve(places.size());
    for (const PlaceTally& place : places) {
        cut.push_back(place_cell(place.place, place_width));
        ++showing[cut.back()];
    }
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (showing[cut[i]] < 2) {
            column.shown.push_back(std::move(cut[i]));
            continue;
        }
        column.notes.push_back(shown_place(places[i].place));
        const std::string mark = note_mark(column.notes.size());
        column.shown.push_back(
            tilekit::printable_column(places[i].place, place_width - mark.size()) + mark);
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

void write_access_points(const SurveyReport& report, const TextSink& sink) {
    if (report.access_points.empty()) return;
    // By place in the table's order, then most readings first, then first seen.
    std::vector<std::size_t> order(report.access_points.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const AccessPointTally& x = report.access_points[a];
        const AccessPointTally& y = report.access_points[b];
        if (x.place != y.place) return x.place < y.place;
        if (x.readings != y.readings) return x.readings > y.readings;
        return a < b;
    });
    sink("\n");
    sink(access_point_header);
    for (const std::size_t i : order) {
        const AccessPointTally& tally = report.access_points[i];
        sink(format_access_point(tally, report.places[tally.place]));
    }
}

std::size_t AccessPointKeyHash::operator()(const AccessPointKey& key) const {
    return std::hash<std::uint64_t>()(key.bssid * 0x9E3779B97F4A7C15ull ^ key.place);
}

bool parse_readings_record(std::string_view row, ReadingsRecord& record, std::size_t columns,
                           std::string* why) {
    auto malformed = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    RowScratch& kept = scratch();
    std::vector<std::string>& fields = kept.fields;
    std::string misfit = split_row(row, columns, fields);
    if (!misfit.empty()) return malformed(std::move(misfit));
    const std::span<const ColumnRule> all = readings_file_columns();
    misfit = first_misfit(fields, all.first(std::min(columns, all.size())), kept.numbers);
    const bool gap = fields[quality_column] == "none";
    if (misfit.empty()) misfit = row_misfit(fields, gap);
    if (!misfit.empty()) return malformed(std::move(misfit));

    const auto& numbers = kept.numbers;
    ReadingsRecord parsed;
    parsed.place = std::move(fields[1]);
    parsed.interface = std::move(fields[2]);
    parsed.sample = *number_at<long>(numbers, sample_column);
    parsed.gap = gap;
    parsed.quality = static_cast<std::size_t>(
        std::find(report_qualities.begin(), report_qualities.end(), fields[quality_column]) -
        report_qualities.begin());
    if (!gap) {
        parsed.level = *number_at<int>(numbers, level_column);
        if (!fields[bssid_column].empty())
            parsed.bssid = bssid_text(bssid_number(fields[bssid_column]));
        parsed.tx_bitrate_mbps = number_at<double>(numbers, bitrate_column);
        if (columns > ssid_column && !fields[ssid_column].empty())
            parsed.ssid = std::move(fields[ssid_column]);
        parsed.channel = number_at<int>(numbers, channel_column);
        parsed.tx_packets = number_at<std::uint32_t>(numbers, tx_packets_column);
        parsed.tx_retries = number_at<std::uint32_t>(numbers, tx_retries_column);
    }
    parsed.ping = {number_at<double>(numbers, gateway_rtt_column),
                   number_at<double>(numbers, gateway_loss_column),
                   number_at<double>(numbers, internet_rtt_column),
                   number_at<double>(numbers, internet_loss_column)};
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

void add_row(SurveyReport& report, std::string_view row, long row_number) {
    ReadingsRecord record;
    std::string why;
    if (!parse_readings_record(row, record, report.columns, &why)) {
        count_malformed(report.malformed, row_number, why);
        return;
    }
    const auto [found, added] = report.place_index.try_emplace(record.place, report.places.size());
    if (added) report.places.push_back(PlaceTally{record.place});
    add_record(report.places[found->second], record);
    add_record(report.all, record);
    add_access_point(report, found->second, record);
    if (!record.gap) add_ping_row(report.ping, record.place, record.level, record.ping);
    if (report.on_record) report.on_record(record);
}

void count_malformed(MalformedRows& malformed, long row_number, const std::string& reason) {
    if (malformed.count++ > 0) return;
    malformed.first_row = row_number;
    malformed.first_reason = reason;
}

std::string malformed_note(const MalformedRows& malformed, const char* what) {
    return std::to_string(malformed.count) + " malformed " + what + " skipped (first: row " +
           std::to_string(malformed.first_row) + ", " + malformed.first_reason + ")";
}

std::string too_long_reason() {
    return "longer than " + std::to_string(report_row_limit) + " bytes";
}

int rounded_percent(long count, long total) {
    if (total <= 0) return 0;
    // Whole numbers only: count * 100 / total rounded half up, exact for any file size.
    const long long scaled = static_cast<long long>(count) * 200 + total;
    return static_cast<int>(scaled / (2LL * total));
}

LineReader::LineReader(int fd) : fd_(fd) {}

ReadLine LineReader::next(std::size_t limit, std::string& line) {
    const ReadLine read = next_line(limit, line);
    if (read == ReadLine::line || read == ReadLine::too_long) ++lines_;
    return read;
}

ReadLine LineReader::next_line(std::size_t limit, std::string& line) {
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

namespace {

// Each place's name with its cell as the first table shows it, in that table's order.
std::vector<std::pair<std::string, std::string>> shown_places(const SurveyReport& report) {
    std::vector<std::pair<std::string, std::string>> places;
    if (!report.ping.any) return places;  // only the echo table asks, and only when it shows
    PlaceColumn column = place_column(report.places);
    for (std::size_t i = 0; i < report.places.size(); ++i)
        places.emplace_back(report.places[i].place, std::move(column.shown[i]));
    return places;
}

}  // namespace

ReadLine LineReader::finish(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return ReadLine::line;
}

void write_table(const SurveyReport& report, const TextSink& sink) {
    sink(report_header);
    const PlaceColumn column = place_column(report.places);
    for (std::size_t i = 0; i < report.places.size(); ++i)
        sink(format_tally(report.places[i], column.shown[i]));
    sink(format_tally(report.all, tilekit::printable_column(report.all.place, place_width)));
    for (std::size_t i = 0; i < column.notes.size(); ++i)
        sink(note_mark(i + 1) + " " + column.notes[i] + "\n");
}

std::string format_table(const SurveyReport& report) {
    std::string text;
    write_table(report, [&](std::string_view part) { text += part; });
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

void write_report(const SurveyReport& report, const TextSink& sink) {
    write_table(report, sink);
    sink("\n");
    sink(format_ranking(report));
    sink(format_attention(report));
    write_access_points(report, sink);
    sink(format_ping_table(report.ping, shown_places(report)));
}

std::string format_report(const SurveyReport& report) {
    std::string text;
    write_report(report, [&](std::string_view part) { text += part; });
    return text;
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

ReadLine next_report_record(LineReader& reader, std::string& record, long& first_line) {
    ReadLine read = reader.next(report_row_limit, record);
    first_line = reader.lines();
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

namespace {

// The number of columns of a readings file whose header is `header`: the first columns of the
// table, as many as some version of the program wrote.
std::optional<std::size_t> readings_columns_of(std::string_view header) {
    const std::span<const ColumnRule> all = readings_file_columns();
    for (const std::size_t count : {readings_columns_old, readings_columns_link, readings_columns})
        if (count <= all.size() && header == header_of(all.first(count))) return count;
    return std::nullopt;
}

// Reads the rows after the header into `report`; false when the read failed.
bool read_rows(LineReader& reader, SurveyReport& report) {
    std::string record;
    long first_line = 0;
    for (;;) {
        const ReadLine read = next_report_record(reader, record, first_line);
        if (read == ReadLine::end) return true;
        if (read == ReadLine::failed) return false;
        if (read == ReadLine::too_long)
            count_malformed(report.malformed, first_line, too_long_reason());
        else if (!record.empty())
            add_row(report, record, first_line);
    }
}

}  // namespace

int run_report(const std::string& path, std::FILE* out, std::FILE* err,
               const RecordSink& on_record) {
    auto cannot_read = [&](int error) {
        std::fprintf(err, "error: cannot read readings file %s: %s\n", path.c_str(),
                     std::strerror(error ? error : EIO));
        return 2;
    };
    std::string reason;
    const int fd = open_report_input(path, reason);
    if (fd < 0) {
        std::fprintf(err, "error: cannot read readings file %s: %s\n", path.c_str(),
                     reason.c_str());
        return 2;
    }
    LineReader reader(fd);
    std::string line;
    const ReadLine first = reader.next(tilekit::csv_first_line_limit, line);
    SurveyReport report;
    const std::optional<std::size_t> columns =
        first == ReadLine::line ? readings_columns_of(line) : std::nullopt;
    const bool has_header = columns.has_value();
    if (columns) report.columns = *columns;
    report.on_record = on_record;
    const bool read = !has_header || read_rows(reader, report);
    close(fd);
    if (first == ReadLine::failed || !read) return cannot_read(reader.error());
    if (first == ReadLine::end) {
        std::fprintf(err, "error: readings file %s is empty\n", path.c_str());
        return 2;
    }
    if (!has_header) {
        // A first line past the limit is shown by what the limit kept of it.
        const std::string shown = tilekit::printable_excerpt(line);
        std::fprintf(err, "error: readings file %s has header '%s', expected '%s'\n", path.c_str(),
                     shown.c_str(), readings_header);
        return 2;
    }
    const bool none_read = report.malformed.count > 0 && report.all.readings + report.all.gaps == 0;
    if (!none_read) {
        write_report(report,
                     [&](std::string_view part) { std::fwrite(part.data(), 1, part.size(), out); });
        std::fflush(out);
    }
    if (report.malformed.count > 0)
        std::fprintf(err, "report: %s\n", malformed_note(report.malformed, "row(s)").c_str());
    if (none_read) return 2;
    return report_scan_file(scan_file_path(path), out, err);
}

}  // namespace airplot

// SPDX-License-Identifier: MIT
#include "app/survey/survey_report.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "app/survey/readings_log.h"

namespace airplot {
namespace {

constexpr std::size_t readings_fields = 10;

// Indexes into report_qualities.
constexpr std::size_t excellent_band = 0, good_band = 1, weak_band = 3, none_band = 4;

// A place wants attention when this share of its seconds, or more, is weak or without signal.
constexpr long attention_percent = 20;

std::vector<std::string_view> split_fields(std::string_view row) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t comma = row.find(',', start);
        fields.push_back(row.substr(start, comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return fields;
}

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

bool parse_readings_record(std::string_view row, ReadingsRecord& record) {
    const std::vector<std::string_view> fields = split_fields(row);
    if (fields.size() != readings_fields) return false;
    long sample = 0;
    if (!valid_timestamp(fields[0]) || !read_number(fields[3], sample)) return false;
    const auto quality = std::find(report_qualities.begin(), report_qualities.end(), fields[6]) -
                         report_qualities.begin();
    if (quality == static_cast<long>(report_qualities.size())) return false;
    const bool gap = fields[6] == "none";
    ReadingsRecord parsed;
    parsed.place = std::string(fields[1]);
    parsed.gap = gap;
    parsed.quality = static_cast<std::size_t>(quality);
    if (gap) {
        if (!fields[4].empty() || !fields[5].empty()) return false;
    } else {
        int link = 0;
        if (!read_number(fields[4], parsed.level) || !read_number(fields[5], link)) return false;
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
    if (!parse_readings_record(row, record)) {
        ++report.malformed;
        return;
    }
    auto place = std::find_if(report.places.begin(), report.places.end(),
                              [&](const PlaceTally& t) { return t.place == record.place; });
    if (place == report.places.end())
        place = report.places.insert(report.places.end(), PlaceTally{record.place});
    add_record(*place, record);
    add_record(report.all, record);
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
    return format_table(report) + "\n" + format_ranking(report) + format_attention(report);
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
    const bool has_header = has_first && line == readings_header;
    const std::string first_line = has_first ? line : std::string();
    SurveyReport report;
    if (has_header)
        while (next_line(file, line, failed))
            if (!line.empty()) add_row(report, line);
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

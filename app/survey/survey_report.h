// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace airplot {

// The quality bands of the report, in its column order.
inline constexpr std::array<const char*, 5> report_qualities = {"excellent", "good", "fair", "weak",
                                                                "none"};

inline constexpr const char* report_header =
    "place            readings  gaps   min    avg   max  excellent  good  fair  weak  none\n";

// One row of a readings file as the report needs it.
struct ReadingsRecord {
    std::string place;
    bool gap = false;
    int level = 0;            // dBm; a reading's only
    std::size_t quality = 0;  // index into report_qualities
};

// Parses a data row (without its line end). False when the row is malformed: not ten fields,
// a time stamp, sample or number that does not read, an unknown quality word, or a level
// where the word says "none" (and none where it does not).
bool parse_readings_record(std::string_view row, ReadingsRecord& record);

// What the report says of one place (or of all of them).
struct PlaceTally {
    std::string place;
    long readings = 0;
    long gaps = 0;
    int min = 0;
    int max = 0;
    long long level_sum = 0;
    std::array<long, report_qualities.size()> rows_by_quality{};
};

void add_record(PlaceTally& tally, const ReadingsRecord& record);

struct SurveyReport {
    std::vector<PlaceTally> places;  // in order of first appearance
    PlaceTally all{"all"};
    long malformed = 0;
};

// Adds one data row to the report, or counts it as malformed.
void add_row(SurveyReport& report, std::string_view row);

// `count` of `total` as a whole percent, halves away from zero; 0 of nothing.
int rounded_percent(long count, long total);

// The table: the header line, one line per place ("(none)" for the empty one), then "all".
std::string format_table(const SurveyReport& report);

// The places best first: by the share of their seconds at "good" or better, then by average
// level (a place without readings after those with one), then in table order.
std::vector<const PlaceTally*> ranked_places(const SurveyReport& report);

// "ranking (best first): kitchen, hall" and its line end; "(no places)" for a file without rows.
std::string format_ranking(const SurveyReport& report);

// In table order, "attention: hall: 30% without signal, 23% weak (avg -80.5 dBm)" for each place
// whose share of "weak" and "none" seconds is 20% or more, a share that rounds to 0% left out,
// and "(no readings)" for a place without any; "attention: none" when no place is.
std::string format_attention(const SurveyReport& report);

// The table, a blank line, the ranking and the attention lines.
std::string format_report(const SurveyReport& report);

// Reads the readings file at `path` and prints the table on `out`; a final note on `err` counts
// the malformed rows skipped. 0, or 2 after "error: cannot read readings file PATH: reason" or
// "error: readings file PATH has header '...', expected '...'" on `err`.
int run_report(const std::string& path, std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace airplot

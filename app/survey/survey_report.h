// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace airplot {

// The quality bands of the report, in its column order.
inline constexpr std::array<const char*, 5> report_qualities = {"excellent", "good", "fair", "weak",
                                                                "none"};

inline constexpr const char* report_header =
    "place            readings  gaps   min    avg   max  excellent  good  fair  weak  none\n";

inline constexpr const char* access_point_header =
    "place            bssid              ssid              channel  readings  share  median_dbm  "
    "median_tx_mbps  retries  roams_in\n";

// One row of a readings file as the report needs it.
struct ReadingsRecord {
    std::string place;
    std::string interface;
    long sample = 0;
    bool gap = false;
    int level = 0;            // dBm; a reading's only
    std::size_t quality = 0;  // index into report_qualities
    std::string bssid;        // empty: unknown
    std::optional<double> tx_bitrate_mbps;
    // Only in files with the link's columns.
    std::optional<std::string> ssid;
    std::optional<int> channel;
    std::optional<long long> tx_packets;
    std::optional<long long> tx_retries;
};

// Parses a data row (without its line end) of a file with `columns` columns (readings_columns
// or the older readings_columns_old). False when the row is malformed: another number of
// fields, a time stamp, sample or number that does not read, an unknown quality word, or a
// level where the word says "none" (and none where it does not).
bool parse_readings_record(std::string_view row, ReadingsRecord& record, std::size_t columns = 10);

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

// What the report says of one access point at one place.
struct AccessPointTally {
    std::string place;
    std::string bssid;
    std::optional<std::string> ssid;  // the first one given
    std::optional<int> channel;       // the first one given
    long readings = 0;
    std::vector<int> levels;
    std::vector<double> tx_bitrates;
    long long tx_packets = 0;  // over the readings that gave both counts
    long long tx_retries = 0;
    long roams_in = 0;
};

// The newest reading that named its access point before the row being added, to tell a roam:
// the readings of one run of one interface at one place, across its gaps.
struct LastReading {
    bool known = false;
    std::string place;
    std::string interface;
    long sample = 0;
    std::string bssid;
    std::optional<std::string> ssid;
};

// Takes each row the report reads well, besides the report: the maps' levels.
using RecordSink = std::function<void(const ReadingsRecord&)>;

struct SurveyReport {
    std::size_t columns = 10;        // of the file's rows
    std::vector<PlaceTally> places;  // in order of first appearance
    PlaceTally all{"all"};
    std::vector<AccessPointTally> access_points;  // in order of first appearance
    LastReading last;
    long malformed = 0;
    RecordSink on_record;  // may be empty
};

// Adds one data row to the report, or counts it as malformed.
void add_row(SurveyReport& report, std::string_view row);

// A data row of a readings file is read up to this many bytes; a longer one is malformed.
inline constexpr std::size_t report_row_limit = 64 * 1024;

enum class ReadLine {
    line,      // a line, without its line feed and a carriage return before it
    too_long,  // a line longer than the limit: the limit's bytes of it are kept, the rest dropped
    end,       // nothing more
    failed,    // the read failed; error() says why
};

// Reads the lines of a descriptor, each up to a limit, holding at most one buffer and one
// line in memory however long a line is.
class LineReader {
  public:
    explicit LineReader(int fd);
    // The next line, of at most `limit` bytes (its line feed not counted). A last line without
    // a line feed counts as a line. After too_long nothing more of that line has been read: the
    // next call drops the rest of it first.
    ReadLine next(std::size_t limit, std::string& line);
    int error() const { return error_; }

  private:
    bool refill();
    static ReadLine finish(std::string& line);

    int fd_;
    char buffer_[8192];
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    bool failed_ = false;
    int error_ = 0;
    bool dropping_ = false;  // inside a line that was too long
};

// Opens `path` for reading without waiting for a FIFO's writer: a FIFO that nobody writes to
// reads as empty. -1 with `reason` filled when it cannot be read (a directory, a block device
// or a socket among them).
int open_report_input(const std::string& path, std::string& reason);

// The next record of a report's input: a line, joined with the lines after it while a quoted
// field is open; too_long past report_row_limit.
ReadLine next_report_record(LineReader& reader, std::string& record);

// `count` of `total` as a whole percent, halves away from zero; 0 of nothing.
int rounded_percent(long count, long total);

// The table: the header line, one line per place ("(none)" for the empty one), then "all".
// Places are shown with their control characters escaped (printable_text), cut and padded to
// 16 characters; two places that would show the same end in "[n]", and line n below the table
// ("[n] " and the name) gives the full name.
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

// The table, a blank line, the ranking and the attention lines; then, when any reading named
// its access point, a blank line and the table of access points by place (in the first
// table's order), most readings first.
std::string format_report(const SurveyReport& report);

// Reads the readings file at `path` and prints the table on `out`; a final note on `err` counts
// the malformed rows skipped (rows longer than report_row_limit among them). 0, or 2 after
// "error: cannot read readings file PATH: reason" (also for a directory, a block device or a
// socket) or "error: readings file PATH has header '...', expected '...'" on `err`; the header
// is read up to csv_first_line_limit bytes and quoted as printable_excerpt shows it. A FIFO is
// opened without waiting for a writer; without one it reads as empty. `on_record` takes every
// row the report reads well.
int run_report(const std::string& path, std::FILE* out = stdout, std::FILE* err = stderr,
               const RecordSink& on_record = {});

}  // namespace airplot

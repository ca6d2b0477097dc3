// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/survey/ping_columns.h"
#include "app/survey/ping_report.h"
#include "app/survey/readings_log.h"
#include "app/survey/value_counts.h"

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
    std::string bssid;        // in lower case; empty: unknown
    std::optional<double> tx_bitrate_mbps;
    // Only in files with the link's columns.
    std::optional<std::string> ssid;
    std::optional<int> channel;
    std::optional<std::uint32_t> tx_packets;
    std::optional<std::uint32_t> tx_retries;
    PingColumns ping;  // only in files with the echo figures' columns
};

// Parses a data row (without its line end) of a file with `columns` columns (readings_columns
// or the older readings_columns_old). False when the row is malformed, with the first reason in
// `why` when given: "10 fields where the header has 24", "a double quote out of place", a field
// that does not fit its column (file_columns.h: a number out of its range, a BSSID that is not
// six hex pairs, an unknown quality word, ...), a level where the word says "none" (and none
// where it does not), or a channel that its band does not have.
bool parse_readings_record(std::string_view row, ReadingsRecord& record,
                           std::size_t columns = readings_columns_old, std::string* why = nullptr);

// What the report says of one place (or of all of them). Plain counts, so that a figure more
// is a field more.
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
    std::size_t place = 0;            // index into SurveyReport::places
    std::uint64_t bssid = 0;          // its six bytes (bssid_number)
    std::optional<std::string> ssid;  // the first one given
    std::optional<int> channel;       // the first one given
    long readings = 0;
    ValueCounts<int> levels;  // dBm, -256..63: never more than 320 values
    ValueCounts<double> tx_bitrates;
    // Over the readings that gave both counts; wide enough for any number of rows.
    unsigned __int128 tx_packets = 0;
    unsigned __int128 tx_retries = 0;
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

struct AccessPointKey {
    std::size_t place = 0;
    std::uint64_t bssid = 0;
    bool operator==(const AccessPointKey&) const = default;
};

struct AccessPointKeyHash {
    std::size_t operator()(const AccessPointKey& key) const;
};

// The malformed rows of a file: how many, and the first one's row number (the header being row
// 1) and reason.
struct MalformedRows {
    long count = 0;
    long first_row = 0;
    std::string first_reason;
};

void count_malformed(MalformedRows& malformed, long row_number, const std::string& reason);

// "10 malformed row(s) skipped (first: row 2, 10 fields where the header has 24)"; `what` is
// "row(s)" or "scan row(s)".
std::string malformed_note(const MalformedRows& malformed, const char* what);

struct SurveyReport {
    std::size_t columns = readings_columns_old;  // of the file's rows
    std::vector<PlaceTally> places;              // in order of first appearance
    std::unordered_map<std::string, std::size_t> place_index;
    PlaceTally all{"all"};
    std::vector<AccessPointTally> access_points;  // in order of first appearance
    std::unordered_map<AccessPointKey, std::size_t, AccessPointKeyHash> access_point_index;
    LastReading last;
    MalformedRows malformed;
    PingReport ping;
    RecordSink on_record;  // may be empty
};

// Adds one data row, the file's row `row_number`, to the report, or counts it as malformed.
void add_row(SurveyReport& report, std::string_view row, long row_number);

// A data row of a readings file is read up to this many bytes; a longer one is malformed.
inline constexpr std::size_t report_row_limit = 64 * 1024;

// Why a row past report_row_limit is malformed.
std::string too_long_reason();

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
    // The lines begun so far: the number of the line the last next() read.
    long lines() const { return lines_; }

  private:
    ReadLine next_line(std::size_t limit, std::string& line);
    bool refill();
    static ReadLine finish(std::string& line);

    int fd_;
    char buffer_[8192];
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    bool failed_ = false;
    int error_ = 0;
    bool dropping_ = false;  // inside a line that was too long
    long lines_ = 0;
};

// Opens `path` for reading without waiting for a FIFO's writer: a FIFO that nobody writes to
// reads as empty. -1 with `reason` filled when it cannot be read (a directory, a block device
// or a socket among them).
int open_report_input(const std::string& path, std::string& reason);

// The next record of a report's input: a line, joined with the lines after it while a quoted
// field is open; too_long past report_row_limit. `first_line` is the number of its first line.
ReadLine next_report_record(LineReader& reader, std::string& record, long& first_line);

// `count` of `total` as a whole percent, halves away from zero; 0 of nothing.
int rounded_percent(long count, long total);

// Where the report's text goes as it is made, a line or a part at a time: a string, or a stream
// (a large survey's report is never held whole).
using TextSink = std::function<void(std::string_view)>;

// The table: the header line, one line per place ("(none)" for the empty one), then "all".
// Places are shown with their control characters escaped (printable_text), cut and padded to
// 16 characters (printable_column: never inside an escape or a character); two places that
// would show the same end in "[n]", and line n below the table ("[n] " and the name) gives the
// full name.
std::string format_table(const SurveyReport& report);
void write_table(const SurveyReport& report, const TextSink& sink);

// The places best first: by the share of their seconds at "good" or better, then by average
// level (a place without readings after those with one), then in table order.
std::vector<const PlaceTally*> ranked_places(const SurveyReport& report);

// "ranking (best first): kitchen, hall" and its line end; "(no places)" for a file without rows.
std::string format_ranking(const SurveyReport& report);

// In table order, "attention: hall: 30% without signal, 23% weak (avg -80.5 dBm)" for each place
// whose share of "weak" and "none" seconds is 20% or more, a share that rounds to 0% left out,
// and "(no readings)" for a place without any; "attention: none" when no place is.
std::string format_attention(const SurveyReport& report);

// The table of access points by place (in the first table's order), most readings first,
// after a blank line; nothing when no reading named its access point.
void write_access_points(const SurveyReport& report, const TextSink& sink);

// The table, a blank line, the ranking and the attention lines, then the access points.
std::string format_report(const SurveyReport& report);
void write_report(const SurveyReport& report, const TextSink& sink);

// Reads the readings file at `path` and prints the report on `out`, then the scan file's part
// (scan_report.h); a final note on `err` counts the malformed rows skipped and names the first
// (malformed_note). 0; 2 after "error: cannot read readings file PATH: reason" (also for a
// directory, a block device or a socket), "error: readings file PATH is empty" or "error:
// readings file PATH has header '...', expected '...'" on `err` (the header read up to
// csv_first_line_limit bytes and quoted as printable_excerpt shows it), and after the note
// alone when every row is malformed. A FIFO is opened without waiting for a writer; without
// one it reads as empty.
// `on_record` takes every row the report reads well.
int run_report(const std::string& path, std::FILE* out = stdout, std::FILE* err = stderr,
               const RecordSink& on_record = {});

}  // namespace airplot

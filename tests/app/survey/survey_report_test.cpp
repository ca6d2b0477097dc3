// SPDX-License-Identifier: MIT
// The per-place report of a readings file: the rows it accepts, its arithmetic (shares rounded
// half away from zero, places in order of first appearance, the empty place, places without a
// reading), malformed rows skipped and counted, and the errors of a file it cannot use.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/signal_stats.h"
#include "app/survey/file_columns.h"
#include "app/survey/readings_log.h"
#include "app/survey/scan_log.h"
#include "app/survey/survey_report.h"
#include "tests/options/option_test_support.h"
#include "tests/support/files.h"

namespace {

namespace ts = testing_support;
using option_tests::CapturedStream;

// Files under the older header: the first ten columns alone.
const std::string kHeader = std::string(airplot::readings_header_ten_columns) + "\n";

// Builds a ten-field row with the last three empty. The quality is passed separately because the
// report counts its shares from the word in the row, not from the level. The place is inserted as
// it is, so a name with a comma has to be passed already quoted.
std::string reading(const std::string& place, int level, const std::string& quality) {
    return "2026-12-22T09:15:02.481Z," + place + ",wlan0,1," + std::to_string(level) + ",77," +
           quality + ",,,\n";
}

// The quality word the program writes with a level.
std::string quality_of(int level) {
    return airplot::quality_word(level);
}

// A gap keeps its time, place and sample number, leaves level and link empty and has the word none
// as its quality.
std::string gap(const std::string& place) {
    return "2026-12-22T09:15:03.481Z," + place + ",wlan0,2,,,none,,,\n";
}

TEST(RoundedPercent, HalvesAwayFromZero) {
    struct Case {
        long count, total;
        int percent;
    };
    // 1 of 8 is 12.5% and gives 13, 1 of 200 is exactly 0.5% and gives 1, and 1 of 201 falls just
    // below and gives 0. Because 399 of 400 gives 100, a rounded 100% does not mean that there
    // were no others. A total of 0 gives 0 instead of a division by zero.
    const Case cases[] = {
        {0, 0, 0},       {0, 5, 0},       {5, 5, 100}, {1, 3, 33},  {2, 3, 67},
        {1, 8, 13},      {3, 8, 38},      {1, 200, 1}, {1, 201, 0}, {1, 400, 0},
        {199, 200, 100}, {399, 400, 100}, {1, 6, 17},  {5, 6, 83},
    };
    for (const Case& c : cases)
        EXPECT_EQ(airplot::rounded_percent(c.count, c.total), c.percent)
            << c.count << " of " << c.total;
}

// The medians of the access points' table, from counts of each value: the same as sorting
// every value, below and above the point where the counts move from an array to a tree.
TEST(ValueCounts, MedianAsOfEveryValueSorted) {
    // Five distinct values more than the array takes, so the move to the tree happens while values
    // are being added.
    const std::size_t past_few = airplot::ValueCounts<double>::few_limit + 5;
    std::vector<double> descending, spread;
    // Distinct values in falling order, the reverse of the sorted order the median needs.
    for (std::size_t i = 0; i < past_few; ++i) descending.push_back(100.0 - static_cast<double>(i));
    // Steps of 37 modulo 101 visit the remainders out of order without repeating one before all
    // 101 were used, which gives unsorted values between 0.0 and 10.0.
    for (std::size_t i = 0; i < 3 * past_few; ++i)
        spread.push_back(static_cast<double>((i * 37) % 101) / 10);
    const std::vector<std::vector<double>> cases = {{},
                                                    {-50},
                                                    {-50, -60},
                                                    {-50, -60, -55},
                                                    {54, 54, 54, 65},
                                                    {65, 54, 54, 65},
                                                    descending,
                                                    spread,
                                                    [&] {
                                                        // Joins the two lists in a lambda called on the
                                                        // spot, so the mixed case has both value ranges in
                                                        // one count.
                                                        std::vector<double> both = spread;
                                                        both.insert(both.end(), descending.begin(),
                                                                    descending.end());
                                                        return both;
                                                    }()};
    for (const std::vector<double>& values : cases) {
        SCOPED_TRACE(values.size());
        airplot::ValueCounts<double> counts;
        for (const double value : values) counts.add(value);
        // The total counts repeated values each time, not once per distinct value.
        EXPECT_EQ(counts.total(), values.size());
        // The expected median is worked out independently, from a sorted copy of the values.
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t half = sorted.size() / 2;
        // The empty case is tested first, since half - 1 would wrap around for a size of 0. For
        // 54, 54, 65, 65 half is 2, and the mean of the values at 1 and 2 is 59.5.
        const double expected = sorted.empty()           ? 0
                                : sorted.size() % 2 == 1 ? sorted[half]
                                                         : (sorted[half - 1] + sorted[half]) / 2;
        EXPECT_DOUBLE_EQ(counts.median(), expected);
    }
}

TEST(ReadingsRecord, WhatARowMustHold) {
    struct Case {
        const char* what;
        std::string row;
        bool parses;
    };
    // Level and quality have to agree: the word none requires an empty level, and another quality
    // word requires a level. An empty place is allowed. The field count is exact, so nine and
    // eleven fields both fail.
    const Case cases[] = {
        {"reading", "2026-12-22T09:15:02.481Z,hall,wlan0,0,-56,77,good,,,", true},
        {"nl80211 reading",
         "2026-12-22T09:15:02.481Z,hall,wlp2s0,9,-40,100,excellent,a4:2b:b0:11:22:ff,5180,866.7",
         true},
        {"gap", "2026-12-22T09:15:02.481Z,,wlan0,3,,,none,,,", true},
        {"nine fields", "2026-12-22T09:15:02.481Z,hall,wlan0,0,-56,77,good,,", false},
        {"eleven fields", "2026-12-22T09:15:02.481Z,hall,wlan0,0,-56,77,good,,,,", false},
        {"bad time stamp", "2026-12-22 09:15:02,hall,wlan0,0,-56,77,good,,,", false},
        {"sample not a number", "2026-12-22T09:15:02.481Z,hall,wlan0,x,-56,77,good,,,", false},
        {"level not a number", "2026-12-22T09:15:02.481Z,hall,wlan0,0,-56dBm,77,good,,,", false},
        {"unknown quality", "2026-12-22T09:15:02.481Z,hall,wlan0,0,-56,77,great,,,", false},
        {"reading without a level", "2026-12-22T09:15:02.481Z,hall,wlan0,0,,77,good,,,", false},
        {"gap with a level", "2026-12-22T09:15:02.481Z,hall,wlan0,0,-56,,none,,,", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        airplot::ReadingsRecord record;
        // Called without a column count, the parser expects the ten columns of the older file.
        EXPECT_EQ(airplot::parse_readings_record(c.row, record), c.parses);
    }
}

// The report's output for a readings file holding `content`.
struct Report {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the report on a file of its own in a temporary directory and copies both streams out before
// the directory object goes away.
Report report_of(const std::string& content) {
    ts::TempDir dir;
    ts::write_file(dir.file("r.csv"), content);
    CapturedStream out, err;
    Report r;
    r.status = airplot::run_report(dir.file("r.csv"), out.file(), err.file());
    r.out = out.text();
    r.err = err.text();
    return r;
}

TEST(SurveyReport, OneRowPerPlaceInOrderThenAll) {
    // The kitchen comes back after the bedroom, so its rows must be collected under its first
    // position. The blank line before the cellar's gaps is passed over without being counted as
    // malformed.
    const std::string content =
        kHeader + reading("kitchen", -45, "excellent") + reading("kitchen", -62, "fair") +
        gap("kitchen") + reading("", -58, "good") + reading("bedroom upstairs west", -71, "weak") +
        gap("bedroom upstairs west") + reading("kitchen", -50, "excellent") + "not a row\n" + "\n" +
        gap("cellar") + gap("cellar");
    const Report r = report_of(content);
    EXPECT_EQ(r.status, 0);
    // Shares are taken over readings and gaps together: the kitchen has 3 readings and 1 gap, so
    // two excellent rows are 50%, and its average of -157 / 3 is -52.3 without the gap. Each share
    // is rounded by itself, so the last row adds up to 99%. The table cuts names at 16 characters,
    // the lines below it use them whole.
    EXPECT_EQ(
        r.out,
        "place            readings  gaps   min    avg   max  excellent  good  fair  weak  "
        "none\n"
        "kitchen                 3     1   -62  -52.3   -45        50%    0%   25%    0%   25%\n"
        "(none)                  1     0   -58  -58.0   -58         0%  100%    0%    0%    0%\n"
        "bedroom upstairs        1     1   -71  -71.0   -71         0%    0%    0%   50%   50%\n"
        "cellar                  0     2     -      -     -         0%    0%    0%    0%  100%\n"
        "all                     5     4   -71  -57.2   -45        22%   11%   11%   11%   44%\n"
        "\n"
        "ranking (best first): (none), kitchen, bedroom upstairs west, cellar\n"
        "attention: kitchen: 25% without signal (avg -52.3 dBm)\n"
        "attention: bedroom upstairs west: 50% without signal, 50% weak (avg -71.0 dBm)\n"
        "attention: cellar: 100% without signal (no readings)\n");
    // Counting the header as row 1, seven good rows come before the bad one, which makes it row 9.
    EXPECT_EQ(r.err,
              "report: 1 malformed row(s) skipped (first: row 9, 1 field where the header has "
              "10)\n");
}

// A file with just a header is a valid empty report with status 0: the total row has dashes for
// the levels it cannot compute.
TEST(SurveyReport, HeaderOnlyAndLineEnds) {
    Report r = report_of(kHeader);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(airplot::report_header) +
                         "all                     0     0     -      -     -         0%    0%    0%"
                         "    0%    0%\n"
                         "\n"
                         "ranking (best first): (no places)\n"
                         "attention: none\n");
    EXPECT_EQ(r.err, "");

    // Carriage returns before the line feeds, and no line feed after the last row.
    std::string crlf = kHeader.substr(0, kHeader.size() - 1) + "\r\n" +
                       "2026-12-22T09:15:02.481Z,hall,wlan0,0,-56,77,good,,,\r\n" +
                       "2026-12-22T09:15:03.481Z,hall,wlan0,1,-60,77,good,,,";
    r = report_of(crlf);
    EXPECT_EQ(r.status, 0);
    // The average of -56 and -60 is -58, so the last row counted although it has no line feed, and
    // the carriage returns were accepted in the header as well as in the rows.
    EXPECT_NE(r.out.find("hall                    2     0   -60  -58.0   -56         0%  100%"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "");
}

// The lines of `content` as a LineReader gives them with `limit`, each marked by its outcome.
std::vector<std::string> read_lines(const std::string& content, std::size_t limit) {
    int ends[2];
    if (pipe(ends) != 0) return {};
    // The longest content is about 150000 bytes, more than a pipe usually holds. Written from this
    // thread, it would block before the reader took a byte, so a second thread writes while this
    // one reads.
    std::thread writer([&] {
        [[maybe_unused]] const ssize_t n = write(ends[1], content.data(), content.size());
        // The reader sees the end of the input when the write end is closed; without this its last
        // call would wait for ever.
        close(ends[1]);
    });
    airplot::LineReader reader(ends[0]);
    std::vector<std::string> lines;
    std::string line;
    // The outcome is declared in the loop's header so that the condition can both assign and test
    // it; the loop stops at the end of the input.
    for (airplot::ReadLine read; (read = reader.next(limit, line)) != airplot::ReadLine::end;) {
        if (read == airplot::ReadLine::failed) break;
        // For a line past the limit the string holds the part that was kept, so the mark and that
        // part can be checked together.
        lines.push_back((read == airplot::ReadLine::too_long ? "long:" : "") + line);
    }
    // Joined before the read end is closed, because writing to a pipe without a reader raises
    // SIGPIPE. A thread object also has to be joined before it is destroyed.
    writer.join();
    close(ends[0]);
    return lines;
}

TEST(LineReader, LinesUpToTheLimitAndTheRestDropped) {
    using Lines = std::vector<std::string>;
    // A carriage return before the line feed is dropped, an empty line is still a line, and the
    // last one counts without a line feed.
    EXPECT_EQ(read_lines("a\nbb\r\n\nccc", 3), (Lines{"a", "bb", "", "ccc"}));
    EXPECT_EQ(read_lines("", 3), Lines{});
    // Three bytes fit a limit of three; the fourth makes the line too long. The next line starts
    // after the dropped rest.
    EXPECT_EQ(read_lines("abc\nabcd\nx\n", 3), (Lines{"abc", "long:abc", "x"}));
    // Far past the reader's buffer: only the limit's bytes are kept, the rest is read past.
    EXPECT_EQ(read_lines(std::string(100000, 'y') + "\nnext\n" + std::string(50000, 'z'), 4),
              (Lines{"long:yyyy", "next", "long:zzzz"}));
    // A line of exactly the limit, with its line feed one byte beyond, is not too long.
    EXPECT_EQ(read_lines(std::string(8192, 'q') + "\n", 8192), (Lines{std::string(8192, 'q')}));
}

TEST(SurveyReport, RowsPastTheLimitAndQuotedFields) {
    // Well formed apart from its length: the blanks alone reach the limit, so together with the
    // fields before them the row is past it.
    const std::string too_long = "2026-12-22T09:15:02.481Z,hall,wlan0,1,-56,77,good,,," +
                                 std::string(airplot::report_row_limit, ' ') + "\n";
    // The comma and the doubled quotes belong to the place, and the interface has a comma too;
    // splitting at each comma would give too many fields.
    const std::string quoted =
        "2026-12-22T09:15:02.481Z,\"porch, \"\"front\"\"\",\"we,t0\",1,"
        "-56,77,good,,,\n";
    // A line feed inside quotes does not end the record, so these two lines are one reading, and
    // the place shows the line feed escaped.
    const std::string two_lines =
        "2026-12-22T09:15:02.481Z,\"up\nstairs\",wlan0,1,-56,77,good,,,\n";
    // The last row opens a quote that is never closed, which makes it the second malformed one.
    // The note gives the reason of the first alone.
    const Report r = report_of(kHeader + too_long + quoted + two_lines + "2026,\"open\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nporch, \"front\"    "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nup\\x0astairs      "), std::string::npos) << r.out;
    EXPECT_EQ(r.err,
              "report: 2 malformed row(s) skipped (first: row 2, longer than 65536 bytes)\n");
}

TEST(SurveyReport, PlacesCutByCharactersAndTellApartBelowTheTable) {
    // Both names start with the same 16 characters, so a plain cut would give two identical rows.
    const std::string north = "living room north wing";
    const std::string south = "living room north hall";
    const std::string accented = "p\xc3\xa4\xc3\xa4tila \xc3\xa4\xc3\xa4ni \xe2\x96\x86";
    const Report r =
        report_of(kHeader + reading(north, -50, "excellent") + reading(south, -60, "good") +
                  reading(accented, -70, "fair") + reading("esc\x1b", -70, "fair"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = ts::lines_of(r.out);
    ASSERT_GE(lines.size(), 9u) << r.out;
    // The name is cut to 13 characters so that a three-character mark still fits into the 16, and
    // the notes below the table give the full names.
    EXPECT_EQ(lines[1].substr(0, 17), "living room n[1] ");
    EXPECT_EQ(lines[2].substr(0, 17), "living room n[2] ");
    // 14 characters in 20 bytes, padded to 16 characters.
    EXPECT_EQ(lines[3].substr(0, accented.size() + 3), accented + "   ");
    EXPECT_EQ(lines[4].substr(0, 17), "esc\\x1b          ");
    // After the header, four places and the total row, the notes begin at index 6.
    EXPECT_EQ(lines[6], "[1] " + north);
    EXPECT_EQ(lines[7], "[2] " + south);
    EXPECT_EQ(lines[8], "") << "the notes belong to the table, before its blank line";
    for (const std::string& line : lines) EXPECT_EQ(line.find('\x1b'), std::string::npos);
}

// `count` rows of `place` at `level` (its own quality word), or gaps without a level.
std::string rows_of(const std::string& place, int count, std::optional<int> level) {
    std::string rows;
    // A count of rows rather than a list of levels keeps the shares of the cases below easy to
    // work out.
    for (int i = 0; i < count; ++i)
        rows += level ? reading(place, *level, quality_of(*level)) : gap(place);
    return rows;
}

TEST(SurveyReport, RanksThePlacesAndNamesThoseThatWantAttention) {
    struct Case {
        const char* what;
        std::string rows;
        std::string verdict;  // what follows the table's blank line
    };
    // The first key is the unrounded share of good or better: 33 of 100 loses to 1 of 3 although
    // both print as 33%. Then the average decides: east has -63 and west -55 at equal shares. A
    // place needs 20% of its rows weak or without signal to be named, so 1 of 5 is and 1 of 6 is
    // not. The cellar's one gap in 251 rows rounds to 0% and is not mentioned.
    const Case cases[] = {
        {"best share of good first; twenty percent weak or without signal is attention",
         rows_of("bedroom", 3, -75) + rows_of("bedroom", 3, std::nullopt) +
             rows_of("bedroom", 4, -65) + rows_of("kitchen", 10, -45) +
             rows_of("living room", 6, -55) + rows_of("living room", 4, -62),
         "ranking (best first): kitchen, living room, bedroom\n"
         "attention: bedroom: 30% without signal, 30% weak (avg -69.3 dBm)\n"},
        {"no weak place and no gap", rows_of("hall", 2, -40) + rows_of("attic", 2, -66),
         "ranking (best first): hall, attic\nattention: none\n"},
        {"a share tie goes to the better average",
         rows_of("east", 1, -58) + rows_of("east", 1, -68) + rows_of("west", 1, -41) +
             rows_of("west", 1, -69),
         "ranking (best first): west, east\nattention: none\n"},
        {"shares that only round alike are no tie: 33 of 100 against one of three",
         rows_of("most", 33, -45) + rows_of("most", 67, -61) + rows_of("third", 1, -60) +
             rows_of("third", 2, -69),
         "ranking (best first): third, most\nattention: none\n"},
        {"a full tie keeps the table's order", rows_of("first", 2, -52) + rows_of("second", 2, -52),
         "ranking (best first): first, second\nattention: none\n"},
        {"a place with only gaps comes last, after an equal share with readings",
         rows_of("shed", 3, std::nullopt) + rows_of("porch", 3, -80),
         "ranking (best first): porch, shed\n"
         "attention: shed: 100% without signal (no readings)\n"
         "attention: porch: 100% weak (avg -80.0 dBm)\n"},
        {"exactly one in five is attention, one in six is not",
         rows_of("five", 4, -50) + rows_of("five", 1, std::nullopt) + rows_of("six", 5, -50) +
             rows_of("six", 1, -85),
         "ranking (best first): six, five\n"
         "attention: five: 20% without signal (avg -50.0 dBm)\n"},
        {"a part that rounds to 0% is left out",
         rows_of("cellar", 1, std::nullopt) + rows_of("cellar", 250, -80),
         "ranking (best first): cellar\nattention: cellar: 100% weak (avg -80.0 dBm)\n"},
        {"rows without a place are the place (none)",
         rows_of("", 2, std::nullopt) + rows_of("desk", 1, -70),
         "ranking (best first): desk, (none)\n"
         "attention: (none): 100% without signal (no readings)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same rows are also added directly, so the table part is compared with format_table
        // and the text written out in each case is just the ranking and attention lines.
        airplot::SurveyReport report;
        // The first row becomes number 2, as in the file with its header.
        long row_number = 1;
        for (const std::string& row : ts::lines_of(c.rows))
            airplot::add_row(report, row, ++row_number);
        const Report r = report_of(kHeader + c.rows);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, airplot::format_table(report) + "\n" + c.verdict);
    }
}

// Each of these ends with status 2 and one error line. Nothing goes to the output, so a script
// reading it never takes part of a table for a report.
TEST(SurveyReport, FilesItCannotUse) {
    ts::TempDir dir;
    ts::write_file(dir.file("empty.csv"), "");
    CapturedStream none, said;
    EXPECT_EQ(airplot::run_report(dir.file("empty.csv"), none.file(), said.file()), 2);
    EXPECT_EQ(said.text(), "error: readings file " + dir.file("empty.csv") + " is empty\n");
    EXPECT_EQ(none.text(), "");

    CapturedStream out, err;
    EXPECT_EQ(airplot::run_report(dir.file("absent.csv"), out.file(), err.file()), 2);
    EXPECT_EQ(err.text(), "error: cannot read readings file " + dir.file("absent.csv") +
                              ": No such file or directory\n");
    CapturedStream err2;
    // A directory in place of a file is reported with the system's own reason, like the missing
    // file above.
    EXPECT_EQ(airplot::run_report(dir.path(), out.file(), err2.file()), 2);
    EXPECT_EQ(err2.text(), "error: cannot read readings file " + dir.path() + ": Is a directory\n");

    struct Case {
        const char* what;
        std::string content;
        std::string shown;
    };
    // The header has to match as a whole: the newer header with one more column is refused
    // although it begins correctly. The shown text is cut after 80 characters of the file, and
    // escaping comes after the cut, so 80 NUL bytes print as 320 characters.
    const Case cases[] = {
        {"the event log", "timestamp,app,event,rx_bytes,tx_bytes\n2024,airplot,sample,1,2\n",
         "timestamp,app,event,rx_bytes,tx_bytes"},
        {"header with a column more", std::string(airplot::readings_header) + ",extra\n",
         std::string(airplot::readings_header).substr(0, 80) + "..."},
        // Quoted by its first 80 characters, its control characters escaped; a line past the
        // read limit is never held whole.
        {"control characters", "\x1b[2J\ttimestamp\x7f\n", "\\x1b[2J\\x09timestamp\\x7f"},
        {"header past the read limit", std::string(100000, 'h'), std::string(80, 'h') + "..."},
        {"NUL bytes without a line end", std::string(100000, '\0'),
         [] {
             std::string zeros;
             for (int i = 0; i < 80; ++i) zeros += "\\x00";
             return zeros + "...";
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same path is overwritten for each case, which keeps the expected messages alike
        // except for the shown header.
        ts::write_file(dir.file("r.csv"), c.content);
        CapturedStream quiet, errors;
        EXPECT_EQ(airplot::run_report(dir.file("r.csv"), quiet.file(), errors.file()), 2);
        // The message names the newer header as the expected one, even though a file under the
        // older ten columns is read as well.
        EXPECT_EQ(errors.text(), "error: readings file " + dir.file("r.csv") + " has header '" +
                                     c.shown + "', expected '" + airplot::readings_header + "'\n");
        EXPECT_EQ(quiet.text(), "");
    }
}

}  // namespace

namespace {

// The newer header with all 28 columns; a file's header decides how many fields each of its rows
// must have.
const std::string kLinkHeader = std::string(airplot::readings_header) + "\n";

// The order of the members is the order of the braces in the tests, so a new member belongs at the
// end. Columns a test leaves out stay empty, which is how the file writes a value that is not
// known.
struct LinkRow {
    std::string place;
    long sample;
    std::optional<int> level;  // none: a gap
    std::string bssid = "";
    std::string ssid = "";  // as written, quoted where it must be
    std::string channel = "";
    std::string tx_mbps = "";
    std::string packets = "";
    std::string retries = "";
};

// Places the given values in their columns and leaves the others empty, so that each row has 28
// fields. The quality is the word good for each reading whatever its level, so shares in tests
// using this helper do not follow from the levels.
std::string row_of(const LinkRow& r) {
    const std::string head =
        "2026-12-22T09:15:02.481Z," + r.place + ",wlan0," + std::to_string(r.sample) + ",";
    // A gap drops the link values too: a test that sets a BSSID without a level gets a row that
    // names no access point.
    if (!r.level) return head + ",,none,,,,,,,,,,,,,,,,,,,,,\n";
    return head + std::to_string(*r.level) + ",77,good," + r.bssid + ",," + r.tx_mbps + "," +
           r.ssid + "," + r.channel + ",,,,,,," + r.packets + "," + r.retries + ",,,,,,,,\n";
}

const char* const ap_a = "02:00:00:00:00:0a";
const char* const ap_b = "02:00:00:00:00:0b";
const char* const ap_c = "02:00:00:00:00:0c";

TEST(SurveyReport, AccessPointsByPlaceWithTheirRoams) {
    // The hall has six readings. The first access point has three of them, 50%, with the median
    // -52, and its retries are 10 of 110 packets, 9.1%. The second has two, 33%, with 5 of 100.
    // The reading without a BSSID stays in the six but in neither row. The two roams are counted
    // at the access point arrived at, one each.
    const LinkRow rows[] = {
        {"hall", 0, -50, ap_a, "home", "1", "65.0"},
        {"hall", 1, -55, ap_a, "home", "1", "58.5", "100", "10"},
        {"hall", 2, std::nullopt},
        // A reading whose access point nl80211 did not give: not counted, hides no roam.
        {"hall", 3, -57},
        // A roam across the gap, and back.
        {"hall", 4, -60, ap_b, "home", "36", "200.0", "50", "0"},
        {"hall", 5, -58, ap_b, "home", "36", "300.0", "50", "5"},
        {"hall", 6, -52, ap_a, "home", "1", "65.0", "10", "0"},
        // Another run: no roam from the hall's last reading.
        {"attic", 0, -70, ap_b, "home", "36"},
        // Another network is no roam either.
        {"attic", 1, -72, ap_c, "\"other,\"\"net\"\"\nupstairs\"", "149"},
        // The table alone: no access point.
        {"attic", 2, -75},
    };
    std::string content = kLinkHeader;
    for (const LinkRow& row : rows) content += row_of(row);
    const Report r = report_of(content);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The first blank line ends the table; what follows is checked separately.
    const std::size_t second = r.out.find("\n\n");
    ASSERT_NE(second, std::string::npos) << r.out;
    // One past the position found keeps the line feed of the table's last row in the comparison.
    EXPECT_EQ(r.out.substr(0, second + 1),
              std::string(airplot::report_header) +
                  "hall                    6     1   -60  -55.3   -50         0%   86%    0%    "
                  "0%   14%\n"
                  "attic                   3     0   -75  -72.3   -70         0%  100%    0%    "
                  "0%    0%\n"
                  "all                     9     1   -75  -61.0   -50         0%   90%    0%    "
                  "0%   10%\n");
    // After the ranking and attention lines, and a blank line of its own.
    EXPECT_EQ(
        r.out.substr(second + 2),
        "ranking (best first): attic, hall\nattention: none\n\n" +
            std::string(airplot::access_point_header) +
            "hall             02:00:00:00:00:0a  home                    1         3    50%"
            "       -52.0            65.0      9.1         1\n"
            "hall             02:00:00:00:00:0b  home                   36         2    33%"
            "       -59.0           250.0      5.0         1\n"
            "attic            02:00:00:00:00:0b  home                   36         1    33%"
            "       -70.0               -        -         0\n"
            "attic            02:00:00:00:00:0c  other,\"net\"\\x0au      149         1    33%"
            "       -72.0               -        -         0\n");
}

// The table of access points appears only when at least one reading names a BSSID, so older
// reports keep their form.
TEST(SurveyReport, NoAccessPointTableWithoutABssid) {
    // The older file from the table alone, and a newer one whose readings named no BSSID.
    for (const std::string& header : {kHeader, kLinkHeader}) {
        // The row has to be built for its header: a ten-field row under the newer header would be
        // malformed, and the check would pass for the wrong reason.
        const std::string content = header + (header == kHeader ? reading("hall", -50, "excellent")
                                                                : row_of({"hall", 0, -50}));
        const Report r = report_of(content);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.find("bssid"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
    // An older file's BSSID counts.
    const Report older = report_of(
        kHeader +
        "2026-12-22T09:15:02.481Z,hall,wlan0,0,-50,77,excellent,02:00:00:00:00:0a,2412,54.0\n");
    // The older file has no columns for SSID and channel, so both show a dash; the channel is not
    // worked out from the frequency of 2412. The bitrate is in the ten columns and is shown.
    EXPECT_NE(older.out.find(
                  "hall             02:00:00:00:00:0a  -                       -         1   100%"
                  "       -50.0            54.0        -         0\n"),
              std::string::npos)
        << older.out;
}

TEST(SurveyReport, RowsThatDoNotFitTheirHeaderAndTheFirstReason) {
    const std::string ten = "2026-12-22T09:15:02.481Z,hall,wlan0,0,-56,77,good,,,\n";
    // The one good row of the cases that use it, at the hall; its reading shows that the report
    // goes on after the malformed row or keeps what came before it.
    const std::string full = row_of({"hall", 1, -50, ap_a, "home", "1"});
    struct Case {
        const char* what;
        std::string content;
        std::string note;  // after "report: 1 malformed row(s) skipped "
    };
    // Each file holds one good reading and one malformed row, and the number in the note says
    // which of the two it was. In the last case the first 40 characters end inside the level, so
    // the fifth field is a cut number, but the field count is what gets reported.
    const Case cases[] = {
        {"ten fields under the newer header", kLinkHeader + ten + full,
         "(first: row 2, 10 fields where the header has 28)"},
        {"all fields under the older header", kHeader + ten + full,
         "(first: row 3, 28 fields where the header has 10)"},
        // The record goes on to the end of the file looking for its closing quote.
        {"a quote never closed", kLinkHeader + full + row_of({"hall", 0, -50, ap_a, "\"home"}),
         "(first: row 3, a double quote out of place)"},
        {"text after a closing quote",
         kLinkHeader + row_of({"hall", 0, -50, ap_a, "\"ho\"me"}) + full,
         "(first: row 2, a double quote out of place)"},
        {"a channel that is no number",
         kLinkHeader + row_of({"hall", 0, -50, ap_a, "home", "x"}) + full,
         "(first: row 2, channel 'x' is not a number)"},
        // A row another run left unfinished, ended by the next run's line end.
        {"a row cut short", kLinkHeader + full.substr(0, 40) + "\n" + full,
         "(first: row 2, 5 fields where the header has 28)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Report r = report_of(c.content);
        EXPECT_EQ(r.status, 0);
        // One reading at the hall: the good row counted and the malformed one left no trace in the
        // table.
        EXPECT_NE(r.out.find("hall                    1 "), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "report: 1 malformed row(s) skipped " + c.note + "\n");
    }
    // Every row malformed is no report: before, the table came out empty with status 0.
    std::string tens = kLinkHeader;
    for (int i = 0; i < 10; ++i) tens += ten;
    // Rows were there but none could be read, so the status is 2 and no table is printed, unlike a
    // file with only a header, which gives an empty table and status 0. The note still explains
    // why.
    const Report r = report_of(tens);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "report: 10 malformed row(s) skipped (first: row 2, 10 fields where the header has "
              "28)\n");
}

// The column tables the report checks rows against are the files' own headers, column for
// column: a column added to a header without its rule (or the other way) shows here.
TEST(FileColumns, TheTablesAreTheHeaders) {
    // The table is the one place with a rule for each column; joining its names must give the
    // header text the program writes.
    const auto readings = airplot::readings_file_columns();
    EXPECT_EQ(airplot::header_of(readings), airplot::readings_header);
    // The older file's columns are the first ten of the same table, so both kinds of file share
    // their rules. A new column can therefore go in only after those ten.
    EXPECT_EQ(airplot::header_of(readings.first(airplot::readings_columns_old)),
              airplot::readings_header_ten_columns);
    // The row parser is told this number as the field count, so it has to equal the size of the
    // table.
    EXPECT_EQ(readings.size(), airplot::readings_columns);
    EXPECT_EQ(airplot::header_of(airplot::scan_file_columns()), airplot::scan_file_header);
}

// A row of the newer file with every column filled, `value` in the column named `column`.
std::string full_row(const std::string& column = "", const std::string& value = "") {
    // In the order of the header, since the loop below finds the field to replace by the column's
    // index; a new column in the table needs a value here too. The values have to pass their rules
    // together, so that one replaced value is the one thing wrong with a row.
    std::vector<std::string> fields = {"2026-12-22T09:15:02.481Z",
                                       "hall",
                                       "wlan0",
                                       "1",
                                       "-50",
                                       "77",
                                       "excellent",
                                       "02:00:00:00:00:0a",
                                       "2412",
                                       "54.0",
                                       "home",
                                       "1",
                                       "2.4",
                                       "20",
                                       "-51",
                                       "-52",
                                       "65.0",
                                       "40.0",
                                       "100",
                                       "10",
                                       "1",
                                       "0",
                                       "-95",
                                       "30",
                                       "3.2",
                                       "0.0",
                                       "18.4",
                                       "20.0"};
    const auto columns = airplot::readings_file_columns();
    // An empty name matches no column and leaves the row as it is. A misspelt name would do the
    // same, and the case would then test the unchanged row.
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == column) fields[i] = value;
    std::string row;
    // The comma is left out while the row is still empty, which works because the time stamp comes
    // first and is not empty. Values are inserted without quoting.
    for (const std::string& field : fields) row += (row.empty() ? "" : ",") + field;
    return row;
}

// Before, levels of +-2147483647 dBm, channel 99999, negative counts and a bitrate of 1e308
// were taken (and sums of large counts overflowed), while 1e-320 made the row malformed.
TEST(ReadingsRecord, NumbersOutsideTheirRangesAreMalformed) {
    struct Case {
        const char* column;
        std::string value;
        std::string why;  // empty: the row reads
    };
    // Limits are tested on both sides, as with 63 and 64 dBm. Numbers too large for their type,
    // such as 1e999, are called out of range and not unreadable, and the reason quotes them as the
    // file has them. 1e-320 is below the smallest normal double and still reads. Frequency 5180
    // passes beside channel 1, so those two columns are not compared, while channel and band are:
    // 15 fails in the 2.4 GHz band.
    const Case cases[] = {
        {"level_dbm", "-256", ""},
        {"level_dbm", "63", ""},
        {"level_dbm", "-257", "level_dbm -257 outside -256..63"},
        {"level_dbm", "64", "level_dbm 64 outside -256..63"},
        {"level_dbm", "2147483647", "level_dbm 2147483647 outside -256..63"},
        {"level_dbm", "-2147483647", "level_dbm -2147483647 outside -256..63"},
        {"level_dbm", "-50.0", "level_dbm '-50.0' is not a number"},
        {"link_percent", "101", "link_percent 101 outside 0..100"},
        {"sample", "-1", "sample -1 outside 0..4294967295"},
        {"tx_packets", "4294967295", ""},
        {"tx_packets", "4294967296", "tx_packets 4294967296 outside 0..4294967295"},
        {"tx_retries", "-250", "tx_retries -250 outside 0..4294967295"},
        {"tx_packets", "9223372036854775807",
         "tx_packets 9223372036854775807 outside 0..4294967295"},
        {"tx_failed", "99999999999999999999",
         "tx_failed 99999999999999999999 outside 0..4294967295"},
        {"beacon_loss", "+5", "beacon_loss '+5' is not a number"},
        {"bitrate_mbps", "1e-320", ""},
        {"bitrate_mbps", "100000", ""},
        {"bitrate_mbps", "866.7", ""},
        {"bitrate_mbps", "100000.1", "bitrate_mbps 100000.1 outside 0..100000"},
        {"bitrate_mbps", "1e308", "bitrate_mbps 1e308 outside 0..100000"},
        {"bitrate_mbps", "1e999", "bitrate_mbps 1e999 outside 0..100000"},
        {"bitrate_mbps", "-1", "bitrate_mbps -1 outside 0..100000"},
        {"rx_bitrate_mbps", "inf", "rx_bitrate_mbps 'inf' is not a number"},
        {"expected_mbps", "nan", "expected_mbps 'nan' is not a number"},
        {"expected_mbps", "0x10", "expected_mbps '0x10' is not a number"},
        {"expected_mbps", " 5", "expected_mbps ' 5' is not a number"},
        {"freq_mhz", "5180", ""},
        {"freq_mhz", "2413", "freq_mhz 2413 is not a channel's frequency"},
        {"freq_mhz", "99999999999", "freq_mhz 99999999999 is not a channel's frequency"},
        {"channel", "14", ""},
        {"channel", "99999", "channel 99999 is not a channel"},
        {"channel", "0", "channel 0 is not a channel"},
        {"channel", "15", "channel 15 is not a channel of the 2.4 GHz band"},
        {"band_ghz", "7", "band_ghz '7' is not 2.4, 5 or 6"},
        {"width_mhz", "0", "width_mhz 0 outside 1..320"},
        {"noise_dbm", "-128", ""},
        {"noise_dbm", "128", "noise_dbm 128 outside -256..127"},
        {"busy_percent", "101", "busy_percent 101 outside 0..100"},
        {"gateway_rtt_ms", "1000", ""},
        {"gateway_rtt_ms", "1e-320", ""},
        {"gateway_rtt_ms", "1000.5", "gateway_rtt_ms 1000.5 outside 0..1000"},
        {"internet_loss_percent", "100.1", "internet_loss_percent 100.1 outside 0..100"},
        {"bssid", "02:00:00:00:00:0A", ""},
        {"bssid", "\x1b[2J", "bssid '\\x1b[2J' is not six hex pairs"},
        {"bssid", "02:00:00:00:00:0", "bssid '02:00:00:00:00:0' is not six hex pairs"},
        {"bssid", "02-00-00-00-00-0a", "bssid '02-00-00-00-00-0a' is not six hex pairs"},
        {"bssid", std::string(100, 'b'),
         "bssid '" + std::string(20, 'b') + "...' is not six hex pairs"},
        {"quality", "great", "quality 'great' is not a quality word"},
        {"timestamp", "2026-12-22 09:15:02", "timestamp '2026-12-22 09:15:02' is not a time stamp"},
        {"level_dbm", "", "level_dbm missing where quality is excellent"},
        {"quality", "none", "level_dbm given where quality is none"},
    };
    airplot::ReadingsRecord full;
    // The unchanged row has to read first; otherwise each refusal below could come from a fault in
    // the row itself.
    ASSERT_TRUE(airplot::parse_readings_record(full_row(), full, airplot::readings_columns));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.value);
        airplot::ReadingsRecord record;
        std::string why;
        // The expected reason also decides the expected result: an empty one means that the row
        // must read and that the reason must stay empty.
        EXPECT_EQ(airplot::parse_readings_record(full_row(c.column, c.value), record,
                                                 airplot::readings_columns, &why),
                  c.why.empty());
        EXPECT_EQ(why, c.why);
    }
}

// Three rows of the largest counts: the retries' share from sums that no longer overflow.
TEST(SurveyReport, LargestCountsSumWithoutOverflow) {
    // Each count is the largest the column takes, 4294967295. Three of them add up to 12884901885,
    // which does not fit into 32 bits.
    std::string content = kLinkHeader;
    for (int i = 0; i < 3; ++i)
        content += row_of({"hall", i, -50, ap_a, "home", "1", "54.0", "4294967295", "4294967295"});
    const Report r = report_of(content);
    EXPECT_EQ(r.status, 0) << r.err;
    // The retries equal the packets, so the share is 100.0% exactly; a sum that wrapped around in
    // one of the two would give another number. The 54.0 before it is the median bitrate and ties
    // the match to this row.
    EXPECT_NE(r.out.find(" 54.0    100.0 "), std::string::npos) << r.out;
}

}  // namespace

// SPDX-License-Identifier: MIT
// The report's scan section: the scan file written by the program's own row builder, read
// back per place.
#include "app/survey/scan_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/survey/readings_log.h"
#include "app/survey/scan_log.h"
#include "app/survey/survey_report.h"
#include "tests/app/scan/scan_test_networks.h"
#include "tests/support/files.h"
#include "tests/support/output_capture.h"

namespace {

namespace ts = testing_support;
using airplot::ScanNetwork;
using scan_testing::mhz_2_4;
using scan_testing::network;

// Milliseconds since the Unix epoch: 1798200000 seconds are 20812.5 days, so the time of day is
// 12:00:00 UTC.
constexpr std::int64_t noon = 1798200000000;

// Joins the program's own rows for one scan of a place. No header is added, and each row brings
// its own line end, so the result can follow a header line directly or be split with lines_of.
std::string rows(const std::string& place, const std::vector<ScanNetwork>& networks) {
    std::string text;
    for (const ScanNetwork& n : networks) text += airplot::scan_row(noon, place, n);
    return text;
}

TEST(ScanReport, RowsRoundTrip) {
    // The name holds a backslash followed by x2c as plain text, so a reader that decoded such
    // sequences would turn it into a comma. The missing signal must come back as missing, not as 0
    // dBm.
    ScanNetwork odd = network("a\\x2cb", 5180, std::nullopt, true);
    airplot::ScanRecord record;
    // The place has a comma and double quotes, so it survives only if the row builder quotes the
    // field and the parser undoes it.
    std::string row = airplot::scan_row(noon, "hall, \"upstairs\"", odd);
    // The parser takes a row without its line end, the way a line reader hands it over.
    row.pop_back();
    ASSERT_TRUE(airplot::parse_scan_record(row, record)) << row;
    EXPECT_EQ(record.place, "hall, \"upstairs\"");
    EXPECT_EQ(record.ssid, "a\\x2cb");
    // The label is worked out from the frequency: (5180 - 5000) / 5 = 36, with the band in GHz in
    // parentheses.
    EXPECT_EQ(record.channel, "36 (5)");
    EXPECT_FALSE(record.signal_dbm);
    EXPECT_TRUE(record.associated);
    // The first four fields and their comma; each case adds the other six, so a row built on it
    // reaches ten fields unless the count is what is wrong.
    const std::string t = "2026-12-22T09:15:02.481Z,p,02:00:00:00:00:01,s,";
    // The reason is compared as a whole text, so it has to name the column and show the value. An
    // empty row counts as one field, and control characters from the file appear escaped in the
    // reason.
    const struct {
        std::string row, why;
    } bad[] = {
        {"", "1 field where the header has 10"},
        {"a,b,c", "3 fields where the header has 10"},
        {t + "x,6,2.4,-40,WPA2,no", "freq_mhz 'x' is not a number"},
        {t + "2437,6,2.4,-40,WPA2,maybe", "associated 'maybe' is not yes or no"},
        {t + "2437,six,2.4,-40,WPA2,no", "channel 'six' is not a number"},
        {t + "2437,6,2.4,-40,WPA2,no,x", "11 fields where the header has 10"},
        {t + "2437,6,2.4,2147483647,WPA2,no", "signal_dbm 2147483647 outside -256..63"},
        {t + "99999,6,2.4,-40,WPA2,no", "freq_mhz 99999 is not a channel's frequency"},
        {t + "2437,99999,2.4,-40,WPA2,no", "channel 99999 is not a channel"},
        {t + "2437,6,\x1b[2J,-40,WPA2,no", "band_ghz '\\x1b[2J' is not 2.4, 5 or 6"},
        {t + "2437,6,,-40,WPA2,no", "channel 6 is not a channel of the '' GHz band"},
        {"2026-12-22T09:15:02.481Z,p,\x1b[2J,s,2437,6,2.4,-40,WPA2,no",
         "bssid '\\x1b[2J' is not six hex pairs"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.row);
        // A fresh string for each case, so a reason left by the case before cannot satisfy the
        // comparison.
        std::string why;
        EXPECT_FALSE(airplot::parse_scan_record(c.row, record, &why));
        EXPECT_EQ(why, c.why);
    }
}

TEST(ScanReport, StrongestForeignNetworksOnTheConnectedChannel) {
    airplot::ScanReport report;
    ScanNetwork home = network("home", mhz_2_4(6), -40, true);
    // Same SSID as the connected network, so not foreign. At -60 dBm it would otherwise take
    // second place, between loud at -55 and quiet at -62.
    ScanNetwork home_other_ap = network("home", mhz_2_4(6), -60);
    ScanNetwork loud = network("loud", mhz_2_4(6), -55);
    ScanNetwork quiet = network("quiet", mhz_2_4(6), -80);
    ScanNetwork hidden = network("(hidden)", mhz_2_4(6), -70);
    // On the right channel and foreign, so the limit of three networks is what keeps it out.
    ScanNetwork fourth = network("fourth", mhz_2_4(6), -85);
    // The strongest of the foreign networks, but on channel 1 while the kitchen is connected on
    // channel 6.
    ScanNetwork elsewhere = network("elsewhere", mhz_2_4(1), -30);
    std::string text =
        rows("kitchen", {home, home_other_ap, loud, quiet, hidden, fourth, elsewhere});
    // A second scan where "quiet" came in louder: its strongest counts.
    quiet.signal_dbm = -62;
    // The two values of quiet, -80 and -62, tell the rules apart: their mean of -71 would rank it
    // behind the hidden network at -70, while the strongest value puts it ahead.
    text += rows("kitchen", {home, quiet});
    // No row of the shed is marked as connected, so there is no channel to compare with; the
    // report prints a dash and says so.
    text += rows("shed", {network("x", mhz_2_4(11), -75)});
    // Connected but alone on its channel: the report says none, which must stay distinct from the
    // shed's case.
    text += rows("porch", {network("mine", mhz_2_4(11), -50, true)});
    // Starts at 1 for the header line a file would have, so the first row added is number 2.
    long row_number = 1;
    for (const std::string& row : ts::lines_of(text))
        airplot::add_scan_row(report, row, ++row_number);
    // Fatal on purpose: the next statement indexes the first place.
    ASSERT_EQ(report.places.size(), 3u);
    const std::vector<airplot::ForeignNetwork> kitchen =
        airplot::strongest_foreign(report.places[0]);
    ASSERT_EQ(kitchen.size(), 3u);
    EXPECT_EQ(kitchen[0].ssid, "loud");
    EXPECT_EQ(kitchen[1].ssid, "quiet");
    EXPECT_EQ(kitchen[1].signal_dbm, -62);
    EXPECT_EQ(kitchen[2].ssid, "(hidden)");
    EXPECT_EQ(airplot::format_scan_report(report),
              "\nstrongest foreign networks on the connected channel\n"
              "place            channel   networks\n"
              "kitchen          6 (2.4)   loud -55 dBm, quiet -62 dBm, (hidden) -70 dBm\n"
              "shed             -         (not connected in the scans)\n"
              "porch            11 (2.4)  none\n");
}

// The order of the members matters: they are initialised as declared, so the directory must come
// before the readings path and that path before the scan path derived from it.
struct ReportFiles {
    ts::TempDir dir;
    std::string readings = dir.file("survey.csv");
    std::string scans = airplot::scan_file_path(readings);
    // Writes one valid reading so that run_report gets past the readings file. The scan file is
    // left to each test, since its absence is a case of its own.
    ReportFiles() {
        airplot::Sample reading;
        reading.interface = "wlan0";
        reading.level = -40;
        reading.link = 70;
        ts::write_file(readings, std::string(airplot::readings_header) + "\n" +
                                     airplot::readings_row(noon, "kitchen", "wlan0", 0, &reading));
    }
};

TEST(ScanReport, ReportAppendsTheSectionOnlyWithAScanFile) {
    ReportFiles files;
    ts::OutputCapture out, err;
    EXPECT_EQ(airplot::run_report(files.readings, out.file(), err.file()), 0);
    EXPECT_EQ(out.take().find("strongest foreign"), std::string::npos);

    // The header is row 1 and the two networks are rows 2 and 3, which makes the broken row number
    // 4 in the note.
    ts::write_file(files.scans, std::string(airplot::scan_file_header) + "\n" +
                                    rows("kitchen", {network("home", mhz_2_4(1), -40, true),
                                                     network("next door", mhz_2_4(1), -58)}) +
                                    "broken row\n");
    EXPECT_EQ(airplot::run_report(files.readings, out.file(), err.file()), 0);
    const std::string text = out.take();
    EXPECT_NE(text.find("place            readings"), std::string::npos);
    EXPECT_NE(text.find("kitchen          1 (2.4)   next door -58 dBm\n"), std::string::npos);
    // The error output was not taken after the first run, so this exact match also shows that a
    // missing scan file draws no message.
    EXPECT_EQ(err.take(),
              "report: 1 malformed scan row(s) skipped (first: row 4, 1 field where the header has "
              "10)\n");
}

// A scan file that exists but has another header fails the run with status 2, unlike a missing
// one, which leaves the section out.
TEST(ScanReport, ScanFileWithAnotherHeaderIsRefused) {
    ReportFiles files;
    ts::write_file(files.scans, "timestamp,something,else\n");
    ts::OutputCapture out, err;
    EXPECT_EQ(airplot::run_report(files.readings, out.file(), err.file()), 2);
    EXPECT_EQ(err.take(), "error: scan file " + files.scans +
                              " has header 'timestamp,something,else', expected '" +
                              airplot::scan_file_header + "'\n");
}

// The scan file is read with the readings file's bounds: an endless header is cut and shown
// escaped, an overlong row is one malformed row and the rows after it still count.
TEST(ScanReport, LinesAreReadWithABound) {
    ReportFiles files;
    ts::OutputCapture out, err;
    // One MiB of escape characters without a line end, so the header line never finishes.
    ts::write_file(files.scans, std::string(1 << 20, '\x1b'));
    EXPECT_EQ(airplot::run_report(files.readings, out.file(), err.file()), 2);
    std::string shown;
    // The cut counts 80 characters of the file before escaping, so 320 characters are printed.
    for (int i = 0; i < 80; ++i) shown += "\\x1b";
    EXPECT_EQ(err.take(), "error: scan file " + files.scans + " has header '" + shown +
                              "...', expected '" + airplot::scan_file_header + "'\n");

    // One byte past the limit, the smallest row that must be dropped.
    ts::write_file(files.scans, std::string(airplot::scan_file_header) + "\n" +
                                    std::string(airplot::report_row_limit + 1, 'x') + "\n" +
                                    rows("kitchen", {network("home", mhz_2_4(1), -40, true),
                                                     network("next door", mhz_2_4(1), -58)}));
    // Discards what the refused run printed, so the search below sees the second run alone.
    out.take();
    EXPECT_EQ(airplot::run_report(files.readings, out.file(), err.file()), 0);
    EXPECT_NE(out.take().find("kitchen          1 (2.4)   next door -58 dBm\n"), std::string::npos);
    EXPECT_EQ(err.take(),
              "report: 1 malformed scan row(s) skipped (first: row 2, longer than 65536 bytes)\n");
}

// Each character is two bytes in UTF-8, so cutting by bytes and cutting by characters give
// different results.
std::string umlauts(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "\xc3\xbc";
    return text;
}

// Before, places and SSIDs of the scan file went to the terminal raw (ESC, an OSC title, C1
// CSI, invalid UTF-8) and the place column was cut by bytes, splitting characters.
TEST(ScanReport, PlacesAndNamesReachTheTerminalEscapedAndCutByCharacters) {
    airplot::ScanReport report;
    // Escaped, the first place fills the column exactly before its last word: 4 + 8 + 4 = 16. The
    // second has 6 + 12 = 18 characters and loses two. Its letter c is written as \x63 because a
    // plain c would be read as another digit of the hex escape before it.
    const std::string places[] = {"\x1b]0;owned\a hall", "k\xc3\xbc\x63he " + umlauts(12)};
    std::string text;
    for (const std::string& place : places)
        text += rows(place, {network("home", mhz_2_4(6), -40, true), network("\xc2\x9b"
                                                                             "2J\xff",
                                                                             mhz_2_4(6), -60)});
    long row_number = 1;
    for (const std::string& row : ts::lines_of(text))
        airplot::add_scan_row(report, row, ++row_number);
    // Control characters and invalid UTF-8 do not make a row malformed; they are kept in the
    // report and escaped when it is formatted.
    EXPECT_EQ(report.malformed.count, 0) << report.malformed.first_reason;
    const std::string shown = airplot::format_scan_report(report);
    EXPECT_EQ(shown.find('\x1b'), std::string::npos);
    EXPECT_EQ(shown.find("\xc2\x9b"), std::string::npos);
    EXPECT_EQ(shown.find('\xff'), std::string::npos);
    const std::vector<std::string> lines = ts::lines_of(shown);
    // The blank line, the title, the column header and the two places, so the places are at
    // indexes 3 and 4.
    ASSERT_EQ(lines.size(), 5u) << shown;
    // An escape goes into the 16 characters whole or not at all.
    EXPECT_EQ(lines[3], "\\x1b]0;owned\\x07 6 (2.4)   \\xc2\\x9b2J\\xff -60 dBm");
    // 16 characters in 27 bytes, none of them split.
    EXPECT_EQ(lines[4], "k\xc3\xbc\x63he " + umlauts(10) + " 6 (2.4)   \\xc2\\x9b2J\\xff -60 dBm");
}

}  // namespace

// SPDX-License-Identifier: MIT
// A site survey as a user runs it: timed console runs without any X server writing a readings
// file under a faked wireless table, a gap while the interface is gone, a second run appending,
// a foreign file refused, a stop by signal, a timed window run, and the per-place report.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/cli/program_inputs.h"
#include "app/survey/readings_log.h"
#include "app/survey/survey_report.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/wireless_fixture.h"
#include "tests/support/x_helpers.h"
#include "tests/support/xvfb.h"

namespace ts = testing_support;

namespace {

using testing_support::count_of;
using testing_support::lines_of;

// The full current header. data_rows() compares a file's first line with it, and the append and
// refusal tests look for it in the file text and in the error message.
const std::string kHeader = airplot::readings_header;
// The link's columns and the echo figures' of a reading from the table alone.
const std::string kNoLink(18, ',');
// One row with link 54 and level -56 dBm, which the program shows as "-56 dBm good link 77%". 54
// of 70 is 77.1%, and the row with link 70 used further down gives 100. The literal -56, 77 and
// good in the tests below all depend on these two numbers.
const std::vector<ts::WirelessRow> kKitchen = {{"wlan0", 54, -56}};

// The program with `args` under a faked /proc/net in `dir` (holding "wireless" when written),
// with no DISPLAY at all.
ts::ProcessSpec survey_command(const ts::TempDir& dir, const std::vector<std::string>& args) {
    ts::ProcessSpec command;
    command.argv = {ts::airplot_binary()};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    // An empty optional leaves the variable unset, so a theme or source set in the shell that runs
    // the tests can't change the output compared here.
    command.env = {{"TILEKIT_THEME", std::nullopt}, {"AIRPLOT_SOURCE", std::nullopt}};
    command.timeout_seconds = 60;
    // `dir` has to outlive the process. The tests that change the table during a run write to the
    // same directory, so they declare the TempDir before the RunningProcess, and it is destroyed
    // after it.
    return ts::with_fake_proc_net(command, dir.path());
}

// The readings file's data rows, each checked against the row format on the way.
std::vector<std::string> data_rows(const std::string& path) {
    // Only the header is compared here; the rows are returned as they stand and the callers check
    // their fields. A file with just a header gives an empty vector, so callers test the size too.
    const std::vector<std::string> lines = lines_of(ts::read_file(path));
    EXPECT_FALSE(lines.empty());
    // ASSERT_ macros can't be used in a function that returns a value, so this return is what
    // keeps lines[0] and begin() + 1 from being reached on an empty file.
    if (lines.empty()) return {};
    EXPECT_EQ(lines[0], kHeader);
    return std::vector<std::string>(lines.begin() + 1, lines.end());
}

TEST(Survey, ATimedConsoleRunWritesItsReadings) {
    REQUIRE_FAKE_PROC_NET();
    ts::TempDir dir;
    ts::write_wireless_table(dir.file("wireless"), kKitchen);
    const std::string readings = dir.file("survey/readings.csv");
    const auto start = std::chrono::steady_clock::now();
    const ts::ProcessResult r = ts::run_process(survey_command(
        dir, {"--console", "--duration", "3", "--place", "kitchen", "--readings", readings}));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // Slightly under the 3 seconds asked for, to allow for timer rounding. There is no upper bound
    // on the time; the row count below limits the length of the run instead.
    EXPECT_GE(took, std::chrono::milliseconds(2900));
    const std::vector<std::string> rows = data_rows(readings);
    // The range fits a reading at the start and about one a second after it, at ticks 0, 1, 2 and
    // 3, with room for a slow start. At most four rows also keeps the row numbers to one digit,
    // which the length check in the loop relies on.
    ASSERT_GE(rows.size(), 2u);
    ASSERT_LE(rows.size(), 4u);
    // The run's last line says what it measured, as the file holds it.
    EXPECT_EQ(r.err, "airplot: kitchen: " + std::to_string(rows.size()) +
                         " readings, 0 gaps, median -56 dBm\n");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i]);
        // 2026-12-22T09:15:02.481Z,kitchen,wlan0,<i>,-56,77,good,,, and the empty link columns
        EXPECT_EQ(rows[i].size(),
                  24 + std::string(",kitchen,wlan0,0,-56,77,good,,,").size() + kNoLink.size());
        // The timestamp takes 24 characters, indexes 0 to 23 with Z as the last, so substr(24)
        // starts at the comma before the place. Nine commas up to the end of the first ten columns
        // and 18 from kNoLink make 27, so a row has 28 columns.
        EXPECT_EQ(rows[i].substr(24),
                  ",kitchen,wlan0," + std::to_string(i) + ",-56,77,good,,," + kNoLink);
        EXPECT_EQ(rows[i][23], 'Z');
    }
    // The same readings on standard output, one row each.
    EXPECT_EQ(count_of(r.out, " wlan0     -56 dBm good      link  77% "), rows.size()) << r.out;
    EXPECT_EQ(r.out.rfind("[0] wlan0 ", 0), 0u);
}

TEST(Survey, AGapWhileTheInterfaceIsGone) {
    REQUIRE_FAKE_PROC_NET();
    ts::TempDir dir;
    ts::write_wireless_table(dir.file("wireless"), kKitchen);
    const std::string readings = dir.file("readings.csv");
    ts::RunningProcess run(survey_command(
        dir, {"--console", "--duration", "7", "--place", "hall", "--readings", readings}));
    // Waiting for row 1 makes sure the interface has been read at least twice before it is taken
    // away. Without that the run could begin with no interface, which gives another message and
    // rows without an interface name.
    ASSERT_TRUE(run.wait_for_out("[1] wlan0", 20)) << run.out() << run.err();
    ts::write_wireless_table(dir.file("wireless"), {});
    ASSERT_TRUE(run.wait_for_out("airplot: WiFi interface disappeared\n", 20)) << run.out();
    // The message marks the first missed tick, and 2.2 seconds more span about two further ones.
    // For example, ticks 0 and 1 are readings, 2, 3 and 4 are gaps, and 5 onwards are readings
    // again within the 7 seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    ts::write_wireless_table(dir.file("wireless"), {{"wlan0", 70, -40}});
    const ts::ProcessResult r = run.finish(30);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(count_of(r.out, "airplot: WiFi interface wlan0 back after "), 1u) << r.out;

    const std::vector<std::string> rows = data_rows(readings);
    std::size_t gaps = 0, after = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i]);
        // Every tick is a row, numbered without holes.
        EXPECT_NE(rows[i].find(",hall,wlan0," + std::to_string(i) + ","), std::string::npos);
        // A gap leaves the dBm and percent fields empty and has the quality "none". It still names
        // wlan0, because the interface had been seen earlier in this run.
        if (rows[i].ends_with(",,,none,,," + kNoLink)) ++gaps;
        if (rows[i].ends_with(",-40,100,excellent,,," + kNoLink)) ++after;
    }
    EXPECT_GE(gaps, 2u);
    EXPECT_GE(after, 1u);
    // The number in the "back" message must equal the gap rows counted in the file: with gaps at
    // ticks 2, 3 and 4, both say 3. This ties the console text to what was logged.
    const std::string missed = "back after " + std::to_string(gaps) + " missed reading(s)";
    EXPECT_NE(r.out.find(missed), std::string::npos) << r.out;
}

TEST(Survey, ASecondRunAppendsAndAForeignFileIsRefused) {
    REQUIRE_FAKE_PROC_NET();
    ts::TempDir dir;
    ts::write_wireless_table(dir.file("wireless"), kKitchen);
    const std::string readings = dir.file("readings.csv");
    // Two separate processes write to one file. Each starts its numbering at 0 again, so a row is
    // identified by its place and run, not by its number alone. The options are given in the
    // --name=value form here, unlike the tests above.
    for (const char* place : {"kitchen", "attic"}) {
        const ts::ProcessResult r = ts::run_process(
            survey_command(dir, {"--console", "--duration=1.5", "--place=" + std::string(place),
                                 "--readings=" + readings}));
        EXPECT_EQ(r.exit_status, 0) << r.err;
    }
    const std::string text = ts::read_file(readings);
    EXPECT_EQ(count_of(text, kHeader), 1u);
    EXPECT_GE(count_of(text, ",kitchen,wlan0,0,"), 1u);
    EXPECT_GE(count_of(text, ",attic,wlan0,0,"), 1u);
    EXPECT_LT(text.find(",kitchen,"), text.find(",attic,"));

    const std::string foreign = dir.file("events.csv");
    // This is the header of the program's own --logging file, so mixing up the two kinds of CSV is
    // the case tried. There is no --duration: the run ends because the file is refused, and
    // otherwise only the 60 second timeout would bound it.
    const std::string events = "timestamp,app,event,rx_bytes,tx_bytes\n";
    ts::write_file(foreign, events);
    const ts::ProcessResult r =
        ts::run_process(survey_command(dir, {"--console", "--readings", foreign}));
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");  // refused before any reading
    EXPECT_EQ(r.err, "error: readings file " + foreign +
                         " exists with different header 'timestamp,app,event,rx_bytes,tx_bytes', "
                         "expected '" +
                         kHeader + "'; refusing to append/truncate\n");
    // The whole content is compared, so even an added newline or a rewritten header would show.
    EXPECT_EQ(ts::read_file(foreign), events);
}

TEST(Survey, AFileUnderTheOlderHeaderGoesOnInItsTenColumns) {
    REQUIRE_FAKE_PROC_NET();
    ts::TempDir dir;
    ts::write_wireless_table(dir.file("wireless"), kKitchen);
    const std::string readings = dir.file("readings.csv");
    // A header and one row of ten columns, with a place and level that the new run does not use,
    // so old and new rows can be told apart in the file and in the report.
    const std::string older = std::string(airplot::readings_header_ten_columns) + "\n" +
                              "2026-12-22T09:15:02.481Z,attic,wlan0,0,-70,57,fair,,,\n";
    ts::write_file(readings, older);
    const ts::ProcessResult r = ts::run_process(survey_command(
        dir, {"--console", "--duration=1.5", "--place=kitchen", "--readings=" + readings}));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const std::string text = ts::read_file(readings);
    // rfind at position 0 tests for a prefix: the old header and row must still be there byte for
    // byte. It is an ASSERT because the next line cuts the text at older.size() to get just the
    // new rows.
    ASSERT_EQ(text.rfind(older, 0), 0u) << text;
    const std::vector<std::string> rows = lines_of(text.substr(older.size()));
    ASSERT_GE(rows.size(), 1u);
    // The summary counts this run's rows only. With two new rows it says 2 readings, although the
    // file then holds three, and the median stays -56 despite the old -70.
    EXPECT_EQ(r.err, "airplot: readings file " + readings +
                         " has the older ten-column header; writing those columns only\n"
                         "airplot: kitchen: " +
                         std::to_string(rows.size()) + " readings, 0 gaps, median -56 dBm\n");
    for (const std::string& row : rows) EXPECT_TRUE(row.ends_with(",-56,77,good,,,")) << row;
    // Nine commas are ten columns. A row in the current format would have 27, and would no longer
    // match the header above it.
    for (const std::string& row : rows) EXPECT_EQ(count_of(row, ","), 9u) << row;

    const ts::ProcessResult report = ts::run_process(survey_command(dir, {"--report", readings}));
    EXPECT_EQ(report.exit_status, 0) << report.err;
    EXPECT_EQ(report.err, "");
    EXPECT_NE(report.out.find("\nattic                   1     0   -70"), std::string::npos)
        << report.out;
    // Counts are right-aligned in the report, so this spacing holds for a one-digit count, which a
    // run of 1.5 seconds gives.
    EXPECT_NE(report.out.find("\nkitchen                 " + std::to_string(rows.size())),
              std::string::npos)
        << report.out;
}

TEST(Survey, ASignalEndsAConsoleRunInOrder) {
    REQUIRE_FAKE_PROC_NET();
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ts::TempDir dir;
        ts::write_wireless_table(dir.file("wireless"), kKitchen);
        const std::string log = dir.file("log.csv");
        // No --duration is given, so the signal is what ends the run.
        ts::RunningProcess run(survey_command(dir, {"--console", "--logging", log}));
        ASSERT_TRUE(run.wait_for_out("[1] wlan0", 20)) << run.out() << run.err();
        run.send_signal(signal);
        const ts::ProcessResult r = run.finish(20);
        // A signal of 0 with exit status 0 means the process returned by itself after the signal.
        // Had the default action killed it, r.signal would hold the signal's number and the
        // shutdown line would be missing.
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        const std::vector<std::string> lines = lines_of(ts::read_file(log));
        // The least that may be there is the header, one sample and the shutdown line. The size is
        // asserted because the lines after it index into the vector.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], "timestamp,app,event,rx_bytes,tx_bytes");
        EXPECT_NE(lines[1].find(",airplot,sample,"), std::string::npos);
        EXPECT_TRUE(lines.back().ends_with(",airplot,shutdown,,")) << lines.back();
        EXPECT_EQ(count_of(ts::read_file(log), ",shutdown,"), 1u);
    }
    // Without a log the signal ends it the same way.
    ts::TempDir dir;
    ts::write_wireless_table(dir.file("wireless"), kKitchen);
    ts::RunningProcess run(survey_command(dir, {"--console"}));
    ASSERT_TRUE(run.wait_for_out("[0] wlan0", 20));
    run.send_signal(SIGTERM);
    const ts::ProcessResult r = run.finish(20);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 0);
}

// The report of `path` as the program prints it.
ts::ProcessResult report_of(const std::string& path) {
    // Neither a faked /proc/net nor a special environment is needed, since the report works from
    // the file alone.
    ts::ProcessSpec command;
    command.argv = {ts::airplot_binary(), "--report", path};
    return ts::run_process(command);
}

TEST(Survey, ARoomWithoutAnyInterfaceIsAllGaps) {
    REQUIRE_FAKE_PROC_NET();
    ts::TempDir dir;  // no wireless table at all
    const std::string readings = dir.file("readings.csv");
    const ts::ProcessResult r = ts::run_process(survey_command(
        dir, {"--console", "--duration", "5", "--place", "garden shed", "--readings", readings}));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // Said once; no rows on standard output and no example data.
    EXPECT_EQ(r.out, "airplot: no WiFi interface found (no rows in /proc/net/wireless)\n");
    const std::vector<std::string> rows = data_rows(readings);
    ASSERT_GE(rows.size(), 5u);
    ASSERT_LE(rows.size(), 6u);
    // A median of no values is printed as "-", and the run still ends with status 0: finding no
    // signal is a result of the survey, not an error.
    EXPECT_EQ(r.err, "airplot: garden shed: 0 readings, " + std::to_string(rows.size()) +
                         " gaps, median -\n");
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].substr(24),
                  ",garden shed,," + std::to_string(i) + ",,,none,,,,,,,,,,,,,,,,,,,,,");

    const ts::ProcessResult report = report_of(readings);
    EXPECT_EQ(report.exit_status, 0) << report.err;
    const std::string gaps = std::to_string(rows.size());
    // The percentages are shares of readings and gaps together, so 0 readings with 5 or 6 gaps is
    // 100% none in either case. With a single place the "all" row repeats its figures.
    EXPECT_EQ(report.out, std::string(airplot::report_header) + "garden shed             0     " +
                              gaps + "     -      -     -         0%    0%    0%    0%  100%\n" +
                              "all                     0     " + gaps +
                              "     -      -     -         0%    0%    0%    0%  100%\n\n" +
                              "ranking (best first): garden shed\n" +
                              "attention: garden shed: 100% without signal (no readings)\n");
}

TEST(Survey, ATableThatAppearsLaterEndsTheGapsOfTheStart) {
    REQUIRE_FAKE_PROC_NET();
    ts::TempDir dir;
    const std::string readings = dir.file("readings.csv");
    ts::RunningProcess run(survey_command(
        dir, {"--console", "--duration", "6", "--place", "hall", "--readings", readings}));
    ASSERT_TRUE(
        run.wait_for_out("airplot: no WiFi interface found (no rows in /proc/net/wireless)\n", 20));
    // Counted from the message, so about ticks 0 to 3 find no table. The bounds of 2 to 4 gaps
    // below allow one or two fewer on a slow machine, and the 6 seconds leave time for readings
    // afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    ts::write_wireless_table(dir.file("wireless"), kKitchen);
    const ts::ProcessResult r = run.finish(30);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // The no-interface message once, no "back" message and no example data.
    EXPECT_EQ(count_of(r.out, "airplot: "), 1u) << r.out;

    const std::vector<std::string> rows = data_rows(readings);
    ASSERT_GE(rows.size(), 6u);
    std::size_t gaps = 0;
    while (gaps < rows.size() && rows[gaps].ends_with(",,,none,,,,,,,,,,,,,,,,,,,,,")) ++gaps;
    EXPECT_GE(gaps, 2u);
    EXPECT_LE(gaps, 4u);
    // At least two readings must follow the gaps. The loop below then requires every row from
    // index `gaps` on to be a reading, so a gap among them fails the test.
    EXPECT_LT(gaps + 1, rows.size());
    EXPECT_EQ(r.err, "airplot: hall: " + std::to_string(rows.size() - gaps) + " readings, " +
                         std::to_string(gaps) + " gaps, median -56 dBm\n");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i]);
        // Numbered once each, from 0, gaps and readings alike.
        const std::string number = std::to_string(i);
        // Gap rows have an empty interface field, as no name was known yet, while the numbering
        // runs on. With 3 gaps, rows 0 to 2 read ",hall,,0," to ",hall,,2," and the first reading
        // is ",hall,wlan0,3,".
        const std::string row = i < gaps
                                    ? ",hall,," + number + ",,,none,,,,,,,,,,,,,,,,,,,,,"
                                    : ",hall,wlan0," + number + ",-56,77,good,,,,,,,,,,,,,,,,,,,,,";
        EXPECT_EQ(rows[i].substr(24), row);
    }
    // The console rows carry the same numbers, the first one after the gaps.
    const std::vector<std::string> lines = lines_of(r.out);
    // The message is one line and each reading one more; gaps print nothing. With 3 gaps and 7
    // rows that makes 5 lines, and lines[1] starts with "[3]", the number its row has in the file.
    ASSERT_EQ(lines.size(), 1 + rows.size() - gaps) << r.out;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string number = std::to_string(gaps + i - 1);
        const std::string start = "[" + number + "] wlan0     -56 dBm";
        EXPECT_TRUE(lines[i].starts_with(start)) << r.out;
    }
}

TEST(Survey, ATimedWindowRunClosesByItself) {
    REQUIRE_XVFB(ts::shared_xvfb());
    REQUIRE_FAKE_PROC_NET();
    ts::TempDir dir;
    ts::write_wireless_table(dir.file("wireless"), kKitchen);
    const std::string readings = dir.file("readings.csv");
    ts::ProcessSpec command =
        survey_command(dir, {"--duration", "2.5", "--place", "desk", "--readings", readings});
    // survey_command() leaves DISPLAY out, so a window run has to add it. Without --console the
    // program opens its window on this server.
    command.env.push_back({"DISPLAY", ts::shared_xvfb().display_name()});
    const auto start = std::chrono::steady_clock::now();
    const ts::ProcessResult r = ts::run_process(command);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2400));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // Unlike a console run, a timed window run prints no closing summary, so standard error stays
    // empty.
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> rows = data_rows(readings);
    EXPECT_GE(rows.size(), 2u);
    for (const std::string& row : rows) EXPECT_NE(row.find(",desk,wlan0,"), std::string::npos);
}

TEST(Survey, TheReportOfThreeRooms) {
    const ts::ProcessResult r = report_of(ts::fixture_dir() + "/survey/three_rooms.csv");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    // Gaps count in the shares: the living room's 3, 2 and 1 of 6 give 50%, 33% and 17%. The "all"
    // average weighs readings, not rooms: (-281 - 299 - 233) / 14 is -58.1, where the mean of the
    // three room averages would be -61.4. The living room's 17% without signal brings no attention
    // line; the garden shed's 50% does.
    EXPECT_EQ(
        r.out,
        "place            readings  gaps   min    avg   max  excellent  good  fair  weak  "
        "none\n"
        "kitchen                 6     0   -51  -46.8   -44        83%   17%    0%    0%    0%\n"
        "living room             5     1   -63  -59.8   -57         0%   50%   33%    0%   17%\n"
        "garden shed             3     3   -81  -77.7   -74         0%    0%    0%   50%   50%\n"
        "all                    14     4   -81  -58.1   -44        28%   22%   11%   17%   22%\n"
        "\n"
        "ranking (best first): kitchen, living room, garden shed\n"
        "attention: garden shed: 50% without signal, 50% weak (avg -77.7 dBm)\n");

    const ts::ProcessResult foreign = report_of(ts::fixture_dir() + "/recording_net/dev");
    EXPECT_EQ(foreign.exit_status, 2);
    EXPECT_EQ(foreign.err.rfind("error: readings file ", 0), 0u) << foreign.err;
    EXPECT_EQ(foreign.out, "");
}

TEST(Survey, AHugeDurationIsJustALongRun) {
    REQUIRE_FAKE_PROC_NET();
    ts::TempDir dir;
    ts::write_wireless_table(dir.file("wireless"), kKitchen);
    // Far beyond what a 64-bit count of nanoseconds can hold, about 9.2e9 seconds. A deadline that
    // overflowed could lie in the past and end the run at once, so reaching row 1 shows that it
    // keeps going.
    ts::RunningProcess console(survey_command(dir, {"--console", "--duration", "1e300"}));
    ASSERT_TRUE(console.wait_for_out("[1] wlan0", 20)) << console.out() << console.err();
    console.send_signal(SIGTERM);
    ts::ProcessResult r = console.finish(20);
    EXPECT_EQ(r.exit_status, 0) << r.err;

    // Required only here, so that the console half has already run on a machine without Xvfb.
    REQUIRE_XVFB(ts::shared_xvfb());
    // Close to the largest double, about 1.8e308: multiplying it by 1000 to get milliseconds
    // already gives infinity. The window run has its own way of ending, so it gets its own huge
    // value.
    ts::ProcessSpec command = survey_command(dir, {"--duration=1.7e308"});
    command.env.push_back({"DISPLAY", ts::shared_xvfb().display_name()});
    ts::RunningProcess window(command);
    ASSERT_TRUE(window.wait_for_out("[1] wlan0", 20)) << window.out() << window.err();
    Display* display = ts::open_display(ts::shared_xvfb());
    ASSERT_NE(display, nullptr);
    // The window is closed as a user would close it, through a delete request, since the duration
    // will not end this run. Status 0 shows that this is a normal end.
    ts::send_delete_window(display, ts::wait_for_window(display, airplot::window_title, 20));
    r = window.finish(20);
    XCloseDisplay(display);
    EXPECT_EQ(r.exit_status, 0) << r.err;
}

}  // namespace

// SPDX-License-Identifier: MIT
// The real program where its surroundings work against it: a FIFO whose reader stops reading,
// signals in every mode, a report of an endless device, a FIFO or a directory, runs that start
// together on a new file, a screenshot that a short --duration or the window manager would
// prevent, interface names with commas and control characters, and a standard output that
// goes away or fills up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/survey/readings_log.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/window_manager.h"
#include "tests/support/wireless_fixture.h"
#include "tests/support/x_helpers.h"
#include "tests/support/xvfb.h"

namespace ts = testing_support;
using Clock = std::chrono::steady_clock;

namespace {

using testing_support::count_of;
using testing_support::lines_of;

const char* const kTitle = "airplot - util_cratewin";
const std::string kLogHeader = "timestamp,app,event,rx_bytes,tx_bytes";
const std::string kReadingsHeader = airplot::readings_header;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The program gives up a stalled write within a quarter second of a stop; the tests allow far
// more, so that a loaded machine never fails them, and far less than the hang they catch.
constexpr double kPromptStopSeconds = 5.0;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

ts::ProcessSpec airplot(std::vector<std::string> args, const std::string& display = "") {
    ts::ProcessSpec command;
    command.argv = {ts::airplot_binary()};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.env = {{"TILEKIT_THEME", std::nullopt},
                   {"TILEKIT_RENDER_MODE", std::nullopt},
                   {"AIRPLOT_SOURCE", "table"}};
    if (!display.empty()) command.env.push_back({"DISPLAY", display});
    command.timeout_seconds = 60;
    return command;
}

// A FIFO with a reader that never reads and a pipe buffer already full but for `room` bytes,
// so that the program's first write (or, with room, one a little later) finds no room.
class StalledFifo {
  public:
    explicit StalledFifo(const std::string& path, std::size_t room = 0) : path_(path) {
        if (mkfifo(path.c_str(), 0600) != 0) return;
        reader_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        const int filler = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (reader_ < 0 || filler < 0) return;
        const std::string block(4096, 'x');
        while (write(filler, block.data(), block.size()) > 0) {
        }
        // A few bytes may still fit where a block does not.
        while (write(filler, "x", 1) > 0) {
        }
        close(filler);
        std::string taken(room, '\0');
        if (room > 0 && read(reader_, taken.data(), room) != static_cast<ssize_t>(room)) return;
        ready_ = true;
    }
    ~StalledFifo() {
        if (reader_ >= 0) close(reader_);
    }
    bool ready() const { return ready_; }

  private:
    std::string path_;
    int reader_ = -1;
    bool ready_ = false;
};

// Before, the writing thread blocked in write for good and neither signal ended the program.
TEST(StalledReader, ASignalEndsTheRunWithinASecondAndSaysWhatWasLost) {
    REQUIRE_FAKE_PROC_NET();
    ts::TempDir dir;
    ts::write_wireless_table(dir.file("wireless"), {{"wlan0", 54, -56}});
    struct Case {
        const char* what;
        const char* option;
        const char* label;
        int signal;
    } cases[] = {
        {"log, SIGTERM", "--logging", "logging file", SIGTERM},
        {"log, SIGINT", "--logging", "logging file", SIGINT},
        {"readings, SIGTERM", "--readings", "readings file", SIGTERM},
        {"readings, SIGINT", "--readings", "readings file", SIGINT},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string fifo = dir.file("stalled" + std::to_string(run++) + ".csv");
        StalledFifo stalled(fifo);
        ASSERT_TRUE(stalled.ready());
        ts::RunningProcess process(ts::with_fake_proc_net(
            airplot({"--console", c.option, fifo, "--interval", "0.05"}), dir.path()));
        ASSERT_TRUE(process.started());
        // The header, the file's first write, is waiting for room by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(kSanitized ? 1500 : 500));
        ASSERT_FALSE(process.has_exited()) << process.err();
        const auto sent = Clock::now();
        process.send_signal(c.signal);
        const ts::ProcessResult result = process.finish(10);
        const double took = seconds_since(sent);
        EXPECT_FALSE(result.timed_out);
        EXPECT_LT(took, kPromptStopSeconds);
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.err, "error: cannot write " + std::string(c.label) + " " + fifo +
                                  ": stopped while the reader was not reading\n");
    }
}

// Closing the window while the worker waits for the log's reader ends the run at once too.
TEST(StalledReader, ClosingTheWindowDoesNotWaitForTheReader) {
    ts::XvfbServer& server = ts::shared_xvfb(24);
    REQUIRE_XVFB(server);
    Display* display = ts::open_display(server);
    ASSERT_NE(display, nullptr);
    ts::TempDir dir;
    const std::string fifo = dir.file("stalled.csv");
    StalledFifo stalled(fifo, 4096);  // the header and the first rows still fit
    ASSERT_TRUE(stalled.ready());
    ts::RunningProcess process(
        airplot({"--logging", fifo, "--interval", "0.01"}, server.display_name()));
    const Window window = ts::wait_for_window(display, kTitle, 30);
    ASSERT_NE(window, 0u) << process.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // 4 KiB of rows are written
    const auto sent = Clock::now();
    ts::send_delete_window(display, window);
    const ts::ProcessResult result = process.finish(10);
    EXPECT_LT(seconds_since(sent), kPromptStopSeconds);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "error: cannot write logging file " + fifo +
                              ": stopped while the reader was not reading\n");
    ts::eventually([&] { return ts::wait_for_window(display, kTitle, 0) == 0; }, 30);
    XCloseDisplay(display);
}

// The window, with and without the worker, ends with 0 on either signal; before, it ended
// with 143 or 130 unless --logging or --screenshot was given.
TEST(StopSignals, TheWindowEndsWithStatusZeroInEveryCombination) {
    ts::XvfbServer& server = ts::shared_xvfb(24);
    REQUIRE_XVFB(server);
    Display* display = ts::open_display(server);
    ASSERT_NE(display, nullptr);
    ts::TempDir dir;
    const std::vector<std::vector<std::string>> option_sets = {
        {},
        {"--readings", dir.file("r.csv")},
        {"--logging", dir.file("l.csv")},
        {"--duration", "60"},
        {"--screenshot", dir.file("never.png")},
    };
    int run = 0;
    for (const auto& options : option_sets) {
        for (int signal : {SIGTERM, SIGINT}) {
            const std::string what = "run " + std::to_string(run++) + ", signal " +
                                     std::to_string(signal) + ", " +
                                     (options.empty() ? "no options" : options[0]);
            ts::RunningProcess process(airplot(options, server.display_name()));
            ASSERT_NE(ts::wait_for_window(display, kTitle, 30), 0u) << what << process.err();
            process.send_signal(signal);
            const ts::ProcessResult result = process.finish(10);
            EXPECT_FALSE(result.timed_out) << what;
            EXPECT_EQ(result.signal, 0) << what;
            EXPECT_EQ(result.exit_status, 0) << what << ": " << result.err;
            ts::eventually([&] { return ts::wait_for_window(display, kTitle, 0) == 0; }, 30);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("never.png")));
    XCloseDisplay(display);
}

// The report reads its lines with a bound: before, "--report /dev/zero" grew to gigabytes and
// then said "has header ''", and a file without a line end was echoed whole.
TEST(ReportInput, EndlessOrHugeInputIsRefusedWithinBoundsAndQuotedShort) {
    ts::TempDir dir;
    const std::string huge = dir.file("huge.csv");
    ts::write_file(huge, std::string(20 * 1024 * 1024, 'a'));
    const std::string zeros = [] {
        std::string text;
        for (int i = 0; i < 80; ++i) text += "\\x00";
        return text;
    }();
    struct Case {
        std::string path, shown;
    } cases[] = {{"/dev/zero", zeros + "..."}, {huge, std::string(80, 'a') + "..."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ts::ProcessSpec report = airplot({"--report", c.path});
        // Far below what an unbounded read of the file would take. AddressSanitizer reserves
        // more address space than any such limit, so its build runs without one.
        if (!kSanitized)
            report.argv.insert(report.argv.begin(), {"prlimit", "--as=268435456", "--"});
        report.timeout_seconds = 30;
        const auto start = Clock::now();
        const ts::ProcessResult result = ts::run_process(report);
        EXPECT_LT(seconds_since(start), 10);
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_EQ(result.err, "error: readings file " + c.path + " has header '" + c.shown +
                                  "', expected '" + kReadingsHeader + "'\n");
        EXPECT_EQ(result.out, "");
    }

    // A row past 64 KiB is skipped as malformed, and the rows around it still count.
    const std::string row =
        "2026-12-22T09:15:02.481Z,hall,wlan0,1,-56,77,good,,,,,,,,,,,,,,,,,,,,,\n";
    const std::string long_rows = dir.file("long-rows.csv");
    ts::write_file(long_rows, kReadingsHeader + "\n" + row + std::string(70000, ',') + "\n" + row);
    const ts::ProcessResult counted = ts::run_process(airplot({"--report", long_rows}));
    EXPECT_EQ(counted.exit_status, 0) << counted.err;
    EXPECT_EQ(counted.err,
              "report: 1 malformed row(s) skipped (first: row 3, longer than 65536 bytes)\n");
    EXPECT_NE(counted.out.find("\nhall                    2 "), std::string::npos) << counted.out;
}

// Before, a FIFO without a writer kept the report waiting in fopen for good.
TEST(ReportInput, FifoWithoutWriterReadsAsEmptyAndOtherKindsAreRefused) {
    ts::TempDir dir;
    const std::string fifo = dir.file("fifo.csv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ts::ProcessSpec report = airplot({"--report", fifo});
    report.timeout_seconds = 10;
    const ts::ProcessResult empty = ts::run_process(report);
    EXPECT_FALSE(empty.timed_out);
    EXPECT_EQ(empty.exit_status, 2);
    EXPECT_EQ(empty.err, "error: readings file " + fifo + " is empty\n");

    // A writer that is there gets its rows read.
    const std::string table =
        kReadingsHeader + "\n" +
        "2026-12-22T09:15:02.481Z,hall,wlan0,1,-56,77,good,,,,,,,,,,,,,,,,,,,,,\n";
    std::thread writer([&] {
        const int fd = open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        [[maybe_unused]] const ssize_t n = write(fd, table.data(), table.size());
        close(fd);
    });
    const ts::ProcessResult written = ts::run_process(report);
    writer.join();
    EXPECT_EQ(written.exit_status, 0) << written.err;
    EXPECT_NE(written.out.find("\nhall                    1 "), std::string::npos) << written.out;

    const ts::ProcessResult directory = ts::run_process(airplot({"--report", dir.path()}));
    EXPECT_EQ(directory.exit_status, 2);
    EXPECT_EQ(directory.err,
              "error: cannot read readings file " + dir.path() + ": Is a directory\n");

    const std::string block = dir.file("block");
    if (mknod(block.c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0) {
        const ts::ProcessResult refused = ts::run_process(airplot({"--report", block}));
        EXPECT_EQ(refused.exit_status, 2);
        EXPECT_EQ(refused.err, "error: cannot read readings file " + block +
                                   ": a block device, not a readings file\n");
    }
}

// Before, six runs started at once on a new file gave it two or three headers in about half
// of the tries.
TEST(RacingStarts, SixRunsOnANewFileWriteOneHeaderBetweenThem) {
    ts::TempDir dir;
    int extra_headers = 0;
    for (int attempt = 0; attempt < 30; ++attempt) {
        const std::string readings = dir.file(std::to_string(attempt) + "-readings.csv");
        const std::string log = dir.file(std::to_string(attempt) + "-log.csv");
        std::vector<std::unique_ptr<ts::RunningProcess>> runs;
        for (int i = 0; i < 6; ++i)
            runs.push_back(std::make_unique<ts::RunningProcess>(airplot(
                {"--console", "--duration", "0.2", "--readings", readings, "--logging", log})));
        for (auto& run : runs) {
            const ts::ProcessResult result = run->finish(30);
            EXPECT_EQ(result.exit_status, 0) << result.err;
        }
        const std::string readings_text = ts::read_file(readings);
        const std::string log_text = ts::read_file(log);
        EXPECT_EQ(count_of(readings_text, "timestamp,"), 1u) << "attempt " << attempt;
        EXPECT_EQ(lines_of(readings_text).front(), kReadingsHeader);
        EXPECT_EQ(count_of(log_text, kLogHeader), 1u) << "attempt " << attempt << "\n" << log_text;
        EXPECT_EQ(lines_of(log_text).front(), kLogHeader);
        EXPECT_EQ(count_of(log_text, ",airplot,shutdown,,"), 6u) << log_text;
        extra_headers += static_cast<int>(count_of(readings_text, "timestamp,")) - 1;
    }
    EXPECT_EQ(extra_headers, 0);
}

// Before, a --duration shorter than the capture's wait ended the run with status 0 and no
// picture, without a word.
TEST(ScreenshotEnds, AShortDurationWaitsForThePictureAndSaysSoOnce) {
    ts::XvfbServer& server = ts::shared_xvfb(24);
    REQUIRE_XVFB(server);
    ts::TempDir dir;
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "--quiet" : "plain");
        const std::string path = dir.file(quiet ? "quiet.png" : "short.png");
        std::vector<std::string> args = {"--screenshot", path, "--duration", "0.5"};
        if (quiet) args.push_back("--quiet");
        const ts::ProcessResult result = ts::run_process(airplot(args, server.display_name()));
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(result.err, quiet ? ""
                                    : "airplot: --duration 0.5 is shorter than the screenshot's "
                                      "wait of 2 s; running until the screenshot is taken\n"
                                      "screenshot written to " +
                                          path + "\n");
        const ts::DecodedPng png = ts::decode_png_file(path);
        EXPECT_TRUE(png.ok) << png.error;
        EXPECT_EQ(png.width, 960);
    }
}

// Before, a window that the manager closed before the capture ended the run with status 0
// and no picture.
TEST(ScreenshotEnds, AWindowClosedByTheManagerBeforeTheCaptureIsAnError) {
    ts::WindowManager manager;
    REQUIRE_WINDOW_MANAGER(manager);
    Display* display = XOpenDisplay(manager.display_name().c_str());
    ASSERT_NE(display, nullptr);
    ts::TempDir dir;
    const std::string path = dir.file("closed.png");
    ts::RunningProcess process(airplot({"--screenshot", path}, manager.display_name()));
    ASSERT_NE(ts::wait_for_window(display, kTitle, 30), 0u) << process.err();
    ts::ProcessSpec close;
    close.argv = {"wmctrl", "-c", kTitle};
    close.env = {{"DISPLAY", manager.display_name()}};
    close.timeout_seconds = 10;
    const ts::ProcessResult closed = ts::run_process(close);
    ASSERT_EQ(closed.exit_status, 0) << "wmctrl: " << closed.err;
    const ts::ProcessResult result = process.finish(20);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "error: window closed before the screenshot\n");
    EXPECT_FALSE(std::filesystem::exists(path));
    XCloseDisplay(display);
}

// Linux allows commas, double quotes and control characters in an interface name. Before, a
// comma broke the readings row (and the report dropped every row), and ESC went to the
// terminal raw.
TEST(InterfaceNames, CommasAndControlCharactersKeepRowsWholeAndTerminalsSafe) {
    REQUIRE_FAKE_PROC_NET();
    ts::TempDir dir;
    const std::string name = "w\"l,a\x1bn";
    ts::write_wireless_table(dir.file("wireless"), {{name, 54, -56}});
    const std::string readings = dir.file("readings.csv");
    const ts::ProcessResult result =
        ts::run_process(ts::with_fake_proc_net(airplot({"--console", "--duration", "1.5", "--place",
                                                        "hall, \"east\"", "--readings", readings}),
                                               dir.path()));
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("[0] w\"l,a\\x1bn "), std::string::npos) << result.out;

    const std::vector<std::string> lines = lines_of(ts::read_file(readings));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], kReadingsHeader);
    const std::string fields = ",\"hall, \"\"east\"\"\",\"w\"\"l,a\x1bn\",0,-56,";
    EXPECT_EQ(lines[1].substr(24, fields.size()), fields) << lines[1];

    const ts::ProcessResult report = ts::run_process(airplot({"--report", readings}));
    EXPECT_EQ(report.exit_status, 0) << report.err;
    EXPECT_EQ(report.err, "");
    EXPECT_NE(report.out.find("\nhall, \"east\"     " + std::string(7, ' ') +
                              std::to_string(lines.size() - 1) + " "),
              std::string::npos)
        << report.out;
}

// Before, "--console | head -3" never ended and ">/dev/full" ended 0 with every row lost.
TEST(StandardOutput, AReaderThatGoesAwayEndsTheRunAndAFullDeviceIsAnError) {
    REQUIRE_FAKE_PROC_NET();
    ts::TempDir dir;
    ts::write_wireless_table(dir.file("wireless"), {{"wlan0", 54, -56}});
    const std::string log = dir.file("log.csv");
    const std::string readings = dir.file("readings.csv");
    auto program_logging_to = [&](const std::string& path) {
        return ts::with_fake_proc_net(
            airplot({"--console", "--logging", path, "--readings", readings}), dir.path());
    };
    const ts::ProcessSpec program = program_logging_to(log);

    ts::ProcessSpec piped;
    piped.argv = {"bash", "-c", "\"$@\" | head -3; exit \"${PIPESTATUS[0]}\"", "bash"};
    piped.argv.insert(piped.argv.end(), program.argv.begin(), program.argv.end());
    piped.env = program.env;
    piped.timeout_seconds = 30;
    const ts::ProcessResult head = ts::run_process(piped);
    EXPECT_FALSE(head.timed_out);
    EXPECT_EQ(head.exit_status, 0) << head.err;
    EXPECT_EQ(head.err, "");
    EXPECT_EQ(lines_of(head.out).size(), 3u) << head.out;
    const std::vector<std::string> log_lines = lines_of(ts::read_file(log));
    ASSERT_FALSE(log_lines.empty());
    EXPECT_NE(log_lines.back().find(",airplot,shutdown,,"), std::string::npos);
    EXPECT_GE(lines_of(ts::read_file(readings)).size(), 4u);

    const std::string full_log = dir.file("full-log.csv");
    const ts::ProcessSpec logging_full = program_logging_to(full_log);
    ts::ProcessSpec full;
    full.argv = {"bash", "-c", "exec \"$@\" >/dev/full", "bash"};
    full.argv.insert(full.argv.end(), logging_full.argv.begin(), logging_full.argv.end());
    full.env = logging_full.env;
    full.timeout_seconds = 30;
    const ts::ProcessResult no_space = ts::run_process(full);
    EXPECT_FALSE(no_space.timed_out);
    EXPECT_EQ(no_space.exit_status, 1);
    EXPECT_EQ(no_space.err,
              "error: cannot write standard output: " + std::string(std::strerror(ENOSPC)) + "\n");
    const std::vector<std::string> full_lines = lines_of(ts::read_file(full_log));
    ASSERT_FALSE(full_lines.empty());
    EXPECT_NE(full_lines.back().find(",airplot,shutdown,,"), std::string::npos);
}

}  // namespace

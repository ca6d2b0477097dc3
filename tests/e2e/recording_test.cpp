// SPDX-License-Identifier: MIT
// The log, the screenshot and the orderly ends of the real program, as a user runs it.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/x_helpers.h"
#include "tests/support/xvfb.h"

namespace ts = testing_support;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kTitle = "airplot - util_cratewin";
constexpr double kTimeout = 30;
const char* const kNetFixture = TEST_FIXTURE_DIR "/recording_net";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct Log {
    std::vector<std::string> lines;
    std::vector<std::vector<std::string>> samples;  // fields of each "sample" row
    int headers = 0;
    int shutdowns = 0;
    int malformed = 0;
};

std::vector<std::string> split_fields(const std::string& line) {
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// 2024-05-01T12:00:00Z
bool is_timestamp(const std::string& text) {
    const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i]))
                            : text[i] != shape[i])
            return false;
    return true;
}

bool is_decimal(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

Log read_log(const std::string& path) {
    Log log;
    log.lines = lines_of(ts::read_file(path));
    for (const std::string& line : log.lines) {
        if (line == "timestamp,app,event,rx_bytes,tx_bytes") {
            ++log.headers;
            continue;
        }
        const std::vector<std::string> f = split_fields(line);
        if (f.size() != 5 || !is_timestamp(f[0]) || f[1] != "airplot") {
            ++log.malformed;
        } else if (f[2] == "shutdown" && f[3].empty() && f[4].empty()) {
            ++log.shutdowns;
        } else if (f[2] == "sample" && is_decimal(f[3]) && is_decimal(f[4])) {
            log.samples.push_back({f[0], f[3], f[4]});
        } else {
            ++log.malformed;
        }
    }
    return log;
}

// A finished run's log that ended in order: the header first, one shutdown row last.
void expect_orderly_log(const std::string& path, const std::string& what) {
    const Log log = read_log(path);
    ASSERT_FALSE(log.lines.empty()) << what;
    EXPECT_EQ(log.lines.front(), "timestamp,app,event,rx_bytes,tx_bytes") << what;
    EXPECT_EQ(log.headers, 1) << what;
    EXPECT_EQ(log.shutdowns, 1) << what << "\n" << ts::read_file(path);
    EXPECT_NE(log.lines.back().find(",airplot,shutdown,,"), std::string::npos) << what;
    EXPECT_EQ(log.malformed, 0) << what << "\n" << ts::read_file(path);
}

// Standard error holds nothing of an X error or a crash.
void expect_clean_stderr(const std::string& err, const std::string& what) {
    for (const char* bad : {"X Error", "XIO", "Sanitizer", "runtime error", "terminate"})
        EXPECT_EQ(err.find(bad), std::string::npos) << what << ": " << err;
}

int ignore_x_errors(Display*, XErrorEvent*) {
    return 0;
}

class RecordingTest : public ::testing::Test {
  protected:
    // A window of a run that has just ended may still be listed for a moment; a request to it
    // must not end the test.
    static void SetUpTestSuite() { XSetErrorHandler(ignore_x_errors); }

    void SetUp() override {
        server_ = &ts::shared_xvfb(24);
        if (!server_->running()) GTEST_SKIP() << "no Xvfb: " << server_->error();
        display_ = ts::open_display(*server_);
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        if (display_) XCloseDisplay(display_);
    }

    ts::ProcessSpec command(std::vector<std::string> args, bool fake_net = false) {
        ts::ProcessSpec s;
        s.argv = {ts::airplot_binary()};
        s.argv.insert(s.argv.end(), args.begin(), args.end());
        s.env = {{"DISPLAY", server_->display_name()},
                 {"TILEKIT_THEME", std::nullopt},
                 {"TILEKIT_RENDER_MODE", std::nullopt},
                 {"TILEKIT_ROUNDED", std::nullopt},
                 {"AIRPLOT_IFACE", std::nullopt}};
        if (const char* lsan = std::getenv("LSAN_OPTIONS"))
            s.env.push_back({"LSAN_OPTIONS", std::string(lsan) + ":print_suppressions=0"});
        s.timeout_seconds = 60;
        return fake_net ? ts::with_fake_proc_net(s, kNetFixture) : s;
    }

    Window wait_for_window() { return ts::wait_for_window(display_, kTitle, kTimeout); }

    // So that the next run's window is not mistaken for this one's.
    void wait_until_no_window() {
        ts::eventually([&] { return ts::wait_for_window(display_, kTitle, 0) == 0; }, kTimeout);
    }

    ts::ProcessResult finish(ts::RunningProcess& process) {
        ts::ProcessResult result = process.finish(kTimeout);
        wait_until_no_window();
        return result;
    }

    ts::XvfbServer* server_ = nullptr;
    Display* display_ = nullptr;
    ts::TempDir dir_;
};

TEST_F(RecordingTest, QuarterSecondIntervalLogsFourRowsASecondOfTheSummedCounters) {
    REQUIRE_FAKE_PROC_NET();
    const std::string log_path = dir_.file("logs/net.csv");  // the folder is created
    const auto launch = Clock::now();
    ts::RunningProcess process(command({"--logging", log_path, "--interval", "0.25"}, true));
    ASSERT_TRUE(process.started());
    Window window = wait_for_window();
    ASSERT_NE(window, 0u) << process.err();

    auto since_launch = [&] {
        return std::chrono::duration<double>(Clock::now() - launch).count();
    };
    ASSERT_TRUE(ts::eventually([&] { return read_log(log_path).samples.size() >= 9; }, kTimeout))
        << ts::read_file(log_path);
    // The first row comes at once and eight more take two seconds at the least: the schedule
    // never runs ahead.
    EXPECT_GE(since_launch(), 2.0);

    const std::size_t rows_before_close = read_log(log_path).samples.size();
    const double seconds_before_close = since_launch();
    EXPECT_LE(rows_before_close, 4 * seconds_before_close + 1);
    ts::send_delete_window(display_, window);
    const ts::ProcessResult result = finish(process);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    expect_clean_stderr(result.err, "logging");
    expect_orderly_log(log_path, "logging");
    for (const auto& sample : read_log(log_path).samples) {
        EXPECT_EQ(sample[1], "123");
        EXPECT_EQ(sample[2], "12");
    }
}

TEST_F(RecordingTest, RealCountersAreDecimalNumbersAndASecondRunAppendsWithoutAHeader) {
    const std::string log_path = dir_.file("net.csv");
    for (int run = 0; run < 2; ++run) {
        ts::RunningProcess process(command({"--logging", log_path}));
        Window window = wait_for_window();
        ASSERT_NE(window, 0u) << process.err();
        ASSERT_TRUE(ts::eventually(
            [&] { return read_log(log_path).samples.size() >= static_cast<std::size_t>(run + 1); },
            kTimeout));
        ts::send_delete_window(display_, window);
        const ts::ProcessResult result = finish(process);
        EXPECT_EQ(result.exit_status, 0) << result.err;
        expect_clean_stderr(result.err, "run " + std::to_string(run));
    }
    const Log log = read_log(log_path);
    EXPECT_EQ(log.headers, 1);
    EXPECT_EQ(log.shutdowns, 2);
    EXPECT_EQ(log.malformed, 0) << ts::read_file(log_path);
    EXPECT_EQ(log.samples.size(), 2u);  // one at the start of each run; the next is 5 s away
}

TEST_F(RecordingTest, SignalDuringALongWaitEndsPromptlyWithOneShutdownRow) {
    for (int signal : {SIGINT, SIGTERM}) {
        const std::string what = "signal " + std::to_string(signal);
        const std::string log_path = dir_.file("signal" + std::to_string(signal) + ".csv");
        ts::RunningProcess process(command({"--logging", log_path, "--interval", "3600"}));
        ASSERT_NE(wait_for_window(), 0u) << process.err();
        ASSERT_TRUE(ts::eventually([&] { return !read_log(log_path).samples.empty(); }, kTimeout));
        process.send_signal(signal);
        const ts::ProcessResult result = finish(process);
        EXPECT_FALSE(result.timed_out) << what;
        EXPECT_EQ(result.signal, 0) << what;
        EXPECT_EQ(result.exit_status, 0) << what << ": " << result.err;
        expect_clean_stderr(result.err, what);
        expect_orderly_log(log_path, what);
        EXPECT_EQ(read_log(log_path).samples.size(), 1u) << what;
    }
}

TEST_F(RecordingTest, ClosingTheWindowWritesOneShutdownRow) {
    const std::string log_path = dir_.file("close.csv");
    ts::RunningProcess process(command({"--logging", log_path, "--interval", "3600"}));
    Window window = wait_for_window();
    ASSERT_NE(window, 0u) << process.err();
    ASSERT_TRUE(ts::eventually([&] { return !read_log(log_path).samples.empty(); }, kTimeout));
    ts::send_delete_window(display_, window);
    const ts::ProcessResult result = finish(process);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    expect_clean_stderr(result.err, "close");
    expect_orderly_log(log_path, "close");
}

TEST_F(RecordingTest, ScreenshotIsThePictureOfTheWindowInItsRealSize) {
    struct Case {
        std::vector<std::string> extra;
        int width, height;
    } cases[] = {{{}, 960, 680}, {{"--geometry", "400x300"}, 400, 300}};
    for (const Case& c : cases) {
        const std::string path = dir_.file("shots/" + std::to_string(c.width) + ".png");
        std::vector<std::string> args = {"--theme", "nord", "--screenshot", path};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        ts::RunningProcess process(command(args));
        Window window = wait_for_window();
        ASSERT_NE(window, 0u) << process.err();
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window, &attributes);
        const ts::ProcessResult result = finish(process);
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(result.err, "screenshot written to " + path + "\n");

        const ts::DecodedPng png = ts::decode_png_file(path);
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_EQ(png.width, attributes.width);
        EXPECT_EQ(png.height, attributes.height);
        EXPECT_EQ(png.width, c.width);
        EXPECT_EQ(png.height, c.height);
        // nord's background (#2E3440) where no widget reaches: the left corners, and the far
        // corner of the full-size window (the chart reaches into that of the small one).
        EXPECT_EQ(png.pixel(2, 2), 0x2E3440u);
        EXPECT_EQ(png.pixel(2, png.height - 3), 0x2E3440u);
        if (c.width == 960) {
            EXPECT_EQ(png.pixel(png.width - 3, png.height - 3), 0x2E3440u);
        }
    }
}

TEST_F(RecordingTest, QuietScreenshotSaysNothing) {
    const std::string path = dir_.file("quiet.png");
    const ts::ProcessResult result = ts::run_process(command({"--screenshot", path, "--quiet"}));
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(ts::decode_png_file(path).ok);
    wait_until_no_window();
}

TEST_F(RecordingTest, UnwritableScreenshotFailsWithStatusOneAndWritesNothing) {
    ts::write_file(dir_.file("plain"), "keep");
    std::filesystem::create_directory(dir_.file("folder"));
    for (const std::string& path : {dir_.file("folder"), dir_.file("plain") + "/shot.png"}) {
        const ts::ProcessResult result = ts::run_process(command({"--screenshot", path}));
        EXPECT_EQ(result.exit_status, 1) << path;
        EXPECT_EQ(result.err, "error: cannot write screenshot " + path + "\n");
        wait_until_no_window();
    }
    EXPECT_EQ(ts::read_file(dir_.file("plain")), "keep");
    EXPECT_TRUE(std::filesystem::is_empty(dir_.file("folder")));
}

TEST_F(RecordingTest, RefusedLogEndsWithStatusTwoAndLeavesTheFileAlone) {
    const std::string foreign = dir_.file("foreign.csv");
    const std::string foreign_text = "timestamp,app,event\n2024-05-01T12:00:00Z,other,sample\n";
    ts::write_file(foreign, foreign_text);
    std::filesystem::create_directory(dir_.file("folder.csv"));
    struct Case {
        std::string path, message;
    } cases[] = {
        {foreign, "error: logging file " + foreign +
                      " exists with different header 'timestamp,app,event', expected "
                      "'timestamp,app,event,rx_bytes,tx_bytes'; refusing to append/truncate\n"},
        {dir_.file("folder.csv"),
         "error: cannot open logging file " + dir_.file("folder.csv") + ": Is a directory\n"},
    };
    for (const Case& c : cases) {
        const ts::ProcessResult result = ts::run_process(command({"--logging", c.path}));
        EXPECT_EQ(result.exit_status, 2) << c.path;
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(ts::read_file(foreign), foreign_text);
    EXPECT_TRUE(std::filesystem::is_empty(dir_.file("folder.csv")));
}

// The window closed while the worker waits for its screenshot or is taking it: the program
// ends with status 0 and no X error whichever thread gets there first; the log gets exactly
// one shutdown row, and a picture, when one was written, is whole.
TEST_F(RecordingTest, ClosingDuringTheScreenshotEndsCleanly) {
    const double close_after[] = {1.0, 2.1, 0.5, 1.9, 2.0, 2.2, 1.0, 2.1, 2.4, 2.1};
    int run = 0;
    int pictures = 0;
    for (double seconds : close_after) {
        const std::string what =
            "close at " + std::to_string(seconds) + " s, run " + std::to_string(run);
        const std::string path = dir_.file("race" + std::to_string(run) + ".png");
        const std::string log_path = dir_.file("race" + std::to_string(run) + ".csv");
        ++run;
        ts::RunningProcess process(
            command({"--screenshot", path, "--logging", log_path, "--interval", "0.25"}));
        Window window = wait_for_window();
        ASSERT_NE(window, 0u) << what << ": " << process.err();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        ts::send_delete_window(display_, window);
        const ts::ProcessResult result = finish(process);
        EXPECT_FALSE(result.timed_out) << what;
        EXPECT_EQ(result.signal, 0) << what;
        EXPECT_EQ(result.exit_status, 0) << what << ": " << result.err;
        expect_clean_stderr(result.err, what);
        expect_orderly_log(log_path, what);
        if (std::filesystem::exists(path)) {
            ++pictures;
            const ts::DecodedPng png = ts::decode_png_file(path);
            EXPECT_TRUE(png.ok) << what << ": " << png.error;
            EXPECT_EQ(png.width, 960) << what;
            EXPECT_EQ(result.err, "screenshot written to " + path + "\n") << what;
        } else {
            EXPECT_EQ(result.err, "") << what;
        }
    }
    std::cout << "the screenshot was written before the end in " << pictures << " of " << run
              << " runs\n";
}

}  // namespace

// SPDX-License-Identifier: MIT
// The log, the screenshot and the orderly ends of the real program, as a user runs it.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/cli/program_inputs.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/program_window.h"
#include "tests/support/wireless_fixture.h"
#include "tests/support/x_helpers.h"
#include "tests/support/xvfb.h"

namespace ts = testing_support;
using Clock = std::chrono::steady_clock;

namespace {

using testing_support::count_of;
using testing_support::lines_of;

// Runs the real program as a child process on a virtual X server and judges it from outside: exit
// status, standard error, the CSV log and the PNG it leaves. A test builds a command line through
// the fixture, starts it, finds its window by title, then closes it, signals it or lets it end by
// itself. Logs go through read_log, which sorts lines into counts that expect_orderly_log and the
// tests compare, and pictures are decoded and compared by pixel. Runs share one display and one
// title, so a run's window must be gone before the next window is looked for.
constexpr double kTimeout = 30;
const char* const kNetFixture = TEST_FIXTURE_DIR "/recording_net";

// A log sorted by kind of row, as read_log fills it. The counts cover the whole file and not the
// position of a row, so a test that cares about order also looks at lines.front() and
// lines.back().
struct Log {
    std::vector<std::string> lines;
    // Three fields are kept of the five: the timestamp at index 0, rx_bytes at 1 and tx_bytes at
    // 2. The app and event columns are dropped because read_log has already checked them.
    std::vector<std::vector<std::string>> samples;  // fields of each "sample" row
    int headers = 0;
    int shutdowns = 0;
    int malformed = 0;
};

// Starts with one empty field and opens another at each comma, so n commas give n + 1 fields and
// empty ones at the end survive. A shutdown row ending in ",shutdown,," therefore splits into five
// fields, the last two empty, which read_log relies on. Quotes have no special meaning here.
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
    // Each 'd' stands for a digit and every other character for itself. Only the form is checked,
    // so 9999-99-99T99:99:99Z passes too.
    const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
    // Equal lengths come first because the loop indexes both strings with the same i.
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i]))
                            : text[i] != shape[i])
            return false;
    return true;
}

// The test for empty is needed because all_of is true for an empty range, and a sample without
// counters would then pass. A sign, a point or a space makes the text fail.
bool is_decimal(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

// Reads the file anew on every call, so tests can poll it while the program is still writing. A
// line may then be caught half written and counted as malformed, which is why the polls look only
// at samples and the malformed count is judged after the run.
Log read_log(const std::string& path) {
    Log log;
    log.lines = lines_of(ts::read_file(path));
    for (const std::string& line : log.lines) {
        // The header is matched before the split because it has five fields as well and would
        // otherwise end up as malformed for want of a timestamp.
        if (line == "timestamp,app,event,rx_bytes,tx_bytes") {
            ++log.headers;
            continue;
        }
        const std::vector<std::string> f = split_fields(line);
        if (f.size() != 5 || !is_timestamp(f[0]) || f[1] != "airplot") {
            ++log.malformed;
        } else if (f[2] == "shutdown" && f[3].empty() && f[4].empty()) {
            // A shutdown row must leave both counters empty; one that carries numbers falls
            // through to malformed.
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
    // front() and back() below need at least one line. The assertion leaves only this helper, so
    // the calling test goes on after the failure.
    ASSERT_FALSE(log.lines.empty()) << what;
    EXPECT_EQ(log.lines.front(), "timestamp,app,event,rx_bytes,tx_bytes") << what;
    // Together with the line above, this says that the header stands first and is not repeated
    // further down. Exactly one shutdown row is wanted too, so a log that several runs appended to
    // cannot be checked with this helper.
    EXPECT_EQ(log.headers, 1) << what;
    EXPECT_EQ(log.shutdowns, 1) << what << "\n" << ts::read_file(path);
    EXPECT_NE(log.lines.back().find(",airplot,shutdown,,"), std::string::npos) << what;
    EXPECT_EQ(log.malformed, 0) << what << "\n" << ts::read_file(path);
}

// Standard error holds nothing of an X error or a crash.
void expect_clean_stderr(const std::string& err, const std::string& what) {
    // The words cover Xlib's error reports, the reports of the compiler's sanitizers ("runtime
    // error" is the undefined behaviour one) and the C++ runtime's message when it calls
    // terminate.
    for (const char* bad : {"X Error", "XIO", "Sanitizer", "runtime error", "terminate"})
        EXPECT_EQ(err.find(bad), std::string::npos) << what << ": " << err;
}

// Xlib's default handler prints the error and exits, which would end the whole test binary. Xlib
// ignores the value returned here.
int ignore_x_errors(Display*, XErrorEvent*) {
    return 0;
}

// Gives each test its own connection and its own temporary folder on a shared 24-bit server. The
// helpers tie a run to its window: command() builds it, wait_for_window() finds it and finish()
// ends it, returning only after the title is gone or the wait has run out.
class RecordingTest : public ::testing::Test {
  protected:
    // A window of a run that has just ended may still be listed for a moment; a request to it
    // must not end the test.
    static void SetUpTestSuite() { XSetErrorHandler(ignore_x_errors); }

    // A skip or a failed assertion here keeps the test body from running, but GoogleTest still
    // calls TearDown.
    void SetUp() override {
        server_ = &ts::shared_xvfb(24);
        if (!server_->running()) GTEST_SKIP() << "no Xvfb: " << server_->error();
        display_ = ts::open_display(*server_);
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        // Null when SetUp skipped or could not connect; XCloseDisplay must not be given a null
        // display.
        if (display_) XCloseDisplay(display_);
    }

    // Without a server the run goes to the fixture's own. With fake_net the program sees the
    // recorded /proc/net folder in place of the machine's, and a caller that asks for it first has
    // to make sure, with REQUIRE_FAKE_PROC_NET, that the machine allows this.
    ts::ProcessSpec command(std::vector<std::string> args, bool fake_net = false,
                            const ts::XvfbServer* server = nullptr) {
        const ts::ProcessSpec s =
            ts::airplot_command((server ? server : server_)->display_name(), args);
        return fake_net ? ts::with_fake_proc_net(s, kNetFixture) : s;
    }

    // The search is by title over the whole display, so it cannot tell one run's window from
    // another's. The tests take 0 to mean that no window came in time.
    Window wait_for_window() {
        return ts::wait_for_window(display_, airplot::window_title, kTimeout);
    }

    // So that the next run's window is not mistaken for this one's.
    void wait_until_no_window() {
        // The outcome is not checked: a window that stays listed past the timeout is not reported
        // here.
        ts::eventually([&] { return ts::wait_for_window(display_, airplot::window_title, 0) == 0; },
                       kTimeout);
    }

    // Tests that start a RunningProcess end it through this. Those that use run_process call
    // wait_until_no_window themselves where another run follows.
    ts::ProcessResult finish(ts::RunningProcess& process) {
        ts::ProcessResult result = process.finish(kTimeout);
        wait_until_no_window();
        return result;
    }

    // Shared between tests and not owned, so TearDown leaves it running.
    ts::XvfbServer* server_ = nullptr;
    // Owned by the fixture and closed in TearDown.
    Display* display_ = nullptr;
    ts::TempDir dir_;
};

TEST_F(RecordingTest, QuarterSecondIntervalLogsFourRowsASecondOfTheSummedCounters) {
    REQUIRE_FAKE_PROC_NET();
    const std::string log_path = dir_.file("logs/net.csv");  // the folder is created
    // Taken before the process starts, so the measured time includes the program's start and can
    // only be longer than the time its schedule had.
    const auto launch = Clock::now();
    ts::RunningProcess process(command({"--logging", log_path, "--interval", "0.25"}, true));
    ASSERT_TRUE(process.started());
    Window window = wait_for_window();
    ASSERT_NE(window, 0u) << process.err();

    auto since_launch = [&] {
        return std::chrono::duration<double>(Clock::now() - launch).count();
    };
    // Nine rows are the one written at once plus eight intervals of 0.25 s, which gives the 2.0 s
    // checked below.
    ASSERT_TRUE(ts::eventually([&] { return read_log(log_path).samples.size() >= 9; }, kTimeout))
        << ts::read_file(log_path);
    // The first row comes at once and eight more take two seconds at the least: the schedule
    // never runs ahead.
    EXPECT_GE(since_launch(), 2.0);

    const std::size_t rows_before_close = read_log(log_path).samples.size();
    // The clock is read after the rows are counted. In the other order, a row written between the
    // two could break the limit below although the schedule was kept. At 2.0 s that limit is 4 *
    // 2.0 + 1 = 9 rows.
    const double seconds_before_close = since_launch();
    EXPECT_LE(rows_before_close, 4 * seconds_before_close + 1);
    ts::send_delete_window(display_, window);
    const ts::ProcessResult result = finish(process);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    expect_clean_stderr(result.err, "logging");
    expect_orderly_log(log_path, "logging");
    // The fixture's counters do not change, so each row must carry the same two sums.
    for (const auto& sample : read_log(log_path).samples) {
        EXPECT_EQ(sample[1], "123");
        EXPECT_EQ(sample[2], "12");
    }
}

TEST_F(RecordingTest, RealCountersAreDecimalNumbersAndASecondRunAppendsWithoutAHeader) {
    const std::string log_path = dir_.file("net.csv");
    // Both runs write to the same path; the second meets a file that already has the header, a
    // sample and a shutdown row.
    for (int run = 0; run < 2; ++run) {
        ts::RunningProcess process(command({"--logging", log_path}));
        Window window = wait_for_window();
        ASSERT_NE(window, 0u) << process.err();
        // Run 0 waits for one sample and run 1 for two, so each run is closed only after its own
        // first row has arrived and not on the strength of the row before it.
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
    // One shutdown row from each run, which is why the log is checked by hand here and not with
    // expect_orderly_log.
    EXPECT_EQ(log.shutdowns, 2);
    EXPECT_EQ(log.malformed, 0) << ts::read_file(log_path);
    EXPECT_EQ(log.samples.size(), 2u);  // one at the start of each run; the next is 5 s away
}

// With an interval of an hour the program is sure to be waiting when the signal comes. If the
// signal did not break that wait, finish() would run into its timeout.
TEST_F(RecordingTest, SignalDuringALongWaitEndsPromptlyWithOneShutdownRow) {
    for (int signal : {SIGINT, SIGTERM}) {
        const std::string what = "signal " + std::to_string(signal);
        const std::string log_path = dir_.file("signal" + std::to_string(signal) + ".csv");
        ts::RunningProcess process(command({"--logging", log_path, "--interval", "3600"}));
        ASSERT_NE(wait_for_window(), 0u) << process.err();
        // The first row must be in the file before the signal goes out, or the count of exactly
        // one sample below would depend on timing.
        ASSERT_TRUE(ts::eventually([&] { return !read_log(log_path).samples.empty(); }, kTimeout));
        process.send_signal(signal);
        const ts::ProcessResult result = finish(process);
        EXPECT_FALSE(result.timed_out) << what;
        // Zero means that the program handled the signal and left through a normal exit; a process
        // killed by the signal would show its number here.
        EXPECT_EQ(result.signal, 0) << what;
        EXPECT_EQ(result.exit_status, 0) << what << ": " << result.err;
        expect_clean_stderr(result.err, what);
        expect_orderly_log(log_path, what);
        EXPECT_EQ(read_log(log_path).samples.size(), 1u) << what;
    }
}

// The same long wait as in the signal test, ended by a close request to the window: the event has
// to end the wait just as promptly.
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

// The expected size is checked twice, against what the X server says of the window and against the
// numbers asked for, so a picture of the right size from a window of the wrong size fails as well.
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
        // Asked while the window is still up: a screenshot run ends by itself, and the window's
        // size can no longer be read after finish().
        XGetWindowAttributes(display_, window, &attributes);
        const ts::ProcessResult result = finish(process);
        EXPECT_EQ(result.exit_status, 0) << result.err;
        // Compared as a whole, so a warning beside the one expected line fails the test too.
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

// The picture must still be made; only the line that reports it goes away.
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
    // Two ways in which the path cannot become a file: it is a folder already, or one of its
    // parents is a plain file. The reasons are the system's own error texts.
    const struct {
        std::string path, reason;
    } cases[] = {{dir_.file("folder"), "Is a directory"},
                 {dir_.file("plain") + "/shot.png", "Not a directory"}};
    for (const auto& c : cases) {
        const ts::ProcessResult result = ts::run_process(command({"--screenshot", c.path}));
        EXPECT_EQ(result.exit_status, 1) << c.path;
        EXPECT_EQ(result.err, "error: cannot write screenshot " + c.path + ": " + c.reason + "\n");
        wait_until_no_window();
    }
    // A failed write must leave what was there: the plain file with its text, and the folder with
    // nothing new inside.
    EXPECT_EQ(ts::read_file(dir_.file("plain")), "keep");
    EXPECT_TRUE(std::filesystem::is_empty(dir_.file("folder")));
}

// Status 2 marks a log refused at the start, where a run whose output could not be written ends
// with 1. The empty standard output shows that no console row was printed before the refusal.
TEST_F(RecordingTest, RefusedLogEndsWithStatusTwoAndLeavesTheFileAlone) {
    const std::string foreign = dir_.file("foreign.csv");
    // A file of another format: its header is the start of the expected one but lacks the two
    // counter columns, so a comparison of only the common part would accept it.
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

// The window closed while the worker waits for its screenshot or is taking it: no X error
// whichever thread gets there first, and the log gets exactly one shutdown row. A picture,
// when one was written, is whole and the status is 0; a window closed before the capture
// says so and ends with status 1.
TEST_F(RecordingTest, ClosingDuringTheScreenshotEndsCleanly) {
    // Delays count from the moment the window is found, not from the launch. Seven of the ten lie
    // between 1.9 and 2.4 s, and the others come well before; which side wins a given run is left
    // open.
    const double close_after[] = {1.0, 2.1, 0.5, 1.9, 2.0, 2.2, 1.0, 2.1, 2.4, 2.1};
    int run = 0;
    int pictures = 0;
    for (double seconds : close_after) {
        const std::string what =
            "close at " + std::to_string(seconds) + " s, run " + std::to_string(run);
        const std::string path = dir_.file("race" + std::to_string(run) + ".png");
        const std::string log_path = dir_.file("race" + std::to_string(run) + ".csv");
        // Raised only after the names above are built, so they count from 0 and the total printed
        // at the end is the number of runs.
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
        expect_clean_stderr(result.err, what);
        expect_orderly_log(log_path, what);
        // The file decides which outcome is expected. Whatever stands at the path must decode as a
        // whole picture, so a half-written one fails here and cannot pass as a missing one.
        if (std::filesystem::exists(path)) {
            EXPECT_EQ(result.exit_status, 0) << what << ": " << result.err;
            ++pictures;
            const ts::DecodedPng png = ts::decode_png_file(path);
            EXPECT_TRUE(png.ok) << what << ": " << png.error;
            EXPECT_EQ(png.width, 960) << what;
            EXPECT_EQ(result.err, "screenshot written to " + path + "\n") << what;
        } else {
            EXPECT_EQ(result.exit_status, 1) << what;
            EXPECT_EQ(result.err, "error: window closed before the screenshot\n") << what;
        }
    }
    // Printed and not checked, because the count depends on the speed of the machine.
    std::cout << "the screenshot was written before the end in " << pictures << " of " << run
              << " runs\n";
}

// ---- closed and special streams, full disks, links and other depths

// A /proc/net whose wireless table has no rows: the window shows the example readings, the
// same picture in every run.
std::string example_data_net(const ts::TempDir& dir) {
    const std::string net = dir.file("example-net");
    std::filesystem::create_directories(net);
    // The network counters still come from the recorded fixture, so only the wireless side falls
    // back to example readings.
    ts::write_wireless_table(net + "/wireless", {});
    std::filesystem::copy_file(std::string(kNetFixture) + "/dev", net + "/dev",
                               std::filesystem::copy_options::overwrite_existing);
    return net;
}

// Every channel of every pixel of `got` within `step` of `want`; the first few that are not.
void expect_same_picture(const ts::DecodedPng& got, const ts::DecodedPng& want, int step,
                         const std::string& what) {
    ASSERT_TRUE(got.ok) << what << ": " << got.error;
    ASSERT_TRUE(want.ok) << what << ": " << want.error;
    ASSERT_EQ(got.width, want.width) << what;
    ASSERT_EQ(got.height, want.height) << what;
    int wrong = 0;
    for (std::size_t i = 0; i < got.rgb.size(); ++i) {
        if (std::abs(int(got.rgb[i]) - int(want.rgb[i])) <= step) continue;
        if (++wrong <= 5) {
            // Three channels make a pixel. In a picture 960 wide, i = 2890 is pixel 963, which is
            // x = 3, y = 1. The count is of channels, so one pixel wrong in all three uses up
            // three of the five messages.
            const int pixel = static_cast<int>(i / 3);
            ADD_FAILURE() << what << ": pixel " << pixel % got.width << "," << pixel / got.width
                          << " is " << std::hex << got.pixel(pixel % got.width, pixel / got.width)
                          << ", not " << want.pixel(pixel % got.width, pixel / got.width);
        }
    }
    EXPECT_EQ(wrong, 0) << what;
}

// Before, a closed standard output became the display connection: the console rows went into
// the X protocol stream and the program hung for good.
TEST_F(RecordingTest, ClosedStandardStreamsChangeNeitherStatusNorPicture) {
    // Where /proc/net cannot be replaced the test still runs, but on the machine's own readings,
    // which differ from run to run; then only decoding and width are compared.
    const bool example_data = ts::fake_proc_net_available();
    const std::string net = example_data_net(dir_);
    auto airplot = [&](std::vector<std::string> args) {
        ts::ProcessSpec program = command(args);
        program.timeout_seconds = 30;
        return example_data ? ts::with_fake_proc_net(program, net) : program;
    };
    const std::string reference = dir_.file("open.png");
    const ts::ProcessResult open_run = ts::run_process(airplot({"--screenshot", reference}));
    ASSERT_EQ(open_run.exit_status, 0) << open_run.err;
    wait_until_no_window();

    // Each descriptor is closed in two kinds of run, one that takes a screenshot and ends by
    // itself and one that stays open until its window is closed.
    for (int fd : {0, 1, 2}) {
        const std::string what = "descriptor " + std::to_string(fd) + " closed";
        const std::string path = dir_.file("closed" + std::to_string(fd) + ".png");
        ts::ProcessSpec shot = airplot({"--screenshot", path});
        shot.closed_descriptors = {fd};
        const ts::ProcessResult result = ts::run_process(shot);
        wait_until_no_window();
        EXPECT_FALSE(result.timed_out) << what;
        EXPECT_EQ(result.exit_status, 0) << what << ": " << result.err;
        // With descriptor 2 closed there is nowhere for the message to go, so nothing arrives; the
        // status and the picture must still be right.
        EXPECT_EQ(result.err, fd == 2 ? "" : "screenshot written to " + path + "\n") << what;
        const ts::DecodedPng png = ts::decode_png_file(path);
        const ts::DecodedPng want = ts::decode_png_file(reference);
        if (example_data) {
            expect_same_picture(png, want, 0, what);
        } else {
            EXPECT_TRUE(png.ok) << what << ": " << png.error;
            EXPECT_EQ(png.width, want.width) << what;
        }

        ts::ProcessSpec windowed = airplot({});
        windowed.closed_descriptors = {fd};
        ts::RunningProcess process(windowed);
        Window window = wait_for_window();
        ASSERT_NE(window, 0u) << what << ": " << process.err();
        ts::send_delete_window(display_, window);
        const ts::ProcessResult closed = finish(process);
        EXPECT_FALSE(closed.timed_out) << what;
        EXPECT_EQ(closed.exit_status, 0) << what << ": " << closed.err;
    }
}

TEST_F(RecordingTest, LogThatIsAStreamIsNeverReadAndAFifoWithoutReaderIsRefused) {
    const std::string fifo = dir_.file("fifo.csv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto start = Clock::now();
    const ts::ProcessResult refused = ts::run_process(command({"--logging", fifo}));
    EXPECT_FALSE(refused.timed_out);
    // Opening a FIFO for writing normally blocks until a reader comes. The time limit and the
    // ENXIO text below show that the program opens it without blocking.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 20);
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_EQ(refused.err,
              "error: cannot open logging file " + fifo + ": " + std::strerror(ENXIO) + "\n");

    // With a reader, the FIFO carries the log; the reader must not block the test.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // The reader has to be open before the program starts, or the program would be refused as
    // above.
    ASSERT_GE(reader, 0);
    std::string received;
    // Reads until nothing is left: read gives 0 when no writer has the FIFO open, and -1 when one
    // has but the pipe is empty. Both end the loop.
    auto drain = [&] {
        char buffer[4096];
        for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;)
            received.append(buffer, static_cast<std::size_t>(n));
    };
    ts::RunningProcess process(command({"--logging", fifo, "--interval", "0.25"}));
    Window window = wait_for_window();
    ASSERT_NE(window, 0u) << process.err();
    ASSERT_TRUE(ts::eventually(
        [&] {
            drain();
            // Three line ends are the header and two rows.
            return std::count(received.begin(), received.end(), '\n') >= 3;
        },
        kTimeout));
    ts::send_delete_window(display_, window);
    const ts::ProcessResult result = finish(process);
    // The shutdown row is written during the end of the run. It stays in the pipe as long as the
    // reader is open, so it is collected before close().
    drain();
    close(reader);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // Saved as a file so that the same checks apply as for an ordinary log.
    const std::string from_fifo = dir_.file("from-fifo.csv");
    ts::write_file(from_fifo, received);
    expect_orderly_log(from_fifo, "FIFO");

    // Standard output, a pipe here, gets the log between the console rows.
    const ts::ProcessResult to_stdout =
        ts::run_process(command({"--logging", "/dev/stdout", "--screenshot", dir_.file("s.png")}));
    wait_until_no_window();
    EXPECT_EQ(to_stdout.exit_status, 0) << to_stdout.err;
    // Picks the log out of the mixed output. A timestamp has 20 characters, so in a log row
    // ",airplot," starts at index 20.
    std::string csv_lines;
    for (const std::string& line : lines_of(to_stdout.out))
        if (line.rfind("timestamp,", 0) == 0 || line.find(",airplot,") == 20)
            csv_lines += line + "\n";
    const std::string from_stdout = dir_.file("from-stdout.csv");
    ts::write_file(from_stdout, csv_lines);
    expect_orderly_log(from_stdout, "standard output");
    EXPECT_EQ(read_log(from_stdout).samples.size(), 1u);
}

TEST_F(RecordingTest, HeaderWithANulByteIsRefusedAndQuotedEscaped) {
    const std::string path = dir_.file("nul.csv");
    const std::string header = "timestamp,app,event,rx_bytes,tx_bytes";
    // The NUL is added as a string of length one, since a literal would end at it. Up to that byte
    // the header equals the expected one, so a comparison that stops at NUL would accept the file.
    // In the message it must appear as the four characters \x00.
    const std::string before = header + std::string(1, '\0') + "\n2024-05-01T12:00:00Z,x,y\n";
    ts::write_file(path, before);
    const ts::ProcessResult result = ts::run_process(command({"--logging", path}));
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err, "error: logging file " + path + " exists with different header '" +
                              header + "\\x00', expected '" + header +
                              "'; refusing to append/truncate\n");
    EXPECT_EQ(ts::read_file(path), before);
}

// A signal right after the log was created meets the handlers already: the log still gets its
// "shutdown" row and the program ends with status 0.
TEST_F(RecordingTest, SignalAsSoonAsTheLogExistsStillEndsInOrder) {
    // Repeated because the result depends on how closely the signal follows the creation of the
    // file.
    for (int run = 0; run < 5; ++run) {
        const std::string what = "run " + std::to_string(run);
        const std::string log_path = dir_.file("early" + std::to_string(run) + ".csv");
        ts::RunningProcess process(command({"--logging", log_path, "--interval", "3600"}));
        ASSERT_TRUE(process.started());
        struct stat seen {};
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        // Waits for the file and not for the window, since the signal has to come as early as
        // possible. A sample may not have been written yet, and expect_orderly_log does not ask
        // for one.
        while (stat(log_path.c_str(), &seen) != 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        process.send_signal(SIGTERM);
        const ts::ProcessResult result = finish(process);
        EXPECT_EQ(result.signal, 0) << what;
        EXPECT_EQ(result.exit_status, 0) << what << ": " << result.err;
        expect_orderly_log(log_path, what);
    }
}

// Adds a tiny tmpfs for the program to write to. The program is given paths from on_disk(), and
// the tests read what was left through copied().
class FullDiskTest : public RecordingTest {
  protected:
    void SetUp() override {
        RecordingTest::SetUp();
        // A skip inside the base SetUp returns only from that function, so it has to be asked for
        // here before going on.
        if (IsSkipped()) return;
        REQUIRE_SMALL_TMPFS();
        std::filesystem::create_directory(mount_point());
        std::filesystem::create_directory(copy());
    }

    std::string mount_point() const { return dir_.file("small"); }
    std::string copy() const { return dir_.file("copy"); }
    std::string on_disk(const std::string& name) const { return mount_point() + "/" + name; }
    std::string copied(const std::string& name) const { return copy() + "/" + name; }

    // `args` run with the small disk at mount_point(); `fill` bytes of its one page are taken.
    ts::ProcessSpec on_small_disk(std::vector<std::string> args, long fill,
                                  const std::string& seed = "") {
        // A fill of 4096 leaves no room from the start and 0 leaves the whole page. A seed names a
        // folder whose files are on the disk before the program runs.
        ts::SmallTmpfs tmpfs;
        tmpfs.mount_point = mount_point();
        tmpfs.size = "4k";
        tmpfs.fill_bytes = fill;
        tmpfs.seed = seed;
        tmpfs.copy_to = copy();
        return ts::on_small_tmpfs(command(args), tmpfs);
    }

    // The tests compare the whole of standard error with this text, so a second report of the same
    // failure would not pass.
    std::string no_space_message(const std::string& path) const {
        return "error: cannot write logging file " + path + ": " + std::strerror(ENOSPC) + "\n";
    }
};

// Before, a full disk gave an empty log and status 0 with nothing said.
TEST_F(FullDiskTest, NoRoomAtAllIsReportedOnceAndEndsWithStatusOne) {
    const std::string log_path = on_disk("net.csv");
    ts::RunningProcess process(on_small_disk({"--logging", log_path, "--interval", "0.1"}, 4096));
    Window window = wait_for_window();
    ASSERT_NE(window, 0u) << process.err();
    ASSERT_TRUE(process.wait_for_err("error: cannot write", kTimeout)) << process.err();
    // At an interval of 0.1 s this leaves time for about five more rows, each of which meets the
    // full disk.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // rows that fail unreported
    ts::send_delete_window(display_, window);
    const ts::ProcessResult result = finish(process);
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_EQ(result.err, no_space_message(log_path));
    EXPECT_EQ(ts::read_file(copied("net.csv")), "");
}

// Rows come until the disk is full; the one that no longer fits leaves nothing behind, and
// the end by a signal still says that the log is incomplete.
TEST_F(FullDiskTest, DiskFillingUpLeavesWholeRowsBeforeTheLastOne) {
    const std::string log_path = on_disk("net.csv");
    ts::RunningProcess process(on_small_disk({"--logging", log_path, "--interval", "0.01"}, 0));
    ASSERT_NE(wait_for_window(), 0u) << process.err();
    ASSERT_TRUE(process.wait_for_err("error: cannot write", kTimeout)) << process.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    process.send_signal(SIGTERM);  // passed on by the wrapper
    const ts::ProcessResult result = finish(process);
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_EQ(result.err, no_space_message(log_path));
    const std::string content = ts::read_file(copied("net.csv"));
    ASSERT_FALSE(content.empty());
    // A row is shorter than 100 bytes, so a disk that refused one must already hold more than 4096
    // - 100 = 3996.
    EXPECT_GT(content.size(), 4096u - 100) << "the disk was filled";
    EXPECT_LE(content.size(), 4096u);
    // The row that met the full disk stays as far as it went: cutting it off again could
    // remove rows another run appended meanwhile. Only the last line may be a part of a row,
    // and the next run to append ends it first.
    const Log log = read_log(copied("net.csv"));
    EXPECT_EQ(log.lines.front(), "timestamp,app,event,rx_bytes,tx_bytes");
    EXPECT_EQ(log.headers, 1);
    EXPECT_EQ(log.malformed, content.back() == '\n' ? 0 : 1) << content;
    EXPECT_GT(log.samples.size(), 10u);
}

// Only the last row does not fit: the window closed normally, and the exit handler that
// writes that row still turns the status into 1. A file size limit cuts at the byte, where a
// tmpfs cuts at the page.
TEST_F(RecordingTest, LastRowThatDoesNotFitStillEndsWithStatusOne) {
    REQUIRE_FAKE_PROC_NET();
    const std::string log_path = dir_.file("limited.csv");
    const std::string header = "timestamp,app,event,rx_bytes,tx_bytes\n";
    const std::string sample = "2024-05-01T12:00:00Z,airplot,sample,123,12\n";  // the fixture's
    ts::ProcessSpec limited = command({"--logging", log_path, "--interval", "3600"});
    // The header takes 38 bytes and the sample 43, so the limit is 81: both fit exactly and the
    // shutdown row fails at its first byte. That is why no malformed line is expected below.
    limited.argv.insert(
        limited.argv.begin(),
        {"prlimit", "--fsize=" + std::to_string(header.size() + sample.size()), "--"});
    ts::RunningProcess process(ts::with_fake_proc_net(limited, kNetFixture));
    Window window = wait_for_window();
    ASSERT_NE(window, 0u) << process.err();
    ASSERT_TRUE(ts::eventually([&] { return read_log(log_path).samples.size() == 1; }, kTimeout));
    ts::send_delete_window(display_, window);
    const ts::ProcessResult result = finish(process);
    // Passing a file size limit raises SIGXFSZ, which kills a process by default. Zero here means
    // that the program lived on to see EFBIG and report it.
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_EQ(result.err,
              "error: cannot write logging file " + log_path + ": " + std::strerror(EFBIG) + "\n");
    const Log log = read_log(log_path);
    EXPECT_EQ(log.headers, 1);
    EXPECT_EQ(log.shutdowns, 0);
    EXPECT_EQ(log.malformed, 0) << ts::read_file(log_path);
}

// The screenshot is written and the log is not: the picture is there, and the status says
// that something was lost.
TEST_F(FullDiskTest, ScreenshotWithAFullLogEndsWithStatusOne) {
    const std::string log_path = on_disk("net.csv");
    // Lies outside the small disk, so the picture has room although the log has none.
    const std::string shot = dir_.file("shot.png");
    const ts::ProcessResult result =
        ts::run_process(on_small_disk({"--logging", log_path, "--screenshot", shot}, 4096));
    wait_until_no_window();
    EXPECT_EQ(result.exit_status, 1) << result.err;
    // The order counts: the log fails with its first write, before the picture is taken.
    EXPECT_EQ(result.err, no_space_message(log_path) + "screenshot written to " + shot + "\n");
    EXPECT_TRUE(ts::decode_png_file(shot).ok);
}

// Before, a screenshot that did not fit left a truncated file in place of the old one.
TEST_F(FullDiskTest, ScreenshotThatDoesNotFitLeavesTheOldFileAndNoTemporaryOne) {
    const std::string seed = dir_.file("seed");
    std::filesystem::create_directory(seed);
    ts::write_file(seed + "/shot.png", "old picture");
    const std::string shot = on_disk("shot.png");
    // Nothing more needs to be filled: the seeded file has only 11 bytes, but a tmpfs gives out
    // whole pages, so it already takes the only one.
    const ts::ProcessResult result =
        ts::run_process(on_small_disk({"--screenshot", shot}, 0, seed));
    wait_until_no_window();
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_EQ(result.err,
              "error: cannot write screenshot " + shot + ": " + std::strerror(ENOSPC) + "\n");
    // The whole folder is listed, so a temporary file left beside the picture would show up under
    // whatever name it had.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(copy()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"shot.png"});
    EXPECT_EQ(ts::read_file(copied("shot.png")), "old picture");
}

// Before, a link planted at the path made the program overwrite whatever it pointed to.
TEST_F(RecordingTest, ScreenshotReplacesALinkAtItsPathAndLeavesItsTargetAlone) {
    const std::string victim = dir_.file("victim.txt");
    ts::write_file(victim, "keep me");
    const std::string path = dir_.file("link.png");
    ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
    const ts::ProcessResult result = ts::run_process(command({"--screenshot", path}));
    wait_until_no_window();
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // is_symlink looks at the path itself and does not follow it, so this shows that a new file
    // took the link's place.
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_TRUE(ts::decode_png_file(path).ok);
    EXPECT_EQ(ts::read_file(victim), "keep me");
}

// The same window on servers of other depths: before, white came out 00ffff, 007fff or
// 000001 there with status 0. Square shapes, so that every depth draws the same shapes.
TEST_F(RecordingTest, ScreenshotsOnOtherDepthsShowTheColoursOfTheWindow) {
    REQUIRE_FAKE_PROC_NET();
    const std::string net = example_data_net(dir_);
    auto screenshot = [&](const ts::XvfbServer& server, const std::string& path) {
        // The recorded fixture is not used here; the wrapper below is given the example data, so
        // that every depth draws the same readings.
        ts::ProcessSpec program =
            command({"--theme", "github-light", "--screenshot", path}, false, &server);
        program.env.push_back({"TILEKIT_ROUNDED", "0"});
        return ts::run_process(ts::with_fake_proc_net(program, net));
    };
    const std::string reference = dir_.file("24.png");
    const ts::ProcessResult reference_run = screenshot(*server_, reference);
    ASSERT_EQ(reference_run.exit_status, 0) << reference_run.err;
    const ts::DecodedPng want = ts::decode_png_file(reference);
    ASSERT_TRUE(want.ok) << want.error;
    ASSERT_EQ(want.pixel(2, 2), 0xFFFFFFu) << "github-light's background";

    for (int depth : {16, 15, 30, 8}) {
        const std::string what = std::to_string(depth) + " bits";
        ts::XvfbServer& server = ts::shared_xvfb(depth);
        if (!server.running()) {
            ADD_FAILURE() << what << ": no Xvfb: " << server.error();
            continue;
        }
        // display_ is connected to the 24-bit server, so each depth needs a connection of its own
        // to ask for its visual.
        Display* display = ts::open_display(server);
        ASSERT_NE(display, nullptr) << what;
        const Visual* visual = DefaultVisual(display, DefaultScreen(display));
        // One step of the narrowest channel; a colormap's entries are as fine as its bits.
        int step = 1;
        if (visual->c_class == TrueColor) {
            for (unsigned long mask : {visual->red_mask, visual->green_mask, visual->blue_mask}) {
                const unsigned long largest = mask >> std::countr_zero(mask);
                // Rounds 255 / largest up. With 16 bits, red has 5 bits: largest is 31 and (255 +
                // 30) / 31 gives 9; green with 6 bits gives (255 + 62) / 63 = 5, so step is 9.
                // With 30 bits, largest is 1023 and step stays 1.
                step = std::max(step, static_cast<int>((255 + largest - 1) / largest));
            }
        }
        // The visual belongs to the connection, so its masks are read before this.
        XCloseDisplay(display);

        const std::string path = dir_.file(what + ".png");
        const ts::ProcessResult result = screenshot(server, path);
        EXPECT_EQ(result.exit_status, 0) << what << ": " << result.err;
        const ts::DecodedPng got = ts::decode_png_file(path);
        expect_same_picture(got, want, step, what);
        // White has to be exact at every depth. A 5-bit channel widened by a plain shift would
        // give 248 for 31, which is within the step of 9 and would pass the comparison above.
        if (got.ok) {
            EXPECT_EQ(got.pixel(2, 2), 0xFFFFFFu) << what;
        }
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
// The monitor as a user runs it: the real program on Xvfb reading a wireless table that the
// test writes, driven with the mouse and the keyboard, and closed like a window manager does.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/cli/program_inputs.h"
#include "app/window/layout.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/program_window.h"
#include "tests/support/region_capture.h"
#include "tests/support/wireless_fixture.h"
#include "tests/support/x_helpers.h"
#include "tests/support/xvfb.h"

namespace ts = testing_support;
using Clock = std::chrono::steady_clock;

namespace {

using testing_support::count_of;
using testing_support::lines_of;

constexpr double kTimeout = 30;
// How long to watch for something that must not happen: several sampling intervals.
constexpr auto kQuietWatch = std::chrono::milliseconds(2500);

const char* const kNoInterface =
    "airplot: no WiFi interface found (no rows in /proc/net/wireless)\n";
const char* const kDisappeared = "airplot: WiFi interface disappeared\n";
const char* const kRow0 = "[0] wlan0     -56 dBm good      link  77% |###########---------| ▅\n";

// The rows of the ten example levels at link 55 for `name` (at most 8 characters).
std::string example_rows(const std::string& name) {
    const char* const tails[] = {
        "-45 dBm excellent link  78% |###############-----| ▆",
        "-52 dBm good      link  78% |############--------| ▆▆",
        "-48 dBm excellent link  78% |##############------| ▆▆▆",
        "-60 dBm good      link  78% |##########----------| ▆▆▆▄",
        "-55 dBm good      link  78% |###########---------| ▆▆▆▄▅",
        "-47 dBm excellent link  78% |##############------| ▆▆▆▄▅▆",
        "-50 dBm excellent link  78% |#############-------| ▆▆▆▄▅▆▆",
        "-58 dBm good      link  78% |##########----------| ▆▆▆▄▅▆▆▅",
        "-44 dBm excellent link  78% |###############-----| ▆▆▆▄▅▆▆▅▇",
        "-51 dBm good      link  78% |#############-------| ▆▆▆▄▅▆▆▅▇▆",
    };
    std::string padded = name + std::string(name.size() < 8 ? 8 - name.size() : 0, ' ');
    std::string rows;
    // Appended piece by piece: GCC 12 warns wrongly about a chain of string additions here.
    for (int i = 0; i < 10; ++i)
        rows.append("[")
            .append(std::to_string(i))
            .append("] ")
            .append(padded)
            .append("  ")
            .append(tails[i])
            .append("\n");
    return rows;
}

std::size_t count_rows(const std::string& out) {
    std::size_t rows = 0;
    for (const std::string& line : lines_of(out))
        if (!line.empty() && line[0] == '[') ++rows;
    return rows;
}

// The program under a faked /proc/net holding `wireless` (when given), with its window found.
class MonitorRun {
  public:
    // `rows` become the wireless table unless `table` is false (then there is none);
    // `render_mode` and `rounded` set TILEKIT_RENDER_MODE and TILEKIT_ROUNDED when not empty.
    struct Setup {
        std::vector<ts::WirelessRow> rows;
        bool table = true;
        std::vector<std::string> args = {};
        std::string render_mode = {};
        std::string rounded = {};
    };

    explicit MonitorRun(const Setup& setup) : server_(ts::shared_xvfb()) {
        if (!server_.running()) return;
        if (setup.table) write_table(setup.rows);
        ts::ProcessSpec command = ts::airplot_command(server_.display_name(), setup.args);
        if (!setup.render_mode.empty())
            command.env.push_back({"TILEKIT_RENDER_MODE", setup.render_mode});
        if (!setup.rounded.empty()) command.env.push_back({"TILEKIT_ROUNDED", setup.rounded});
        command.timeout_seconds = 120;
        program_ = std::make_unique<ts::ProgramWindow>(
            server_.display_name(), ts::with_fake_proc_net(command, dir_.path()), kTimeout);
        display_ = program_->display();
        window_ = program_->window();
        if (display_) process_ = &program_->process();
        id_ = std::to_string(window_);
    }

    bool ready() const { return window_ != 0; }
    Display* display() const { return display_; }
    Window window() const { return window_; }
    ts::RunningProcess& process() { return *process_; }
    std::string out() const { return process_->out(); }
    std::string failure() const { return program_ ? program_->failure() : "no Xvfb"; }

    void write_table(const std::vector<ts::WirelessRow>& rows) const {
        ts::write_wireless_table(dir_.file("wireless"), rows);
    }
    void remove_table() const { std::remove(dir_.file("wireless").c_str()); }

    bool wait_for_rows(std::size_t rows) {
        return process_->wait_for(
            [&](const std::string& out, const std::string&) { return count_rows(out) >= rows; },
            kTimeout);
    }
    bool wait_for_out(const std::string& text) { return process_->wait_for_out(text, kTimeout); }

    // xdotool with "W" standing for the window's id.
    void xdotool(std::vector<std::string> args) const {
        for (std::string& arg : args)
            if (arg == "W") arg = id_;
        ts::xdotool(server_.display_name(), args);
    }
    void click(int x, int y) const {
        xdotool({"mousemove", "--window", "W", std::to_string(x), std::to_string(y), "click", "1"});
    }
    // Keys go through the server to the window under the pointer (no window manager: the
    // focus follows the pointer).
    void type(const std::string& text) const { xdotool({"type", "--delay", "20", text}); }
    void key(const std::string& name) const { xdotool({"key", name}); }

    // Paints over a spot of the status band, which every frame pass clears, then sends an
    // Expose and a pointer motion away from the chart's plot (a frame pass after every event
    // sent before). Once the spot is repaired, those events have been handled or are being.
    // The motion also repairs a spot that an Expose alone would bring back: painted while a
    // frame was under way, it may have gone into the back buffer's snapshot.
    bool sync() const {
        GC gc = DefaultGC(display_, DefaultScreen(display_));
        XSetForeground(display_, gc, 0xFF00FF);
        XFillRectangle(display_, window_, gc, 925, 50, 6, 6);
        send_expose(925, 50, 6, 6);
        XEvent motion{};
        motion.xmotion.type = MotionNotify;
        motion.xmotion.window = window_;
        motion.xmotion.x = 5;
        motion.xmotion.y = 5;
        XSendEvent(display_, window_, False, PointerMotionMask, &motion);
        XFlush(display_);
        return ts::eventually([&] { return pixel(927, 52) != 0xFF00FF; }, kTimeout);
    }
    // The whole window once the program is at rest and the picture has stopped changing.
    ts::Region settled_picture() const {
        return ts::settled_picture(display_, window_, process_->pid(), 960, 680);
    }
    void send_expose(int x, int y, int width, int height) const {
        XEvent expose{};
        expose.xexpose.type = Expose;
        expose.xexpose.window = window_;
        expose.xexpose.x = x;
        expose.xexpose.y = y;
        expose.xexpose.width = width;
        expose.xexpose.height = height;
        XSendEvent(display_, window_, False, ExposureMask, &expose);
        XFlush(display_);
    }
    std::uint32_t pixel(int x, int y) const {
        XSync(display_, False);
        return ts::read_pixel(display_, window_, x, y);
    }

    ts::ProcessResult close() { return program_->close(kTimeout); }

  private:
    ts::XvfbServer& server_;
    ts::TempDir dir_;  // before the program, which it outlives
    std::unique_ptr<ts::ProgramWindow> program_;
    Display* display_ = nullptr;
    Window window_ = 0;
    ts::RunningProcess* process_ = nullptr;
    std::string id_;
};

#define REQUIRE_MONITOR_SETUP()          \
    do {                                 \
        REQUIRE_XVFB(ts::shared_xvfb()); \
        REQUIRE_FAKE_PROC_NET();         \
    } while (0)

void expect_clean_close(MonitorRun& run) {
    ts::ProcessResult r = run.close();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
}

const std::vector<ts::WirelessRow> kOneInterface = {{"wlan0", 54, -56}};
const std::vector<ts::WirelessRow> kTwoInterfaces = {{"wlan0", 54, -56}, {"wlan1", 40, -60}};

// Where the clicks go: the middle of each widget of the default window's layout.
const airplot::MonitorLayout kLayout = airplot::monitor_layout(960, 680, 1.0);
const airplot::LayoutRect kRescan = kLayout.rescan();
const airplot::LayoutRect kStop = kLayout.stop();
const airplot::LayoutRect kExample = kLayout.example();
const airplot::LayoutRect kEntry = kLayout.entry;
// Below the button row, clear of every widget.
const int kAwayX = kStop.right() + 12;
const int kAwayY = kStop.bottom() + 28;

TEST(MonitorRun, LiveRowsFollowTheTable) {
    REQUIRE_MONITOR_SETUP();
    MonitorRun run({kOneInterface});
    ASSERT_TRUE(run.ready()) << run.failure();
    ASSERT_TRUE(run.wait_for_rows(1)) << run.failure();
    EXPECT_EQ(run.out(), kRow0);

    ASSERT_TRUE(run.wait_for_rows(2)) << run.failure();
    const Clock::time_point second = Clock::now();
    ASSERT_TRUE(run.wait_for_rows(4)) << run.failure();
    // A row a second while the window is left alone; a slow machine only makes it later.
    EXPECT_GE(Clock::now() - second, std::chrono::milliseconds(1000));

    run.write_table({{"wlan0", 70, -40}});
    ASSERT_TRUE(run.wait_for_out("-40 dBm excellent link 100% |################----| "))
        << run.failure();
    const std::size_t edited = count_rows(run.out());
    ASSERT_TRUE(run.wait_for_rows(edited + 1)) << run.failure();
    const std::vector<std::string> lines = lines_of(run.out());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string prefix =
            std::string("[").append(std::to_string(i)).append("] wlan0     ");
        EXPECT_EQ(lines[i].rfind(prefix, 0), 0u) << lines[i];
        // Once the table changed, every row reads the new values.
        if (i + 1 >= edited) {
            EXPECT_NE(lines[i].find(" -40 dBm "), std::string::npos) << lines[i];
        }
    }

    expect_clean_close(run);
}

// The columns of the chart's plot that show the "dBm" line's colour (no theme).
std::vector<bool> line_columns(const ts::Region& picture) {
    constexpr std::uint32_t line_rgb = 0x1E78C8;  // (30, 120, 200)
    std::vector<bool> columns;
    for (int x = 90; x < 930; ++x) {
        bool found = false;
        for (int y = 90; y < 270 && !found; ++y) found = picture.at(x, y) == line_rgb;
        columns.push_back(found);
    }
    return columns;
}

TEST(MonitorRun, AnOutageIsAGapAndMonitoringGoesOn) {
    REQUIRE_MONITOR_SETUP();
    MonitorRun run({kOneInterface});
    ASSERT_TRUE(run.ready()) << run.failure();
    ASSERT_TRUE(run.wait_for_rows(3)) << run.failure();

    // The interface leaves the table for three seconds, then comes back.
    run.write_table({});
    ASSERT_TRUE(run.wait_for_out(kDisappeared)) << run.failure();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    run.write_table({{"wlan0", 60, -48}});
    ASSERT_TRUE(run.wait_for_out(" missed reading(s)\n")) << run.failure();
    const std::size_t rows = count_rows(run.out());
    ASSERT_TRUE(run.wait_for_rows(rows + 2)) << run.failure();

    const std::string out = run.out();
    EXPECT_EQ(count_of(out, kDisappeared), 1u);
    EXPECT_EQ(count_of(out, "airplot: WiFi interface wlan0 back after "), 1u);
    // The rows' numbers skip exactly the missed readings the back message names.
    const std::vector<std::string> lines = lines_of(out);
    long previous = -1, skipped = 0, missed = -1;
    for (const std::string& line : lines) {
        if (line.rfind("airplot: WiFi interface wlan0 back after ", 0) == 0) {
            missed = std::stol(
                line.substr(std::string("airplot: WiFi interface wlan0 back after ").size()));
            continue;
        }
        if (line.empty() || line[0] != '[') continue;
        const long number = std::stol(line.substr(1));
        if (number != previous + 1) skipped += number - previous - 1;
        previous = number;
    }
    EXPECT_GE(missed, 2) << out;
    EXPECT_EQ(skipped, missed) << out;

    // The chart's line breaks at the gap: a stretch of plot columns without it, with the line
    // on both sides.
    const ts::Region picture = run.settled_picture();
    ASSERT_TRUE(picture.ok());
    const std::vector<bool> columns = line_columns(picture);
    std::size_t first = 0;
    while (first < columns.size() && !columns[first]) ++first;
    std::size_t last = columns.size();
    while (last > first && !columns[last - 1]) --last;
    std::size_t longest_hole = 0, hole = 0;
    for (std::size_t x = first; x < last; ++x) {
        hole = columns[x] ? 0 : hole + 1;
        longest_hole = std::max(longest_hole, hole);
    }
    EXPECT_LT(first, last);
    EXPECT_GE(longest_hole, 20u) << "no break in the chart's line";
    expect_clean_close(run);
}

TEST(MonitorRun, WithoutATableShowsTenExampleRowsAndStaysStill) {
    REQUIRE_MONITOR_SETUP();
    struct Case {
        const char* what;
        bool table;
    };
    for (const Case& c : {Case{"no table", false}, Case{"no interface rows", true}}) {
        SCOPED_TRACE(c.what);
        MonitorRun run({{}, c.table});
        ASSERT_TRUE(run.ready()) << run.failure();
        ASSERT_TRUE(run.wait_for_rows(10)) << run.failure();
        std::this_thread::sleep_for(kQuietWatch);
        EXPECT_EQ(run.out(), kNoInterface + example_rows("wlan0"));
        expect_clean_close(run);
    }
}

TEST(MonitorRun, StopReportsTheRunThenNotSampling) {
    REQUIRE_MONITOR_SETUP();
    MonitorRun run({kOneInterface});
    ASSERT_TRUE(run.ready()) << run.failure();
    ASSERT_TRUE(run.wait_for_rows(2)) << run.failure();
    run.click(kStop.centre_x(), kStop.centre_y());
    ASSERT_TRUE(run.wait_for_out("airplot: stopped after ")) << run.failure();
    ASSERT_TRUE(run.wait_for_out(" dBm)\n")) << run.failure();
    const std::string stopped = run.out();
    const std::size_t rows = count_rows(stopped);
    const std::string message =
        "airplot: stopped after " + std::to_string(rows) + " sample(s) on wlan0 (-56 dBm)\n";
    EXPECT_EQ(stopped.substr(stopped.size() - message.size()), message);
    std::this_thread::sleep_for(kQuietWatch);
    EXPECT_EQ(run.out(), stopped);

    run.click(kStop.centre_x(), kStop.centre_y());
    const std::string again = "airplot: stopped (not sampling) after " + std::to_string(rows) +
                              " sample(s) on wlan0 (-56 dBm)\n";
    ASSERT_TRUE(run.wait_for_out(again)) << run.failure();
    EXPECT_EQ(run.out(), stopped + again);
    expect_clean_close(run);
}

TEST(MonitorRun, ShowExampleDataEndsTheLiveRun) {
    REQUIRE_MONITOR_SETUP();
    MonitorRun run({kOneInterface});
    ASSERT_TRUE(run.ready()) << run.failure();
    ASSERT_TRUE(run.wait_for_rows(2)) << run.failure();
    run.click(kExample.centre_x(), kExample.centre_y());
    ASSERT_TRUE(run.wait_for_out("[9] wlan0 ")) << run.failure();
    ASSERT_TRUE(run.sync());
    std::this_thread::sleep_for(kQuietWatch);
    const std::string out = run.out();
    const std::string examples = example_rows("wlan0");
    ASSERT_GE(out.size(), examples.size());
    EXPECT_EQ(out.substr(out.size() - examples.size()), examples) << out;

    run.click(kStop.centre_x(), kStop.centre_y());
    ASSERT_TRUE(
        run.wait_for_out("airplot: stopped (not sampling) after 10 sample(s) on wlan0 (-51 dBm)\n"))
        << run.failure();
    expect_clean_close(run);
}

TEST(MonitorRun, TypedInterfaceNameIsRescanned) {
    REQUIRE_MONITOR_SETUP();
    MonitorRun run({kTwoInterfaces});
    ASSERT_TRUE(run.ready()) << run.failure();
    ASSERT_TRUE(run.wait_for_rows(1)) << run.failure();
    run.click(kEntry.centre_x(), kEntry.centre_y());
    run.type("wlan1");
    run.click(kRescan.centre_x(), kRescan.centre_y());
    const std::string row0 = "[0] wlan1     -60 dBm good      link  57% |##########----------| ▄\n";
    ASSERT_TRUE(run.wait_for_out(row0)) << run.failure();
    // The new run goes on live on wlan1.
    ASSERT_TRUE(run.wait_for_out("[1] wlan1     -60 dBm")) << run.failure();
    expect_clean_close(run);
}

TEST(MonitorRun, RescanOfAnUnknownNameFallsBackToExampleData) {
    REQUIRE_MONITOR_SETUP();
    MonitorRun run({kTwoInterfaces});
    ASSERT_TRUE(run.ready()) << run.failure();
    ASSERT_TRUE(run.wait_for_rows(1)) << run.failure();
    run.click(kEntry.centre_x(), kEntry.centre_y());
    run.type("eth9");
    run.click(kRescan.centre_x(), kRescan.centre_y());
    // The example rows never carry the name typed.
    const std::string fallback =
        "airplot: no WiFi interface eth9 in /proc/net/wireless (listed: wlan0, wlan1)\n" +
        example_rows("wlan0");
    ASSERT_TRUE(run.wait_for_out(fallback)) << run.failure();
    std::this_thread::sleep_for(kQuietWatch);
    const std::string out = run.out();
    EXPECT_EQ(out.substr(out.size() - fallback.size()), fallback);
    expect_clean_close(run);
}

TEST(MonitorRun, PressOnAButtonReleasedOutsideDoesNothing) {
    REQUIRE_MONITOR_SETUP();
    MonitorRun run({kOneInterface});
    ASSERT_TRUE(run.ready()) << run.failure();
    ASSERT_TRUE(run.wait_for_rows(1)) << run.failure();
    run.xdotool({"mousemove", "--window", "W", std::to_string(kStop.centre_x()),
                 std::to_string(kStop.centre_y()), "mousedown", "1", "mousemove", "--window", "W",
                 std::to_string(kAwayX), std::to_string(kAwayY), "mouseup", "1"});
    ASSERT_TRUE(run.sync());
    const std::size_t rows = count_rows(run.out());
    ASSERT_TRUE(run.wait_for_rows(rows + 1)) << run.failure();  // still live
    EXPECT_EQ(count_of(run.out(), "airplot: "), 0u);
    expect_clean_close(run);
}

TEST(MonitorRun, ReturnActivatesTheFocusedButton) {
    REQUIRE_MONITOR_SETUP();
    MonitorRun run({kOneInterface});
    ASSERT_TRUE(run.ready()) << run.failure();
    ASSERT_TRUE(run.wait_for_rows(2)) << run.failure();
    // Focus "Rescan" without running it: press on it, release away from it.
    run.xdotool({"mousemove", "--window", "W", std::to_string(kRescan.centre_x()),
                 std::to_string(kRescan.centre_y()), "mousedown", "1", "mousemove", "--window", "W",
                 std::to_string(kAwayX), std::to_string(kAwayY), "mouseup", "1"});
    ASSERT_TRUE(run.sync());
    EXPECT_EQ(count_of(run.out(), "[0] "), 1u);
    run.key("Return");
    // A rescan starts a new run, numbered from 0 again.
    ASSERT_TRUE(run.process().wait_for(
        [](const std::string& out, const std::string&) { return count_of(out, kRow0) == 2; },
        kTimeout))
        << run.failure();
    expect_clean_close(run);
}

TEST(MonitorRun, RescansNeverRepeatASampleNumberInTheReadingsFile) {
    REQUIRE_MONITOR_SETUP();
    ts::TempDir files;
    const std::string readings = files.file("readings.csv");
    MonitorRun run({kOneInterface, true, {"--place", "desk", "--readings", readings}});
    ASSERT_TRUE(run.ready()) << run.failure();
    ASSERT_TRUE(run.wait_for_rows(2)) << run.failure();
    for (std::size_t rescans = 1; rescans <= 5; ++rescans) {
        run.click(80, 595);
        // Each click starts a new run in the window, numbered from 0 again.
        ASSERT_TRUE(run.process().wait_for(
            [&](const std::string& out, const std::string&) {
                return count_of(out, "[0] wlan0 ") == rescans + 1;
            },
            kTimeout))
            << run.failure();
    }
    ASSERT_TRUE(run.wait_for_rows(count_rows(run.out()) + 1)) << run.failure();
    expect_clean_close(run);

    // Every row of the window is one row of the file, and the file counts on.
    const std::vector<std::string> lines = lines_of(ts::read_file(readings));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.size() - 1, count_rows(run.out()));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string number = std::to_string(i - 1);
        EXPECT_EQ(lines[i].substr(24),
                  ",desk,wlan0," + number + ",-56,77,good,,,,,,,,,,,,,,,,,,,,,");
    }
}

TEST(MonitorRun, PointerMotionDoesNotHoldBackReadings) {
    REQUIRE_MONITOR_SETUP();
    MonitorRun run({kOneInterface});
    ASSERT_TRUE(run.ready()) << run.failure();
    ASSERT_TRUE(run.wait_for_rows(2)) << run.failure();
    // Keep the pointer moving over the window for five seconds.
    const std::size_t before = count_rows(run.out());
    const Clock::time_point end = Clock::now() + std::chrono::seconds(5);
    for (int step = 0; Clock::now() < end; ++step) {
        XWarpPointer(run.display(), None, run.window(), 0, 0, 0, 0, 300 + step % 200,
                     150 + step % 50);
        XFlush(run.display());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A reading each second all the same (one may straddle either end).
    EXPECT_GE(count_rows(run.out()), before + 4) << run.failure();
    expect_clean_close(run);
}

TEST(MonitorRun, OtherClientMessagesLeaveItRunning) {
    REQUIRE_MONITOR_SETUP();
    MonitorRun run({kOneInterface});
    ASSERT_TRUE(run.ready()) << run.failure();
    ASSERT_TRUE(run.wait_for_rows(1)) << run.failure();
    for (const char* atom : {"WM_TAKE_FOCUS", "WM_SAVE_YOURSELF"}) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = run.window();
        event.xclient.message_type = XInternAtom(run.display(), "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(run.display(), atom, False));
        XSendEvent(run.display(), run.window(), False, NoEventMask, &event);
    }
    XFlush(run.display());
    ASSERT_TRUE(run.sync());
    const std::size_t rows = count_rows(run.out());
    ASSERT_TRUE(run.wait_for_rows(rows + 1)) << run.failure();
    EXPECT_FALSE(run.process().has_exited());
    expect_clean_close(run);
}

TEST(MonitorRun, ClosingAtAnyMomentEndsCleanly) {
    REQUIRE_MONITOR_SETUP();
    // Milliseconds after a row appeared; about 1000 lands on the next reading.
    const int delays[] = {-1, 0, 5, 200, 600, 980, 995, 1000, 1005, 1020};
    for (int delay : delays) {
        SCOPED_TRACE(delay);
        MonitorRun run({kOneInterface, true, {"--theme", "nord"}});
        ASSERT_TRUE(run.ready()) << run.failure();
        if (delay >= 0) {
            ASSERT_TRUE(run.wait_for_rows(2)) << run.failure();
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        }
        expect_clean_close(run);
    }
}

// The window's own pixels where no text or line lies, as the themed and plain widgets fill
// them, also after an Expose in every render mode.
TEST(MonitorRun, ChartAndListDrawnInTheThemeColours) {
    REQUIRE_MONITOR_SETUP();
    struct Spot {
        const char* what;
        int x, y;
    };
    // Chart: between the -80 and -90 grid lines, and between -30 and -40 right of the legend.
    // List: the first row right of its text (no row is selected until the user selects one),
    // and empty rows below.
    const Spot chart_low{"chart, low", 620, 242};
    const Spot chart_high{"chart, high", 850, 117};
    const Spot list_row0{"list row 0", 900, 360};
    const Spot list_empty{"list, no rows", 800, 500};
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string rounded;
        std::uint32_t chart, row0, list;
    };
    const Case cases[] = {
        {"nord, plain shapes", {"--theme", "nord"}, "0", 0x2E3440, 0x3B4252, 0x3B4252},
        {"no theme", {}, "", 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        for (const char* mode : {"immediate", "dirty", "retained"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + mode);
            MonitorRun run({{}, false, c.args, mode, c.rounded});
            ASSERT_TRUE(run.ready()) << run.failure();
            ASSERT_TRUE(run.wait_for_rows(10)) << run.failure();
            run.settled_picture();  // the first frame is complete
            auto shows = [&](const Spot& s, std::uint32_t rgb) {
                return ts::eventually([&] { return run.pixel(s.x, s.y) == rgb; }, kTimeout);
            };
            for (const Spot& s : {chart_low, chart_high})
                EXPECT_TRUE(shows(s, c.chart)) << s.what << std::hex << " " << run.pixel(s.x, s.y);
            EXPECT_TRUE(shows(list_row0, c.row0)) << std::hex << run.pixel(900, 360);
            EXPECT_TRUE(shows(list_empty, c.list)) << std::hex << run.pixel(800, 500);

            // Paint over the chart and the list; one Expose over each brings them back.
            GC gc = DefaultGC(run.display(), DefaultScreen(run.display()));
            XSetForeground(run.display(), gc, 0xFF00FF);
            XFillRectangle(run.display(), run.window(), gc, 600, 230, 40, 20);
            XFillRectangle(run.display(), run.window(), gc, 780, 480, 40, 40);
            run.send_expose(600, 230, 40, 20);
            run.send_expose(780, 480, 40, 40);
            EXPECT_TRUE(shows(chart_low, c.chart)) << std::hex << run.pixel(620, 242);
            EXPECT_TRUE(shows(list_empty, c.list)) << std::hex << run.pixel(800, 500);
            expect_clean_close(run);
        }
    }
}

// With rounded shapes the chart is a shaded panel around nord's background: lighter at the
// top, darker at the bottom.
TEST(MonitorRun, RoundedChartPanelIsShadedAroundTheBackground) {
    REQUIRE_MONITOR_SETUP();
    MonitorRun run({{}, false, {"--theme", "nord"}});
    ASSERT_TRUE(run.ready()) << run.failure();
    ASSERT_TRUE(run.wait_for_rows(10)) << run.failure();
    ASSERT_TRUE(ts::eventually([&] { return run.pixel(800, 500) == 0x3B4252; }, kTimeout));
    auto channels = [](std::uint32_t rgb) {
        return std::vector<int>{int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)};
    };
    const std::vector<int> base = channels(0x2E3440);
    const std::vector<int> high = channels(run.pixel(850, 117));
    const std::vector<int> low = channels(run.pixel(620, 242));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(high[i], base[i]);
        EXPECT_LE(high[i], base[i] + 16);
        EXPECT_LE(low[i], base[i] + 6);
        EXPECT_GE(low[i], base[i] - 6);
        EXPECT_GT(high[i], low[i]);
    }
    expect_clean_close(run);
}

// Every pointer motion repaints the window; with anti-aliased faces each repaint blends the
// shadows and corners into what the window shows. The picture must not drift from frame to
// frame: shadows darkening towards black, corners filling in.
TEST(MonitorRun, RepaintsLeaveTheWindowAsItWas) {
    REQUIRE_MONITOR_SETUP();
    for (const char* mode : {"retained", "immediate"}) {
        SCOPED_TRACE(mode);
        MonitorRun run({{}, false, {"--theme", "nord"}, mode});
        ASSERT_TRUE(run.ready()) << run.failure();
        ASSERT_TRUE(run.wait_for_rows(10)) << run.failure();
        const ts::Region first = run.settled_picture();
        ASSERT_TRUE(first.ok());
        // Over the list, away from the chart's plot, so that no crosshair is drawn.
        for (int step = 0; step < 40; ++step) {
            XWarpPointer(run.display(), None, run.window(), 0, 0, 0, 0, 300 + 5 * step, 450);
            XFlush(run.display());
        }
        XSync(run.display(), False);
        const ts::Region later = run.settled_picture();
        ASSERT_TRUE(later.ok());
        int changed = 0;
        for (int y = 0; y < 680; ++y) {
            for (int x = 0; x < 960; ++x) {
                if (first.at(x, y) == later.at(x, y)) continue;
                if (++changed <= 5)
                    ADD_FAILURE() << "(" << x << ", " << y << ") was " << std::hex << first.at(x, y)
                                  << ", now " << later.at(x, y);
            }
        }
        EXPECT_EQ(changed, 0);
        expect_clean_close(run);
    }
}

}  // namespace

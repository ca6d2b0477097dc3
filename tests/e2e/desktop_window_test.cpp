// SPDX-License-Identifier: MIT
// The window used like a desktop program: the real program on Xvfb, driven with xdotool, its
// list and chart read back from the window's pixels, its readings from its readings file.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/survey/readings_log.h"
#include "app/window/layout.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/program_window.h"
#include "tests/support/region_capture.h"
#include "tests/support/wireless_fixture.h"
#include "tests/support/x_helpers.h"
#include "tests/support/xvfb.h"

namespace ts = testing_support;

namespace {

using testing_support::count_of;
using testing_support::lines_of;

constexpr double kTimeout = 30;
const airplot::MonitorLayout kLayout = airplot::monitor_layout(960, 680, 1.0);
constexpr std::uint32_t kText = 0x141414;  // the default style's text, no theme
constexpr int kVisibleRows = 10;

std::size_t count_rows(const std::string& out) {
    std::size_t rows = 0;
    for (const std::string& line : lines_of(out))
        if (!line.empty() && line[0] == '[') ++rows;
    return rows;
}

// The number of the newest console row.
long newest_row(const std::string& out) {
    long newest = -1;
    for (const std::string& line : lines_of(out))
        if (!line.empty() && line[0] == '[') newest = std::stol(line.substr(1));
    return newest;
}

class Desktop {
  public:
    Desktop(const std::vector<ts::WirelessRow>& rows, std::vector<std::string> args = {},
            ts::XvfbServer& server = ts::shared_xvfb())
        : server_(server) {
        if (!server_.running()) return;
        ts::write_wireless_table(dir_.file("wireless"), rows);
        ts::ProcessSpec command = ts::airplot_command(server_.display_name(), args);
        command.timeout_seconds = 180;
        program_ = std::make_unique<ts::ProgramWindow>(
            server_.display_name(), ts::with_fake_proc_net(command, dir_.path()), kTimeout);
        display_ = program_->display();
        window_ = program_->window();
        id_ = std::to_string(window_);
        if (display_) font_ = XLoadQueryFont(display_, "-misc-fixed-medium-r-normal--13-*");
    }
    ~Desktop() {
        if (font_) XFreeFont(display_, font_);
    }

    bool ready() const { return window_ != 0 && font_ != nullptr; }
    Display* display() const { return display_; }
    Window window() const { return window_; }
    void write_table(const std::vector<ts::WirelessRow>& rows) const {
        ts::write_wireless_table(dir_.file("wireless"), rows);
    }
    std::uint32_t pixel(int x, int y) const {
        XSync(display_, False);
        return ts::read_pixel(display_, window_, x, y);
    }
    XWindowAttributes attributes() const { return program_->attributes(); }
    std::string out() const { return program_->process().out(); }
    std::string failure() const { return program_ ? program_->failure() : "no Xvfb"; }
    ts::RunningProcess& process() { return program_->process(); }

    bool wait_for_rows(std::size_t rows) {
        return process().wait_for(
            [&](const std::string& out, const std::string&) { return count_rows(out) >= rows; },
            kTimeout);
    }
    bool wait_for_out(const std::string& text) { return process().wait_for_out(text, kTimeout); }

    void xdotool(std::vector<std::string> args) const {
        for (std::string& arg : args)
            if (arg == "W") arg = id_;
        ts::xdotool(server_.display_name(), args);
    }
    void click(int x, int y, int button = 1) const {
        xdotool({"mousemove", "--window", "W", std::to_string(x), std::to_string(y), "click",
                 std::to_string(button)});
    }
    void key(const std::string& name) const { xdotool({"key", name}); }

    // Whether the list's report row `row` (0 at the top of the view) shows `text` in its
    // first column: the window's text-coloured pixels there are exactly the glyphs' pixels.
    bool row_shows(int row, const std::string& text) const {
        const int height = font_->ascent + font_->descent;
        const int x = kLayout.list.x + 2 + 5;
        const int y = kLayout.list.y + 20 + 2 + row * 18;
        const int baseline = y + (18 + font_->ascent - font_->descent) / 2;
        const int width = kLayout.column_widths[0] - 8;
        Pixmap glyphs = XCreatePixmap(display_, window_, width, height,
                                      DefaultDepth(display_, DefaultScreen(display_)));
        GC gc = XCreateGC(display_, glyphs, 0, nullptr);
        XSetForeground(display_, gc, 0);
        XFillRectangle(display_, glyphs, gc, 0, 0, width, height);
        XSetForeground(display_, gc, 0xFFFFFF);
        XSetFont(display_, gc, font_->fid);
        XDrawString(display_, glyphs, gc, 0, font_->ascent, text.c_str(),
                    static_cast<int>(text.size()));
        XImage* drawn = XGetImage(display_, glyphs, 0, 0, width, height, AllPlanes, ZPixmap);
        XSync(display_, False);
        const ts::Region shown =
            ts::capture_region(display_, window_, x, baseline - font_->ascent, width, height);
        bool same = drawn && shown.ok();
        for (int j = 0; same && j < height; ++j)
            for (int i = 0; same && i < width; ++i)
                same = ((XGetPixel(drawn, i, j) & 0xFFFFFF) != 0) ==
                       (shown.at(x + i, baseline - font_->ascent + j) == kText);
        if (drawn) XDestroyImage(drawn);
        XFreeGC(display_, gc);
        XFreePixmap(display_, glyphs);
        return same;
    }

    // The chart's index labels under its plot.
    ts::Region axis_labels() const {
        const airplot::LayoutRect& c = kLayout.chart;
        const int axis = c.y + 6 + (c.height - kLayout.chart_bottom_margin - 12);
        XSync(display_, False);
        return ts::capture_region(display_, window_, c.x, axis + 2, c.width, 18);
    }

  private:
    ts::XvfbServer& server_;
    ts::TempDir dir_;
    std::unique_ptr<ts::ProgramWindow> program_;
    Display* display_ = nullptr;
    Window window_ = 0;
    std::string id_;
    XFontStruct* font_ = nullptr;
};

#define REQUIRE_DESKTOP_SETUP()          \
    do {                                 \
        REQUIRE_XVFB(ts::shared_xvfb()); \
        REQUIRE_FAKE_PROC_NET();         \
    } while (0)

const std::vector<ts::WirelessRow> kOneInterface = {{"wlan0", 54, -56}};

// The list's bottom row shows the newest reading (one more may arrive while it is read).
bool bottom_row_is_newest(Desktop& run) {
    return ts::eventually(
        [&] {
            const long newest = newest_row(run.out());
            return run.row_shows(kVisibleRows - 1, std::to_string(newest));
        },
        kTimeout);
}

TEST(DesktopWindow, TheListFollowsStaysWhenMovedAndFollowsAgainOnEnd) {
    REQUIRE_DESKTOP_SETUP();
    Desktop run(kOneInterface);
    ASSERT_TRUE(run.ready()) << run.failure();
    ASSERT_TRUE(run.wait_for_rows(30)) << run.failure();
    EXPECT_TRUE(bottom_row_is_newest(run)) << "the list does not follow: " << run.failure();

    // A click selects a row and the view stays put for five readings.
    const int list_x = kLayout.list.x + 300;
    run.click(list_x, kLayout.list.y + 20 + 2 + 4 * 18 + 9);
    run.click(list_x, kLayout.list.y + 100, 4);  // and a wheel turn up: three rows
    long top = -1;
    ASSERT_TRUE(ts::eventually(
        [&] {
            const long newest = newest_row(run.out());
            for (long n = newest - 14; n <= newest; ++n)
                if (n >= 0 && run.row_shows(0, std::to_string(n))) top = n;
            return top >= 0;
        },
        kTimeout));
    const std::size_t rows = count_rows(run.out());
    ASSERT_TRUE(run.wait_for_rows(rows + 5)) << run.failure();
    EXPECT_TRUE(run.row_shows(0, std::to_string(top))) << "the view moved from " << top;
    EXPECT_FALSE(run.row_shows(kVisibleRows - 1, std::to_string(newest_row(run.out()))));

    // End follows again.
    run.key("End");
    EXPECT_TRUE(bottom_row_is_newest(run)) << "End does not follow: " << run.failure();
    const std::size_t later = count_rows(run.out());
    ASSERT_TRUE(run.wait_for_rows(later + 2)) << run.failure();
    EXPECT_TRUE(bottom_row_is_newest(run));
}

TEST(DesktopWindow, TheChartKeepsItsZoomAcrossReadings) {
    REQUIRE_DESKTOP_SETUP();
    Desktop run(kOneInterface);
    ASSERT_TRUE(run.ready()) << run.failure();
    ASSERT_TRUE(run.wait_for_rows(3)) << run.failure();
    // Following, the index labels move with every reading.
    const ts::Region following = run.axis_labels();
    ASSERT_TRUE(run.wait_for_rows(count_rows(run.out()) + 2)) << run.failure();
    EXPECT_FALSE(ts::eventually([&] { return run.axis_labels().pixels == following.pixels; }, 0.5))
        << "the labels of a following chart stayed";

    ASSERT_TRUE(run.wait_for_rows(12)) << run.failure();
    run.click(kLayout.chart.centre_x(), kLayout.chart.centre_y(), 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const ts::Region zoomed = run.axis_labels();
    ASSERT_TRUE(run.wait_for_rows(count_rows(run.out()) + 5)) << run.failure();
    EXPECT_TRUE(run.axis_labels().pixels == zoomed.pixels) << "the zoom was undone";

    // "0" over the focused chart follows again.
    run.click(kLayout.chart.centre_x(), kLayout.chart.centre_y(), 3);
    run.key("0");
    ASSERT_TRUE(run.wait_for_rows(count_rows(run.out()) + 2)) << run.failure();
    EXPECT_TRUE(ts::eventually([&] { return run.axis_labels().pixels != zoomed.pixels; }, 5));
}

TEST(DesktopWindow, TypingInTheEntryRecordsNoGapAndEnterRescans) {
    REQUIRE_DESKTOP_SETUP();
    const std::vector<ts::WirelessRow> two = {{"wlan0", 54, -56}, {"wlan1", 40, -60}};
    ts::TempDir files;
    const std::string readings = files.file("readings.csv");
    {
        Desktop run(two, {"--readings", readings});
        ASSERT_TRUE(run.ready()) << run.failure();
        ASSERT_TRUE(run.wait_for_rows(2)) << run.failure();
        run.click(kLayout.entry.centre_x(), kLayout.entry.centre_y());
        // Three seconds of typing a name that is not listed.
        run.xdotool({"type", "--delay", "300", "wlanxyzabc"});
        const std::size_t rows = count_rows(run.out());
        ASSERT_TRUE(run.wait_for_rows(rows + 1)) << run.failure();
        EXPECT_EQ(count_of(run.out(), "airplot: WiFi interface disappeared"), 0u) << run.failure();

        // Enter is "Rescan" with the entry's text.
        for (int i = 0; i < 10; ++i) run.key("BackSpace");
        run.xdotool({"type", "wlan1"});
        run.key("Return");
        ASSERT_TRUE(run.wait_for_out("[0] wlan1     -60 dBm")) << run.failure();
        ASSERT_TRUE(run.wait_for_out("[1] wlan1     -60 dBm")) << run.failure();
    }
    const std::vector<std::string> lines = lines_of(ts::read_file(readings));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], airplot::readings_header);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(lines[i].find(",none,"), std::string::npos) << "a gap was recorded";
    }
}

TEST(DesktopWindow, TabAndSpacePressAButtonEscapeLeavesTheEntry) {
    REQUIRE_DESKTOP_SETUP();
    Desktop run(kOneInterface);
    ASSERT_TRUE(run.ready()) << run.failure();
    ASSERT_TRUE(run.wait_for_rows(2)) << run.failure();
    // The keys reach the window under the pointer.
    run.xdotool({"mousemove", "--window", "W", "5", "5"});
    run.key("Tab");  // Rescan
    run.key("Tab");  // Stop
    run.key("space");
    ASSERT_TRUE(run.wait_for_out("airplot: stopped after ")) << run.failure();
    run.key("shift+Tab");  // back to Rescan
    run.key("Return");
    ASSERT_TRUE(run.process().wait_for(
        [](const std::string& out, const std::string&) { return count_of(out, "[0] ") == 2; },
        kTimeout))
        << run.failure();

    // Escape leaves the entry: what is typed then goes nowhere, and Rescan reads wlan0 again.
    run.click(kLayout.entry.centre_x(), kLayout.entry.centre_y());
    run.key("Escape");
    run.xdotool({"type", "eth9"});
    run.key("Tab");  // nothing focused: Rescan
    run.key("Return");
    ASSERT_TRUE(run.process().wait_for(
        [](const std::string& out, const std::string&) { return count_of(out, "[0] wlan0") == 3; },
        kTimeout))
        << run.failure();
    EXPECT_EQ(count_of(run.out(), "eth9"), 0u);

    // Ctrl+Q closes the window.
    run.key("ctrl+q");
    const ts::ProcessResult closed = run.process().finish(kTimeout);
    EXPECT_FALSE(closed.timed_out);
    EXPECT_EQ(closed.exit_status, 0);
}

// The buttons' row at the bottom of a window of width x height (wholly on the screen, where its
// pixels can be read): a button's face where its
// layout puts it, the window's background under the row.
bool buttons_anchored(const Desktop& run, int width, int height) {
    const airplot::MonitorLayout layout = airplot::monitor_layout(width, height, 1.0);
    const airplot::LayoutRect& stop = layout.stop();
    constexpr std::uint32_t white = 0xFFFFFF;
    return run.pixel(stop.x + 10, stop.centre_y()) != white &&
           run.pixel(stop.x + 10, stop.bottom() + 6) == white &&
           run.pixel(layout.entry.right() - 10, layout.entry.bottom() + 6) == white &&
           run.pixel(layout.list.right() - 20, layout.list.bottom() - 10) == white;
}

TEST(DesktopWindow, TheLayoutFollowsTheWindowsSize) {
    REQUIRE_DESKTOP_SETUP();
    Desktop run(kOneInterface, {"--geometry", "1200x900"});
    ASSERT_TRUE(run.ready()) << run.failure();
    ASSERT_TRUE(run.wait_for_rows(1)) << run.failure();
    EXPECT_TRUE(ts::eventually([&] { return buttons_anchored(run, 1200, 900); }, kTimeout));

    struct Size {
        int width, height;
    };
    for (const Size& size : {Size{700, 500}, Size{1240, 980}, Size{960, 680}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        run.xdotool({"windowsize", "W", std::to_string(size.width), std::to_string(size.height)});
        EXPECT_TRUE(ts::eventually(
            [&] {
                const XWindowAttributes a = run.attributes();
                return a.width == size.width && buttons_anchored(run, size.width, size.height);
            },
            kTimeout));
    }
    // Back at the default size the list reads as before.
    EXPECT_TRUE(bottom_row_is_newest(run) || run.row_shows(0, "0"));
}

TEST(DesktopWindow, WithoutWiFiTheWindowKeepsLookingAndGoesLiveByItself) {
    REQUIRE_DESKTOP_SETUP();
    Desktop run({});
    ASSERT_TRUE(run.ready()) << run.failure();
    ASSERT_TRUE(run.wait_for_rows(10)) << run.failure();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    run.write_table(kOneInterface);
    ASSERT_TRUE(run.wait_for_out("[1] wlan0     -56 dBm")) << run.failure();
    const std::string out = run.out();
    EXPECT_EQ(count_of(out, "airplot: no WiFi interface found"), 1u) << out;
    EXPECT_EQ(count_of(out, "[0] wlan0     -56 dBm"), 1u) << out;
}

TEST(DesktopWindow, TheWindowGrowsWithTheScreensDensity) {
    REQUIRE_DESKTOP_SETUP();
    ts::XvfbServer server(24, 2048, 1536);  // room for the doubled window
    REQUIRE_XVFB(server);
    Display* display = ts::open_display(server);
    ASSERT_NE(display, nullptr);
    const std::string resources = "Xft.dpi:\t192\n";
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
    XSync(display, False);
    {
        Desktop run(kOneInterface, {}, server);
        ASSERT_TRUE(run.ready()) << run.failure();
        ASSERT_TRUE(run.wait_for_rows(1)) << run.failure();
        const XWindowAttributes a = run.attributes();
        EXPECT_EQ(a.width, 1920);
        EXPECT_EQ(a.height, 1360);
        // The summary line, twice as far from the bottom, in a font about twice as tall.
        const airplot::MonitorLayout layout = airplot::monitor_layout(1920, 1360, 2.0);
        EXPECT_TRUE(ts::eventually(
            [&] {
                const ts::Region line =
                    ts::capture_region(run.display(), run.window(), layout.summary.x,
                                       layout.summary.y, 400, layout.summary.height);
                int top = -1, bottom = -1;
                for (int y = 0; y < line.height; ++y)
                    for (int x = 0; x < line.width; ++x)
                        if (line.at(line.x + x, line.y + y) == kText) {
                            if (top < 0) top = y;
                            bottom = y;
                        }
                return top >= 0 && bottom - top >= 16;
            },
            kTimeout));
    }
    XCloseDisplay(display);
}

}  // namespace

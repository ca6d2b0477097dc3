// SPDX-License-Identifier: MIT
// The window used like a desktop program: the real program on Xvfb (under openbox where the
// manager is the point), driven with xdotool, its list, chart, lines and focus read back from
// the window's pixels or its own screenshot, its readings from its readings file.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/survey/readings_log.h"
#include "app/window/app_window.h"
#include "app/window/channel_chart.h"
#include "app/window/layout.h"
#include "app/window/networks_view.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/program_window.h"
#include "tests/support/region_capture.h"
#include "tests/support/window_manager.h"
#include "tests/support/wireless_fixture.h"
#include "tests/support/x_helpers.h"
#include "tests/support/xvfb.h"
#include "toolkit/render/style.h"
#include "toolkit/widgets/graph.h"
#include "toolkit/widgets/label.h"

namespace ts = testing_support;

namespace {

using testing_support::count_of;
using testing_support::lines_of;

constexpr double kTimeout = 30;
const airplot::MonitorLayout kLayout = airplot::monitor_layout(960, 680, 1.0);
// The default style's colours without a theme.
constexpr std::uint32_t kText = 0x141414;
constexpr std::uint32_t kBorder = 0x3C3C3C;
constexpr std::uint32_t kFocus = 0x3C78C8;  // the focus mark of the entry, chart and lists
constexpr std::uint32_t kGrid = 0xE1E1E1;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kPlaceholder = 0x969696;
constexpr int kVisibleRows = 10;

using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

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

int text_width(XFontStruct* font, const std::string& text) {
    return XTextWidth(font, text.data(), static_cast<int>(text.size()));
}

// Whether the pixels of `rgb` in a picture, `width` pixels wide from the top left of a line of
// `font` (read through `at`), are exactly those of `text`'s glyphs drawn on `display`.
bool glyphs_match(Display* display, XFontStruct* font, const std::string& text, int width,
                  std::uint32_t rgb, const std::function<std::uint32_t(int, int)>& at) {
    const int height = font->ascent + font->descent;
    if (width <= 0) return false;
    Pixmap glyphs = XCreatePixmap(display, DefaultRootWindow(display), width, height,
                                  DefaultDepth(display, DefaultScreen(display)));
    GC gc = XCreateGC(display, glyphs, 0, nullptr);
    XSetForeground(display, gc, 0);
    XFillRectangle(display, glyphs, gc, 0, 0, width, height);
    XSetForeground(display, gc, 0xFFFFFF);
    XSetFont(display, gc, font->fid);
    XDrawString(display, glyphs, gc, 0, font->ascent, text.c_str(), static_cast<int>(text.size()));
    XImage* drawn = XGetImage(display, glyphs, 0, 0, width, height, AllPlanes, ZPixmap);
    bool same = drawn != nullptr;
    for (int j = 0; same && j < height; ++j)
        for (int i = 0; same && i < width; ++i)
            same = ((XGetPixel(drawn, i, j) & 0xFFFFFF) != 0) == (at(i, j) == rgb);
    if (drawn) XDestroyImage(drawn);
    XFreeGC(display, gc);
    XFreePixmap(display, glyphs);
    return same;
}

// Where a label of the program puts its line of `text` in `r`.
tilekit::LabelLine label_line(XFontStruct* font, const airplot::LayoutRect& r,
                              const std::string& text) {
    return tilekit::place_label_line(r.x, r.y, r.right(), r.bottom(), 0.0, 0.5,
                                     font->ascent + font->descent + 2, font->ascent,
                                     tilekit::least_text_padding, text_width(font, text));
}

// How a widget shows that it has the focus.
enum class Mark {
    button,  // a rectangle inside the face, 3 pixels in
    entry,   // the outline in the focus colour
    frame,   // a frame 1 pixel inside, in the focus colour
};

class Desktop {
  public:
    // `env` goes over the harness's environment for the program (AIRPLOT_SOURCE, say).
    Desktop(const std::vector<ts::WirelessRow>& rows, std::vector<std::string> args = {},
            const ts::XvfbServer& server = ts::shared_xvfb(), const Env& env = {})
        : server_(server) {
        if (!server_.running()) return;
        ts::write_wireless_table(dir_.file("wireless"), rows);
        ts::ProcessSpec command = ts::airplot_command(server_.display_name(), args);
        command.env.insert(command.env.end(), env.begin(), env.end());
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

    // Whether the window shows `text` in `rgb` with its baseline at (x, baseline) and nothing
    // else of that colour within `width` pixels (the text's own width when 0).
    bool shows_text(int x, int baseline, const std::string& text, int width = 0,
                    std::uint32_t rgb = kText) const {
        if (width <= 0) width = text_width(font_, text);
        const int top = baseline - font_->ascent;
        XSync(display_, False);
        const ts::Region shown =
            ts::capture_region(display_, window_, x, top, width, font_->ascent + font_->descent);
        return shown.ok() && glyphs_match(display_, font_, text, width, rgb,
                                          [&](int i, int j) { return shown.at(x + i, top + j); });
    }

    // Whether the list's report row `row` (0 at the top of the view) shows `text` in its
    // first column.
    bool row_shows(int row, const std::string& text) const {
        const int y = kLayout.list.y + 20 + 2 + row * 18;
        const int baseline = y + (18 + font_->ascent - font_->descent) / 2;
        return shows_text(kLayout.list.x + 2 + 5, baseline, text, kLayout.column_widths[0] - 8);
    }

    // Whether a label in `r` shows `text`, and nothing more.
    bool label_shows(const airplot::LayoutRect& r, const std::string& text) const {
        const tilekit::LabelLine line = label_line(font_, r, text);
        return line.fits && shows_text(line.x, line.baseline, text, r.right() - line.x);
    }

    bool focus_marked(const airplot::LayoutRect& r, Mark mark) const {
        switch (mark) {
            case Mark::button:
                return pixel(r.x + 3, r.centre_y()) == kBorder;
            case Mark::entry:
                return pixel(r.x, r.centre_y()) == kFocus || pixel(r.x + 1, r.centre_y()) == kFocus;
            case Mark::frame:
                return pixel(r.x + 1, r.centre_y()) == kFocus;
        }
        return false;
    }

    // The chart's index labels under its plot.
    ts::Region axis_labels() const {
        const airplot::LayoutRect& c = kLayout.chart;
        const int axis = c.y + c.height - kLayout.chart_bottom_margin - 6;
        XSync(display_, False);
        return ts::capture_region(display_, window_, c.x, axis + 2, c.width, 18);
    }

  private:
    const ts::XvfbServer& server_;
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
    // A log tells the live rows from the example rows before them.
    EXPECT_NE(out.find("▆▆▆▄▅▆▆▅▇▆\nairplot: live readings from wlan0\n[0] wlan0     -56 dBm"),
              std::string::npos)
        << out;
    EXPECT_EQ(count_of(out, "airplot: live readings"), 1u) << out;
}

// Sets the root window's resources to Xft.dpi 192; the connection stays open, so that the
// server keeps them while the program runs.
Display* at_192_dpi(const ts::XvfbServer& server) {
    Display* display = ts::open_display(server);
    if (!display) return nullptr;
    const std::string resources = "Xft.dpi:\t192\n";
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
    XSync(display, False);
    return display;
}

TEST(DesktopWindow, TheWindowGrowsWithTheScreensDensity) {
    REQUIRE_DESKTOP_SETUP();
    ts::XvfbServer server(24, 2400, 1800);  // room for the doubled window
    REQUIRE_XVFB(server);
    Display* display = at_192_dpi(server);
    ASSERT_NE(display, nullptr);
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

// --- Focus, small and dense screens, honest text ---

// A stop of the Tab order: where the widget is and how it shows the focus.
struct FocusStop {
    const char* name;
    airplot::LayoutRect rect;
    Mark mark;
};

// Whether `expected` alone of `stops` shows the focus (nullptr: none of them).
bool focus_on(const Desktop& run, const std::vector<FocusStop>& stops, const char* expected) {
    return ts::eventually(
        [&] {
            for (const FocusStop& stop : stops)
                if (run.focus_marked(stop.rect, stop.mark) !=
                    (expected && std::string(stop.name) == expected))
                    return false;
            return true;
        },
        kTimeout);
}

// Under a window manager, Tab goes through what the view shows, in order and round; in the
// Networks view the buttons, the entry, "Scan now" and the table, never the hidden chart; a
// view switch gives the focus to the view's first widget. Without an interface to scan, the
// view says what it can do.
TEST(DesktopWindow, TabGoesThroughWhatEachViewShows) {
    REQUIRE_DESKTOP_SETUP();
    ts::WindowManager manager;
    REQUIRE_WINDOW_MANAGER(manager);
    Desktop run(kOneInterface, {}, manager.server());
    ASSERT_TRUE(run.ready()) << run.failure();
    ASSERT_TRUE(run.wait_for_rows(1)) << run.failure();
    const std::vector<FocusStop> row = {
        {"Rescan", kLayout.rescan(), Mark::button},
        {"Stop", kLayout.stop(), Mark::button},
        {"Show example data", kLayout.example(), Mark::button},
        {"Networks", kLayout.networks(), Mark::button},
        {"entry", kLayout.entry, Mark::entry},
    };
    std::vector<FocusStop> readings = row;
    readings.push_back({"chart", kLayout.chart, Mark::frame});
    readings.push_back({"list", kLayout.list, Mark::frame});
    ASSERT_TRUE(focus_on(run, readings, nullptr)) << "something has the focus at the start";
    for (const char* name :
         {"Rescan", "Stop", "Show example data", "Networks", "entry", "chart", "list", "Rescan"}) {
        run.key("Tab");
        EXPECT_TRUE(focus_on(run, readings, name)) << name;
    }

    run.key("Escape");
    ASSERT_TRUE(focus_on(run, readings, nullptr));
    run.key("n");
    std::vector<FocusStop> networks = row;
    networks.push_back({"Scan now", kLayout.scan_button, Mark::button});
    networks.push_back({"table", kLayout.networks_table, Mark::frame});
    EXPECT_TRUE(focus_on(run, networks, "Scan now"));
    for (const char* name :
         {"table", "Rescan", "Stop", "Show example data", "Networks", "entry", "Scan now"}) {
        run.key("Tab");
        EXPECT_TRUE(focus_on(run, networks, name)) << name;
    }
    EXPECT_TRUE(ts::eventually(
        [&] { return run.label_shows(kLayout.networks_note, airplot::no_station_interface_note); },
        kTimeout));
    // The empty channel chart says so in the middle of its plot.
    const airplot::LayoutRect& c = kLayout.networks_chart;
    const airplot::BarBox plot =
        airplot::channel_chart_layout(c.x, c.y, c.width, c.height, {}).plot;
    XFontStruct* font = airplot::load_window_font(run.display(), 1.0);
    ASSERT_NE(font, nullptr);
    const std::string none = airplot::no_networks_seen_text;
    EXPECT_TRUE(ts::eventually(
        [&] {
            return run.shows_text(plot.x + plot.width / 2 - text_width(font, none) / 2,
                                  plot.y + (plot.height + font->ascent - font->descent) / 2, none);
        },
        kTimeout));

    // Back in the readings view the chart has the focus.
    run.key("n");
    EXPECT_TRUE(focus_on(run, readings, "chart"));
}

// A dead spot shows as one everywhere: the summary line says how long there has been no signal
// and the last level, and the next reading brings the live form back. With the wireless table
// alone the link line says what it needs.
TEST(DesktopWindow, ADeadSpotIsAGapInTheSummaryLine) {
    REQUIRE_DESKTOP_SETUP();
    Desktop run(kOneInterface, {}, ts::shared_xvfb(), {{"AIRPLOT_SOURCE", "table"}});
    ASSERT_TRUE(run.ready()) << run.failure();
    ASSERT_TRUE(run.wait_for_rows(1)) << run.failure();
    EXPECT_TRUE(ts::eventually(
        [&] { return run.label_shows(kLayout.title, "link details need nl80211"); }, kTimeout));
    run.write_table({});
    ASSERT_TRUE(run.wait_for_out("airplot: WiFi interface disappeared\n")) << run.failure();
    EXPECT_TRUE(ts::eventually(
        [&] { return run.label_shows(kLayout.summary, "wlan0: no signal for 2 s (last -56 dBm)"); },
        kTimeout));
    run.write_table(kOneInterface);
    ASSERT_TRUE(run.wait_for_out(" back after ")) << run.failure();
    EXPECT_TRUE(ts::eventually(
        [&] {
            return run.label_shows(kLayout.summary,
                                   "wlan0: -56 dBm (good), link 77% | min -56 / max -56 / avg "
                                   "-56.0 dBm | trend: flat");
        },
        kTimeout));
}

// With --prerender the window shows up with its first frame, painted before it was mapped.
TEST(DesktopWindow, WithPrerenderTheFirstFrameIsThereWhenTheWindowShows) {
    REQUIRE_DESKTOP_SETUP();
    Desktop run(kOneInterface, {"--prerender"});
    ASSERT_TRUE(run.ready()) << run.failure();
    ASSERT_TRUE(run.wait_for_rows(1)) << run.failure();
    EXPECT_TRUE(ts::eventually(
        [&] {
            return run.label_shows(kLayout.status, "airplot: live sampling wlan0 (interval 1.0s)");
        },
        kTimeout));
}

// The window's own screenshot of `args`' example data (no wireless table, the wireless table
// alone as the source), decoded.
ts::DecodedPng example_screenshot(const std::string& display, std::vector<std::string> args) {
    ts::TempDir dir;
    args.insert(args.end(), {"--quiet", "--screenshot", dir.file("shot.png")});
    ts::ProcessSpec command = ts::airplot_command(display, args);
    command.env.push_back({"AIRPLOT_SOURCE", "table"});
    const ts::ProcessResult r = ts::run_process(ts::with_fake_proc_net(command, dir.path()));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return ts::decode_png_file(dir.file("shot.png"));
}

// In a screenshot with the layout `l` and the window's font: the entry whole, its outline at
// its right edge and its placeholder in full; the legend in its own band above the plot, its
// entries' texts there and no grid line crossing it.
void expect_entry_and_legend_whole(Display* display, const ts::DecodedPng& png,
                                   const airplot::MonitorLayout& l, XFontStruct* font) {
    const airplot::LayoutRect& e = l.entry;
    ASSERT_FALSE(e.empty());
    // The plain outline runs along the rectangle's right edge, and nothing is beyond it.
    EXPECT_EQ(png.pixel(e.right(), e.centre_y()), kBorder) << "the entry's right edge";
    EXPECT_EQ(png.pixel(e.right() + 2, e.centre_y()), kWhite);
    const int inset = 8;  // the plain entry's text inset
    const std::string placeholder = airplot::entry_placeholder_text;
    const int baseline = e.y + (e.height + font->ascent - font->descent) / 2;
    EXPECT_TRUE(glyphs_match(
        display, font, placeholder, e.width - 2 * inset, kPlaceholder,
        [&](int i, int j) { return png.pixel(e.x + inset + i, baseline - font->ascent + j); }))
        << "the placeholder is not whole";

    const airplot::LayoutRect& band = l.chart_legend;
    int grid = 0, text = 0;
    for (int y = band.y; y < band.bottom(); ++y)
        for (int x = band.x; x < band.right(); ++x) {
            grid += png.pixel(x, y) == kGrid;
            text += png.pixel(x, y) == kText;
        }
    EXPECT_EQ(grid, 0) << "a grid line crosses the legend's band";
    EXPECT_GT(text, 0);
    const std::vector<std::string> entries = {"dBm -51", "excellent -50", "fair/weak -70"};
    std::vector<int> widths;
    for (const std::string& entry : entries)
        widths.push_back(
            tilekit::legend_entry_width(text_width(font, entry), l.chart_legend_row_height));
    const std::vector<tilekit::LegendPlace> places = tilekit::legend_flow(
        widths, band.width, band.height / l.chart_legend_row_height, l.chart_legend_row_height);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i]);
        ASSERT_GE(places[i].row, 0);
        const int x = band.x + places[i].x + l.chart_legend_row_height * 3 / 2;
        const int middle =
            band.y + places[i].row * l.chart_legend_row_height + l.chart_legend_row_height / 2;
        const int top = middle + (font->ascent - font->descent) / 2 - font->ascent;
        EXPECT_TRUE(glyphs_match(display, font, entries[i], text_width(font, entries[i]), kText,
                                 [&](int i2, int j) { return png.pixel(x + i2, top + j); }));
    }
    // The plot's frame starts under the band.
    const int plot_top = l.chart.y + l.chart_top_margin;
    EXPECT_GE(plot_top, band.bottom());
    EXPECT_EQ(png.pixel(l.chart.centre_x(), plot_top), 0x969696) << "the plot's top edge";
}

TEST(DesktopWindow, At640x480TheEntryIsWholeAndTheLegendHasItsBand) {
    REQUIRE_DESKTOP_SETUP();
    const ts::DecodedPng png =
        example_screenshot(ts::shared_xvfb().display_name(), {"--geometry", "640x480"});
    ASSERT_TRUE(png.ok) << png.error;
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 480);
    Display* display = ts::open_display(ts::shared_xvfb());
    ASSERT_NE(display, nullptr);
    XFontStruct* font = airplot::load_window_font(display, 1.0);
    ASSERT_NE(font, nullptr);
    expect_entry_and_legend_whole(display, png, airplot::monitor_layout(640, 480, 1.0), font);
    XCloseDisplay(display);
}

// At 192 dpi on a 1600 x 1000 screen the first window is at most 90% of it, its layout and
// font scaled to that, and whole.
TEST(DesktopWindow, At192DpiTheFirstWindowFitsTheScreenWhole) {
    REQUIRE_DESKTOP_SETUP();
    ts::XvfbServer server(24, 1600, 1000);
    REQUIRE_XVFB(server);
    Display* display = at_192_dpi(server);
    ASSERT_NE(display, nullptr);
    const ts::DecodedPng png = example_screenshot(server.display_name(), {});
    ASSERT_TRUE(png.ok) << png.error;
    const double scale = airplot::first_window_scale(tilekit::CommonOptions{}, 1600, 1000, 2.0);
    EXPECT_EQ(png.width, 1271);
    EXPECT_EQ(png.height, 900);
    XFontStruct* font = airplot::load_window_font(display, scale);
    ASSERT_NE(font, nullptr);
    EXPECT_GT(font->ascent + font->descent, 13) << "the font did not grow";
    expect_entry_and_legend_whole(display, png, airplot::monitor_layout(1271, 900, scale), font);
    XCloseDisplay(display);
}

// Under a window manager --geometry 320x240 is the window's size: the list, the button row and
// the summary give way to the chart, which stays whole.
TEST(DesktopWindow, ASmallWindowDropsRowsInsteadOfCuttingThem) {
    REQUIRE_DESKTOP_SETUP();
    ts::WindowManager manager;
    REQUIRE_WINDOW_MANAGER(manager);
    Desktop run(kOneInterface, {"--geometry", "320x240"}, manager.server());
    ASSERT_TRUE(run.ready()) << run.failure();
    ASSERT_TRUE(run.wait_for_rows(1)) << run.failure();
    const airplot::MonitorLayout layout = airplot::monitor_layout(320, 240, 1.0);
    ASSERT_TRUE(layout.list.empty() && layout.entry.empty() && layout.summary.empty());
    const airplot::LayoutRect& c = layout.chart;
    EXPECT_TRUE(ts::eventually(
        [&] {
            const XWindowAttributes a = run.attributes();
            // The chart's frame along its right and bottom edges, inside the window.
            return a.width == 320 && a.height == 240 &&
                   run.pixel(c.right(), c.centre_y()) == kBorder &&
                   run.pixel(c.centre_x(), c.bottom()) == kBorder &&
                   run.pixel(c.centre_x(), c.bottom() + 2) == kWhite && c.bottom() < 240;
        },
        kTimeout))
        << run.attributes().width << "x" << run.attributes().height;
    // Their keys still work: "n" shows the Networks view's chart in the same place.
    run.key("n");
    EXPECT_TRUE(
        ts::eventually([&] { return run.pixel(c.x + 12, c.centre_y()) == 0xFAFAFA; }, kTimeout));
}

}  // namespace

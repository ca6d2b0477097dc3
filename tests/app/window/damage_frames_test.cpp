// SPDX-License-Identifier: MIT
// Damage-driven frames of the monitor window on a real server: after every event of a
// sequence the window (and the back buffer) must hold, byte for byte, the frame a whole
// redraw paints; and a frame with nothing to show sends nothing.
#include <gtest/gtest.h>
// Xlib after GoogleTest: its None and Bool macros would break GoogleTest's headers.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/window/controls.h"
#include "app/window/event_dispatch.h"
#include "app/window/monitor_window.h"
#include "tests/support/monitor_screen.h"
#include "tests/support/region_capture.h"
#include "tests/support/x_proxy.h"
#include "tests/support/xvfb.h"
#include "toolkit/render/caches.h"
#include "toolkit/render/damage.h"
#include "toolkit/render/frame.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shape_render.h"
#include "toolkit/render/theme.h"

namespace {

namespace ts = testing_support;

[[maybe_unused]] const Status threads_enabled = XInitThreads();

using ts::MonitorScreen;

// What a step's frame does with a widget that can scroll, where the frame has a back buffer
// to move its pixels on: whatever it must, repaint it, or take what the widget says changed.
enum class Path { any, repaint, scroll };

// One step of a sequence: what happens to the window before its next frame, and what the
// frame does with the chart and the list.
struct Step {
    const char* name;
    std::function<void(MonitorScreen&)> apply;
    Path chart = Path::any;
    Path list = Path::any;
};

void key(MonitorScreen& s, KeySym keysym, const char* typed = "") {
    airplot::dispatch_key(s.monitor(), keysym, typed);
}

// The window's own size, as the loop would know it from ConfigureNotify.
void resize(MonitorScreen& s, int width, int height) {
    XResizeWindow(s.display(), s.window(), width, height);
    XSync(s.display(), False);
    tilekit::note_window_size(s.window(), width, height);
    // What the server exposes on the larger window.
    tilekit::restore_on_expose(s.display(), s.window(), 0, 0, width, height);
}

// Paints over part of the window, as another window lying over it would leave it, and
// exposes it.
void expose_part(MonitorScreen& s, int x, int y, int width, int height) {
    GC gc = XCreateGC(s.display(), s.window(), 0, nullptr);
    XSetForeground(s.display(), gc, 0x00FF00);
    XFillRectangle(s.display(), s.window(), gc, x, y, width, height);
    XFreeGC(s.display(), gc);
    tilekit::restore_on_expose(s.display(), s.window(), x, y, width, height);
}

const std::vector<Step>& steps() {
    static const std::vector<Step> all = {
        {"a reading", [](MonitorScreen& s) { ts::add_readings(s.monitor(), 1); }},
        {"motion over the title",
         [](MonitorScreen& s) { airplot::dispatch_motion(s.monitor(), 400, 20); }},
        {"motion into the chart",
         [](MonitorScreen& s) { airplot::dispatch_motion(s.monitor(), 420, 170); }},
        {"the crosshair moves",
         [](MonitorScreen& s) { airplot::dispatch_motion(s.monitor(), 431, 181); }},
        {"the crosshair moves far",
         [](MonitorScreen& s) { airplot::dispatch_motion(s.monitor(), 860, 120); }},
        {"motion out of the chart",
         [](MonitorScreen& s) { airplot::dispatch_motion(s.monitor(), 400, 320); }},
        {"motion over a button",
         [](MonitorScreen& s) { airplot::dispatch_motion(s.monitor(), 60, 595); }},
        {"readings while hovering",
         [](MonitorScreen& s) {
             airplot::dispatch_motion(s.monitor(), 500, 200);
             ts::add_readings(s.monitor(), 3);
         }},
        {"press on Stop",
         [](MonitorScreen& s) { airplot::dispatch_button_press(s.monitor(), 200, 595, 1); }},
        {"release outside",
         [](MonitorScreen& s) { airplot::dispatch_button_release(s.monitor(), 700, 400, 1); }},
        {"focus the entry and type",
         [](MonitorScreen& s) {
             airplot::dispatch_button_press(s.monitor(), 600, 595, 1);
             airplot::dispatch_button_release(s.monitor(), 600, 595, 1);
             key(s, XK_w, "w");
             key(s, XK_l, "l");
         }},
        {"type more and go back",
         [](MonitorScreen& s) {
             key(s, XK_a, "a");
             key(s, XK_BackSpace);
             key(s, XK_Left);
         }},
        {"click the chart, zoom in",
         [](MonitorScreen& s) {
             airplot::dispatch_button_press(s.monitor(), 300, 200, 1);
             airplot::dispatch_button_release(s.monitor(), 300, 200, 1);
             s.monitor().chart.zoom(0.8, 0.5);
         }},
        {"pan and wheel",
         [](MonitorScreen& s) {
             s.monitor().chart.pan(-1);
             airplot::dispatch_button_press(s.monitor(), 500, 150, 5);
         }},
        {"select in the list",
         [](MonitorScreen& s) {
             airplot::dispatch_button_press(s.monitor(), 300, 400, 1);
             airplot::dispatch_button_release(s.monitor(), 300, 400, 1);
             key(s, XK_Down);
         }},
        {"expose part of the list", [](MonitorScreen& s) { expose_part(s, 100, 360, 300, 80); }},
        {"expose across widgets", [](MonitorScreen& s) { expose_part(s, 0, 280, 960, 320); }},
        {"stop", [](MonitorScreen& s) { airplot::stop_sampling(s.monitor()); }},
        {"example data", [](MonitorScreen& s) { airplot::show_example_data(s.monitor()); }},
        {"larger window", [](MonitorScreen& s) { resize(s, 1000, 720); }},
        {"smaller window", [](MonitorScreen& s) { resize(s, 900, 640); }},
        {"a reading after the resize", [](MonitorScreen& s) { ts::add_readings(s.monitor(), 1); }},
    };
    return all;
}

void reading_steps(MonitorScreen& s, int count) {
    ts::add_readings(s.monitor(), count);
}

// The chart full: it follows the newest readings at a fixed span and scrolls, and so does the
// list, as readings, gaps and the user's views come and go.
const std::vector<Step>& full_chart_steps() {
    using P = Path;
    static const std::vector<Step> all = {
        {"a reading, the chart not yet full", [](MonitorScreen& s) { reading_steps(s, 1); },
         P::repaint, P::scroll},
        {"the span fills", [](MonitorScreen& s) { reading_steps(s, 6); }, P::repaint, P::scroll},
        {"a reading, the chart full", [](MonitorScreen& s) { reading_steps(s, 1); }, P::scroll,
         P::scroll},
        {"three readings at once", [](MonitorScreen& s) { reading_steps(s, 3); }, P::scroll,
         P::scroll},
        {"a gap", [](MonitorScreen& s) { ts::add_gaps(s.monitor(), 1); }, P::scroll, P::scroll},
        {"a reading after the gap", [](MonitorScreen& s) { reading_steps(s, 1); }, P::scroll,
         P::scroll},
        {"a reading alone between gaps",
         [](MonitorScreen& s) {
             ts::add_gaps(s.monitor(), 2);
             reading_steps(s, 1);
             ts::add_gaps(s.monitor(), 1);
         },
         P::scroll, P::scroll},
        {"hover over the chart",
         [](MonitorScreen& s) { airplot::dispatch_motion(s.monitor(), 500, 200); }},
        {"readings while hovering", [](MonitorScreen& s) { reading_steps(s, 2); }, P::scroll,
         P::scroll},
        // More new rows than the list shows: it has nothing to keep.
        {"ten readings at once while hovering", [](MonitorScreen& s) { reading_steps(s, 10); },
         P::scroll, P::repaint},
        {"motion out of the chart",
         [](MonitorScreen& s) { airplot::dispatch_motion(s.monitor(), 500, 320); }},
        {"select a row: the list holds",
         [](MonitorScreen& s) {
             airplot::dispatch_button_press(s.monitor(), 300, 420, 1);
             airplot::dispatch_button_release(s.monitor(), 300, 420, 1);
         }},
        {"readings while the list holds", [](MonitorScreen& s) { reading_steps(s, 2); }, P::scroll,
         P::scroll},
        {"the wheel scrolls the list up",
         [](MonitorScreen& s) { airplot::dispatch_button_press(s.monitor(), 300, 420, 4); }, P::any,
         P::scroll},
        {"End: the list follows again", [](MonitorScreen& s) { key(s, XK_End); }, P::any,
         P::scroll},
        {"a reading, the list following", [](MonitorScreen& s) { reading_steps(s, 1); }, P::scroll,
         P::scroll},
        {"zoom in", [](MonitorScreen& s) { s.monitor().chart.zoom(0.8, 0.5); }, P::repaint},
        {"readings while zoomed", [](MonitorScreen& s) { reading_steps(s, 2); }, P::scroll,
         P::scroll},
        {"pan back", [](MonitorScreen& s) { s.monitor().chart.pan(-1); }, P::repaint},
        {"readings while panned", [](MonitorScreen& s) { reading_steps(s, 2); }, P::scroll,
         P::scroll},
        {"zoom in at the newest end",
         [](MonitorScreen& s) {
             s.monitor().chart.zoom(0.5, 1.0);
             s.monitor().chart.zoom(1.0, 1.0);
         },
         P::repaint},
        {"readings while zoomed at the newest end", [](MonitorScreen& s) { reading_steps(s, 2); },
         P::scroll, P::scroll},
        {"back to following", [](MonitorScreen& s) { s.monitor().chart.reset_view(); }, P::repaint},
        {"sixty readings at once: index labels come and go",
         [](MonitorScreen& s) { reading_steps(s, 60); }, P::scroll, P::repaint},
        {"the Networks view", [](MonitorScreen& s) { key(s, XK_n, "n"); }},
        {"back to the readings", [](MonitorScreen& s) { key(s, XK_n, "n"); }},
        {"a reading after the views changed", [](MonitorScreen& s) { reading_steps(s, 1); },
         P::scroll, P::scroll},
        {"focus the chart", [](MonitorScreen& s) { key(s, XK_Tab); }},
        {"a reading with the chart focused", [](MonitorScreen& s) { reading_steps(s, 1); },
         P::scroll, P::scroll},
        {"a wider window", [](MonitorScreen& s) { resize(s, 1100, 700); }, P::repaint, P::repaint},
        {"a reading after the resize", [](MonitorScreen& s) { reading_steps(s, 1); }, P::scroll,
         P::scroll},
    };
    return all;
}

int differing_pixels(const ts::Region& a, const ts::Region& b, std::string& first) {
    if (a.pixels.size() != b.pixels.size()) {
        first = "sizes differ";
        return -1;
    }
    if (a.pixels == b.pixels) return 0;  // the common case, compared in one go
    int count = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        if (a.pixels[i] == b.pixels[i]) continue;
        if (count++ == 0) {
            char text[96];
            std::snprintf(text, sizeof text, "first at (%zu, %zu): %06x, whole redraw %06x",
                          i % static_cast<std::size_t>(a.width),
                          i / static_cast<std::size_t>(a.width), a.pixels[i], b.pixels[i]);
            first = text;
        }
    }
    return count;
}

// What a whole redraw paints for the window as it is now.
ts::Region whole_redraw(MonitorScreen& s, int width, int height) {
    Display* display = s.display();
    const Pixmap target = XCreatePixmap(display, s.window(), width, height,
                                        DefaultDepth(display, DefaultScreen(display)));
    EXPECT_TRUE(tilekit::paint_frame_into(s.scene(), target, width, height));
    ts::Region picture = s.picture(target, width, height);
    XFreePixmap(display, target);
    return picture;
}

const char* mode_name(int mode) {
    return mode == tilekit::render_immediate ? "immediate"
           : mode == tilekit::render_dirty   ? "dirty"
                                             : "retained";
}

class DamageFrames : public testing::Test {
  protected:
    void SetUp() override { REQUIRE_XVFB(ts::shared_xvfb()); }
    void TearDown() override {
        tilekit::reset_caches();
        tilekit::reset_shape_cache();
    }
};

// The ping panel's own: the figures it draws, the pointer over it, its wheel and its drag.
// Its plot lies from (84, 296) to (932, 333) in the window of 960 x 680.
const std::vector<Step>& ping_steps() {
    static const std::vector<Step> all = {
        {"a pinged reading", [](MonitorScreen& s) { ts::add_pinged_readings(s.monitor(), 1); }},
        {"motion into the ping panel",
         [](MonitorScreen& s) { airplot::dispatch_motion(s.monitor(), 500, 310); }},
        {"its line moves",
         [](MonitorScreen& s) { airplot::dispatch_motion(s.monitor(), 517, 320); }},
        {"its line moves far",
         [](MonitorScreen& s) { airplot::dispatch_motion(s.monitor(), 900, 300); }},
        {"pinged readings while hovering it",
         [](MonitorScreen& s) { ts::add_pinged_readings(s.monitor(), 3); }},
        {"from the panel into the chart",
         [](MonitorScreen& s) { airplot::dispatch_motion(s.monitor(), 500, 200); }},
        {"back into the panel",
         [](MonitorScreen& s) { airplot::dispatch_motion(s.monitor(), 300, 320); }},
        {"the wheel on the panel zooms both",
         [](MonitorScreen& s) { airplot::dispatch_button_press(s.monitor(), 600, 320, 4); }},
        {"a drag from the panel pans both",
         [](MonitorScreen& s) {
             airplot::dispatch_button_press(s.monitor(), 600, 320, 1);
             airplot::dispatch_motion(s.monitor(), 700, 320);
             airplot::dispatch_button_release(s.monitor(), 700, 320, 1);
         }},
        {"a reading without figures", [](MonitorScreen& s) { ts::add_readings(s.monitor(), 1); }},
        {"the chart's keys", [](MonitorScreen& s) { key(s, XK_minus, "-"); }},
        {"motion out of the panel",
         [](MonitorScreen& s) { airplot::dispatch_motion(s.monitor(), 500, 360); }},
        {"the Networks view over both", [](MonitorScreen& s) { key(s, XK_n, "n"); }},
        {"the readings again", [](MonitorScreen& s) { key(s, XK_n, "n"); }},
    };
    return all;
}

void expect_whole_frames(const std::function<void(MonitorScreen&)>& start,
                         const std::vector<std::vector<Step>>& sequences);

TEST_F(DamageFrames, EveryFrameIsTheWholeRedrawByteForByte) {
    expect_whole_frames([](MonitorScreen& s) { ts::add_readings(s.monitor(), 40); }, {steps()});
}

TEST_F(DamageFrames, TheFullChartAndTheListScrollByteForByte) {
    expect_whole_frames([](MonitorScreen& s) { ts::add_readings(s.monitor(), 505); },
                        {full_chart_steps()});
}

// With --ping: the ping panel under the chart, and every step of the window's and its own.
TEST_F(DamageFrames, WithThePingPanelEveryFrameIsTheWholeRedraw) {
    expect_whole_frames(
        [](MonitorScreen& s) {
            s.ping_both();
            ts::add_pinged_readings(s.monitor(), 40);
        },
        {ping_steps(), steps()});
}

// After `start`, each step of `sequences` in every theme and render mode: the window and the
// back buffer hold the whole redraw after the step's frame, which took the path the step
// expects for the chart and the list (where it has a back buffer to scroll on).
void expect_whole_frames(const std::function<void(MonitorScreen&)>& start,
                         const std::vector<std::vector<Step>>& sequences) {
    const char* themes[] = {nullptr, "nord", "github-light"};
    for (const char* theme_name : themes) {
        for (int mode :
             {tilekit::render_immediate, tilekit::render_dirty, tilekit::render_retained}) {
            const tilekit::Theme* theme = theme_name ? tilekit::find_theme(theme_name) : nullptr;
            MonitorScreen screen(ts::shared_xvfb().display_name(), theme, mode);
            ASSERT_TRUE(screen.ready());
            start(screen);
            tilekit::restore_on_expose(screen.display(), screen.window(), 0, 0, 960, 680);
            tilekit::damage_frame_pass(screen.scene());
            int width = 960, height = 680;
            std::vector<Step> all;
            for (const std::vector<Step>& sequence : sequences)
                all.insert(all.end(), sequence.begin(), sequence.end());
            for (const Step& step : all) {
                SCOPED_TRACE(std::string(theme_name ? theme_name : "no theme") + ", " +
                             mode_name(mode) + ", " + step.name);
                step.apply(screen);
                tilekit::known_window_size(screen.window(), width, height);
                tilekit::damage_frame_pass(screen.scene());
                XSync(screen.display(), False);
                if (mode != tilekit::render_immediate) {
                    const std::vector<const tilekit::Widget*>& scrolled =
                        tilekit::last_damage_frame().scrolled;
                    auto took = [&](const tilekit::Widget& widget, Path path) {
                        if (path == Path::any) return;
                        const bool scroll =
                            std::find(scrolled.begin(), scrolled.end(), &widget) != scrolled.end();
                        EXPECT_EQ(scroll, path == Path::scroll) << widget.type_name;
                    };
                    took(screen.monitor().chart, step.chart);
                    took(screen.monitor().list, step.list);
                }
                const ts::Region shown = screen.picture(screen.window(), width, height);
                const ts::Region whole = whole_redraw(screen, width, height);
                std::string first;
                EXPECT_EQ(differing_pixels(shown, whole, first), 0) << first;
                // The columns the ping panel takes from the chart are those it drew with.
                const tilekit::Graph& chart = screen.monitor().chart;
                EXPECT_EQ(chart.index_axis().plot_left, chart.left + chart.left_margin);
                EXPECT_EQ(chart.index_axis().plot_width, chart.plot_width());
                if (mode != tilekit::render_immediate) {
                    ASSERT_TRUE(tilekit::back_buffer().valid);
                    const ts::Region buffer =
                        screen.picture(tilekit::back_buffer().pixmap, width, height);
                    EXPECT_EQ(differing_pixels(buffer, whole, first), 0)
                        << "back buffer; " << first;
                }
            }
        }
    }
}

}  // namespace

namespace {

// A reading changes the summary's figures, not the line's place or look: only the glyphs that
// changed are painted again, not the whole line.
TEST_F(DamageFrames, ANewReadingRepaintsOnlyTheSummarysChangedGlyphs) {
    MonitorScreen screen(ts::shared_xvfb().display_name(), nullptr, tilekit::render_retained);
    ASSERT_TRUE(screen.ready());
    ts::add_readings(screen.monitor(), 40);
    tilekit::restore_on_expose(screen.display(), screen.window(), 0, 0, 960, 680);
    tilekit::damage_frame_pass(screen.scene());
    const std::string before = screen.monitor().summary.text;
    ts::add_readings(screen.monitor(), 1);
    ASSERT_NE(screen.monitor().summary.text, before);
    tilekit::damage_frame_pass(screen.scene());
    const std::vector<const tilekit::Widget*>& scrolled = tilekit::last_damage_frame().scrolled;
    EXPECT_NE(std::find(scrolled.begin(), scrolled.end(), &screen.monitor().summary),
              scrolled.end());
}

// A motion that changes nothing the window shows sends nothing to the server: only the
// test's own XSync (one GetInputFocus) goes over the connection.
TEST_F(DamageFrames, MotionOverAStaticAreaSendsNoRequest) {
    ts::XProxy proxy(ts::shared_xvfb());
    ASSERT_TRUE(proxy.running());
    for (const char* theme_name : {static_cast<const char*>(nullptr), "nord"}) {
        SCOPED_TRACE(theme_name ? theme_name : "no theme");
        const tilekit::Theme* theme = theme_name ? tilekit::find_theme(theme_name) : nullptr;
        MonitorScreen screen(proxy.display_name(), theme, tilekit::render_retained);
        ASSERT_TRUE(screen.ready());
        ts::add_readings(screen.monitor(), 60);
        tilekit::restore_on_expose(screen.display(), screen.window(), 0, 0, 960, 680);
        tilekit::damage_frame_pass(screen.scene());
        // A reading after the first frame: what it changed in hidden widgets (the ping panel
        // without --ping) shows nowhere, in this frame or later ones.
        ts::add_readings(screen.monitor(), 1);
        tilekit::damage_frame_pass(screen.scene());
        XSync(screen.display(), False);
        const struct {
            const char* where;
            int x, y;
        } places[] = {{"the title", 400, 20},
                      {"between the chart and the list", 500, 318},
                      {"a button's face", 70, 590},
                      {"the list's rows", 300, 450},
                      {"the chart's left margin", 40, 150}};
        for (const auto& place : places) {
            SCOPED_TRACE(place.where);
            const ts::XTraffic before = proxy.traffic();
            EXPECT_TRUE(airplot::dispatch_motion(screen.monitor(), place.x, place.y));
            tilekit::damage_frame_pass(screen.scene());
            XSync(screen.display(), False);
            const ts::XTraffic sent = proxy.traffic() - before;
            EXPECT_EQ(sent.all_requests(), 1);
            EXPECT_EQ(sent.bytes_to_server, 4);
        }
        // Over the plot the crosshair moves, and only its few boxes go out again.
        const ts::XTraffic before = proxy.traffic();
        airplot::dispatch_motion(screen.monitor(), 400, 160);
        tilekit::damage_frame_pass(screen.scene());
        XSync(screen.display(), False);
        const ts::XTraffic crosshair = proxy.traffic() - before;
        EXPECT_GT(crosshair.all_requests(), 1);
        EXPECT_EQ(crosshair.replies, 1) << "no round trip but the XSync";
    }
}

}  // namespace

namespace {

// Opening the window asks the server only what it must: the connection's own set-up, the
// atoms in one go, the font; no colour. The first frame then asks nothing at all.
TEST_F(DamageFrames, StartUpAsksLittleAndTheFirstFrameNothing) {
    ts::XProxy proxy(ts::shared_xvfb());
    ASSERT_TRUE(proxy.running());
    for (const char* theme_name : {static_cast<const char*>(nullptr), "nord"}) {
        SCOPED_TRACE(theme_name ? theme_name : "no theme");
        const ts::XTraffic before = proxy.traffic();
        MonitorScreen screen(proxy.display_name(),
                             theme_name ? tilekit::find_theme(theme_name) : nullptr,
                             tilekit::render_retained);
        ASSERT_TRUE(screen.ready());
        const ts::XTraffic opened = proxy.traffic() - before;
        EXPECT_EQ(opened.requests[X_AllocColor], 0);
        EXPECT_EQ(opened.requests[X_InternAtom], 8) << "sent together by XInternAtoms";
        EXPECT_EQ(opened.requests[X_QueryFont], 1);
        EXPECT_EQ(opened.requests[X_GetWindowAttributes], 0);
        ts::add_readings(screen.monitor(), 30);
        const ts::XTraffic painted_before = proxy.traffic();
        tilekit::restore_on_expose(screen.display(), screen.window(), 0, 0, 960, 680);
        tilekit::damage_frame_pass(screen.scene());
        XSync(screen.display(), False);
        const ts::XTraffic frame = proxy.traffic() - painted_before;
        EXPECT_EQ(frame.replies, 1) << "only the XSync's";
        EXPECT_EQ(frame.requests[X_GetImage], 0);
        EXPECT_EQ(frame.events, 0) << "no GraphicsExpose or NoExpose";
        // A reading then sends its few boxes, and asks nothing either.
        const ts::XTraffic reading_before = proxy.traffic();
        ts::add_readings(screen.monitor(), 1);
        tilekit::damage_frame_pass(screen.scene());
        XSync(screen.display(), False);
        const ts::XTraffic reading = proxy.traffic() - reading_before;
        EXPECT_EQ(reading.replies, 1);
        EXPECT_EQ(reading.events, 0);
    }
}

}  // namespace

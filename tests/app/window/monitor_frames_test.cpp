// SPDX-License-Identifier: MIT
// The monitor window's frames on a real server: composing the shapes over what the frame knows
// it painted must give, byte for byte, the pixels of reading back what lies behind them; the
// back buffer must hold the frame; an off-screen frame must equal the window's.
#include <gtest/gtest.h>
// Xlib after GoogleTest: its None and Bool macros would break GoogleTest's headers.
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/window/app_window.h"
#include "app/window/controls.h"
#include "app/window/monitor_window.h"
#include "app/window/views.h"
#include "tests/support/monitor_screen.h"
#include "tests/support/region_capture.h"
#include "tests/support/x_helpers.h"
#include "tests/support/x_proxy.h"
#include "tests/support/xvfb.h"
#include "toolkit/options/options.h"
#include "toolkit/render/backdrop.h"
#include "toolkit/render/caches.h"
#include "toolkit/render/frame.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shape_render.h"
#include "toolkit/render/theme.h"

namespace {

namespace ts = testing_support;

// The program enables Xlib's thread support before anything else; so do these tests, one of
// which paints from another thread like the screenshot does.
[[maybe_unused]] const Status threads_enabled = XInitThreads();

constexpr int kWidth = 960;
constexpr int kHeight = 680;

using ts::add_readings;
using ts::MonitorScreen;

// What the monitor shows before its picture is taken, and how many frames lead up to it.
struct RunState {
    // Ends up in the SCOPED_TRACE text, so a failure tells which state was on the screen.
    const char* name;
    // Handed to MonitorScreen::paint() after prepare has run. Later frames of the count start from
    // what earlier ones left behind, which a single frame would not exercise.
    int frames;
    // Runs twice for each theme and mode, each time on a new screen, and the two pictures must
    // match. It therefore has to leave the monitor in the same state on every call: nothing random
    // and nothing taken from the clock.
    std::function<void(airplot::MonitorWindow&)> prepare;
};

const std::vector<RunState>& monitor_states() {
    static const std::vector<RunState> states = {
        {"fresh", 1, [](airplot::MonitorWindow& m) { add_readings(m, 1); }},
        {"after 40 repaints", 40, [](airplot::MonitorWindow& m) { add_readings(m, 3); }},
        {"hover over the chart", 3,
         [](airplot::MonitorWindow& m) {
             add_readings(m, 30);
             m.chart.motion(420, 170);
         }},
        {"a pressed button", 2,
         [](airplot::MonitorWindow& m) {
             add_readings(m, 5);
             // The point is counted from the button's own corner, so the press follows the button
             // if the layout moves it.
             m.stop_button.press(m.stop_button.left + 40, m.stop_button.top + 15, 1);
         }},
        {"focused entry with a selection", 2,
         [](airplot::MonitorWindow& m) {
             add_readings(m, 5);
             m.entry.set_text("wlan0 and more");
             m.entry.press(m.entry.left + 60, m.entry.top + 10, 1);
             // The press comes first because these two assignments then override whatever cursor
             // it left. The selection runs between 2 and 9 wherever the press landed, and both
             // offsets lie inside the 14 characters of the text.
             m.entry.anchor = 2;
             m.entry.cursor = 9;
         }},
        {"example data", 2, [](airplot::MonitorWindow& m) { airplot::show_example_data(m); }},
        {"512 readings", 2, [](airplot::MonitorWindow& m) { add_readings(m, 512); }},
    };
    return states;
}

// The result of compare(): count is the number of differing pixels, or -1 when the pictures hold
// different numbers of pixels, so a check for 0 catches both. For differing pixels, first
// describes only the earliest one in row order.
struct Differences {
    int count = 0;
    std::string first;
};

// Matches pixels by their place inside each picture, so two regions captured at different origins
// can still be equal. The position in the message is likewise relative to the top left corner of
// the picture, not to the window.
Differences compare(const ts::Region& a, const ts::Region& b) {
    Differences d;
    if (a.pixels.size() != b.pixels.size()) return {-1, "sizes differ"};
    // The width is checked too, because 40 by 30 and 30 by 40 hold equally many pixels and could
    // even hold the same sequence of them.
    if (a.width == b.width && a.pixels == b.pixels) return d;  // the common case, in one go
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const std::uint32_t pa = a.at(a.x + x, a.y + y), pb = b.at(b.x + x, b.y + y);
            if (pa == pb) continue;
            // The increment comes after the test, so only the first difference pays for
            // formatting; the others are just counted.
            if (d.count++ == 0) {
                char text[80];
                std::snprintf(text, sizeof text, "first at (%d, %d): %06x against %06x", x, y, pa,
                              pb);
                d.first = text;
            }
        }
    }
    return d;
}

// Anything that is neither immediate nor dirty is named "retained".
const char* mode_name(int mode) {
    return mode == tilekit::render_immediate ? "immediate"
           : mode == tilekit::render_dirty   ? "dirty"
                                             : "retained";
}

// Every theme and none.
std::vector<const tilekit::Theme*> themes_to_test() {
    // The null entry stands for no theme. The others point at the elements of theme_table()
    // itself, so they hold only while that table stays in place.
    std::vector<const tilekit::Theme*> themes = {nullptr};
    for (const tilekit::Theme& theme : tilekit::theme_table()) themes.push_back(&theme);
    return themes;
}

class MonitorFrames : public testing::Test {
  protected:
    void SetUp() override { REQUIRE_XVFB(ts::shared_xvfb()); }
    void TearDown() override {
        // The switch is shared by the whole process. A fatal assertion in a round with the
        // knowledge off leaves the test body at once, and the tests after it would then run with
        // the switch still off. TearDown runs in that case as well, after the test's local screens
        // are gone.
        tilekit::backdrop_knowledge_switch() = true;
        tilekit::reset_caches();
        tilekit::reset_shape_cache();
    }
};

// Each combination of theme, mode and state is painted twice on separate screens, first with the
// backdrop knowledge off and then with it on. The proxy between client and server counts the
// requests, which shows that the two runs really took different paths before their pixels are
// compared.
TEST_F(MonitorFrames, KnownBackdropGivesThePixelsOfReadingBack) {
    ts::XProxy proxy(ts::shared_xvfb());
    ASSERT_TRUE(proxy.running());
    for (const tilekit::Theme* theme : themes_to_test()) {
        for (int mode :
             {tilekit::render_immediate, tilekit::render_dirty, tilekit::render_retained}) {
            for (const RunState& state : monitor_states()) {
                SCOPED_TRACE(std::string(theme ? theme->name : "no theme") + ", " +
                             mode_name(mode) + ", " + state.name);
                // Index 0 is the run that may not use the knowledge, index 1 the run that may.
                ts::Region pictures[2];
                ts::Region snapshots[2];
                for (int known = 0; known < 2; ++known) {
                    MonitorScreen screen(proxy.display_name(), theme, mode);
                    ASSERT_TRUE(screen.ready());
                    // Set before the state is prepared and painted, so all frames of this round
                    // follow the same rule.
                    tilekit::backdrop_knowledge_switch() = known == 1;
                    state.prepare(screen.monitor());
                    // Xlib buffers requests. Without this round trip, those left over from the
                    // preparation could reach the proxy after the first reading and be counted as
                    // part of the frames.
                    XSync(screen.display(), False);
                    const ts::XTraffic before = proxy.traffic();
                    screen.paint(state.frames);
                    XSync(screen.display(), False);
                    // The proxy's counters keep running, so the difference is what the frames and
                    // the closing XSync caused. The pictures are taken after this point and do not
                    // add to it.
                    const ts::XTraffic painted = proxy.traffic() - before;
                    // Without a theme no shape reads back anything; with one, only the
                    // frames that may not rely on what they painted do.
                    if (!theme || known)
                        EXPECT_EQ(painted.requests[X_GetImage], 0) << "known " << known;
                    else
                        EXPECT_GT(painted.requests[X_GetImage], 0);
                    pictures[known] = screen.picture(screen.window());
                    ASSERT_TRUE(pictures[known].ok());
                    // Only the dirty and retained modes are held to having a valid back buffer.
                    // Its pixels are copied out here, while the screen that painted them still
                    // exists.
                    if (mode != tilekit::render_immediate) {
                        ASSERT_TRUE(tilekit::back_buffer().valid);
                        snapshots[known] = screen.picture(tilekit::back_buffer().pixmap);
                    }
                }
                const Differences d = compare(pictures[1], pictures[0]);
                EXPECT_EQ(d.count, 0) << d.first;
                if (mode != tilekit::render_immediate) {
                    // Both pictures come from the same run, the one with the knowledge on.
                    const Differences s = compare(snapshots[1], pictures[1]);
                    EXPECT_EQ(s.count, 0) << "the back buffer holds the frame; " << s.first;
                }
            }
        }
    }
}

TEST_F(MonitorFrames, SceneCarriesTheWindowBackground) {
    struct Case {
        const char* theme;
        std::uint32_t rgb;
    };
    const Case cases[] = {{nullptr, 0xFFFFFF}, {"nord", 0x2E3440}, {"github-light", 0xFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme ? c.theme : "no theme");
        MonitorScreen screen(ts::shared_xvfb().display_name(),
                             c.theme ? tilekit::find_theme(c.theme) : nullptr,
                             tilekit::render_retained);
        ASSERT_TRUE(screen.ready());
        const tilekit::FrameScene& scene = screen.scene();
        EXPECT_TRUE(scene.has_background);
        // The mask keeps the 24 colour bits, since a pixel value may carry more above them.
        EXPECT_EQ(scene.background_pixel & 0xFFFFFF, c.rgb);
        // The colour is split into its three bytes: 0x2E3440 gives 46, 52 and 64. The shift binds
        // tighter than the mask, so no inner parentheses are needed.
        EXPECT_EQ(scene.background_rgb,
                  (tilekit::Rgb{static_cast<int>(c.rgb >> 16), static_cast<int>(c.rgb >> 8 & 255),
                                static_cast<int>(c.rgb & 255)}));
        // What clearing leaves in the window is that pixel.
        XClearArea(screen.display(), screen.window(), 0, 0, 0, 0, False);
        // A width and height of 0 make XClearArea reach the right and bottom edges, so this point
        // near the lower edge of the window is cleared as well.
        EXPECT_EQ(ts::read_pixel(screen.display(), screen.window(), 500, 670), c.rgb);
    }
    // A monitor drawn into any other window has no background on record.
    airplot::MonitorWindow detached(nullptr, 0, 0, nullptr, airplot::app_window().styles, nullptr);
    // This monitor is built on null and zero handles and is only asked for its scene, never
    // painted.
    EXPECT_FALSE(airplot::monitor_scene(detached).has_background);
}

// Once a themed frame has been painted, the next one reads nothing back, sends no image and
// waits only for the window's attributes, which Xlib asks for in two requests.
TEST_F(MonitorFrames, RepeatedThemedFrameSendsNoImage) {
    ts::XProxy proxy(ts::shared_xvfb());
    ASSERT_TRUE(proxy.running());
    for (int mode : {tilekit::render_immediate, tilekit::render_retained}) {
        SCOPED_TRACE(mode_name(mode));
        MonitorScreen screen(proxy.display_name(), tilekit::find_theme("nord"), mode);
        ASSERT_TRUE(screen.ready());
        add_readings(screen.monitor(), 512);
        // These frames come before the counting, so that whatever is needed only the first time is
        // already done.
        screen.paint(2);
        // The first round repeats an unchanged frame. The second moves the pointer over the chart
        // first, and the same limits must hold for it.
        for (int hover = 0; hover < 2; ++hover) {
            if (hover) screen.monitor().chart.motion(500, 200);
            XSync(screen.display(), False);
            const ts::XTraffic before = proxy.traffic();
            tilekit::frame_pass(screen.scene());
            XSync(screen.display(), False);
            const ts::XTraffic frame = proxy.traffic() - before;
            // One reply each for the attributes and the geometry, and one for the XSync after the
            // frame. The XSync before it is already in the earlier reading.
            EXPECT_EQ(frame.replies, 3) << "the window's attributes, and the XSync here";
            EXPECT_EQ(frame.requests[X_GetWindowAttributes], 1);
            EXPECT_EQ(frame.requests[X_GetGeometry], 1);
            EXPECT_EQ(frame.requests[X_GetImage], 0);
            EXPECT_EQ(frame.requests[X_PutImage], 0);
            // The limit is 102400 bytes for both directions together. A full 960 by 680 picture at
            // four bytes a pixel takes 2611200, so even one of those would break it.
            EXPECT_LT(frame.bytes_to_server + frame.bytes_to_client, 100 * 1024);
        }
    }
}

TEST_F(MonitorFrames, OffScreenFrameEqualsTheWindow) {
    // The cast gives the null entry the same type as the strings; without it the list would have
    // no single element type and would not compile.
    for (const char* theme_name : {"nord", "github-light", static_cast<const char*>(nullptr)}) {
        for (int mode :
             {tilekit::render_immediate, tilekit::render_dirty, tilekit::render_retained}) {
            SCOPED_TRACE(std::string(theme_name ? theme_name : "no theme") + ", " +
                         mode_name(mode));
            const tilekit::Theme* theme = theme_name ? tilekit::find_theme(theme_name) : nullptr;
            MonitorScreen screen(ts::shared_xvfb().display_name(), theme, mode);
            ASSERT_TRUE(screen.ready());
            add_readings(screen.monitor(), 200);
            screen.monitor().chart.motion(450, 190);
            screen.monitor().example_button.focused = true;
            screen.paint(2);
            // Window, back buffer record and back buffer pixels are all captured before the
            // off-screen frame, to be compared again after it.
            const ts::Region window = screen.picture(screen.window());
            const tilekit::BackBuffer buffer = tilekit::back_buffer();
            const ts::Region snapshot =
                buffer.pixmap ? screen.picture(buffer.pixmap) : ts::Region{};

            Display* display = screen.display();
            const Pixmap target = XCreatePixmap(display, screen.window(), kWidth, kHeight,
                                                DefaultDepth(display, DefaultScreen(display)));
            // Whatever the pixmap held before does not show through.
            XSetForeground(display, screen.scene().gc, 0x00FF00);
            // A new pixmap's contents are undefined, so it is filled with green, and any pixel the
            // frame misses shows up in the comparison. The fill uses the scene's own graphics
            // context, so the frame also starts with a foreground it did not choose.
            XFillRectangle(display, target, screen.scene().gc, 0, 0, kWidth, kHeight);
            ASSERT_TRUE(tilekit::paint_frame_into(screen.scene(), target, kWidth, kHeight));
            const Differences d = compare(screen.picture(target), window);
            EXPECT_EQ(d.count, 0) << d.first;

            EXPECT_EQ(compare(screen.picture(screen.window()), window).count, 0)
                << "the window is left alone";
            EXPECT_EQ(tilekit::back_buffer().valid, buffer.valid);
            EXPECT_EQ(tilekit::back_buffer().pixmap, buffer.pixmap);
            if (buffer.pixmap) {
                EXPECT_EQ(compare(screen.picture(buffer.pixmap), snapshot).count, 0)
                    << "the back buffer is left alone";
            }
            // A widget still pointing at the pixmap would draw its next frame into something that
            // is freed just below.
            for (tilekit::Widget* widget : screen.scene().widgets)
                EXPECT_EQ(widget->window, screen.window()) << widget->type_name;
            XFreePixmap(display, target);
        }
    }
}

// As the screenshot takes it: on another thread, while the main thread waits its turn.
TEST_F(MonitorFrames, OffScreenFrameFromAnotherThread) {
    MonitorScreen screen(ts::shared_xvfb().display_name(), tilekit::find_theme("dracula"),
                         tilekit::render_retained);
    ASSERT_TRUE(screen.ready());
    add_readings(screen.monitor(), 40);
    screen.paint(2);
    const ts::Region window = screen.picture(screen.window());
    Display* display = screen.display();
    const Pixmap target = XCreatePixmap(display, screen.window(), kWidth, kHeight,
                                        DefaultDepth(display, DefaultScreen(display)));
    std::mutex turn;
    bool painted = false;
    // Taken before the worker starts, so the worker has to wait at its own lock until the main
    // thread lets go.
    std::unique_lock main_thread(turn);
    std::thread worker([&] {
        std::lock_guard lock(turn);
        painted = tilekit::paint_frame_into(screen.scene(), target, kWidth, kHeight);
    });
    main_thread.unlock();  // the main thread steps aside
    // Joining also makes the worker's write to painted visible here without the lock, and the main
    // thread touches the display again only afterwards.
    worker.join();
    EXPECT_TRUE(painted);
    EXPECT_EQ(compare(screen.picture(target), window).count, 0);
    XFreePixmap(display, target);
}

TEST_F(MonitorFrames, OffScreenFrameNeedsABackgroundAndATarget) {
    MonitorScreen screen(ts::shared_xvfb().display_name(), tilekit::find_theme("nord"),
                         tilekit::render_retained);
    ASSERT_TRUE(screen.ready());
    Display* display = screen.display();
    const Pixmap target = XCreatePixmap(display, screen.window(), 40, 30,
                                        DefaultDepth(display, DefaultScreen(display)));
    // A copy, so that fields can be spoiled one after another while the screen's own scene stays
    // intact for the successful call at the end.
    tilekit::FrameScene scene = screen.scene();
    EXPECT_FALSE(tilekit::paint_frame_into(scene, 0, 40, 30));
    EXPECT_FALSE(tilekit::paint_frame_into(scene, target, 0, 30));
    EXPECT_FALSE(tilekit::paint_frame_into(scene, target, 40, -1));
    scene.has_background = false;
    EXPECT_FALSE(tilekit::paint_frame_into(scene, target, 40, 30));
    scene.display = nullptr;
    EXPECT_FALSE(tilekit::paint_frame_into(scene, target, 40, 30));
    // A pixmap smaller than the layout takes the part that fits.
    EXPECT_TRUE(tilekit::paint_frame_into(screen.scene(), target, 40, 30));
    // The target measures 40 by 30 against a window of 960 by 680, and its corner must still show
    // the theme's background.
    EXPECT_EQ(ts::read_pixel(display, target, 0, 0), 0x2E3440u);
    XFreePixmap(display, target);
}

}  // namespace

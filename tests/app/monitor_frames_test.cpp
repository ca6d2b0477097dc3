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
#include <string>
#include <vector>

#include "app/app_window.h"
#include "app/monitor_window.h"
#include "app/sampling.h"
#include "app/views.h"
#include "tests/support/region_capture.h"
#include "tests/support/x_helpers.h"
#include "tests/support/x_proxy.h"
#include "tests/support/xvfb.h"
#include "toolkit/options/options.h"
#include "toolkit/options/theme.h"
#include "toolkit/render/backdrop.h"
#include "toolkit/render/caches.h"
#include "toolkit/render/frame.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shape_render.h"

namespace {

namespace ts = testing_support;

// Paints the monitor through a counting X proxy for each combination of theme, render mode and
// prepared state, twice over: first with the backdrop knowledge switch off, then on. MonitorScreen
// opens a new window for each pass and resets the toolkit's global state around it, so both passes
// start alike. The pictures of the two passes must match pixel for pixel, and the number of image
// reads shows which way the shapes were composed. Outside immediate mode the back buffer is
// compared with the window as well.
constexpr int kWidth = 960;
constexpr int kHeight = 680;

// The readings of a long run: a slow swing with some jitter.
int level_at(int i) {
    // Depends on nothing but the index, so both passes of a comparison draw the same chart. The
    // swings add up to at most 12 around -62, which keeps the levels between -74 and -50.
    return static_cast<int>(std::lround(-62 + 9 * std::sin(i / 17.0) + 3 * std::sin(i * 1.7)));
}

// Feeds the monitor through record_sample, then sets the live status text by hand, as no sampling
// run is behind it. The sink takes the output that recording may print.
void add_readings(airplot::MonitorWindow& m, int count, std::FILE* sink) {
    airplot::store_interface_name(m.state, "wlan0");
    m.state.link = 54;
    for (int i = 0; i < count; ++i) airplot::record_sample(m, level_at(i), sink);
    m.status.text = airplot::live_status_text("wlan0");
}

// What the monitor shows before its picture is taken, and how many frames lead up to it.
struct MonitorState {
    const char* name;
    // How many frame passes are run before the picture is taken. With more than one, later frames
    // are painted over earlier ones, so an error that builds up with repainting has a chance to
    // show.
    int frames;
    std::function<void(airplot::MonitorWindow&, std::FILE*)> prepare;
};

const std::vector<MonitorState>& monitor_states() {
    static const std::vector<MonitorState> states = {
        {"fresh", 1, [](airplot::MonitorWindow& m, std::FILE* sink) { add_readings(m, 1, sink); }},
        {"after 40 repaints", 40,
         [](airplot::MonitorWindow& m, std::FILE* sink) { add_readings(m, 3, sink); }},
        {"hover over the chart", 3,
         [](airplot::MonitorWindow& m, std::FILE* sink) {
             add_readings(m, 30, sink);
             m.chart.motion(420, 170);
         }},
        {"a pressed button", 2,
         [](airplot::MonitorWindow& m, std::FILE* sink) {
             add_readings(m, 5, sink);
             // There is no matching release, so the frames are painted with the button held down.
             // The point is given relative to the button's corner and follows it if the layout
             // moves.
             m.stop_button.press(m.stop_button.left + 40, m.stop_button.top + 15, 1);
         }},
        {"focused entry with a selection", 2,
         [](airplot::MonitorWindow& m, std::FILE* sink) {
             add_readings(m, 5, sink);
             m.entry.set_text("wlan0 and more");
             m.entry.press(m.entry.left + 60, m.entry.top + 10, 1);
             // Set after the press, so the selection does not depend on where the click fell among
             // the letters. Positions 2 to 9 of "wlan0 and more" cover "an0 and".
             m.entry.anchor = 2;
             m.entry.cursor = 9;
         }},
        {"example data", 2,
         [](airplot::MonitorWindow& m, std::FILE* sink) { airplot::show_example_data(m, sink); }},
        {"512 readings", 2,
         [](airplot::MonitorWindow& m, std::FILE* sink) { add_readings(m, 512, sink); }},
    };
    return states;
}

// The program's own window (its background and default style), with the monitor in it.
class MonitorScreen {
  public:
    // Brings the toolkit's global state to a known start, then opens the window and builds the
    // monitor in it. The theme, shape style and render mode are set before the window is opened.
    // If opening fails the constructor returns early and ready() stays false.
    MonitorScreen(const std::string& display_name, const tilekit::Theme* theme, int mode) {
        tilekit::reset_drawing_settings();
        tilekit::reset_back_buffer();
        // The colour and font caches know displays by address, which a new connection may
        // reuse.
        tilekit::reset_caches();
        // A value inherited from the environment of the test run could otherwise influence the
        // shapes.
        unsetenv("TILEKIT_ROUNDED");
        tilekit::set_current_theme(theme);
        tilekit::apply_shape_style(theme);
        tilekit::render_mode() = mode;
        sink_ = std::fopen("/dev/null", "w");
        // open_app_window is given no display name, so the environment has to point it at the
        // proxy before the call.
        setenv("DISPLAY", display_name.c_str(), 1);
        tilekit::CommonOptions options;
        options.theme = theme;
        if (!airplot::open_app_window(options, app_, sink_)) return;
        XEvent event;
        // Blocks until the server reports the window as exposed and drops other events. What is
        // drawn into a window before it is visible is lost.
        do {
            XNextEvent(app_.display, &event);
        } while (event.type != Expose);
        monitor_ = std::make_unique<airplot::MonitorWindow>(app_.display, app_.screen, app_.window,
                                                            app_.gc, app_.styles, theme);
        monitor_->out = sink_;
        scene_ = airplot::monitor_scene(*monitor_);
        // monitor_scene is handed the monitor alone, so the background of the surrounding window
        // is filled in here.
        scene_.has_background = true;
        scene_.background_pixel = app_.background_pixel;
        scene_.background_rgb = app_.background_rgb;
    }
    // The monitor was built on this connection, so it goes before the display is closed. The
    // global settings are put back too, with the knowledge switch on, because later screens in the
    // same process share them.
    ~MonitorScreen() {
        monitor_.reset();
        if (app_.display) XCloseDisplay(app_.display);
        if (sink_) std::fclose(sink_);
        tilekit::reset_back_buffer();
        tilekit::set_current_theme(nullptr);
        tilekit::reset_drawing_settings();
        tilekit::backdrop_knowledge_switch() = true;
    }

    bool ready() const { return monitor_ != nullptr; }
    airplot::MonitorWindow& monitor() { return *monitor_; }
    const tilekit::FrameScene& scene() const { return scene_; }
    Display* display() const { return app_.display; }
    Window window() const { return app_.window; }
    std::FILE* sink() const { return sink_; }

    // As the event loop does it: the first Expose finds no snapshot and asks for a frame.
    void paint(int frames) {
        tilekit::restore_on_expose(app_.display, app_.window, 0, 0, kWidth, kHeight);
        for (int i = 0; i < frames; ++i) tilekit::frame_pass(scene_);
    }

    ts::Region picture(Drawable drawable) {
        return ts::capture_region(app_.display, drawable, 0, 0, kWidth, kHeight);
    }

  private:
    airplot::AppWindow app_;
    std::unique_ptr<airplot::MonitorWindow> monitor_;
    tilekit::FrameScene scene_;
    std::FILE* sink_ = nullptr;
};

struct Differences {
    // A value of -1 stands for regions of different size, which a check against 0 also reports as
    // a failure.
    int count = 0;
    std::string first;
};

// Counts the differing pixels and describes the first one, going row by row from the top left.
Differences compare(const ts::Region& a, const ts::Region& b) {
    Differences d;
    if (a.pixels.size() != b.pixels.size()) return {-1, "sizes differ"};
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            // Each region is addressed from its own origin, so two captures taken at different
            // positions can still be compared.
            const std::uint32_t pa = a.at(a.x + x, a.y + y), pb = b.at(b.x + x, b.y + y);
            if (pa == pb) continue;
            // The count goes on after the first difference, but just that one is written out, as a
            // wrong frame can differ in thousands of places.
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

const char* mode_name(int mode) {
    return mode == tilekit::render_immediate ? "immediate"
           : mode == tilekit::render_dirty   ? "dirty"
                                             : "retained";
}

// Every theme and none.
std::vector<const tilekit::Theme*> themes_to_test() {
    // The null entry stands for running without a theme, which the test treats as a case of its
    // own.
    std::vector<const tilekit::Theme*> themes = {nullptr};
    for (const tilekit::Theme& theme : tilekit::theme_table()) themes.push_back(&theme);
    return themes;
}

// Empties the toolkit's caches before and after each test, so that entries made for one display or
// theme do not reach another test.
class MonitorFrames : public testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_XVFB(ts::shared_xvfb());
        tilekit::reset_caches();
        tilekit::reset_shape_cache();
    }
    void TearDown() override {
        tilekit::reset_caches();
        tilekit::reset_shape_cache();
    }
};

TEST_F(MonitorFrames, KnownBackdropGivesThePixelsOfReadingBack) {
    // The proxy stands between the program and the X server and counts requests by type, which
    // lets the test see how a frame was made and not just how it looks.
    ts::XProxy proxy(ts::shared_xvfb());
    ASSERT_TRUE(proxy.running());
    for (const tilekit::Theme* theme : themes_to_test()) {
        for (int mode :
             {tilekit::render_immediate, tilekit::render_dirty, tilekit::render_retained}) {
            for (const MonitorState& state : monitor_states()) {
                SCOPED_TRACE(std::string(theme ? theme->name : "no theme") + ", " +
                             mode_name(mode) + ", " + state.name);
                ts::Region pictures[2];
                ts::Region snapshots[2];
                // Pass 0 reads back what lies behind the shapes and serves as the reference; pass
                // 1 relies on what the frame knows.
                for (int known = 0; known < 2; ++known) {
                    MonitorScreen screen(proxy.display_name(), theme, mode);
                    ASSERT_TRUE(screen.ready());
                    // Has to be set in each pass after the screen is built, since the destructor
                    // of the previous screen turned the switch back on.
                    tilekit::backdrop_knowledge_switch() = known == 1;
                    state.prepare(screen.monitor(), screen.sink());
                    // Xlib buffers requests. Syncing here pushes those of the preparation through
                    // the proxy before the first count, so they are not charged to the painting.
                    XSync(screen.display(), False);
                    const ts::XTraffic before = proxy.traffic();
                    screen.paint(state.frames);
                    // Without this, requests still in the buffer would be missing from the count.
                    XSync(screen.display(), False);
                    const ts::XTraffic painted = proxy.traffic() - before;
                    // Without a theme no shape reads back anything; with one, only the
                    // frames that may not rely on what they painted do.
                    if (!theme || known)
                        EXPECT_EQ(painted.requests[X_GetImage], 0) << "known " << known;
                    else
                        EXPECT_GT(painted.requests[X_GetImage], 0);
                    // Taken once the traffic has been counted, so the requests of the capture
                    // itself stay out of it.
                    pictures[known] = screen.picture(screen.window());
                    ASSERT_TRUE(pictures[known].ok());
                    if (mode != tilekit::render_immediate) {
                        ASSERT_TRUE(tilekit::back_buffer().valid);
                        // Copied while the screen still exists, because its destructor resets the
                        // back buffer.
                        snapshots[known] = screen.picture(tilekit::back_buffer().pixmap);
                    }
                }
                const Differences d = compare(pictures[1], pictures[0]);
                EXPECT_EQ(d.count, 0) << d.first;
                if (mode != tilekit::render_immediate) {
                    // Both pictures come from the pass with knowledge on, so this compares what
                    // the buffer kept with what the window showed at the same moment.
                    const Differences s = compare(snapshots[1], pictures[1]);
                    EXPECT_EQ(s.count, 0) << "the back buffer holds the frame; " << s.first;
                }
            }
        }
    }
}

}  // namespace

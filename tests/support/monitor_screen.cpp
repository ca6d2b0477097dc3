// SPDX-License-Identifier: MIT
#include "tests/support/monitor_screen.h"

#include <cmath>
#include <cstdlib>

#include "app/core/sampling_run.h"
#include "app/window/controls.h"
#include "app/window/monitor_window.h"
#include "app/window/views.h"
#include "toolkit/options/options.h"
#include "toolkit/render/caches.h"
#include "toolkit/render/damage.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shape_render.h"

namespace testing_support {

// Runs the program's real window inside a test and feeds its monitor made-up readings. The
// constructor resets the toolkit's global drawing state, opens the window, waits for its first
// Expose and then builds the monitor and its scene, over which paint runs the frame passes. All of
// this works on the single app_window(), so one instance must be gone before the next is made.
MonitorScreen::MonitorScreen(const std::string& display_name, const tilekit::Theme* theme,
                             int mode) {
    tilekit::reset_drawing_settings();
    tilekit::reset_back_buffer();
    tilekit::reset_damage_state();
    // The colour and font caches know displays by address, which a new connection may reuse.
    tilekit::reset_caches();
    tilekit::reset_shape_cache();
    unsetenv("TILEKIT_ROUNDED");
    tilekit::set_current_theme(theme);
    tilekit::apply_shape_style(theme);
    tilekit::render_mode() = mode;
    sink_ = std::fopen("/dev/null", "w");
    // This changes the environment of the whole test process, and the destructor does not restore
    // it.
    setenv("DISPLAY", display_name.c_str(), 1);
    tilekit::CommonOptions options;
    options.theme = theme;
    airplot::AppWindow& app = airplot::app_window();
    // On failure monitor_ stays null, so callers must check ready() before they use monitor().
    if (!airplot::open_app_window(options, app, sink_)) return;
    XEvent event;
    // Blocks until the server exposes the window, since anything drawn before it is visible could
    // be lost. Events that arrive earlier are discarded.
    do {
        XNextEvent(app.display, &event);
    } while (event.type != Expose);
    monitor_ = std::make_unique<airplot::MonitorWindow>(app.display, app.screen, app.window, app.gc,
                                                        app.styles, theme);
    monitor_->run.out = sink_;
    scene_ = airplot::monitor_scene(*monitor_);
}

MonitorScreen::~MonitorScreen() {
    // The monitor was built on the app's display and its run writes to sink_, so it goes before
    // both are closed.
    monitor_.reset();
    airplot::AppWindow& app = airplot::app_window();
    if (app.display) XCloseDisplay(app.display);
    app = airplot::AppWindow{};
    if (sink_) std::fclose(sink_);
    tilekit::reset_back_buffer();
    tilekit::reset_damage_state();
    tilekit::set_current_theme(nullptr);
    tilekit::reset_drawing_settings();
}

Display* MonitorScreen::display() const {
    return airplot::app_window().display;
}

Window MonitorScreen::window() const {
    return airplot::app_window().window;
}

void MonitorScreen::paint(int frames) {
    tilekit::restore_on_expose(display(), window(), 0, 0, 960, 680);
    for (int i = 0; i < frames; ++i) tilekit::frame_pass(scene_);
}

void MonitorScreen::ping_both() {
    // The roles come first because layout_for works from the monitor it is given; the scene is
    // rebuilt last, from the new layout and views.
    monitor_->ping_roles = {airplot::PingRole::gateway, airplot::PingRole::internet};
    airplot::apply_layout(*monitor_, airplot::layout_for(*monitor_, 960, 680, 1.0));
    airplot::refresh_views(*monitor_);
    scene_ = airplot::monitor_scene(*monitor_);
}

Region MonitorScreen::picture(Drawable drawable, int width, int height) const {
    return capture_region(display(), drawable, 0, 0, width, height);
}

namespace {

int swinging_level(long i) {
    // The two waves add up to at most 12 either way, so levels stay between -74 and -50; i = 0
    // gives -62.
    return static_cast<int>(std::lround(-62 + 9 * std::sin(i / 17.0) + 3 * std::sin(i * 1.7)));
}

void record_readings(airplot::MonitorWindow& monitor, int count, bool pinged) {
    airplot::Sample reading;
    reading.interface = "wlan0";
    reading.link = 54;
    for (int i = 0; i < count; ++i) {
        // The swing goes on from the run's last reading.
        const long n = monitor.run.state.sample_count;
        reading.level = swinging_level(n);
        airplot::record_reading(monitor.run, reading);
        if (!pinged) continue;
        // Below -66 the loss cycles through 0, 1 and 2 of 5 requests: n = 8 loses 2. Times run
        // from 1.5 to 5.5.
        airplot::TargetSecond gateway{5, reading.level < -66 ? static_cast<int>(n % 3) : 0,
                                      1.5 + std::abs(std::sin(n / 9.0)) * 4};
        airplot::TargetSecond internet{5, n % 7 == 0 ? 2 : 0,
                                       12 + 30 * std::abs(std::sin(n / 5.0))};
        // This replaces the figures above, so n = 77, a multiple of both 7 and 11, counts as all 5
        // lost.
        if (n % 11 == 0) internet = {5, 5, std::nullopt};  // none answered
        // history.back() is the reading just recorded, so this has to follow record_reading.
        monitor.run.state.history.back().ping = {gateway, internet};
    }
    airplot::refresh_views(monitor);
    monitor.status.text = airplot::live_status_text("wlan0");
}

}  // namespace

void add_readings(airplot::MonitorWindow& monitor, int count) {
    record_readings(monitor, count, false);
}

void add_pinged_readings(airplot::MonitorWindow& monitor, int count) {
    record_readings(monitor, count, true);
}

void add_gaps(airplot::MonitorWindow& monitor, int count) {
    // Gaps are recorded one by one, and the views are refreshed once after the last.
    for (int k = 0; k < count; ++k) airplot::record_gap(monitor.run);
    airplot::refresh_views(monitor);
}

}  // namespace testing_support

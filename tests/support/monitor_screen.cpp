// SPDX-License-Identifier: MIT
#include "tests/support/monitor_screen.h"

#include <cmath>
#include <cstdlib>

#include "app/core/sampling_run.h"
#include "app/window/controls.h"
#include "app/window/views.h"
#include "toolkit/options/options.h"
#include "toolkit/render/caches.h"
#include "toolkit/render/damage.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shape_render.h"

namespace testing_support {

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
    setenv("DISPLAY", display_name.c_str(), 1);
    tilekit::CommonOptions options;
    options.theme = theme;
    airplot::AppWindow& app = airplot::app_window();
    if (!airplot::open_app_window(options, app, sink_)) return;
    XEvent event;
    do {
        XNextEvent(app.display, &event);
    } while (event.type != Expose);
    monitor_ = std::make_unique<airplot::MonitorWindow>(app.display, app.screen, app.window, app.gc,
                                                        app.styles, theme);
    monitor_->run.out = sink_;
    scene_ = airplot::monitor_scene(*monitor_);
}

MonitorScreen::~MonitorScreen() {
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

Region MonitorScreen::picture(Drawable drawable, int width, int height) const {
    return capture_region(display(), drawable, 0, 0, width, height);
}

void add_readings(airplot::MonitorWindow& monitor, int count) {
    airplot::Sample reading;
    reading.interface = "wlan0";
    reading.link = 54;
    // The swing goes on from the run's last reading.
    const long first = monitor.run.state.sample_count;
    for (int k = 0; k < count; ++k) {
        const double i = static_cast<double>(first + k);
        reading.level =
            static_cast<int>(std::lround(-62 + 9 * std::sin(i / 17.0) + 3 * std::sin(i * 1.7)));
        airplot::record_reading(monitor.run, reading);
    }
    airplot::refresh_views(monitor);
    monitor.status.text = airplot::live_status_text("wlan0");
}

void add_gaps(airplot::MonitorWindow& monitor, int count) {
    for (int k = 0; k < count; ++k) airplot::record_gap(monitor.run);
    airplot::refresh_views(monitor);
}

}  // namespace testing_support

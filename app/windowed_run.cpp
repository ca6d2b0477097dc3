// SPDX-License-Identifier: MIT
#include "app/windowed_run.h"

#include <sys/select.h>

#include <cstdio>
#include <optional>

#include "app/app_window.h"
#include "app/event_dispatch.h"
#include "app/monitor_window.h"
#include "app/sampling.h"
#include "toolkit/options/options.h"
#include "toolkit/record/display_gate.h"
#include "toolkit/render/frame.h"

namespace airplot {
namespace {

// Created once the window exists and kept for the rest of the process.
std::optional<MonitorWindow>& monitor_instance() {
    static std::optional<MonitorWindow> instance;
    return instance;
}

void close_app_window(AppWindow& app) {
    // Through the gate: a screenshot in progress on the worker completes first.
    tilekit::close_display(app.display);
    app.display = nullptr;
    app.styles.styles.clear();
}

// Waits up to a second for input on the connection; true when the wait timed out.
bool quiet_second(int fd) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval timeout{1, 0};
    return select(fd + 1, &readable, nullptr, nullptr, &timeout) == 0;
}

// Serves events until the window manager asks to close the window; a second without any
// event takes a live reading.
int run_event_loop(AppWindow& app, MonitorWindow& monitor) {
    const tilekit::FrameScene scene = monitor_scene(monitor);
    const int fd = ConnectionNumber(app.display);
    for (;;) {
        while (XPending(app.display)) {
            XEvent event;
            XNextEvent(app.display, &event);
            bool changed = false;
            switch (event.type) {
                case Expose: {
                    const XExposeEvent& e = event.xexpose;
                    changed = !tilekit::restore_on_expose(app.display, app.window, e.x, e.y,
                                                          e.width, e.height);
                    break;
                }
                case GraphicsExpose:
                    tilekit::note_snapshot_gap(event);
                    break;
                case ClientMessage:
                    if (is_delete_window(event, app.delete_window)) {
                        close_app_window(app);
                        return 0;
                    }
                    break;
                default:
                    changed = dispatch_event(monitor, event);
                    break;
            }
            if (changed) tilekit::frame_pass(scene);
        }
        if (quiet_second(fd) && monitor.state.live) {
            sampling_tick(monitor, monitor.table_path, monitor.out);
            tilekit::frame_pass(scene);
        }
    }
}

}  // namespace

int run_windowed() {
    AppWindow& app = app_window();
    if (!open_app_window(tilekit::common_options(), app)) {
        std::fputs("airplot: cannot open display\n", stderr);
        return 1;
    }
    std::optional<MonitorWindow>& monitor = monitor_instance();
    monitor.emplace(app.display, app.screen, app.window, app.gc, app.styles,
                    tilekit::current_theme());
    // No frame pass for the first reading: the first Expose paints the window.
    start_sampling(*monitor, monitor->table_path, monitor->out);
    return run_event_loop(app, *monitor);
}

}  // namespace airplot

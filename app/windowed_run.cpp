#include "app/windowed_run.h"

#include <sys/select.h>

#include <cstdio>

#include "app/app_window.h"
#include "toolkit/options/options.h"
#include "toolkit/record/display_gate.h"
#include "toolkit/render/frame.h"

namespace airplot {
namespace {

// Serves events until the window manager asks to close the window.
int run_event_loop(AppWindow& app) {
    tilekit::FrameScene scene;
    scene.display = app.display;
    scene.window = app.window;
    scene.gc = app.gc;
    scene.clear_bands = application_clear_bands();

    const int fd = ConnectionNumber(app.display);
    for (;;) {
        while (XPending(app.display)) {
            XEvent event;
            XNextEvent(app.display, &event);
            bool changed = false;
            if (event.type == Expose) {
                const XExposeEvent& e = event.xexpose;
                changed = !tilekit::restore_on_expose(app.display, app.window, e.x, e.y, e.width,
                                                      e.height);
            } else if (event.type == GraphicsExpose) {
                tilekit::note_snapshot_gap(event);
            } else if (is_delete_window(event, app.delete_window)) {
                // Through the gate: a screenshot in progress on the worker completes first.
                tilekit::close_display(app.display);
                app.display = nullptr;
                app.styles.styles.clear();
                return 0;
            }
            if (changed) tilekit::frame_pass(scene);
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        timeval timeout{1, 0};
        select(fd + 1, &readable, nullptr, nullptr, &timeout);
    }
}

}  // namespace

std::vector<XRectangle> application_clear_bands() {
    return {{20, 44, 920, 30}, {524, 578, 416, 34}, {20, 626, 920, 30}};
}

int run_windowed() {
    AppWindow& app = app_window();
    if (!open_app_window(tilekit::common_options(), app)) {
        std::fputs("airplot: cannot open display\n", stderr);
        return 1;
    }
    return run_event_loop(app);
}

}  // namespace airplot

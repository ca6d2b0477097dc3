// SPDX-License-Identifier: MIT
#include "app/window/windowed_run.h"

#include <sys/select.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>

#include "app/window/app_window.h"
#include "app/window/controls.h"
#include "app/window/event_dispatch.h"
#include "app/window/layout.h"
#include "app/window/monitor_window.h"
#include "app/window/networks_view.h"
#include "app/window/plan_view.h"
#include "toolkit/options/options.h"
#include "toolkit/record/display_gate.h"
#include "toolkit/record/frame_source.h"
#include "toolkit/record/stop_signal.h"
#include "toolkit/record/worker_schedule.h"
#include "toolkit/render/damage.h"
#include "toolkit/render/frame.h"
#include "toolkit/render/settings.h"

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

// A longer wait is cut here and simply begins again: a --duration of 1e300 seconds must not
// overflow the timeout.
constexpr double longest_wait_seconds = 86400.0;

// Waits for input on the connection, or a stop request, for at most `seconds` (forever when
// negative). An interrupted or failed wait counts as input: the loop looks at the queue again.
void wait_for_input(int fd, double seconds) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    const int wake = tilekit::wake_pipe_read_end();
    if (wake >= 0) FD_SET(wake, &readable);
    const int count = std::max(fd, wake) + 1;
    if (seconds < 0) {
        select(count, &readable, nullptr, nullptr, nullptr);
        return;
    }
    seconds = std::min(seconds, longest_wait_seconds);
    const auto whole = static_cast<long>(seconds);
    timeval timeout{whole, static_cast<long>((seconds - static_cast<double>(whole)) * 1e6)};
    select(count, &readable, nullptr, nullptr, &timeout);
}

bool screenshot_wanted() {
    return !tilekit::common_options().screenshot_path.empty();
}

// When the run ends by itself: never while a screenshot is still to come, since the worker
// ends the process once it is taken; a --duration that would end the run before the capture
// even begins is said to be extended, unless --quiet.
double windowed_run_end(const RunPlan& plan, double start) {
    if (!screenshot_wanted()) return run_end(plan, start);
    if (plan.duration_seconds && *plan.duration_seconds < tilekit::screenshot_settle_seconds &&
        tilekit::common_options().verbosity >= 0)
        std::fprintf(stderr,
                     "airplot: --duration %g is shorter than the screenshot's wait of %g s; "
                     "running until the screenshot is taken\n",
                     *plan.duration_seconds, tilekit::screenshot_settle_seconds);
    return std::numeric_limits<double>::infinity();
}

// The window manager closed the window. A screenshot would have ended the process before the
// display could be closed, so one that was asked for was never taken.
int window_closed(AppWindow& app) {
    close_app_window(app);
    if (!screenshot_wanted()) return 0;
    std::fputs("error: window closed before the screenshot\n", stderr);
    return 1;
}

// The scene of the frame pass, kept where the screenshot's painter finds it as it changes.
tilekit::FrameScene& scene_instance() {
    static tilekit::FrameScene scene;
    return scene;
}

// What handling one event asks of the loop.
enum class Handled { nothing, repaint, close };

// The window got a new size: the widgets move to their places for it.
Handled relayout(AppWindow& app, MonitorWindow& monitor, int width, int height) {
    const MonitorLayout layout = layout_for(monitor, width, height, app.scale);
    if (layout == monitor.layout) return Handled::nothing;
    apply_layout(monitor, layout);
    scene_instance() = monitor_scene(monitor);
    return Handled::repaint;
}

Handled handle_event(AppWindow& app, MonitorWindow& monitor, XEvent& event) {
    switch (event.type) {
        case ConfigureNotify: {
            // The window's size from here on, so that no frame has to ask for it; a new size
            // also wants a back buffer of that size.
            const XConfigureEvent& e = event.xconfigure;
            int width = 0, height = 0;
            const bool resized =
                e.window == app.window && (!tilekit::known_window_size(app.window, width, height) ||
                                           width != e.width || height != e.height);
            if (e.window == app.window) tilekit::note_window_size(app.window, e.width, e.height);
            const Handled handled = relayout(app, monitor, e.width, e.height);
            return resized ? Handled::repaint : handled;
        }
        case KeyPress: {
            const TypedKey key = look_up_key(event.xkey);
            if (is_quit_key(key.keysym, event.xkey.state)) return Handled::close;
            return dispatch_key(monitor, key.keysym, key.text, event.xkey.state) ? Handled::repaint
                                                                                 : Handled::nothing;
        }
        case Expose: {
            const XExposeEvent& e = event.xexpose;
            return tilekit::restore_on_expose(app.display, app.window, e.x, e.y, e.width, e.height)
                       ? Handled::nothing
                       : Handled::repaint;
        }
        case GraphicsExpose:
            tilekit::note_snapshot_gap(event);
            return Handled::nothing;
        case ClientMessage:
            return is_delete_window(event, app.delete_window) ? Handled::close : Handled::nothing;
        default:
            return dispatch_event(monitor, event) ? Handled::repaint : Handled::nothing;
    }
}

// When the loop must wake next: the due reading while live, the next look for an interface,
// the end of the run.
double wait_seconds(const MonitorWindow& monitor, double end) {
    const RunState& state = monitor.run.state;
    const double now = monitor.run.clock();
    double until = std::min({end, networks_wake_time(monitor), plan_wake_time(monitor)});
    if (state.live) until = std::min(until, state.next_due);
    if (monitor.looking_for_interface) until = std::min(until, monitor.next_look);
    return std::isinf(until) ? -1.0 : seconds_until_due(until, now);
}

// Serves events until the window manager asks to close the window or the run's `end` (on the
// monitor's clock) has come. The events that have arrived are all handled before one frame
// pass shows their outcome, so a burst of pointer motion costs one repaint; live readings come
// on their own steady schedule, whatever arrives meanwhile.
int run_event_loop(AppWindow& app, MonitorWindow& monitor, double end) {
    const tilekit::FrameScene& scene = scene_instance();
    const int fd = ConnectionNumber(app.display);
    for (;;) {
        // Everything up to the wait touches the widgets: a screenshot paints them meanwhile.
        std::unique_lock frame(tilekit::frame_mutex());
        if (tilekit::stop_requested() || monitor.run.clock() >= end) {
            close_app_window(app);
            return 0;
        }
        bool repaint = false;
        for (int queued = XPending(app.display); queued > 0; --queued) {
            XEvent event;
            XNextEvent(app.display, &event);
            const Handled handled = handle_event(app, monitor, event);
            if (handled == Handled::close) return window_closed(app);
            repaint = repaint || handled == Handled::repaint;
        }
        if (reading_due(monitor.run)) {
            sampling_tick(monitor);
            repaint = true;
        }
        if (look_for_interface(monitor)) repaint = true;
        repaint = networks_step(monitor) || repaint;
        repaint = plan_step(monitor) || repaint;
        // One frame pass shows the events and the reading together.
        if (repaint) tilekit::damage_frame_pass(scene);
        if (XEventsQueued(app.display, QueuedAfterFlush) > 0) continue;
        const double wait = wait_seconds(monitor, end);
        frame.unlock();
        wait_for_input(fd, wait);
    }
}

}  // namespace

int run_windowed(RunPlan& plan, FloorPlanSurvey floor) {
    // SIGINT and SIGTERM end the window in order with status 0, with or without a worker.
    tilekit::open_wake_pipe();
    tilekit::install_stop_handlers();
    AppWindow& app = app_window();
    if (!open_app_window(tilekit::common_options(), app)) {
        std::fputs("airplot: cannot open display\n", stderr);
        return 1;
    }
    std::unique_lock frame(tilekit::frame_mutex());
    std::optional<MonitorWindow>& monitor = monitor_instance();
    monitor.emplace(app.display, app.screen, app.window, app.gc, app.styles,
                    tilekit::current_theme(), std::move(plan.source));
    monitor->run.readings = plan.readings;
    monitor->run.watchers = plan.watchers;
    monitor->run.ping = plan.ping;
    if (plan.ping)
        for (const PingTargetStatus& target : plan.ping->status())
            monitor->ping_roles.push_back(target.role);
    monitor->run.place = plan.place;
    monitor->link_details = plan.link_details;
    if (floor.has_plan()) enable_plan_view(*monitor, std::move(floor), plan.readings);
    // The size the window was made with, which its ConfigureNotify events keep up to date.
    int width = 0, height = 0;
    if (tilekit::known_window_size(app.window, width, height))
        apply_layout(*monitor, layout_for(*monitor, width, height, app.scale));
    else
        apply_layout(*monitor,
                     layout_for(*monitor, default_window_width, default_window_height, 1.0));
    const double end = windowed_run_end(plan, monitor->run.clock());
    start_sampling(*monitor);
    scene_instance() = monitor_scene(*monitor);
    // A screenshot paints this frame off screen: the window's own content, whole, whatever
    // covers it or lies off the screen. Both run under the frame mutex, so the scene the
    // painter reads is never one being replaced.
    tilekit::set_frame_painter([](Pixmap target, int width, int height) {
        return tilekit::paint_frame_into(scene_instance(), target, width, height);
    });
    // Outside immediate mode the first frame goes into the back buffer at once, while the
    // server maps the window: its first Expose then only copies it.
    if (tilekit::render_mode() != tilekit::render_immediate)
        tilekit::damage_frame_pass(scene_instance());
    map_app_window(app);
    frame.unlock();
    const int status = run_event_loop(app, *monitor, end);
    return status == 0 && monitor->plan.places_failed ? 1 : status;
}

}  // namespace airplot

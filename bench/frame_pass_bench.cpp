// SPDX-License-Identifier: MIT
// Repaint cost of the monitor window as the program lays it out, with a full history of 512
// readings: one frame pass in each render mode, themed and plain; an Expose served from the
// back buffer; and the idle program with live sampling off.
//
// Each timed frame ends with XSync, so the figures hold the server's work too. Besides the
// mean, every benchmark reports the median and the 95th percentile of the per-frame times
// (p50_ms, p95_ms), the client's part up to the last request (client_ms: the same frame
// without waiting for the server) and the X server's CPU time per frame taken from its
// /proc/<pid>/stat (server_cpu_ms).
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/monitor_window.h"
#include "app/views.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/widget_window.h"
#include "tests/support/x_helpers.h"
#include "tests/support/xvfb.h"
#include "toolkit/options/options.h"
#include "toolkit/options/theme.h"
#include "toolkit/render/caches.h"
#include "toolkit/render/frame.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shape_render.h"

namespace {

namespace ts = testing_support;
using Clock = std::chrono::steady_clock;
using testing_support::WidgetWindow;

// CPU time (user + system) a process has used, in seconds.
double process_cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the parenthesised command name: state is field 3, utime 14, stime 15.
    std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const double rank = p * static_cast<double>(values.size() - 1);
    const std::size_t below = static_cast<std::size_t>(rank);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (rank - static_cast<double>(below));
}

// Drops the GraphicsExpose and NoExpose events that the snapshots leave behind.
void drain_events(Display* display) {
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
    }
}

// The monitor window on a private server, filled with 512 readings.
struct BenchWindow {
    std::unique_ptr<WidgetWindow> window;
    std::unique_ptr<airplot::MonitorWindow> monitor;
    tilekit::FrameScene scene;
    std::FILE* sink = nullptr;

    ~BenchWindow() {
        monitor.reset();
        window.reset();
        if (sink) std::fclose(sink);
        tilekit::set_current_theme(nullptr);
        tilekit::reset_drawing_settings();
        tilekit::reset_caches();
        tilekit::reset_shape_cache();
        tilekit::reset_back_buffer();
    }
};

std::unique_ptr<BenchWindow> open_bench_window(benchmark::State& state, const char* theme_name,
                                               int mode) {
    ts::XvfbServer& server = ts::shared_xvfb();
    if (!server.running()) {
        state.SkipWithError("no Xvfb");
        return nullptr;
    }
    tilekit::reset_drawing_settings();
    tilekit::reset_caches();
    tilekit::reset_shape_cache();
    tilekit::reset_back_buffer();
    const tilekit::Theme* theme = theme_name ? tilekit::find_theme(theme_name) : nullptr;
    tilekit::set_current_theme(theme);
    tilekit::apply_shape_style(theme);
    tilekit::render_mode() = mode;

    auto b = std::make_unique<BenchWindow>();
    b->window = WidgetWindow::open(server);
    if (!b->window) {
        state.SkipWithError("no window");
        return nullptr;
    }
    WidgetWindow& w = *b->window;
    w.add_default_style(theme, "-misc-fixed-medium-r-normal--13-*");
    b->monitor = std::make_unique<airplot::MonitorWindow>(w.display, w.screen, w.window, w.gc,
                                                          w.styles, theme);
    b->sink = std::fopen("/dev/null", "w");
    airplot::MonitorWindow& m = *b->monitor;
    m.run.out = b->sink;
    airplot::Sample reading;
    reading.interface = "wlan0";
    reading.link = 54;
    for (int i = 0; i < 512; ++i) {
        reading.level =
            static_cast<int>(std::lround(-62 + 9 * std::sin(i / 17.0) + 3 * std::sin(i * 1.7)));
        airplot::record_reading(m.run, reading);
    }
    airplot::refresh_views(m);
    m.status.text = "airplot: live sampling wlan0 (interval 1.0s)";
    b->scene = airplot::monitor_scene(m);
    // As in the program: the first Expose finds no snapshot and asks for the first frame,
    // which warms the caches and takes the snapshot.
    tilekit::restore_on_expose(w.display, w.window, 0, 0, 960, 680);
    tilekit::frame_pass(b->scene);
    XSync(w.display, False);
    drain_events(w.display);
    return b;
}

// Times `frame` per iteration, with and without waiting for the server.
template <typename Frame>
void time_frames(benchmark::State& state, Display* display, const Frame& frame) {
    ts::XvfbServer& server = ts::shared_xvfb();
    std::vector<double> synced;
    std::vector<double> client;
    const double server_cpu_before = process_cpu_seconds(server.pid());
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        frame();
        const Clock::time_point sent = Clock::now();
        XSync(display, False);
        const Clock::time_point done = Clock::now();
        const double seconds = std::chrono::duration<double>(done - start).count();
        state.SetIterationTime(seconds);
        synced.push_back(seconds * 1e3);
        client.push_back(std::chrono::duration<double>(sent - start).count() * 1e3);
        drain_events(display);
    }
    const double server_cpu = process_cpu_seconds(server.pid()) - server_cpu_before;
    state.counters["p50_ms"] = percentile(synced, 0.50);
    state.counters["p95_ms"] = percentile(synced, 0.95);
    state.counters["client_ms"] = percentile(client, 0.50);
    state.counters["server_cpu_ms"] =
        synced.empty() ? 0.0 : server_cpu * 1e3 / static_cast<double>(synced.size());
}

void frame_pass(benchmark::State& state, const char* theme_name, int mode, bool hover) {
    std::unique_ptr<BenchWindow> b = open_bench_window(state, theme_name, mode);
    if (!b) return;
    airplot::MonitorWindow& m = *b->monitor;
    int step = 0;
    time_frames(state, b->window->display, [&] {
        // A moving pointer over the chart: the repaint that happens most in use.
        if (hover) {
            ++step;
            m.chart.motion(300 + step % 400, 150 + step % 80);
        }
        tilekit::frame_pass(b->scene);
    });
}

void expose(benchmark::State& state, const char* theme_name, int mode, int width, int height) {
    std::unique_ptr<BenchWindow> b = open_bench_window(state, theme_name, mode);
    if (!b) return;
    WidgetWindow& w = *b->window;
    bool restored = true;
    time_frames(state, w.display, [&] {
        restored =
            restored && tilekit::restore_on_expose(w.display, w.window, 100, 100, width, height);
    });
    if (!restored) state.SkipWithError("the Expose was not served from the back buffer");
}

void BM_FramePassPlainImmediate(benchmark::State& s) {
    frame_pass(s, nullptr, 0, false);
}
void BM_FramePassPlainDirty(benchmark::State& s) {
    frame_pass(s, nullptr, 1, false);
}
void BM_FramePassPlainRetained(benchmark::State& s) {
    frame_pass(s, nullptr, 2, false);
}
void BM_FramePassNordImmediate(benchmark::State& s) {
    frame_pass(s, "nord", 0, false);
}
void BM_FramePassNordDirty(benchmark::State& s) {
    frame_pass(s, "nord", 1, false);
}
void BM_FramePassNordRetained(benchmark::State& s) {
    frame_pass(s, "nord", 2, false);
}
void BM_FramePassNordRetainedHover(benchmark::State& s) {
    frame_pass(s, "nord", 2, true);
}
void BM_ExposeRetainedWholeWindow(benchmark::State& s) {
    expose(s, "nord", 2, 200, 200);
}
void BM_ExposeDirty200x200(benchmark::State& s) {
    expose(s, "nord", 1, 200, 200);
}

// The program itself, idle with live sampling off (no wireless table: example data), for
// ten seconds: how often its main thread wakes (voluntary context switches) and how many
// write calls it makes (every X request leaves through one; nothing else writes while idle).
void BM_IdleProgramWithLiveOff(benchmark::State& state) {
    ts::XvfbServer& server = ts::shared_xvfb();
    if (!server.running() || !ts::fake_proc_net_available()) {
        state.SkipWithError("needs Xvfb and a faked /proc/net");
        return;
    }
    ts::TempDir empty_net;
    ts::ProcessSpec command;
    command.argv = {ts::airplot_binary(), "--theme", "nord"};
    command.env = {{"DISPLAY", server.display_name()}};
    command.timeout_seconds = 60;
    for (auto _ : state) {
        ts::RunningProcess program(ts::with_fake_proc_net(command, empty_net.path()));
        Display* display = ts::open_display(server);
        Window window = ts::wait_for_window(display, "airplot - util_cratewin", 30);
        if (!window || !program.wait_for_out("[9] ", 30)) {
            state.SkipWithError("the program did not start");
            XCloseDisplay(display);
            return;
        }
        // Let the first frames settle before watching.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const std::string task =
            "/proc/" + std::to_string(program.pid()) + "/task/" + std::to_string(program.pid());
        auto field = [](const std::string& path, const std::string& name) {
            std::ifstream in(path);
            for (std::string line; std::getline(in, line);)
                if (line.rfind(name, 0) == 0) return std::stod(line.substr(name.size()));
            return -1.0;
        };
        const double switches = field(task + "/status", "voluntary_ctxt_switches:");
        const double writes = field("/proc/" + std::to_string(program.pid()) + "/io", "syscw:");
        const Clock::time_point start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["wakeups_per_s"] =
            (field(task + "/status", "voluntary_ctxt_switches:") - switches) / seconds;
        state.counters["writes"] =
            field("/proc/" + std::to_string(program.pid()) + "/io", "syscw:") - writes;
        state.SetIterationTime(seconds);
        ts::send_delete_window(display, window);
        program.finish(30);
        XCloseDisplay(display);
    }
}

BENCHMARK(BM_FramePassPlainImmediate)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramePassPlainDirty)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramePassPlainRetained)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramePassNordImmediate)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramePassNordDirty)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramePassNordRetained)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramePassNordRetainedHover)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExposeRetainedWholeWindow)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExposeDirty200x200)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleProgramWithLiveOff)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

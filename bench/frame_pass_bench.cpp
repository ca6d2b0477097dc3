// SPDX-License-Identifier: MIT
// Repaint cost of the monitor window, in two parts.
//
// In this process, with the window opened as the program opens it and a history of 512
// readings: one frame pass in each render mode, themed and plain, and an Expose served from
// the back buffer. Every timed frame ends with XSync. Counters per frame: the median and 95th
// percentile of the whole frame (p50_ms, p95_ms); the CPU time the frame took on the calling
// thread (client_cpu_ms: the client's work alone, none of the waiting for replies); the X
// server's CPU time (server_cpu_ms); and, from a second run through a counting proxy, the
// requests that waited for a reply (round_trips) and the bytes written to and read from the
// X socket (kb_sent, kb_received), the frame's closing XSync left out.
//
// The program itself, the built binary and, when AIRPLOT_BENCH_BEFORE names another build's
// binary, that one side by side in the same run, each connected through its own counting
// proxy:
// - Motion: one pointer motion over the chart at a time, live on a table that changes every
//   second; per frame the program's CPU time (client_cpu_ms), the server's, the round trips
//   and the bytes (medians).
// - Idle: ten seconds live on a table that changes every second (with nord and without a
//   theme), and ten seconds on example data; the program's CPU time (cpu_ms_per_s) and
//   context switches (switches_per_s, voluntary and not) per second.
// - Burst: 500 pointer motions queued while the program is stopped; the frame passes it takes
//   to catch up (frame_passes), the time it takes (catch_up_ms), and whether its last frame is
//   the one the last motion alone gives (same_as_last_alone).
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/cli/program_inputs.h"
#include "tests/support/files.h"
#include "tests/support/monitor_screen.h"
#include "tests/support/process.h"
#include "tests/support/program_window.h"
#include "tests/support/region_capture.h"
#include "tests/support/wireless_fixture.h"
#include "tests/support/x_helpers.h"
#include "tests/support/x_proxy.h"
#include "tests/support/xvfb.h"
#include "toolkit/render/frame.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/theme.h"

namespace {

namespace ts = testing_support;
using Clock = std::chrono::steady_clock;

// CPU time a process has used, all its threads, in seconds; nanosecond resolution.
double process_cpu_seconds(pid_t pid) {
    clockid_t clock;
    timespec t{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return 0.0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Voluntary and involuntary context switches of every thread of a process.
double context_switches(pid_t pid) {
    double total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "status");
        for (std::string line; std::getline(in, line);) {
            for (const char* name : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"})
                if (line.rfind(name, 0) == 0) total += std::stod(line.substr(std::strlen(name)));
        }
    }
    return total;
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

// ---- Frame passes in this process ----

// The monitor as the program lays it out, with 512 readings, after its first frame.
std::unique_ptr<ts::MonitorScreen> open_screen(benchmark::State& state,
                                               const std::string& display_name,
                                               const char* theme_name, int mode) {
    const tilekit::Theme* theme = theme_name ? tilekit::find_theme(theme_name) : nullptr;
    auto screen = std::make_unique<ts::MonitorScreen>(display_name, theme, mode);
    if (!screen->ready()) {
        state.SkipWithError("no window");
        return nullptr;
    }
    ts::add_readings(screen->monitor(), 512);
    // As in the program: the first Expose finds no snapshot and asks for the first frame,
    // which warms the caches and takes the snapshot.
    screen->paint(1);
    XSync(screen->display(), False);
    drain_events(screen->display());
    return screen;
}

using FrameStep = std::function<void(ts::MonitorScreen&, int step)>;

void time_frames(benchmark::State& state, ts::MonitorScreen& screen, const FrameStep& frame) {
    ts::XvfbServer& server = ts::shared_xvfb();
    Display* display = screen.display();
    std::vector<double> synced, client;
    int step = 0;
    const double server_before = process_cpu_seconds(server.pid());
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const double cpu_start = thread_cpu_seconds();
        frame(screen, ++step);
        const double cpu_sent = thread_cpu_seconds();
        XSync(display, False);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        synced.push_back(seconds * 1e3);
        client.push_back((cpu_sent - cpu_start) * 1e3);
        drain_events(display);
    }
    const double server_cpu = process_cpu_seconds(server.pid()) - server_before;
    state.counters["p50_ms"] = percentile(synced, 0.50);
    state.counters["p95_ms"] = percentile(synced, 0.95);
    state.counters["client_cpu_ms"] = percentile(client, 0.50);
    state.counters["server_cpu_ms"] =
        synced.empty() ? 0.0 : server_cpu * 1e3 / static_cast<double>(synced.size());
}

// Round trips and bytes per frame, through a counting proxy.
void count_frames(benchmark::State& state, const char* theme_name, int mode,
                  const FrameStep& frame) {
    ts::XProxy proxy(ts::shared_xvfb());
    if (!proxy.running()) return;
    std::unique_ptr<ts::MonitorScreen> screen =
        open_screen(state, proxy.display_name(), theme_name, mode);
    if (!screen) return;
    constexpr int frames = 40;
    const ts::XTraffic before = proxy.traffic();
    for (int i = 1; i <= frames; ++i) {
        frame(*screen, i);
        XSync(screen->display(), False);
        drain_events(screen->display());
    }
    const ts::XTraffic t = proxy.traffic() - before;
    // Less each XSync: a GetInputFocus request of 4 bytes and its 32-byte reply.
    state.counters["round_trips"] = static_cast<double>(t.replies - frames) / frames;
    state.counters["kb_sent"] = static_cast<double>(t.bytes_to_server - 4 * frames) / frames / 1024;
    state.counters["kb_received"] =
        static_cast<double>(t.bytes_to_client - 32 * frames) / frames / 1024;
}

void frame_pass(benchmark::State& state, const char* theme_name, int mode, bool hover) {
    ts::XvfbServer& server = ts::shared_xvfb();
    if (!server.running()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    // A moving pointer over the chart: the repaint that happens most in use.
    const FrameStep frame = [hover](ts::MonitorScreen& screen, int step) {
        if (hover) screen.monitor().chart.motion(300 + step % 400, 150 + step % 80);
        tilekit::frame_pass(screen.scene());
    };
    {
        std::unique_ptr<ts::MonitorScreen> screen =
            open_screen(state, server.display_name(), theme_name, mode);
        if (!screen) return;
        time_frames(state, *screen, frame);
    }
    count_frames(state, theme_name, mode, frame);
}

void expose(benchmark::State& state, const char* theme_name, int mode, int width, int height) {
    ts::XvfbServer& server = ts::shared_xvfb();
    if (!server.running()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    std::unique_ptr<ts::MonitorScreen> screen =
        open_screen(state, server.display_name(), theme_name, mode);
    if (!screen) return;
    bool restored = true;
    time_frames(state, *screen, [&](ts::MonitorScreen& s, int) {
        restored = restored &&
                   tilekit::restore_on_expose(s.display(), s.window(), 100, 100, width, height);
    });
    if (!restored) state.SkipWithError("the Expose was not served from the back buffer");
}

void BM_FramePassPlainImmediate(benchmark::State& s) {
    frame_pass(s, nullptr, tilekit::render_immediate, false);
}
void BM_FramePassPlainDirty(benchmark::State& s) {
    frame_pass(s, nullptr, tilekit::render_dirty, false);
}
void BM_FramePassPlainRetained(benchmark::State& s) {
    frame_pass(s, nullptr, tilekit::render_retained, false);
}
void BM_FramePassPlainRetainedHover(benchmark::State& s) {
    frame_pass(s, nullptr, tilekit::render_retained, true);
}
void BM_FramePassNordImmediate(benchmark::State& s) {
    frame_pass(s, "nord", tilekit::render_immediate, false);
}
void BM_FramePassNordDirty(benchmark::State& s) {
    frame_pass(s, "nord", tilekit::render_dirty, false);
}
void BM_FramePassNordRetained(benchmark::State& s) {
    frame_pass(s, "nord", tilekit::render_retained, false);
}
void BM_FramePassNordRetainedHover(benchmark::State& s) {
    frame_pass(s, "nord", tilekit::render_retained, true);
}
void BM_ExposeRetainedWholeWindow(benchmark::State& s) {
    expose(s, "nord", tilekit::render_retained, 200, 200);
}
void BM_ExposeDirty200x200(benchmark::State& s) {
    expose(s, "nord", tilekit::render_dirty, 200, 200);
}

// ---- The program itself ----

// A running airplot, reading a wireless table that the bench rewrites once a second while
// `live`, or none (example data). Through a counting proxy of its own when `counted`: the
// proxy passes on what it reads as it comes, which can wake the program more often than a
// direct connection would, so the idle figures are taken without it.
class ProgramRun {
  public:
    ProgramRun(const std::string& binary, const char* theme, bool live, bool counted = true)
        : proxy_(ts::shared_xvfb()), display_(ts::open_display(ts::shared_xvfb())) {
        if (!proxy_.running() || !display_) return;
        counted_ = counted;
        if (live) {
            write_table(0);
            writer_ = std::thread([this] {
                for (int second = 1; !stop_.load(); ++second) {
                    for (int i = 0; i < 20 && !stop_.load(); ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    write_table(second);
                }
            });
        }
        ts::ProcessSpec command = ts::airplot_command(
            counted ? proxy_.display_name() : ts::shared_xvfb().display_name(),
            theme ? std::vector<std::string>{"--theme", theme} : std::vector<std::string>{});
        command.argv[0] = binary;  // the program measured, which may be a peer
        command.timeout_seconds = 300;
        process_ =
            std::make_unique<ts::RunningProcess>(ts::with_fake_proc_net(command, dir_.path()));
        window_ = ts::wait_for_window(display_, airplot::window_title, 30);
        if (window_ && process_->wait_for_out("[", 30)) {
            // The first frames, and the caches they fill, are not what is measured.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            ready_ = settle();
        }
    }
    ~ProgramRun() {
        stop_ = true;
        if (writer_.joinable()) writer_.join();
        if (process_ && window_ && !process_->has_exited()) {
            ts::send_delete_window(display_, window_);
            process_->finish(30);
        }
        process_.reset();
        if (display_) XCloseDisplay(display_);
    }

    bool ready() const { return ready_; }
    pid_t pid() const { return process_->pid(); }
    Display* display() const { return display_; }
    Window window() const { return window_; }
    ts::XTraffic traffic() const { return proxy_.traffic(); }

    // Waits until the program is waiting for input and nothing has gone over its connection
    // for a few polls.
    bool settle() const {
        if (!counted_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return ts::eventually([&] { return ts::waiting_in_select(pid()); }, 20);
        }
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
        ts::XTraffic last = traffic();
        int quiet = 0;
        while (Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const ts::XTraffic now = traffic();
            const bool still = now.bytes_to_server == last.bytes_to_server &&
                               now.bytes_to_client == last.bytes_to_client;
            quiet = still && ts::waiting_in_select(pid()) ? quiet + 1 : 0;
            if (quiet >= 3) return true;
            last = now;
        }
        return false;
    }

    // Moves the pointer to (x, y) of the program's window: one MotionNotify.
    void move_pointer(int x, int y) const {
        XWarpPointer(display_, 0, window_, 0, 0, 0, 0, x, y);
        XFlush(display_);
    }

    // Waits until `count` more events have reached the program than `before` had seen.
    bool wait_for_events(const ts::XTraffic& before, long long count) const {
        return ts::eventually([&] { return traffic().events - before.events >= count; }, 20);
    }

  private:
    void write_table(int second) {
        const int level = -60 + static_cast<int>(std::lround(8 * std::sin(second / 5.0)));
        ts::write_wireless_table(dir_.file("wireless"), {{"wlan0", 70 + level / 4, level}});
    }

    ts::TempDir dir_;
    ts::XProxy proxy_;
    Display* display_ = nullptr;
    std::unique_ptr<ts::RunningProcess> process_;
    Window window_ = 0;
    bool ready_ = false;
    bool counted_ = true;
    std::atomic<bool> stop_{false};
    std::thread writer_;
};

bool programs_available(benchmark::State& state) {
    if (!ts::shared_xvfb().running() || !ts::fake_proc_net_available()) {
        state.SkipWithError("needs Xvfb and a faked /proc/net");
        return false;
    }
    return true;
}

void program_motion(benchmark::State& state, const std::string& binary, const char* theme) {
    if (!programs_available(state)) return;
    const pid_t server = ts::shared_xvfb().pid();
    for (auto _ : state) {
        ProgramRun run(binary, theme, true);
        if (!run.ready()) {
            state.SkipWithError("the program did not start");
            return;
        }
        std::vector<double> client, server_cpu, trips, kb;
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < 60; ++i) {
            const double client_before = process_cpu_seconds(run.pid());
            const double server_before = process_cpu_seconds(server);
            const ts::XTraffic before = run.traffic();
            run.move_pointer(300 + (i * 37) % 400, 150 + (i * 13) % 80);
            if (!run.wait_for_events(before, 1) || !run.settle()) {
                state.SkipWithError("the program did not settle");
                return;
            }
            const ts::XTraffic t = run.traffic() - before;
            client.push_back((process_cpu_seconds(run.pid()) - client_before) * 1e3);
            server_cpu.push_back((process_cpu_seconds(server) - server_before) * 1e3);
            trips.push_back(static_cast<double>(t.replies));
            kb.push_back(static_cast<double>(t.bytes_to_server + t.bytes_to_client) / 1024);
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        state.counters["client_cpu_ms"] = percentile(client, 0.5);
        state.counters["server_cpu_ms"] = percentile(server_cpu, 0.5);
        state.counters["round_trips"] = percentile(trips, 0.5);
        state.counters["kb_per_frame"] = percentile(kb, 0.5);
    }
}

void program_idle(benchmark::State& state, const std::string& binary, const char* theme,
                  bool live) {
    if (!programs_available(state)) return;
    for (auto _ : state) {
        ProgramRun run(binary, theme, live, false);
        if (!run.ready()) {
            state.SkipWithError("the program did not start");
            return;
        }
        const double cpu = process_cpu_seconds(run.pid());
        const double switches = context_switches(run.pid());
        const Clock::time_point start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["cpu_ms_per_s"] = (process_cpu_seconds(run.pid()) - cpu) * 1e3 / seconds;
        state.counters["switches_per_s"] = (context_switches(run.pid()) - switches) / seconds;
    }
}

void program_burst(benchmark::State& state, const std::string& binary, const char* theme) {
    if (!programs_available(state)) return;
    for (auto _ : state) {
        ProgramRun run(binary, theme, false);
        if (!run.ready()) {
            state.SkipWithError("the program did not start");
            return;
        }
        constexpr int motions = 500;
        const int last_x = 611, last_y = 191;
        kill(run.pid(), SIGSTOP);
        const ts::XTraffic before = run.traffic();
        for (int i = 0; i < motions - 1; ++i)
            run.move_pointer(300 + (i * 37) % 400, 150 + (i * 13) % 80);
        run.move_pointer(last_x, last_y);
        XSync(run.display(), False);
        // Every motion is on its way to the program before it may go on.
        if (!ts::eventually([&] { return run.traffic().events - before.events >= motions; }, 20)) {
            kill(run.pid(), SIGCONT);
            state.SkipWithError("the motions did not all reach the program");
            return;
        }
        const Clock::time_point start = Clock::now();
        kill(run.pid(), SIGCONT);
        const bool settled = run.settle();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const ts::XTraffic t = run.traffic() - before;
        const ts::Region after_burst =
            ts::capture_region(run.display(), run.window(), 0, 0, 960, 680);
        // The same place again, reached by one motion from somewhere else.
        run.move_pointer(5, 5);
        run.settle();
        run.move_pointer(last_x, last_y);
        run.settle();
        const ts::Region alone = ts::capture_region(run.display(), run.window(), 0, 0, 960, 680);
        if (!settled) state.SkipWithError("the program did not settle");
        state.SetIterationTime(seconds);
        state.counters["catch_up_ms"] = seconds * 1e3;
        state.counters["frame_passes"] = static_cast<double>(t.requests[X_GetWindowAttributes]);
        state.counters["same_as_last_alone"] = after_burst == alone ? 1 : 0;
    }
}

void register_program_benchmarks(const std::string& label, const std::string& binary) {
    auto add = [&](const std::string& name, auto&& run) {
        benchmark::RegisterBenchmark((name + "/" + label).c_str(), run)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    };
    add("BM_ProgramMotionPlain",
        [binary](benchmark::State& s) { program_motion(s, binary, nullptr); });
    add("BM_ProgramMotionNord",
        [binary](benchmark::State& s) { program_motion(s, binary, "nord"); });
    add("BM_ProgramIdleLivePlain",
        [binary](benchmark::State& s) { program_idle(s, binary, nullptr, true); });
    add("BM_ProgramIdleLiveNord",
        [binary](benchmark::State& s) { program_idle(s, binary, "nord", true); });
    add("BM_ProgramIdleExampleNord",
        [binary](benchmark::State& s) { program_idle(s, binary, "nord", false); });
    add("BM_ProgramBurstNord", [binary](benchmark::State& s) { program_burst(s, binary, "nord"); });
}

BENCHMARK(BM_FramePassPlainImmediate)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramePassPlainDirty)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramePassPlainRetained)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramePassPlainRetainedHover)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramePassNordImmediate)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramePassNordDirty)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramePassNordRetained)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramePassNordRetainedHover)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExposeRetainedWholeWindow)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExposeDirty200x200)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    register_program_benchmarks("after", ts::airplot_binary());
    if (const char* before = std::getenv("AIRPLOT_BENCH_BEFORE"))
        register_program_benchmarks("before", before);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

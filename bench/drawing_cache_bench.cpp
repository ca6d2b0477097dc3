// SPDX-License-Identifier: MIT
// What the drawing caches hold as a long run goes on: the monitor on a private Xvfb, its 512
// readings full, then 10,000 readings one at a time (nearly three hours of a real run), each
// followed by the frame pass the window makes for it and the events the server sends back
// taken as the event loop takes them. Every 1,000 readings: the text-width cache's entries,
// the heap in use and the resident size; beside it the same run with TILEKIT_NO_CACHE=1.
// Texts that a reading brings are measured while they are shown and never again once they
// are gone (its sample number and time in the list, the chart's newest tick label, the
// summary line), so the cache grows until it passes its limit of 8,192 entries and is
// emptied, over and over: the heap saw-tooths below that peak, and the resident size stops.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <X11/Xlib.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/core/sampling_run.h"
#include "app/window/controls.h"
#include "app/window/monitor_window.h"
#include "app/window/views.h"
#include "tests/support/monitor_screen.h"
#include "tests/support/xvfb.h"
#include "toolkit/render/caches.h"
#include "toolkit/render/frame.h"

namespace ts = testing_support;

namespace {

[[maybe_unused]] const Status threads_enabled = XInitThreads();

double heap_kb() {
    return static_cast<double>(mallinfo2().uordblks) / 1024.0;
}

double resident_kb() {
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

// One more reading, recorded and drawn as the window does each second.
void one_reading(ts::MonitorScreen& screen, int i) {
    airplot::MonitorWindow& monitor = screen.monitor();
    airplot::Sample reading;
    reading.interface = "wlan0";
    reading.link = 40 + i % 30;
    reading.level = -45 - (i * 7) % 40;
    airplot::record_reading(monitor.run, reading);
    airplot::refresh_views(monitor);
    tilekit::frame_pass(screen.scene());
    // As the event loop does: the server's answers to the copies (NoExpose) are taken.
    Display* display = screen.display();
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
    }
}

// state.range(0): 1 with the caches, 0 without them.
void BM_LongRunDrawingCaches(benchmark::State& state) {
    if (state.range(0) == 0)
        setenv("TILEKIT_NO_CACHE", "1", 1);  // read again: MonitorScreen resets the caches
    else
        unsetenv("TILEKIT_NO_CACHE");
    ts::XvfbServer& server = ts::shared_xvfb(24);
    if (!server.running()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    ts::MonitorScreen screen(server.display_name(), nullptr, 2);
    if (!screen.ready()) {
        state.SkipWithError("no window");
        return;
    }
    ts::add_readings(screen.monitor(), 512);
    screen.paint(1);
    constexpr int steps = 10, per_step = 1000;
    double entries_at[steps + 1] = {}, heap_at[steps + 1] = {}, resident_at[steps + 1] = {};
    auto measure = [&](int step) {
        entries_at[step] = static_cast<double>(tilekit::text_width_cache_size());
        heap_at[step] = heap_kb();
        resident_at[step] = resident_kb();
    };
    for (auto _ : state) {
        measure(0);
        int reading = 0;
        for (int step = 1; step <= steps; ++step) {
            for (int k = 0; k < per_step; ++k) one_reading(screen, reading++);
            XSync(screen.display(), False);
            measure(step);
        }
    }
    double heap_peak = 0, resident_peak = 0, entries_peak = 0;
    for (int step = 0; step <= steps; ++step) {
        const std::string at = std::to_string(step) + "k";
        state.counters["entries_" + at] = entries_at[step];
        state.counters["heap_KB_" + at] = heap_at[step];
        entries_peak = std::max(entries_peak, entries_at[step]);
        heap_peak = std::max(heap_peak, heap_at[step]);
        resident_peak = std::max(resident_peak, resident_at[step]);
    }
    state.counters["entries_peak"] = entries_peak;
    state.counters["heap_KB_peak_over_start"] = heap_peak - heap_at[0];
    state.counters["resident_KB_peak_over_start"] = resident_peak - resident_at[0];
    state.counters["resident_KB_last_5k_growth"] = resident_at[steps] - resident_at[steps - 5];
}

}  // namespace

BENCHMARK(BM_LongRunDrawingCaches)
    ->ArgName("caches")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();

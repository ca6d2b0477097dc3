// SPDX-License-Identifier: MIT
// The screenshot's read-back of a 960 x 680 window on a private Xvfb: the whole capture (three
// hundred milliseconds of it are the settle pause), the image request alone, and the
// conversion of the fetched image to RGB, direct against a plain XGetPixel loop.
#include <benchmark/benchmark.h>

#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/xvfb.h"
#include "toolkit/record/capture.h"
#include "toolkit/render/x_error_trap.h"

namespace ts = testing_support;

namespace {

// Four benchmarks share one lazily built window: the first to call bench_window() starts the
// server, paints a test pattern, fetches it once and checks both conversions on it. Setup failures
// are kept as text in the shared object, and each benchmark reads that text before its timing loop
// and skips itself if there is any. The two conversion benchmarks reuse the fetched image, while
// the other two go back to the live window on each pass.
constexpr int width = 960;
constexpr int height = 680;

// A mapped window with flat panels, gradients and edges drawn into it.
struct BenchWindow {
    Display* display = nullptr;
    Window window = 0;
    XImage* image = nullptr;  // fetched once, for the conversions
    std::string error;

    // Returns early on failure, so display, window and image may still be unset when error is
    // filled; callers must test error before using them.
    BenchWindow() {
        ts::XvfbServer& server = ts::shared_xvfb(24);
        if (!server.running()) {
            error = "no Xvfb: " + server.error();
            return;
        }
        display = ts::open_display(server);
        if (!display) {
            error = "cannot open the Xvfb display";
            return;
        }
        const int screen = DefaultScreen(display);
        window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                                     0, 0x2E3440);
        // Exposure events have to be selected before the window is mapped: otherwise the first
        // Expose could pass unreported and the wait below would block forever. Drawing starts only
        // after that event, since output to an unmapped window is lost.
        XSelectInput(display, window, ExposureMask);
        XMapWindow(display, window);
        XEvent event;
        XWindowEvent(display, window, ExposureMask, &event);
        GC gc = DefaultGC(display, screen);
        for (int y = 0; y < height; y += 4) {
            for (int x = 0; x < width; x += 8) {
                // Panels are 120 x 85 pixels, in a checkerboard of flat and graded ones. Cell
                // x=128, y=8 gives 1 + 0, odd, so it is graded: red 128*255/960 = 34, green
                // 8*255/680 = 3, blue (896 + 104) & 0xFF = 232.
                const bool panel = (x / 120 + y / 85) % 2 == 0;
                XSetForeground(display, gc,
                               panel ? 0x1E2228ul
                                     : (static_cast<unsigned long>(x * 255 / width) << 16) |
                                           (static_cast<unsigned long>(y * 255 / height) << 8) |
                                           ((x * 7 + y * 13) & 0xFF));
                XFillRectangle(display, window, gc, x, y, 8, 4);
            }
        }
        XSync(display, False);
        image =
            tilekit::get_image_or_null(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
        if (!image) {
            error = "XGetImage failed";
            return;
        }
        // The two conversions must agree before their speeds mean anything.
        std::vector<std::uint8_t> direct, by_pixel;
        tilekit::convert_image(image, direct);
        tilekit::convert_image_by_get_pixel(image, by_pixel);
        if (direct != by_pixel) error = "the direct conversion differs from XGetPixel";
        if (image->bits_per_pixel != 32) error = "the server's image is not 32 bits a pixel";
    }
};

// The benchmark library may call a function several times while it settles the iteration count;
// the static keeps setup to one run, outside the timed loops.
BenchWindow& bench_window() {
    static BenchWindow* const instance = new BenchWindow;  // the server outlives every run
    return *instance;
}

void BM_convert_direct(benchmark::State& state) {
    BenchWindow& w = bench_window();
    if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
    // Declared outside the loop so that storage from one pass can serve the next.
    std::vector<std::uint8_t> rgb;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tilekit::convert_image(w.image, rgb));
        benchmark::DoNotOptimize(rgb.data());
    }
    // Items are pixels, 652,800 a pass.
    state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_convert_direct)->Unit(benchmark::kMillisecond);

void BM_convert_by_get_pixel(benchmark::State& state) {
    BenchWindow& w = bench_window();
    if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
    std::vector<std::uint8_t> rgb;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tilekit::convert_image_by_get_pixel(w.image, rgb));
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_convert_by_get_pixel)->Unit(benchmark::kMillisecond);

void BM_fetch_image(benchmark::State& state) {
    BenchWindow& w = bench_window();
    if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
    for (auto _ : state) {
        XImage* image = tilekit::get_image_or_null(w.display, w.window, 0, 0, width, height,
                                                   AllPlanes, ZPixmap);
        if (!image) return state.SkipWithError("XGetImage failed");
        // Freed within the timed loop, so its cost counts too; without it each pass would leak an
        // image of about 2.6 MB.
        XDestroyImage(image);
    }
}
BENCHMARK(BM_fetch_image)->Unit(benchmark::kMillisecond);

void BM_capture_window(benchmark::State& state) {
    BenchWindow& w = bench_window();
    if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
    // The process id keeps simultaneous runs from sharing a file.
    const std::string path = "/tmp/airplot-bench-" + std::to_string(::getpid()) + "-capture.png";
    std::string error;
    for (auto _ : state) {
        if (!tilekit::capture_window(w.display, w.window, 0, 0, path, error))
            return state.SkipWithError(error.c_str());
    }
    std::remove(path.c_str());
}
// Iterations are fixed because the library otherwise chooses them by CPU time, of which the settle
// pause uses little, and would run far more passes.
BENCHMARK(BM_capture_window)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

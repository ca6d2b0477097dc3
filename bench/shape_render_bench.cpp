// SPDX-License-Identifier: MIT
// The anti-aliased shape renderer against a private Xvfb: whole calls with the shape cache warm
// and cold, the rasteriser alone, and a warm chart-panel call split into its client-side work
// and its two image transfers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/support/xvfb.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shape_raster.h"
#include "toolkit/render/shape_render.h"
#include "toolkit/render/theme.h"
#include "toolkit/render/x_error_trap.h"

namespace {

using tilekit::Rgb;

// nord: a surface-coloured face lightened at the top and darkened at the bottom, foreground
// border, on the background colour.
const Rgb face_top{73, 79, 94};
const Rgb face_bottom{56, 63, 78};
const Rgb face_border{236, 239, 244};

// Position and size are in window pixels. The transfers reach 24 pixels beyond each side, and
// XGetImage fails with BadMatch outside the window, so a shape needs that much room within 980 x
// 700. The chart panel just has it on the left: 24 - 24 = 0.
struct Shape {
    int left, top, width, height, radius;
};
// The chart panel and a button of the program's window.
constexpr Shape chart_panel{24, 84, 920, 216, 18};
constexpr Shape button{544, 626, 120, 34, 8};

struct Bench {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
};

// The first call starts the server, maps the window and sets the theme; later calls return the
// same state, which lasts until the process ends. Without a display the whole program exits, as no
// case could run.
Bench& bench() {
    static Bench b = [] {
        Bench b;
        auto& server = testing_support::shared_xvfb(24);
        b.display = testing_support::open_display(server);
        if (!b.display) {
            std::fprintf(stderr, "no Xvfb: %s\n", server.error().c_str());
            std::exit(1);
        }
        int screen = DefaultScreen(b.display);
        b.gc = DefaultGC(b.display, screen);
        b.window = XCreateSimpleWindow(b.display, RootWindow(b.display, screen), 0, 0, 980, 700, 0,
                                       0, 0x2E3440);
        // Must come before the mapping, or MapNotify would not be delivered and the loop below
        // would wait forever.
        XSelectInput(b.display, b.window, StructureNotifyMask);
        XMapWindow(b.display, b.window);
        XEvent event;
        // Drawing into a window that is not yet mapped is lost, and XGetImage needs it viewable.
        do {
            XNextEvent(b.display, &event);
        } while (event.type != MapNotify);
        XSetForeground(b.display, b.gc, 0x2E3440);
        XFillRectangle(b.display, b.window, b.gc, 0, 0, 980, 700);
        XSync(b.display, False);
        // Style is part of the key that key_of builds, so it has to be set before any shape is
        // drawn or rasterised.
        tilekit::apply_shape_style(tilekit::find_theme("nord"));
        return b;
    }();
    return b;
}

// The renderer takes right and bottom edges instead of a size: the chart panel goes in as 24, 84,
// 944, 300.
bool render(const Shape& s) {
    Bench& b = bench();
    return tilekit::render_rounded_shape(b.display, b.window, b.gc, s.left, s.top, s.left + s.width,
                                         s.top + s.height, s.radius, face_top, face_bottom,
                                         face_border, 1.0);
}

// Uses the same size, colours and final 1.0 as render, so that rasterize and client_work handle
// the shape the whole calls draw.
tilekit::ShapeKey key_of(const Shape& s) {
    return tilekit::make_shape_key(s.width, s.height, s.radius, face_top, face_bottom, face_border,
                                   1.0, tilekit::shape_style());
}

// Adds 24 pixels on every side, the same rectangle as in transfers: 968 * 264 = 255,552 for the
// chart panel, 168 * 82 = 13,776 for the button. Widening the first factor makes the product
// 64-bit.
long long image_pixels(const Shape& s) {
    return static_cast<long long>(s.width + 48) * (s.height + 48);
}

void report(benchmark::State& state, const Shape& s) {
    state.SetItemsProcessed(state.iterations() * image_pixels(s));
    state.counters["image_pixels"] = static_cast<double>(image_pixels(s));
}

void render_warm(benchmark::State& state, Shape s) {
    // This untimed call fills the shape cache, so the loop meets it warm from its first pass.
    if (!render(s)) state.SkipWithError("not drawn");
    for (auto _ : state) benchmark::DoNotOptimize(render(s));
    // Waits for the server to work through queued requests, so that they do not run on into the
    // next benchmark.
    XSync(bench().display, False);
    report(state, s);
}

void render_cold(benchmark::State& state, Shape s) {
    for (auto _ : state) {
        // The reset has to be repeated in each pass, because the render after it fills the cache
        // again; its own cost is therefore timed too.
        tilekit::reset_shape_cache();
        benchmark::DoNotOptimize(render(s));
    }
    XSync(bench().display, False);
    report(state, s);
}

void rasterize(benchmark::State& state, Shape s) {
    bench();  // the ShapeStyle of the theme
    tilekit::ShapeKey key = key_of(s);
    for (auto _ : state) benchmark::DoNotOptimize(tilekit::rasterize_shape(key));
    report(state, s);
}

// What a warm call does between its read-back and its put: the composite and the image
// wrapper, over pixels fetched once.
void client_work(benchmark::State& state, Shape s) {
    Bench& b = bench();
    tilekit::ShapeImage shape = tilekit::rasterize_shape(key_of(s));
    const int x = s.left - shape.margin, y = s.top - shape.margin;
    // Fetched once, outside the timing, and only read as the background; it is destroyed after the
    // loop.
    XImage* fetched = XGetImage(b.display, b.window, x, y, shape.image_width, shape.image_height,
                                AllPlanes, ZPixmap);
    if (!fetched) {
        state.SkipWithError("read-back failed");
        return;
    }
    std::vector<std::uint32_t> out(static_cast<std::size_t>(shape.image_width) *
                                   shape.image_height);
    int screen = DefaultScreen(b.display);
    for (auto _ : state) {
        tilekit::composite_shape_over(shape, 0, 0, fetched, out.data());
        // Wraps the buffer without copying it. Rows are padded to 32 bits, and a line length of 0
        // lets Xlib work it out from the width.
        XImage* image = XCreateImage(
            b.display, DefaultVisual(b.display, screen), DefaultDepth(b.display, screen), ZPixmap,
            0, reinterpret_cast<char*>(out.data()), shape.image_width, shape.image_height, 32, 0);
        image->byte_order = LSBFirst;
        // XDestroyImage frees the data it points to, but this memory belongs to the vector, so the
        // pointer is cleared first.
        image->data = nullptr;
        XDestroyImage(image);
        // Makes the compiler treat the composited pixels as used, so it cannot drop the writes to
        // them.
        benchmark::ClobberMemory();
    }
    XDestroyImage(fetched);
    report(state, s);
}

// The two transfers of a warm call, alone: the read-back and the put of the same rectangle.
void transfers(benchmark::State& state, Shape s, bool trapped) {
    Bench& b = bench();
    const int x = s.left - 24, y = s.top - 24;
    const unsigned w = s.width + 48, h = s.height + 48;
    for (auto _ : state) {
        // The trapped and plain cases differ in this call alone, so the gap between their times is
        // the cost of the trap.
        XImage* image = trapped ? tilekit::get_image_or_null(b.display, b.window, x, y, w, h,
                                                             AllPlanes, ZPixmap)
                                : XGetImage(b.display, b.window, x, y, w, h, AllPlanes, ZPixmap);
        if (!image) {
            state.SkipWithError("read-back failed");
            break;
        }
        // Puts back the pixels just read at the same place, so the window looks the same to every
        // pass.
        XPutImage(b.display, b.window, b.gc, image, 0, 0, x, y, w, h);
        XDestroyImage(image);
    }
    XSync(b.display, False);
    report(state, s);
}

// Wall time is what counts here: the X server is another process, and waiting for it would not
// show in this one's CPU time.
BENCHMARK_CAPTURE(render_warm, chart_panel, chart_panel)->UseRealTime();
BENCHMARK_CAPTURE(render_cold, chart_panel, chart_panel)->UseRealTime();
BENCHMARK_CAPTURE(render_warm, button, button)->UseRealTime();
BENCHMARK_CAPTURE(render_cold, button, button)->UseRealTime();
BENCHMARK_CAPTURE(rasterize, chart_panel, chart_panel)->UseRealTime();
BENCHMARK_CAPTURE(rasterize, button, button)->UseRealTime();
BENCHMARK_CAPTURE(client_work, chart_panel, chart_panel)->UseRealTime();
BENCHMARK_CAPTURE(transfers, chart_panel, chart_panel, false)->UseRealTime();
BENCHMARK_CAPTURE(transfers, chart_panel_trapped, chart_panel, true)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

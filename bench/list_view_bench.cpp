// SPDX-License-Identifier: MIT
// The sample list's repaint as every pointer motion costs it: 512 rows in report style, drawn
// on a private Xvfb, with and without a theme. Each iteration waits for the server (XSync).
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

#include "app/window/layout.h"
#include "app/window/views.h"
#include "tests/support/widget_window.h"
#include "tests/support/xvfb.h"
#include "toolkit/options/options.h"
#include "toolkit/render/caches.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shape_render.h"
#include "toolkit/render/theme.h"
#include "toolkit/widgets/list_view.h"

namespace ts = testing_support;
using tilekit::ListView;

namespace {

// The list as the layout sets it up and the monitor refills it after a reading.
std::unique_ptr<ListView> application_list(ts::WidgetWindow& w) {
    const airplot::LayoutRect r = airplot::monitor_layout(960, 680, 1.0).list;
    auto list = std::make_unique<ListView>(w.display, w.screen, w.window, w.gc, w.styles, r.x, r.y,
                                           r.width, r.height);
    // Reads the current theme, so draw_report must set it before calling this; with none set, the
    // colours from the constructor stay.
    if (const tilekit::Theme* theme = tilekit::current_theme()) {
        list->background_rgb = theme->colors[tilekit::role::surface];
        list->selection_rgb = theme->colors[tilekit::role::selection];
        list->grid_rgb = theme->colors[tilekit::role::border];
        list->disabled_text_rgb = theme->colors[tilekit::role::foreground];
    }
    // Cleared first, so that exactly these six columns are drawn whatever the constructor put
    // there; their widths add up to 916.
    list->columns.clear();
    list->add_column("SAMPLE", 84);
    list->add_column("TIME (s)", 104);
    list->add_column("LEVEL dBm", 110);
    list->add_column("QUALITY", 124);
    list->add_column("LINK%", 84);
    list->add_column("BAR", 410);
    list->rows.clear();
    // Levels run from -42 down to -91 and repeat every 50 rows: row 0 gives -42, row 7 gives -42 -
    // 49 = -91, row 8 gives -42 - 56 % 50 = -48.
    for (int i = 0; i < 512; ++i)
        list->rows.push_back(
            airplot::sample_list_row(i, airplot::reading_entry(-42 - (i * 7) % 50, 55)));
    list->selected = 0;
    list->top_row = 0;
    return list;
}

// Theme, drawing settings and caches outlive a benchmark, so they are reset first; otherwise the
// result would depend on which one ran before. A null theme_name draws without a theme.
void draw_report(benchmark::State& state, const char* theme_name) {
    tilekit::set_current_theme(nullptr);
    tilekit::reset_drawing_settings();
    tilekit::reset_caches();
    tilekit::reset_shape_cache();
    ts::XvfbServer& server = ts::shared_xvfb();
    if (!server.running()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    auto window = ts::WidgetWindow::open(server);
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    const tilekit::Theme* theme = theme_name ? tilekit::find_theme(theme_name) : nullptr;
    tilekit::set_current_theme(theme);
    tilekit::apply_shape_style(theme);
    window->add_default_style(theme);
    auto list = application_list(*window);
    list->draw();  // warm the caches as the first frame does
    // Waits out the warm-up's requests, which the first timed iteration would otherwise pay for.
    XSync(window->display, False);
    for (auto _ : state) {
        list->draw();
        // Xlib buffers requests, so without this the loop would time little more than queuing
        // them; False keeps queued events.
        XSync(window->display, False);
    }
    // The early returns above need no such cleanup, as they leave before a theme is set.
    tilekit::set_current_theme(nullptr);
    tilekit::reset_drawing_settings();
}

void BM_ListViewReport512(benchmark::State& state) {
    draw_report(state, nullptr);
}
void BM_ListViewReport512Nord(benchmark::State& state) {
    draw_report(state, "nord");
}

BENCHMARK(BM_ListViewReport512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListViewReport512Nord)->Unit(benchmark::kMicrosecond);

}  // namespace

// Stays outside the unnamed namespace because it defines main, which must be global.
BENCHMARK_MAIN();

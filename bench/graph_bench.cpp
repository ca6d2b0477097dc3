// SPDX-License-Identifier: MIT
// Repaint cost of the chart as the application fills it: 512 readings and the two reference
// lines in the fixed range -95..-25, with and without a theme and with the pointer over it.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/window/layout.h"
#include "tests/support/widget_window.h"
#include "tests/support/xvfb.h"
#include "toolkit/options/options.h"
#include "toolkit/render/caches.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shape_render.h"
#include "toolkit/render/shapes.h"
#include "toolkit/render/style.h"
#include "toolkit/render/theme.h"
#include "toolkit/widgets/graph.h"

namespace {

using testing_support::WidgetWindow;
using tilekit::Graph;
using tilekit::Rgb;

void fill_like_the_application(Graph& graph, int readings) {
    std::vector<double> levels;
    for (int i = 0; i < readings; ++i) {
        levels.push_back(std::round(-62 + 9 * std::sin(i / 17.0) + 3 * std::sin(i * 1.7)));
    }
    graph.series.clear();
    graph.view_start = 0;
    graph.view_span = 0;
    graph.min_left_margin = 64;
    graph.bottom_margin = 28;
    graph.add_line_series("dBm", Rgb{30, 120, 200}, levels);
    graph.add_line_series("excellent", Rgb{30, 150, 60}, std::vector<double>(levels.size(), -50.0));
    graph.add_line_series("fair/weak", Rgb{200, 90, 30}, std::vector<double>(levels.size(), -70.0));
    graph.auto_range = false;
    graph.fixed_min = -95;
    graph.fixed_max = -25;
    graph.x_labels.clear();
    for (int i = 0; i < readings; ++i) graph.x_labels.push_back(std::to_string(i));
}

// Each draw is followed by XSync, so that the figure holds the server's work too. With
// `panel_only` just the panel under the chart is drawn, to tell the chart's own share apart.
void draw_chart(benchmark::State& state, const char* theme_name, bool hover,
                bool panel_only = false) {
    auto& server = testing_support::shared_xvfb();
    if (!server.running()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    tilekit::reset_drawing_settings();
    tilekit::reset_caches();
    tilekit::reset_shape_cache();
    const tilekit::Theme* theme = theme_name ? tilekit::find_theme(theme_name) : nullptr;
    tilekit::set_current_theme(theme);
    tilekit::apply_shape_style(theme);
    {
        std::unique_ptr<WidgetWindow> w = WidgetWindow::open(server);
        if (!w) {
            state.SkipWithError("no window");
            return;
        }
        w->add_default_style(theme);
        const airplot::LayoutRect r = airplot::monitor_layout(960, 680, 1.0).chart;
        Graph graph(w->display, w->screen, w->window, w->gc, w->styles, r.x, r.y, r.width,
                    r.height);
        fill_like_the_application(graph, 512);
        if (hover) graph.motion(500, 200);
        graph.draw();  // warms the caches, as the first frame does
        XSync(w->display, False);
        int step = 0;
        for (auto _ : state) {
            // A moving pointer, as during the motion repaints that dominate in use.
            if (hover) {
                ++step;
                graph.motion(300 + step % 400, 150 + step % 80);
            }
            if (panel_only) {
                tilekit::draw_plot_panel(w->display, w->window, w->gc,
                                         tilekit::lookup_style(w->styles, ""), graph.background_rgb,
                                         true, 1.0, graph.left, graph.top, graph.right,
                                         graph.bottom, true);
            } else {
                graph.draw();
            }
            XSync(w->display, False);
        }
    }
    tilekit::set_current_theme(nullptr);
    tilekit::reset_drawing_settings();
    tilekit::reset_caches();
    tilekit::reset_shape_cache();
}

void BM_GraphDrawPlain(benchmark::State& state) {
    draw_chart(state, nullptr, false);
}
void BM_GraphDrawPlainHover(benchmark::State& state) {
    draw_chart(state, nullptr, true);
}
void BM_GraphDrawNord(benchmark::State& state) {
    draw_chart(state, "nord", false);
}
void BM_GraphDrawNordHover(benchmark::State& state) {
    draw_chart(state, "nord", true);
}
void BM_PlotPanelPlain(benchmark::State& state) {
    draw_chart(state, nullptr, false, true);
}
void BM_PlotPanelNord(benchmark::State& state) {
    draw_chart(state, "nord", false, true);
}

BENCHMARK(BM_GraphDrawPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GraphDrawPlainHover)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GraphDrawNord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GraphDrawNordHover)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlotPanelPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlotPanelNord)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

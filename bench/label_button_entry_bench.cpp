// SPDX-License-Identifier: MIT
// draw() of the application's label, button and entry on a private Xvfb, with the nord theme
// (anti-aliased faces) and without a theme (plain faces). With the second argument 1 each
// iteration ends with XSync, so that the server's share and the round trip are counted too;
// with 0 only the client's work up to the XFlush is timed (anti-aliased faces still wait for
// their read-back).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/window/layout.h"
#include "tests/support/widget_window.h"
#include "tests/support/xvfb.h"
#include "toolkit/options/options.h"
#include "toolkit/render/caches.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shape_render.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/entry.h"
#include "toolkit/widgets/label.h"

namespace {

// The monitor window's places for the widgets measured here.
const airplot::MonitorLayout& window_layout() {
    static const airplot::MonitorLayout layout = airplot::monitor_layout(960, 680, 1.0);
    return layout;
}

// One window per theme setting, kept for the whole run.
testing_support::WidgetWindow* window_for(bool themed) {
    static std::unique_ptr<testing_support::WidgetWindow> windows[2];
    std::unique_ptr<testing_support::WidgetWindow>& w = windows[themed ? 1 : 0];
    if (!w) {
        testing_support::XvfbServer& server = testing_support::shared_xvfb();
        if (!server.running()) return nullptr;
        w = testing_support::WidgetWindow::open(server);
        if (!w) return nullptr;
        const tilekit::Theme* theme = themed ? tilekit::find_theme("nord") : nullptr;
        w->add_default_style(theme);
    }
    return w.get();
}

// Theme and rounding as the program would have them for this window.
testing_support::WidgetWindow* prepare(benchmark::State& state) {
    bool themed = state.range(0) != 0;
    const tilekit::Theme* theme = themed ? tilekit::find_theme("nord") : nullptr;
    tilekit::reset_drawing_settings();
    tilekit::set_current_theme(theme);
    tilekit::apply_shape_style(theme);
    testing_support::WidgetWindow* w = window_for(themed);
    if (!w) state.SkipWithError("no Xvfb");
    state.SetLabel(std::string(themed ? "nord" : "no theme") +
                   (state.range(1) ? ", with XSync" : ", client only"));
    return w;
}

template <typename WidgetType>
void run(benchmark::State& state, WidgetType& widget, testing_support::WidgetWindow* w) {
    widget.draw();  // warm the caches as every frame after the first finds them
    XSync(w->display, False);
    const bool sync = state.range(1) != 0;
    for (auto _ : state) {
        widget.draw();
        if (sync) XSync(w->display, False);
    }
    XSync(w->display, False);
}

void BM_LabelDraw(benchmark::State& state) {
    testing_support::WidgetWindow* w = prepare(state);
    if (!w) return;
    const airplot::LayoutRect r = window_layout().summary;
    tilekit::Label label(w->display, w->screen, w->window, w->gc, w->styles, r.x, r.y, r.width,
                         r.height);
    label.text =
        "wlan0: -51 dBm (good), link 78% | min -60 / max -44 / avg -51.0 dBm | trend: flat";
    run(state, label, w);
}

void BM_ButtonDraw(benchmark::State& state) {
    testing_support::WidgetWindow* w = prepare(state);
    if (!w) return;
    const airplot::LayoutRect r = window_layout().rescan();
    tilekit::Button button(w->display, w->screen, w->window, w->gc, w->styles, r.x, r.y, r.width,
                           r.height);
    button.text = "Rescan";
    button.focused = true;
    run(state, button, w);
}

void BM_EntryDraw(benchmark::State& state) {
    testing_support::WidgetWindow* w = prepare(state);
    if (!w) return;
    const airplot::LayoutRect r = window_layout().entry;
    tilekit::Entry entry(w->display, w->screen, w->window, w->gc, w->styles, r.x, r.y, r.width,
                         r.height);
    if (tilekit::current_theme())
        entry.background_rgb = tilekit::current_theme()->colors[tilekit::role::surface];
    entry.placeholder = "iface (blank = auto)";
    entry.set_text("wlp3s0");
    entry.focused = true;
    run(state, entry, w);
}

BENCHMARK(BM_LabelDraw)->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(BM_ButtonDraw)->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(BM_EntryDraw)->ArgsProduct({{0, 1}, {0, 1}});

}  // namespace

BENCHMARK_MAIN();

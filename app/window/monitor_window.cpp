// SPDX-License-Identifier: MIT
#include "app/window/monitor_window.h"

#include <cstdlib>

#include "app/sources/wireless.h"
#include "app/window/app_window.h"
#include "app/window/controls.h"
#include "app/window/views.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shapes.h"

namespace airplot {

namespace role = tilekit::role;

MonitorWindow::MonitorWindow(Display* display, int screen, Window window, GC gc,
                             tilekit::StyleSet& styles, const tilekit::Theme* theme,
                             std::unique_ptr<SignalSource> source)
    : title(display, screen, window, gc, styles, 0, 0, 0, 0),
      status(display, screen, window, gc, styles, 0, 0, 0, 0),
      entry(display, screen, window, gc, styles, 0, 0, 0, 0),
      chart(display, screen, window, gc, styles, 0, 0, 0, 0),
      list(display, screen, window, gc, styles, 0, 0, 0, 0),
      rescan_button(display, screen, window, gc, styles, 0, 0, 0, 0),
      stop_button(display, screen, window, gc, styles, 0, 0, 0, 0),
      example_button(display, screen, window, gc, styles, 0, 0, 0, 0),
      summary(display, screen, window, gc, styles, 0, 0, 0, 0) {
    title.text = title_text;
    status.text = starting_status_text;

    if (theme) entry.background_rgb = theme->colors[role::surface];
    entry.placeholder = entry_placeholder_text;
    entry.set_text("");
    entry.on_activate = [this] { rescan(*this); };

    if (theme) {
        chart.background_rgb = theme->colors[role::background];
        chart.grid_rgb = theme->colors[role::border];
        chart.axis_rgb = theme->colors[role::muted];
    }
    // The demonstration content goes; the first reading fills the chart and the list.
    chart.series.clear();
    chart.view_start = 0.0;
    chart.view_span = 0.0;
    chart.readout = [this](long long index) { return chart_readout(run.state, index); };

    if (theme) {
        list.background_rgb = theme->colors[role::surface];
        list.selection_rgb = theme->colors[role::selection];
        list.grid_rgb = theme->colors[role::border];
        list.disabled_text_rgb = theme->colors[role::foreground];
    }
    list.columns.clear();
    for (const char* column_title : list_column_titles) list.add_column(column_title, 0);

    rescan_button.text = "Rescan";
    rescan_button.on_click = [this] { rescan(*this); };
    stop_button.text = "Stop";
    stop_button.on_click = [this] { stop_sampling(*this); };
    example_button.text = "Show example data";
    example_button.on_click = [this] { show_example_data(*this); };

    summary.text.clear();

    run.source = source ? std::move(source) : std::make_unique<WirelessTable>();
    apply_layout(*this, monitor_layout(default_window_width, default_window_height, 1.0));
}

namespace {

void place(tilekit::Widget& widget, const LayoutRect& r) {
    widget.left = r.x;
    widget.top = r.y;
    widget.right = r.x + r.width;
    widget.bottom = r.y + r.height;
}

}  // namespace

void apply_layout(MonitorWindow& monitor, const MonitorLayout& layout) {
    monitor.layout = layout;
    place(monitor.title, layout.title);
    place(monitor.status, layout.status);
    place(monitor.entry, layout.entry);
    place(monitor.chart, layout.chart);
    place(monitor.list, layout.list);
    place(monitor.rescan_button, layout.rescan());
    place(monitor.stop_button, layout.stop());
    place(monitor.example_button, layout.example());
    place(monitor.summary, layout.summary);
    monitor.chart.min_left_margin = layout.chart_min_left_margin;
    monitor.chart.bottom_margin = layout.chart_bottom_margin;
    monitor.list.header_height = layout.list_header_height;
    monitor.list.row_height = layout.list_row_height;
    for (std::size_t i = 0; i < monitor.list.columns.size() && i < layout.column_widths.size(); ++i)
        monitor.list.columns[i].width = layout.column_widths[i];
    // The entry's scroll and the list's rows depend on their sizes.
    monitor.entry.ensure_caret_visible();
    monitor.list.keep_in_view();
}

std::vector<XRectangle> monitor_clear_bands(const MonitorWindow& monitor) {
    return clear_bands(monitor.layout);
}

void add_shadow_ring(std::vector<XRectangle>& bands, const tilekit::Widget& widget, int margin,
                     int font_height) {
    const int l = widget.left, t = widget.top, r = widget.right, b = widget.bottom;
    const int w = widget.width(), h = widget.height();
    auto add = [&](int x, int y, int width, int height) {
        if (width > 0 && height > 0)
            bands.push_back({static_cast<short>(x), static_cast<short>(y),
                             static_cast<unsigned short>(width),
                             static_cast<unsigned short>(height)});
    };
    add(l - margin, t - margin, w + 2 * margin, margin);
    add(l - margin, b, w + 2 * margin, margin);
    add(l - margin, t, margin, h);
    add(r, t, margin, h);
    const int radius = tilekit::corner_radius(w, h, font_height);
    add(l, t, radius, radius);
    add(r - radius, t, radius, radius);
    add(l, b - radius, radius, radius);
    add(r - radius, b - radius, radius, radius);
}

std::vector<XRectangle> monitor_shadow_rings(MonitorWindow& monitor) {
    std::vector<XRectangle> bands;
    if (!tilekit::rounding_enabled()) return bands;
    const tilekit::ShapeStyle& shape = tilekit::shape_style();
    const int margin = std::abs(shape.shadow_offset) + shape.shadow_blur + 2;
    const int font_height = tilekit::font_height(tilekit::lookup_style(monitor.chart.styles, ""));
    const tilekit::Widget* shaded[] = {&monitor.chart,       &monitor.list,
                                       &monitor.entry,       &monitor.rescan_button,
                                       &monitor.stop_button, &monitor.example_button};
    for (const tilekit::Widget* widget : shaded)
        add_shadow_ring(bands, *widget, margin, font_height);
    return bands;
}

tilekit::FrameScene monitor_scene(MonitorWindow& monitor) {
    tilekit::FrameScene scene;
    scene.display = monitor.chart.display;
    scene.window = monitor.chart.window;
    scene.gc = monitor.chart.gc;
    // The program's own window has its background on record.
    const AppWindow& app = app_window();
    if (app.display && app.display == scene.display && app.window == scene.window) {
        scene.has_background = true;
        scene.background_pixel = app.background_pixel;
        scene.background_rgb = app.background_rgb;
    }
    scene.clear_bands = monitor_clear_bands(monitor);
    for (const XRectangle& ring : monitor_shadow_rings(monitor)) scene.clear_bands.push_back(ring);
    scene.widgets = {&monitor.chart,         &monitor.list,        &monitor.entry,
                     &monitor.rescan_button, &monitor.stop_button, &monitor.example_button,
                     &monitor.title,         &monitor.status,      &monitor.summary};
    return scene;
}

}  // namespace airplot

// SPDX-License-Identifier: MIT
#include "app/window/monitor_window.h"

#include <cstdlib>

#include "app/sources/wireless.h"
#include "app/window/app_window.h"
#include "app/window/controls.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shapes.h"

namespace airplot {

namespace role = tilekit::role;

MonitorWindow::MonitorWindow(Display* display, int screen, Window window, GC gc,
                             tilekit::StyleSet& styles, const tilekit::Theme* theme,
                             std::unique_ptr<SignalSource> source)
    : title(display, screen, window, gc, styles, 20, 12, 920, 30),
      status(display, screen, window, gc, styles, 20, 44, 920, 30),
      entry(display, screen, window, gc, styles, 524, 580, 416, 32),
      chart(display, screen, window, gc, styles, 20, 86, 920, 216),
      list(display, screen, window, gc, styles, 20, 330, 920, 220),
      rescan_button(display, screen, window, gc, styles, 20, 578, 120, 34),
      stop_button(display, screen, window, gc, styles, 168, 578, 120, 34),
      example_button(display, screen, window, gc, styles, 316, 578, 180, 34),
      summary(display, screen, window, gc, styles, 20, 626, 920, 30),
      networks(display, screen, window, gc, styles, theme) {
    title.text = title_text;
    status.text = starting_status_text;

    if (theme) entry.background_rgb = theme->colors[role::surface];
    entry.placeholder = entry_placeholder_text;
    entry.set_text("");

    if (theme) {
        chart.background_rgb = theme->colors[role::background];
        chart.grid_rgb = theme->colors[role::border];
        chart.axis_rgb = theme->colors[role::muted];
    }
    // The demonstration content goes; the first reading fills the chart and the list.
    chart.series.clear();
    chart.view_start = 0.0;
    chart.view_span = 0.0;
    chart.min_left_margin = 64;
    chart.bottom_margin = 28;

    if (theme) {
        list.background_rgb = theme->colors[role::surface];
        list.selection_rgb = theme->colors[role::selection];
        list.grid_rgb = theme->colors[role::border];
        list.disabled_text_rgb = theme->colors[role::foreground];
    }
    list.columns.clear();
    list.add_column("SAMPLE", 84);
    list.add_column("TIME (s)", 104);
    list.add_column("LEVEL dBm", 110);
    list.add_column("QUALITY", 124);
    list.add_column("LINK%", 84);
    list.add_column("BAR", 410);

    rescan_button.text = "Rescan";
    rescan_button.on_click = [this] { rescan(*this); };
    stop_button.text = "Stop";
    stop_button.on_click = [this] { stop_sampling(*this); };
    example_button.text = "Show example data";
    example_button.on_click = [this] { show_example_data(*this); };

    summary.text.clear();

    run.source = source ? std::move(source) : std::make_unique<WirelessTable>();
    set_up_networks_view(*this);
}

std::vector<XRectangle> monitor_clear_bands() {
    return {{20, 44, 920, 30}, {524, 578, 416, 34}, {20, 626, 920, 30}};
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
    const NetworksView& networks = monitor.networks;
    const tilekit::Widget* networks_shaded[] = {&networks.table, &networks.toggle_button,
                                                &networks.scan_button};
    for (const tilekit::Widget* widget : networks_shaded)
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
    scene.clear_bands = monitor_clear_bands();
    scene.clear_bands.push_back(networks_note_band(monitor));
    for (const XRectangle& ring : monitor_shadow_rings(monitor)) scene.clear_bands.push_back(ring);
    scene.widgets = {&monitor.chart,         &monitor.list,        &monitor.entry,
                     &monitor.rescan_button, &monitor.stop_button, &monitor.example_button,
                     &monitor.title,         &monitor.status,      &monitor.summary};
    for (tilekit::Widget* widget : networks_widgets(monitor)) scene.widgets.push_back(widget);
    return scene;
}

}  // namespace airplot

/*
 * Lays out the monitor's widgets at fixed pixel positions, gives them their first texts and
 * colours, and ties the three buttons to the sampling functions. The chart and the list start
 * empty and are filled by later readings. For drawing, a scene is built that holds pointers to the
 * widgets and the areas to clear, so the MonitorWindow must outlive each scene made from it.
 */
#include "app/monitor_window.h"

#include "app/sampling.h"

namespace airplot {

namespace role = tilekit::role;

// The four numbers of each widget are x, y, width and height. The status, entry and summary places
// come back in monitor_clear_bands, so a change here needs the same change there. A null theme is
// allowed: the widgets then keep the colours they were built with.
MonitorWindow::MonitorWindow(Display* display, int screen, Window window, GC gc,
                             tilekit::StyleSet& styles, const tilekit::Theme* theme)
    : title(display, screen, window, gc, styles, 20, 12, 920, 30),
      status(display, screen, window, gc, styles, 20, 44, 920, 30),
      entry(display, screen, window, gc, styles, 524, 580, 416, 32),
      chart(display, screen, window, gc, styles, 20, 86, 920, 216),
      list(display, screen, window, gc, styles, 20, 330, 920, 220),
      rescan_button(display, screen, window, gc, styles, 20, 578, 120, 34),
      stop_button(display, screen, window, gc, styles, 168, 578, 120, 34),
      example_button(display, screen, window, gc, styles, 316, 578, 180, 34),
      summary(display, screen, window, gc, styles, 20, 626, 920, 30) {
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
    // Cleared first, so that columns the list already has do not stand before these. The widths
    // add up to 916, just inside the list's 920.
    list.columns.clear();
    list.add_column("SAMPLE", 84);
    list.add_column("TIME (s)", 104);
    list.add_column("LEVEL dBm", 110);
    list.add_column("QUALITY", 124);
    list.add_column("LINK%", 84);
    list.add_column("BAR", 410);

    rescan_button.text = "Rescan";
    // The handlers hold `this`, so the window object must stay at its address as long as a button
    // can be clicked. The path and the output are read at the click, not here.
    rescan_button.on_click = [this] { rescan(*this, table_path, out); };
    stop_button.text = "Stop";
    stop_button.on_click = [this] { stop_sampling(*this, out); };
    example_button.text = "Show example data";
    example_button.on_click = [this] { show_example_data(*this, out); };

    summary.text.clear();
}

std::vector<XRectangle> monitor_clear_bands() {
    // The status line, the entry and the summary. The entry's band starts 2 pixels above the
    // widget (578, not 580) and ends with it at 612.
    return {{20, 44, 920, 30}, {524, 578, 416, 34}, {20, 626, 920, 30}};
}

tilekit::FrameScene monitor_scene(MonitorWindow& monitor) {
    tilekit::FrameScene scene;
    scene.display = monitor.chart.display;
    scene.window = monitor.chart.window;
    scene.gc = monitor.chart.gc;
    scene.clear_bands = monitor_clear_bands();
    scene.widgets = {&monitor.chart,         &monitor.list,        &monitor.entry,
                     &monitor.rescan_button, &monitor.stop_button, &monitor.example_button,
                     &monitor.title,         &monitor.status,      &monitor.summary};
    return scene;
}

}  // namespace airplot

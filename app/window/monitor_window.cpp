// SPDX-License-Identifier: MIT
#include "app/window/monitor_window.h"

#include <cstdlib>
#include <functional>

#include "app/sources/wireless.h"
#include "app/window/app_window.h"
#include "app/window/controls.h"
#include "app/window/event_dispatch.h"
#include "app/window/views.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shapes.h"

namespace airplot {

namespace role = tilekit::role;

// Builds the monitor window's widgets, fits them to a layout and a view, and assembles the scene
// that a frame pass draws. The constructor gives the widgets no size at first, fills in texts,
// colours and actions, lists what each view shows, and then applies the default layout. After
// that, apply_layout copies a MonitorLayout into the record and the widgets, while show_view
// switches the view; both go through set_visibility, which works out the visible flags from the
// widgets' rectangles and the current view. monitor_scene reads the same rectangles to choose the
// areas to clear before the widgets are painted.
MonitorWindow::MonitorWindow(Display* display, int screen, Window window, GC gc,
                             tilekit::StyleSet& styles, const tilekit::Theme* theme,
                             std::unique_ptr<SignalSource> source)
    : title(display, screen, window, gc, styles, 0, 0, 0, 0),
      status(display, screen, window, gc, styles, 0, 0, 0, 0),
      entry(display, screen, window, gc, styles, 0, 0, 0, 0),
      chart(display, screen, window, gc, styles, 0, 0, 0, 0),
      ping_panel(display, screen, window, gc, styles, chart),
      list(display, screen, window, gc, styles, 0, 0, 0, 0),
      rescan_button(display, screen, window, gc, styles, 0, 0, 0, 0),
      stop_button(display, screen, window, gc, styles, 0, 0, 0, 0),
      example_button(display, screen, window, gc, styles, 0, 0, 0, 0),
      summary(display, screen, window, gc, styles, 0, 0, 0, 0),
      networks(display, screen, window, gc, styles, theme),
      plan(display, screen, window, gc, styles, theme) {
    // The link line, status and summary lines end in ".." where the window is narrow.
    for (tilekit::Label* line : {&title, &status, &summary}) line->ellipsize = true;
    // The status line names places, which may hold an "&".
    status.mnemonics = false;
    title.text.clear();
    status.text = starting_status_text;

    // Without a theme the entry keeps the colours it was built with; the chart and the list below
    // do the same.
    if (theme) entry.background_rgb = theme->colors[role::surface];
    entry.placeholder = entry_placeholder_text;
    entry.set_text("");
    // Enter in the entry runs the same action as the "Rescan" button.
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
    // The lambda looks up run.state at each call, so it follows the run as samples arrive. It
    // holds a pointer to this record, which is one reason the record must not be copied or moved.
    chart.readout = [this](long long index) { return chart_readout(run.state, index); };
    // Copied once the theme has been applied to the chart, so the two plots match with or without
    // one. A later change to the chart's colours does not reach the panel by itself.
    ping_panel.background_rgb = chart.background_rgb;
    ping_panel.grid_rgb = chart.grid_rgb;
    ping_panel.axis_rgb = chart.axis_rgb;
    ping_panel.readout = chart.readout;

    if (theme) {
        list.background_rgb = theme->colors[role::surface];
        list.selection_rgb = theme->colors[role::selection];
        list.grid_rgb = theme->colors[role::border];
        list.disabled_text_rgb = theme->colors[role::foreground];
    }
    list.columns.clear();
    // The widths stay 0 until apply_layout fills them in by index, so the columns have to be added
    // in the order of list_columns.
    for (const ColumnSpec& column : list_columns) list.add_column(column.title, 0);
    list.selected = tilekit::no_selection;  // until the user selects one

    // The order must be that of MonitorButton, because captions, actions and rectangles are all
    // matched by index. An entry added to monitor_buttons but not here would leave a null pointer,
    // which the loop below dereferences.
    button_row = {&rescan_button, &stop_button, &example_button, &networks.toggle_button,
                  &plan.toggle_button};
    // Same order as button_row. With too few entries the rest would be empty functions, and
    // calling one of those throws.
    const std::array<std::function<void()>, monitor_button_count> actions = {
        [this] { rescan(*this); },
        [this] { stop_sampling(*this); },
        [this] { show_example_data(*this); },
        [this] { toggle_networks_view(*this); },
        [this] { toggle_plan_view(*this); },
    };
    for (int i = 0; i < monitor_button_count; ++i) {
        button_row[i]->text = monitor_buttons[i].text;
        button_row[i]->on_click = actions[i];
    }

    summary.text.clear();

    // A widget belongs in the `shown` list of one view at most: set_visibility goes through the
    // views in turn and the last write wins, so one listed under views 0 and 1 would be hidden
    // while view 0 is shown. The toggle buttons are left out because they stay in the row in every
    // view.
    views[readings_view] = {{&chart, &ping_panel, &list}, {&chart, &list}};
    views[networks_view] = {
        {&networks.chart, &networks.table, &networks.note, &networks.scan_button},
        {&networks.scan_button, &networks.table}};
    views[plan_view] = {{&plan.map, &plan.note}, {&plan.map}};

    // A null source falls back to the wireless table, so the run has a source from here on.
    run.source = source ? std::move(source) : std::make_unique<WirelessTable>();
    // Has to come after button_row, the list's columns and the views are filled, since it walks
    // all three. The default features apply here, so the "Plan" button and the ping panel have no
    // place until a layout from layout_for gives them one.
    apply_layout(*this, monitor_layout(default_window_width, default_window_height, 1.0));
    // Comes last because the text is worked out from the record, which now has its source and its
    // layout.
    title.text = link_line_text(*this);
}

namespace {

// Widgets keep edges where the layout keeps sizes: x 10 and width 200 become left 10 and right
// 210. A rectangle of zero size makes opposite edges meet, which placed() then reports as no
// place.
void place(tilekit::Widget& widget, const LayoutRect& r) {
    widget.left = r.x;
    widget.top = r.y;
    widget.right = r.x + r.width;
    widget.bottom = r.y + r.height;
}

void place_chart(tilekit::Graph& chart, const MonitorLayout& layout) {
    place(chart, layout.chart);
    const LayoutRect& legend = layout.chart_legend;
    chart.legend_band = {legend.x, legend.y, legend.right(), legend.bottom()};
    chart.legend_row_height = layout.chart_legend_row_height;
    chart.top_margin = layout.chart_top_margin;
    chart.min_left_margin = layout.chart_min_left_margin;
    chart.bottom_margin = layout.chart_bottom_margin;
    chart.min_tick_pitch = layout.chart_label_pitch;
    chart.index_label_pitch = layout.chart_index_label_pitch;
}

// The legend's row height and the label pitch are the chart's own, so both plots are labelled at
// the same density. No left margin is set here, unlike in place_chart.
void place_ping_panel(PingPanel& panel, const MonitorLayout& layout) {
    place(panel, layout.ping_panel);
    const LayoutRect& legend = layout.ping_legend;
    panel.legend_band = {legend.x, legend.y, legend.right(), legend.bottom()};
    panel.legend_row_height = layout.chart_legend_row_height;
    panel.top_margin = layout.ping_top_margin;
    panel.bottom_margin = layout.ping_bottom_margin;
    panel.min_tick_pitch = layout.chart_label_pitch;
}

// The widgets shown whatever the view: the lines, the button row and the entry.
std::vector<tilekit::Widget*> common_widgets(MonitorWindow& monitor) {
    std::vector<tilekit::Widget*> widgets = {&monitor.title, &monitor.status, &monitor.entry,
                                             &monitor.summary};
    for (tilekit::Button* button : monitor.button_row) widgets.push_back(button);
    return widgets;
}

// Each widget shown where it has a place and, for a view's own, while its view is shown; a
// hidden one keeps no focus.
void set_visibility(MonitorWindow& monitor) {
    // Reads the widgets' rectangles, so every place must be set before this runs.
    for (tilekit::Widget* widget : common_widgets(monitor)) widget->visible = placed(*widget);
    for (int v = 0; v < monitor_view_count; ++v)
        for (tilekit::Widget* widget : monitor.views[v].shown)
            widget->visible = v == monitor.view && placed(*widget);
    // Follows both passes above, since it goes by the flags they have just set.
    for (tilekit::Widget* widget : focus_order(monitor, true))
        if (!widget->visible) widget->focused = false;
    // A selection being dragged ends when the entry is hidden, so it does not carry on once the
    // entry is shown again.
    if (!monitor.entry.visible) monitor.entry.drag_selecting = false;
}

}  // namespace

bool placed(const tilekit::Widget& widget) {
    return widget.width() > 0 && widget.height() > 0;
}

void apply_layout(MonitorWindow& monitor, const MonitorLayout& layout) {
    // Read before the layout is replaced, for the comparison further down: going from 20 marks to
    // 12 rebuilds the rows, while a resize that keeps 20 leaves them alone.
    const int old_marks = monitor.layout.bar_marks;
    monitor.layout = layout;
    place(monitor.title, layout.title);
    place(monitor.status, layout.status);
    place(monitor.entry, layout.entry);
    place_chart(monitor.chart, layout);
    place_ping_panel(monitor.ping_panel, layout);
    place(monitor.list, layout.list);
    for (int i = 0; i < monitor_button_count; ++i) place(*monitor.button_row[i], layout.buttons[i]);
    place(monitor.summary, layout.summary);
    monitor.list.header_height = layout.list_header_height;
    monitor.list.row_height = layout.list_row_height;
    // Bounded by both counts, so a list with fewer or more columns than the layout is not overrun.
    for (std::size_t i = 0; i < monitor.list.columns.size() && i < layout.column_widths.size(); ++i)
        monitor.list.columns[i].width = layout.column_widths[i];
    set_up_networks_view(monitor);
    set_up_plan_view(monitor);
    // Last of the placing steps, as it judges each widget by the rectangle it has now.
    set_visibility(monitor);
    // The bar's marks follow the list's width.
    if (layout.bar_marks != old_marks) refresh_list_rows(monitor);
    // The entry's scroll and the list's rows depend on their sizes.
    monitor.entry.ensure_caret_visible();
    // Needs the new row height and list size, so it cannot move above them.
    monitor.list.keep_in_view();
    monitor.networks.table.keep_in_view();
}

// The two flags fill LayoutFeatures in field order, "Plan" button first, then ping panel. Both are
// bool, so swapping them would still compile.
MonitorLayout layout_for(const MonitorWindow& monitor, int width, int height, double scale) {
    return monitor_layout(width, height, scale,
                          {monitor.plan.enabled, !monitor.ping_roles.empty()});
}

void show_view(MonitorWindow& monitor, MonitorView view) {
    // Compared before monitor.view is overwritten. Showing the current view again refreshes
    // captions and visibility but leaves the focus where the user put it.
    const bool changed = view != monitor.view;
    monitor.view = view;
    monitor.networks.shown = view == networks_view;
    monitor.plan.shown = view == plan_view;
    // A view's toggle leads back to the readings while its view is shown.
    monitor.networks.toggle_button.text =
        view == networks_view ? readings_button_text : networks_button_text;
    monitor.plan.toggle_button.text =
        view == plan_view ? plan_readings_button_text : plan_button_text;
    set_visibility(monitor);
    set_up_plan_view(monitor);
    if (!changed) return;
    // Stays null when none of the view's focus widgets is visible, as in a window too small to
    // place them.
    const tilekit::Widget* first = nullptr;
    for (const tilekit::Widget* widget : monitor.views[view].focus)
        if (widget->visible) {
            first = widget;
            break;
        }
    focus_only(monitor, first);
}

std::vector<XRectangle> monitor_clear_bands(const MonitorWindow& monitor) {
    return clear_bands(monitor.layout);
}

void add_shadow_ring(std::vector<XRectangle>& bands, const tilekit::Widget& widget, int margin,
                     int font_height) {
    const int l = widget.left, t = widget.top, r = widget.right, b = widget.bottom;
    const int w = widget.width(), h = widget.height();
    // Skips empty bands. XRectangle holds unsigned sizes, so a width of -1 would otherwise turn
    // into 65535.
    auto add = [&](int x, int y, int width, int height) {
        if (width > 0 && height > 0)
            bands.push_back({static_cast<short>(x), static_cast<short>(y),
                             static_cast<unsigned short>(width),
                             static_cast<unsigned short>(height)});
    };
    // The strips above and below also cover the outer corners, so the side strips need only the
    // widget's height. For a 200 x 30 widget at (100, 50) with margin 8, the top strip is 216 x 8
    // at (92, 42) and the left one 8 x 30 at (92, 50).
    add(l - margin, t - margin, w + 2 * margin, margin);
    add(l - margin, b, w + 2 * margin, margin);
    add(l - margin, t, margin, h);
    add(r, t, margin, h);
    // These four squares lie inside the widget's rectangle, where a rounded face leaves part of
    // each corner to the background.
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
    // The offset may point either way, so its size counts; the blur spreads beyond it, and 2
    // pixels are added on top. An offset of -3 with a blur of 6 gives a margin of 11.
    const int margin = std::abs(shape.shadow_offset) + shape.shadow_blur + 2;
    const int font_height = tilekit::font_height(tilekit::lookup_style(monitor.chart.styles, ""));
    std::vector<const tilekit::Widget*> shaded = {&monitor.chart, &monitor.ping_panel,
                                                  &monitor.list, &monitor.entry};
    // The Networks toggle is skipped because the list below adds it; otherwise its bands would
    // appear twice. The "Plan" toggle comes in through this loop.
    for (int i = 0; i < monitor_button_count; ++i)
        if (monitor.button_row[i] != &monitor.networks.toggle_button)
            shaded.push_back(monitor.button_row[i]);
    const NetworksView& networks = monitor.networks;
    for (const tilekit::Widget* widget : std::initializer_list<const tilekit::Widget*>{
             &networks.table, &networks.toggle_button, &networks.scan_button})
        shaded.push_back(widget);
    // Tests the place and not the visible flag, so the rings of widgets in the other views are
    // cleared too, including a shadow left by the view shown before.
    for (const tilekit::Widget* widget : shaded)
        if (placed(*widget)) add_shadow_ring(bands, *widget, margin, font_height);
    return bands;
}

tilekit::FrameScene monitor_scene(MonitorWindow& monitor) {
    tilekit::FrameScene scene;
    scene.display = monitor.chart.display;
    scene.window = monitor.chart.window;
    scene.gc = monitor.chart.gc;
    // The program's own window has its background on record.
    const AppWindow& app = app_window();
    // Both display and window must match, so a monitor in some other window does not take over
    // this background. A null display never matches.
    if (app.display && app.display == scene.display && app.window == scene.window) {
        scene.has_background = true;
        scene.background_pixel = app.background_pixel;
        scene.background_rgb = app.background_rgb;
    }
    scene.clear_bands = monitor_clear_bands(monitor);
    if (placed(monitor.networks.note)) scene.clear_bands.push_back(networks_note_band(monitor));
    if (placed(monitor.plan.note)) scene.clear_bands.push_back(plan_note_band(monitor));
    for (const XRectangle& ring : monitor_shadow_rings(monitor)) scene.clear_bands.push_back(ring);
    scene.widgets = {&monitor.chart,          &monitor.ping_panel,    &monitor.list,
                     &monitor.entry,          &monitor.rescan_button, &monitor.stop_button,
                     &monitor.example_button, &monitor.title,         &monitor.status,
                     &monitor.summary};
    // Both views' widgets join the scene whichever view is shown; the visible flags carry the
    // choice.
    for (tilekit::Widget* widget : networks_widgets(monitor)) scene.widgets.push_back(widget);
    for (tilekit::Widget* widget : plan_widgets(monitor)) scene.widgets.push_back(widget);
    return scene;
}

}  // namespace airplot

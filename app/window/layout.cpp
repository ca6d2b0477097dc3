// SPDX-License-Identifier: MIT
#include "app/window/layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>

#include "toolkit/render/style.h"
#include "toolkit/widgets/graph.h"

namespace airplot {
namespace {

// The classic window's measures at scale 1, top to bottom.
constexpr int margin = 20;  // left, right
constexpr int title_top = 12;
constexpr int line_height = 30;   // link, status and summary lines
constexpr int title_gap = 2;      // link line to status line
constexpr int status_gap = 12;    // status line to chart
constexpr int chart_share = 216;  // with list_share, how the two share the spare height
constexpr int list_share = 220;
constexpr int ping_share = 100;  // the ping panel's, where it is shown
constexpr int ping_gap = 6;      // between the chart and the ping panel
constexpr int block_gap = 28;    // between chart, list and the button row; between buttons
constexpr int button_height = 34;
constexpr int entry_inset = 2;          // the entry's top sits this much below the buttons'
constexpr int summary_gap = 14;         // button row to summary line
constexpr int bottom_margin = 24;       // under the summary line
constexpr int bare_bottom_margin = 12;  // under the chart when nothing follows it
constexpr int least_button_gap = 6;
constexpr int header_height = 20;
constexpr int row_height = 18;
constexpr int least_list_rows = 3;
constexpr int list_border = 4;  // the list's border and the cells' inset

// The Plan view's note under its map.
constexpr int plan_note_height = 24;
constexpr int plan_note_gap = 2;

// The chart: a band for the legend, the plot, the axis labels under it.
constexpr int legend_pad = 4;    // above and below the legend's rows
constexpr int legend_inset = 8;  // left and right of the legend's band
constexpr int least_plot_height = 24;
constexpr int ping_under_labels = 2;  // the ping panel's foot, under half a time label
constexpr int plot_under_axis = 6;    // the plot's frame ends this far above the bottom margin
constexpr int chart_left_margin = 64;
constexpr int chart_axis_margin = 28;
constexpr int index_label_pitch = 90;
// The legend's texts as wide as they get: the level series with a three-digit level.
constexpr const char* widest_level_value = " -100";
constexpr const char* widest_reference_value = " -50";

// The least number of list rows is what keeps the list; the least chart is its legend's one
// row, the smallest plot and the axis labels.
int scaled(int value, double scale) {
    return static_cast<int>(std::lround(value * scale));
}

int text_width(const TextBudget& text, const char* s) {
    return static_cast<int>(std::strlen(s)) * text.char_width;
}

XRectangle band(const LayoutRect& r) {
    return {static_cast<short>(r.x), static_cast<short>(r.y), static_cast<unsigned short>(r.width),
            static_cast<unsigned short>(r.height)};
}

// Which of the rows that can be dropped the window has room for.
struct Rows {
    bool ping = false;  // the ping panel under the chart
    bool title = true;
    bool list = true;
    bool controls = true;  // the button row and the entry
    bool summary = true;
};

int chart_least_height(double scale) {
    const int legend = scaled(legend_pad, scale) * 2 + text_budget(scale).line_height;
    return legend + scaled(least_plot_height + plot_under_axis + chart_axis_margin, scale);
}

// The ping panel's time labels sit on their grid lines, those of the plot's edges half above
// and half under them: its margins hold half a line more than the legend and the foot.
int ping_top_margin(double scale) {
    const int line = text_budget(scale).line_height;
    return scaled(legend_pad, scale) * 2 + line + line / 2;
}

int ping_bottom_margin(double scale) {
    return text_budget(scale).line_height / 2 + scaled(ping_under_labels, scale);
}

int ping_least_height(double scale) {
    return ping_top_margin(scale) + scaled(least_plot_height, scale) + ping_bottom_margin(scale);
}

// The chart's place, with the ping panel's where it is shown.
int chart_area_least_height(const Rows& rows, double scale) {
    const int chart = chart_least_height(scale);
    return rows.ping ? chart + scaled(ping_gap, scale) + ping_least_height(scale) : chart;
}

int list_least_height(double scale) {
    return scaled(header_height + list_border + least_list_rows * row_height, scale);
}

int top_of_chart(const Rows& rows, double scale) {
    const int line = scaled(line_height, scale);
    int top = scaled(title_top, scale);
    if (rows.title) top += line + scaled(title_gap, scale);
    return top + line + scaled(status_gap, scale);
}

int bottom_room(const Rows& rows, double scale) {
    return scaled(rows.summary ? bottom_margin : bare_bottom_margin, scale);
}

// The height the rows below the chart take, with the gaps above them.
int below_chart(const Rows& rows, double scale) {
    const int gap = scaled(block_gap, scale);
    int height = bottom_room(rows, scale);
    if (rows.list) height += gap + list_least_height(scale);
    if (rows.controls) height += gap + scaled(button_height, scale);
    if (rows.summary)
        height += (rows.controls ? scaled(summary_gap, scale) : gap) + scaled(line_height, scale);
    return height;
}

int height_needed(const Rows& rows, double scale) {
    return top_of_chart(rows, scale) + chart_area_least_height(rows, scale) +
           below_chart(rows, scale);
}

// The button row's measures for a content width: the buttons, the gaps after them, and
// whether the entry keeps its full width beside them.
struct RowFit {
    bool fits = false;
    std::array<int, monitor_button_count> widths{};
    int gap = 0;
};

int entry_least_width(double scale) {
    const TextBudget text = text_budget(scale);
    return text_width(text, entry_placeholder_text) + 2 * text.padding;
}

// The buttons the row holds: all of them with the "Plan" button, else all but that last one.
int row_buttons(bool plan_button) {
    return plan_button ? monitor_button_count : plan_button_index;
}

// Where the row has room the buttons keep their classic widths and gaps; narrower, both
// shrink together towards the captions without padding, so that the entry keeps its width.
RowFit fit_button_row(int content, double scale, int buttons) {
    const TextBudget text = text_budget(scale);
    RowFit fit;
    int classic = 0, least = 0;
    std::array<int, monitor_button_count> least_widths{};
    for (int i = 0; i < buttons; ++i) {
        least_widths[i] = text_width(text, monitor_buttons[i].widest) + 2 * text.least_padding;
        least += least_widths[i];
        classic += std::max(scaled(monitor_buttons[i].width, scale), least_widths[i]);
    }
    const int classic_gap = scaled(block_gap, scale);
    const int least_gap = scaled(least_button_gap, scale);
    const int room = content - entry_least_width(scale);
    const int full = classic + buttons * classic_gap;
    const int tight = least + buttons * least_gap;
    if (room < tight) return fit;
    fit.fits = true;
    const double t = room >= full ? 1.0 : static_cast<double>(room - tight) / (full - tight);
    for (int i = 0; i < buttons; ++i) {
        const int wide = std::max(scaled(monitor_buttons[i].width, scale), least_widths[i]);
        fit.widths[i] = least_widths[i] + static_cast<int>((wide - least_widths[i]) * t);
    }
    fit.gap = least_gap + static_cast<int>((classic_gap - least_gap) * t);
    return fit;
}

void lay_out_button_row(MonitorLayout& layout, const RowFit& fit, int left, int width, int top,
                        double scale) {
    int x = left;
    for (int i = 0; i < monitor_button_count; ++i) {
        if (fit.widths[i] == 0) continue;  // not in the row
        layout.buttons[i] = {x, top, fit.widths[i], scaled(button_height, scale)};
        x += fit.widths[i] + fit.gap;
    }
    const int inset = scaled(entry_inset, scale);
    layout.entry = {x, top + inset, left + width - x, scaled(button_height, scale) - inset};
}

std::vector<int> list_column_widths(int inner, double scale) {
    const TextBudget text = text_budget(scale);
    const std::vector<ColumnSpec> columns(list_columns.begin(), list_columns.end());
    // The first to go: the time (the sample number says it), the link, the number, the word.
    const std::vector<std::size_t> drop_order = {1, 4, 0, 3, 2};
    return fit_columns(columns, bar_column, full_bar_marks * text.char_width + 2 * text.padding,
                       least_bar_marks * text.char_width + 2 * text.padding, drop_order, inner,
                       scale);
}

std::vector<int> network_column_widths(int inner, double scale) {
    const TextBudget text = text_budget(scale);
    const std::vector<ColumnSpec> columns(network_columns.begin(), network_columns.end());
    const std::vector<std::size_t> drop_order = {7, 2, 5, 4, 1, 8, 3};
    const int ssid = network_columns[0].widest * text.char_width + 2 * text.padding;
    return fit_columns(columns, 0, ssid, ssid, drop_order, inner, scale);
}

bool list_fits(int inner, double scale) {
    const std::vector<int> widths = list_column_widths(inner, scale);
    return widths[bar_column] > 0;
}

// The rows the window keeps: all that fit, dropped in their fixed order.
Rows rows_for(int width, int height, double scale, LayoutFeatures features) {
    const int content = width - 2 * scaled(margin, scale);
    Rows rows;
    rows.ping = features.ping_panel;
    rows.controls = fit_button_row(content, scale, row_buttons(features.plan_button)).fits;
    rows.list = list_fits(content - scaled(list_border, scale), scale);
    if (height_needed(rows, scale) <= height) return rows;
    rows.ping = false;
    if (height_needed(rows, scale) <= height) return rows;
    rows.list = false;
    if (height_needed(rows, scale) <= height) return rows;
    rows.controls = false;
    if (height_needed(rows, scale) <= height) return rows;
    rows.summary = false;
    if (height_needed(rows, scale) <= height) return rows;
    rows.title = false;
    return rows;
}

// The chart's legend: one row where its entries fit, more where the chart is narrow, as many
// as the chart's height leaves beside the smallest plot.
void lay_out_chart_inside(MonitorLayout& layout, double scale) {
    const TextBudget text = text_budget(scale);
    const LayoutRect& c = layout.chart;
    layout.chart_legend_row_height = text.line_height;
    layout.chart_min_left_margin = scaled(chart_left_margin, scale);
    layout.chart_bottom_margin = scaled(chart_axis_margin, scale);
    layout.chart_label_pitch = text.line_height;
    layout.chart_index_label_pitch = scaled(index_label_pitch, scale);
    const int inset = scaled(legend_inset, scale);
    const int band_width = std::max(0, c.width - 2 * inset);
    const std::vector<int> entries = {
        tilekit::legend_entry_width(
            text_width(text, (std::string(level_series_name) + widest_level_value).c_str()),
            text.line_height),
        tilekit::legend_entry_width(
            text_width(text, (std::string(excellent_series_name) + widest_reference_value).c_str()),
            text.line_height),
        tilekit::legend_entry_width(
            text_width(text, (std::string(fair_series_name) + widest_reference_value).c_str()),
            text.line_height),
    };
    const int pad = scaled(legend_pad, scale);
    const int fixed =
        2 * pad + scaled(least_plot_height + plot_under_axis, scale) + layout.chart_bottom_margin;
    const int room_rows = std::max(1, (c.height - fixed) / text.line_height);
    int rows = 1;
    while (rows < room_rows &&
           tilekit::legend_flow(entries, band_width, rows, text.line_height).back().row < 0)
        ++rows;
    layout.chart_legend = {c.x + inset, c.y + pad, band_width, rows * text.line_height};
    layout.chart_top_margin = 2 * pad + rows * text.line_height;
}

// The ping panel's legend: one row above its plot.
void lay_out_ping_inside(MonitorLayout& layout, double scale) {
    const LayoutRect& p = layout.ping_panel;
    if (p.empty()) return;
    const TextBudget text = text_budget(scale);
    const int inset = scaled(legend_inset, scale);
    const int pad = scaled(legend_pad, scale);
    layout.ping_legend = {p.x + inset, p.y + pad, std::max(0, p.width - 2 * inset),
                          text.line_height};
    layout.ping_top_margin = ping_top_margin(scale);
    layout.ping_bottom_margin = ping_bottom_margin(scale);
}

// The place of the chart and of the ping panel under it.
LayoutRect chart_area(const MonitorLayout& layout) {
    if (layout.ping_panel.empty()) return layout.chart;
    const LayoutRect& c = layout.chart;
    return {c.x, c.y, c.width, layout.ping_panel.bottom() - c.y};
}

// The Networks view over the readings' places: its chart over the chart (and the ping panel),
// its table over the list with "Scan now" at the list's right, the note in the gap under the
// chart.
void lay_out_networks_view(MonitorLayout& layout, int gap_below_chart, double scale) {
    const TextBudget text = text_budget(scale);
    const LayoutRect area = chart_area(layout);
    layout.networks_chart = area;
    const int note_inset = scaled(2, scale);
    if (gap_below_chart - 2 * note_inset >= text.line_height)
        layout.networks_note = {area.x, area.bottom() + note_inset, area.width,
                                gap_below_chart - 2 * note_inset};
    const LayoutRect& list = layout.list;
    if (list.empty()) return;
    const int least = text_width(text, scan_button_caption) + 2 * text.least_padding;
    const int button =
        std::max(least, std::min(scaled(monitor_buttons[0].width, scale), list.width / 4));
    const int gap = layout.buttons[0].empty() ? scaled(least_button_gap, scale)
                                              : layout.buttons[1].x - layout.buttons[0].right();
    const LayoutRect table{list.x, list.y, list.width - button - gap, list.height};
    const std::vector<int> widths =
        network_column_widths(table.width - scaled(list_border, scale), scale);
    if (widths[0] == 0) return;
    layout.networks_table = table;
    layout.scan_button = {list.right() - button, list.y, button, scaled(button_height, scale)};
    std::copy(widths.begin(), widths.end(), layout.network_column_widths.begin());
}

// The Plan view over the space the chart and the list share, from `top` to `bottom`: the map,
// and its note in a line under it where the map keeps the chart's least height beside it.
void lay_out_plan_view(MonitorLayout& layout, int left, int content, int top, int bottom,
                       double scale) {
    const LayoutRect area{left, top, content, std::max(0, bottom - top)};
    const int note = scaled(plan_note_height, scale), gap = scaled(plan_note_gap, scale);
    if (area.height - note - gap < chart_least_height(scale)) {
        layout.plan_map = area;
        return;
    }
    layout.plan_map = {area.x, area.y, area.width, area.height - note - gap};
    layout.plan_note = {area.x, area.bottom() - note, area.width, note};
}

// The ping panel takes its share of the chart's place, from the bottom, leaving the chart at
// least its least height.
void split_ping_panel(MonitorLayout& layout, double scale) {
    LayoutRect& area = layout.chart;
    const int gap = scaled(ping_gap, scale);
    const int room = std::max(0, area.height - gap);
    int panel = static_cast<int>(
        std::lround(static_cast<double>(room) * ping_share / (chart_share + ping_share)));
    panel = std::clamp(panel, std::min(ping_least_height(scale), room),
                       std::max(room - chart_least_height(scale), 0));
    layout.ping_panel = {area.x, area.bottom() - panel, area.width, panel};
    area.height = room - panel;
}

// The chart (with the ping panel) and the list share the height between the status line and
// the rows below them, each at least its least height.
void chart_panels(MonitorLayout& layout, const Rows& rows, int left, int content, int top,
                  int bottom, double scale) {
    const int gap = scaled(block_gap, scale);
    if (!rows.list) {
        layout.chart = {left, top, content, std::max(0, bottom - top)};
    } else {
        const int shared = std::max(0, bottom - top - gap);
        const int area_share = chart_share + (rows.ping ? ping_share : 0);
        int chart = static_cast<int>(
            std::lround(static_cast<double>(shared) * area_share / (area_share + list_share)));
        chart = std::clamp(chart, std::min(chart_area_least_height(rows, scale), shared),
                           std::max(shared - list_least_height(scale), 0));
        layout.chart = {left, top, content, chart};
        layout.list = {left, top + chart + gap, content, shared - chart};
    }
    if (rows.ping) split_ping_panel(layout, scale);
}

}  // namespace

TextBudget text_budget(double scale) {
    TextBudget text;
    text.char_width = static_cast<int>(std::ceil(7 * scale - 1e-9));
    text.line_height = scaled(16, scale);
    text.padding = scaled(14, scale);
    text.least_padding = tilekit::least_text_padding;
    return text;
}

std::vector<int> fit_columns(const std::vector<ColumnSpec>& columns, std::size_t flexible,
                             int flexible_full, int flexible_least,
                             const std::vector<std::size_t>& drop_order, int inner, double scale) {
    const TextBudget text = text_budget(scale);
    std::vector<int> widths(columns.size(), 0);
    int classic = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i == flexible) continue;
        const int fitted = columns[i].widest * text.char_width + 2 * text.padding;
        widths[i] = fitted;
        classic += std::max(scaled(columns[i].width, scale), fitted);
    }
    if (classic + flexible_full <= inner) {
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (i != flexible) widths[i] = std::max(scaled(columns[i].width, scale), widths[i]);
    }
    auto fixed_sum = [&] {
        int sum = 0;
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (i != flexible) sum += widths[i];
        return sum;
    };
    for (std::size_t next = 0; fixed_sum() + flexible_least > inner && next < drop_order.size();
         ++next)
        widths[drop_order[next]] = 0;
    if (fixed_sum() + flexible_least > inner) return std::vector<int>(columns.size(), 0);
    widths[flexible] = inner - fixed_sum();
    return widths;
}

MonitorLayout monitor_layout(int width, int height, double scale, LayoutFeatures features) {
    if (!(scale > 0.0)) scale = 1.0;
    MonitorLayout layout;
    layout.scale = scale;
    const int left = scaled(margin, scale);
    const int content = std::max(0, width - 2 * left);
    const int line = scaled(line_height, scale);
    const int buttons = row_buttons(features.plan_button);
    const Rows rows = rows_for(width, height, scale, features);

    int top = scaled(title_top, scale);
    if (rows.title) {
        layout.title = {left, top, content, line};
        top += line + scaled(title_gap, scale);
    }
    layout.status = {left, top, content, line};
    const int chart_top = top_of_chart(rows, scale);

    // From the bottom up: the summary line, then the button row.
    const int gap = scaled(block_gap, scale);
    int bottom = height - bottom_room(rows, scale);
    if (rows.summary) {
        layout.summary = {left, bottom - line, content, line};
        bottom -= line + (rows.controls ? scaled(summary_gap, scale) : gap);
    }
    if (rows.controls) {
        const int row_top = bottom - scaled(button_height, scale);
        lay_out_button_row(layout, fit_button_row(content, scale, buttons), left, content, row_top,
                           scale);
        bottom = row_top - gap;
    }
    const bool anything_below = rows.summary || rows.controls;
    chart_panels(layout, rows, left, content, chart_top, bottom, scale);
    lay_out_chart_inside(layout, scale);
    lay_out_ping_inside(layout, scale);

    layout.list_header_height = scaled(header_height, scale);
    layout.list_row_height = scaled(row_height, scale);
    if (rows.list) {
        const std::vector<int> widths =
            list_column_widths(layout.list.width - scaled(list_border, scale), scale);
        std::copy(widths.begin(), widths.end(), layout.column_widths.begin());
        const TextBudget text = text_budget(scale);
        layout.bar_marks =
            std::clamp((layout.column_widths[bar_column] - 2 * text.padding) / text.char_width,
                       least_bar_marks, full_bar_marks);
    }
    lay_out_networks_view(layout, rows.list || anything_below ? gap : 0, scale);
    if (features.plan_button) lay_out_plan_view(layout, left, content, chart_top, bottom, scale);
    return layout;
}

WindowSize whole_layout_size(double scale, LayoutFeatures features) {
    if (!(scale > 0.0)) scale = 1.0;
    Rows all;
    all.ping = features.ping_panel;
    // The content width at which both the button row and the list keep everything.
    int content = scaled(min_window_width, scale);
    auto whole_list = [&] {
        const std::vector<int> widths =
            list_column_widths(content - scaled(list_border, scale), scale);
        return std::find(widths.begin(), widths.end(), 0) == widths.end();
    };
    while (!fit_button_row(content, scale, row_buttons(features.plan_button)).fits || !whole_list())
        ++content;
    return {content + 2 * scaled(margin, scale), height_needed(all, scale)};
}

std::vector<XRectangle> clear_bands(const MonitorLayout& layout) {
    std::vector<XRectangle> bands;
    if (!layout.status.empty()) bands.push_back(band(layout.status));
    if (!layout.entry.empty()) {
        const LayoutRect& e = layout.entry;
        const int above = e.y - layout.rescan().y;
        bands.push_back(band(LayoutRect{e.x, e.y - above, e.width, e.height + above}));
    }
    if (!layout.summary.empty()) bands.push_back(band(layout.summary));
    return bands;
}

}  // namespace airplot

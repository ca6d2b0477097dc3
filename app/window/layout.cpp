// SPDX-License-Identifier: MIT
#include "app/window/layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace airplot {
namespace {

// The classic window's measures at scale 1, top to bottom.
constexpr int margin = 20;  // left, right
constexpr int title_top = 12;
constexpr int line_height = 30;  // title, status and summary lines
constexpr int status_top = 44;
constexpr int chart_top = 86;
constexpr int chart_height = 216;  // with list_height, how the two share the spare height
constexpr int list_height = 220;
constexpr int block_gap = 28;  // between chart, list and the button row; between buttons
constexpr int button_height = 34;
constexpr int entry_inset = 2;     // the entry's top sits this much below the buttons'
constexpr int summary_gap = 14;    // button row to summary line
constexpr int bottom_margin = 24;  // under the summary line
constexpr int min_entry_width = 160;
constexpr int min_bar_width = 40;

int scaled(int value, double scale) {
    return static_cast<int>(std::lround(value * scale));
}

XRectangle band(const LayoutRect& r) {
    return {static_cast<short>(r.x), static_cast<short>(r.y), static_cast<unsigned short>(r.width),
            static_cast<unsigned short>(r.height)};
}

// The button row: the buttons keep their widths while the entry keeps its least width;
// narrower, buttons and gaps shrink together.
void lay_out_button_row(MonitorLayout& layout, int left, int width, int top, double scale) {
    const int gap = scaled(block_gap, scale);
    int wanted = 0;
    for (int w : monitor_button_widths) wanted += scaled(w, scale) + gap;
    const int room = width - scaled(min_entry_width, scale);
    const double shrink = wanted > room && wanted > 0 ? static_cast<double>(room) / wanted : 1.0;
    const int button_gap = static_cast<int>(gap * shrink);
    int x = left;
    for (int i = 0; i < monitor_button_count; ++i) {
        const int w = static_cast<int>(scaled(monitor_button_widths[i], scale) * shrink);
        layout.buttons[i] = {x, top, w, scaled(button_height, scale)};
        x += w + button_gap;
    }
    const int inset = scaled(entry_inset, scale);
    layout.entry = {x, top + inset, left + width - x, scaled(button_height, scale) - inset};
}

void lay_out_columns(MonitorLayout& layout, double scale) {
    int used = 0;
    for (std::size_t i = 0; i + 1 < list_column_widths.size(); ++i) {
        layout.column_widths[i] = scaled(list_column_widths[i], scale);
        used += layout.column_widths[i];
    }
    // The list's border and the cells' inset take 4 pixels.
    layout.column_widths.back() =
        std::max(layout.list.width - 4 - used, scaled(min_bar_width, scale));
}

}  // namespace

MonitorLayout monitor_layout(int width, int height, double scale) {
    if (!(scale > 0.0)) scale = 1.0;
    width = std::max(width, scaled(min_layout_width, scale));
    height = std::max(height, scaled(min_layout_height, scale));
    MonitorLayout layout;
    const int left = scaled(margin, scale);
    const int content = width - 2 * left;
    const int line = scaled(line_height, scale);
    layout.title = {left, scaled(title_top, scale), content, line};
    layout.status = {left, scaled(status_top, scale), content, line};

    // From the bottom up: the summary line, then the button row.
    const int summary_top = height - scaled(bottom_margin, scale) - line;
    layout.summary = {left, summary_top, content, line};
    const int row_top = summary_top - scaled(summary_gap, scale) - scaled(button_height, scale);
    lay_out_button_row(layout, left, content, row_top, scale);

    // The chart and the list share what lies between the status line and the button row.
    const int gap = scaled(block_gap, scale);
    const int top = scaled(chart_top, scale);
    const int shared = std::max(0, row_top - gap - top - gap);
    const int chart = static_cast<int>(
        std::lround(static_cast<double>(shared) * chart_height / (chart_height + list_height)));
    layout.chart = {left, top, content, chart};
    layout.list = {left, top + chart + gap, content, shared - chart};

    layout.list_header_height = scaled(20, scale);
    layout.list_row_height = scaled(18, scale);
    layout.chart_min_left_margin = scaled(64, scale);
    layout.chart_bottom_margin = scaled(28, scale);
    lay_out_columns(layout, scale);
    return layout;
}

std::vector<XRectangle> clear_bands(const MonitorLayout& layout) {
    const LayoutRect& e = layout.entry;
    const int above = e.y - layout.rescan().y;
    const LayoutRect entry_row{e.x, e.y - above, e.width, e.height + above};
    return {band(layout.status), band(entry_row), band(layout.summary)};
}

}  // namespace airplot

// SPDX-License-Identifier: MIT
#include "app/views.h"

#include "app/console_rows.h"
#include "app/signal_stats.h"

namespace airplot {
namespace {

using tilekit::Rgb;

// The list's level and link cells are formatted into buffers of these sizes and cut there.
constexpr std::size_t level_cell_size = 8;
// One byte of each buffer goes to the ending null, so a level cell shows at most 7 characters and
// a link cell at most 15.
constexpr std::size_t link_cell_size = 16;

void refresh_chart(tilekit::Graph& chart, const std::vector<int>& levels) {
    std::vector<double> values(levels.begin(), levels.end());
    chart.series.clear();
    chart.view_start = 0.0;
    chart.view_span = 0.0;
    chart.add_line_series("dBm", Rgb{30, 120, 200}, values);
    // Each reference series repeats its constant once per level, so it is as long as the data.
    // Without levels the chart holds just the empty dBm series.
    if (!levels.empty()) {
        // Reference lines at the lower bounds of "excellent" and of "fair".
        chart.add_line_series("excellent", Rgb{30, 150, 60},
                              std::vector<double>(levels.size(), -50.0));
        chart.add_line_series("fair/weak", Rgb{200, 90, 30},
                              std::vector<double>(levels.size(), -70.0));
    }
    // The range is fixed, so the vertical scale stays the same from one reading to the next.
    chart.auto_range = false;
    chart.fixed_min = -95.0;
    chart.fixed_max = -25.0;
    chart.x_labels.clear();
    chart.x_labels.reserve(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) chart.x_labels.push_back(std::to_string(i));
}

void refresh_list(tilekit::ListView& list, const MonitorState& state) {
    list.rows.clear();
    // Selection and scroll position go back to the top on each rebuild, so also after each
    // recorded reading.
    list.selected = 0;
    list.top_row = 0;
    list.rows.reserve(state.levels.size());
    for (std::size_t i = 0; i < state.levels.size(); ++i)
        list.rows.push_back(sample_list_row(static_cast<long>(i), state.levels[i], state.link));
}

}  // namespace

std::vector<std::string> sample_list_row(long index, int level, int link) {
    char number[32];
    std::snprintf(number, sizeof number, "%ld", index);
    char time[48];
    // The time cell is the index with one decimal: index 12 gives "12" and "12.0".
    std::snprintf(time, sizeof time, "%.1f", static_cast<double>(index));
    char level_cell[level_cell_size];
    std::snprintf(level_cell, sizeof level_cell, "%d", level);
    char link_cell[link_cell_size];
    std::snprintf(link_cell, sizeof link_cell, "%d%%", link_percent(link));
    return {number, time, level_cell, quality_word(level), link_cell, bar_text(level)};
}

void refresh_views(MonitorWindow& monitor) {
    refresh_chart(monitor.chart, monitor.state.levels);
    refresh_list(monitor.list, monitor.state);
    monitor.summary.text = summary_text(monitor.state);
}

void record_sample(MonitorWindow& monitor, int level, std::FILE* out) {
    MonitorState& state = monitor.state;
    // Once the history is full, the new level is still printed and counted, but the chart and the
    // list keep showing the levels stored before it.
    if (state.levels.size() < max_stored_levels) state.levels.push_back(level);
    print_sample_row(state, level, out);
    refresh_views(monitor);
    // Counted last, so the console row and the summary are built while sample_count still holds
    // the number of earlier readings.
    ++state.sample_count;
}

}  // namespace airplot

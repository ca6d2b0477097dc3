// SPDX-License-Identifier: MIT
#include "app/window/views.h"

#include <limits>

#include "app/core/link_text.h"
#include "app/core/signal_stats.h"

namespace airplot {
namespace {

using tilekit::Rgb;

// The list's level and link cells are formatted into buffers of these sizes and cut there.
constexpr std::size_t level_cell_size = 8;
constexpr std::size_t link_cell_size = 16;
constexpr const char* missing_cell = "--";

void refresh_chart(tilekit::Graph& chart, const RunState& state) {
    const std::size_t count = state.history.size();
    chart.series.clear();
    chart.view_start = 0.0;
    chart.view_span = 0.0;
    chart.add_line_series("dBm", Rgb{30, 120, 200}, chart_levels(state));
    if (count > 0) {
        // Reference lines at the lower bounds of "excellent" and of "fair", whole across gaps.
        chart.add_line_series("excellent", Rgb{30, 150, 60}, std::vector<double>(count, -50.0));
        chart.add_line_series("fair/weak", Rgb{200, 90, 30}, std::vector<double>(count, -70.0));
    }
    chart.auto_range = false;
    chart.fixed_min = -95.0;
    chart.fixed_max = -25.0;
    chart.x_labels.clear();
    chart.x_labels.reserve(count);
    chart.hover_notes.clear();
    chart.hover_notes.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        chart.x_labels.push_back(std::to_string(entry_number(state, i)));
        const HistoryEntry& entry = state.history[i];
        chart.hover_notes.push_back(entry.gap ? std::string()
                                              : hover_link_text(entry.bssid, entry.bitrate_mbps));
    }
}

void refresh_list(tilekit::ListView& list, const RunState& state) {
    list.rows.clear();
    list.selected = 0;
    list.top_row = 0;
    list.rows.reserve(state.history.size());
    for (std::size_t i = 0; i < state.history.size(); ++i)
        list.rows.push_back(sample_list_row(entry_number(state, i), state.history[i]));
}

}  // namespace

std::vector<double> chart_levels(const RunState& state) {
    std::vector<double> values;
    values.reserve(state.history.size());
    for (const HistoryEntry& entry : state.history)
        values.push_back(entry.gap ? std::numeric_limits<double>::quiet_NaN()
                                   : static_cast<double>(entry.level));
    return values;
}

std::vector<std::string> sample_list_row(long number, const HistoryEntry& entry) {
    char number_cell[32];
    std::snprintf(number_cell, sizeof number_cell, "%ld", number);
    char time_cell[48];
    std::snprintf(time_cell, sizeof time_cell, "%.1f", static_cast<double>(number));
    if (entry.gap)
        return {number_cell,  time_cell,      missing_cell, entry_quality_word(entry),
                missing_cell, bar_of_marks(0)};
    char level_cell[level_cell_size];
    std::snprintf(level_cell, sizeof level_cell, "%d", entry.level);
    char link_cell[link_cell_size];
    std::snprintf(link_cell, sizeof link_cell, "%d%%", link_percent(entry.link));
    return {number_cell,          time_cell, level_cell, entry_quality_word(entry), link_cell,
            bar_text(entry.level)};
}

void refresh_views(MonitorWindow& monitor) {
    const RunState& state = monitor.run.state;
    refresh_chart(monitor.chart, state);
    refresh_list(monitor.list, state);
    monitor.summary.text = summary_text(state);
    // The title row names the table until a reading tells of its link.
    const std::optional<Sample>& newest = monitor.run.last_reading;
    monitor.title.text = newest && !newest->bssid.empty() ? link_details_text(*newest) : title_text;
}

}  // namespace airplot

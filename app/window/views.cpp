// SPDX-License-Identifier: MIT
#include "app/window/views.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/core/link_text.h"
#include "app/core/signal_stats.h"
#include "app/core/tick_schedule.h"
#include "app/window/controls.h"

namespace airplot {
namespace {

using tilekit::Rgb;

// The list's level and link cells are formatted into buffers of these sizes and cut there.
constexpr std::size_t level_cell_size = 8;
constexpr std::size_t link_cell_size = 16;
constexpr const char* missing_cell = "--";

// Where the axis starts before it widens, and the step by which it does.
constexpr LevelAxis classic_axis{};
constexpr double axis_step_db = 10.0;

// The sample number of the oldest stored entry; the next one's when none is stored.
long first_number(const RunState& state) {
    return state.history.empty() ? state.sample_count : entry_number(state, 0);
}

void refresh_chart(tilekit::Graph& chart, const RunState& state, int dropped) {
    const std::size_t count = state.history.size();
    chart.series.clear();
    chart.add_line_series(level_series_name, Rgb{30, 120, 200}, chart_levels(state));
    if (count > 0) {
        // Reference lines at the lower bounds of "excellent" and of "fair", whole across gaps.
        chart.add_line_series(excellent_series_name, Rgb{30, 150, 60},
                              std::vector<double>(count, -50.0));
        chart.add_line_series(fair_series_name, Rgb{200, 90, 30},
                              std::vector<double>(count, -70.0));
    }
    chart.auto_range = false;
    const LevelAxis axis = level_axis(stored_levels(state));
    chart.fixed_min = axis.lo;
    chart.fixed_max = axis.hi;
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
    chart.data_replaced(dropped);
    // Sample numbers on the index axis: its labels fall on round multiples of their stride.
    chart.index_origin = first_number(state);
}

void refresh_list(tilekit::ListView& list, const RunState& state, int dropped, int bar_marks) {
    list.rows.clear();
    list.rows.reserve(state.history.size());
    for (std::size_t i = 0; i < state.history.size(); ++i)
        list.rows.push_back(sample_list_row(entry_number(state, i), state.history[i], bar_marks));
    list.rows_replaced(dropped);
}

}  // namespace

LevelAxis level_axis(const std::vector<int>& levels) {
    LevelAxis axis = classic_axis;
    if (levels.empty()) return axis;
    const auto [lowest, highest] = std::minmax_element(levels.begin(), levels.end());
    // Levels are small whole numbers of dBm; the steps are whole tens, so this ends quickly.
    if (*lowest < axis.lo) axis.lo -= std::ceil((axis.lo - *lowest) / axis_step_db) * axis_step_db;
    if (*highest > axis.hi)
        axis.hi += std::ceil((*highest - axis.hi) / axis_step_db) * axis_step_db;
    return axis;
}

std::string chart_readout(const RunState& state, long long index) {
    if (index < 0 || index >= static_cast<long long>(state.history.size())) return {};
    const HistoryEntry& entry = state.history[static_cast<std::size_t>(index)];
    const long number = entry_number(state, static_cast<std::size_t>(index));
    const double seconds = static_cast<double>(number) * sampling_interval_seconds;
    char text[96];
    if (entry.gap)
        std::snprintf(text, sizeof text, "no reading, sample %ld, %.1f s", number, seconds);
    else
        std::snprintf(text, sizeof text, "%d dBm, sample %ld, %.1f s", entry.level, number,
                      seconds);
    return text;
}

std::vector<double> chart_levels(const RunState& state) {
    std::vector<double> values;
    values.reserve(state.history.size());
    for (const HistoryEntry& entry : state.history)
        values.push_back(entry.gap ? std::numeric_limits<double>::quiet_NaN()
                                   : static_cast<double>(entry.level));
    return values;
}

std::vector<std::string> sample_list_row(long number, const HistoryEntry& entry, int bar_marks) {
    char number_cell[32];
    std::snprintf(number_cell, sizeof number_cell, "%ld", number);
    char time_cell[48];
    std::snprintf(time_cell, sizeof time_cell, "%.1f", static_cast<double>(number));
    if (entry.gap)
        return {number_cell,  time_cell,
                missing_cell, entry_quality_word(entry),
                missing_cell, bar_of_marks(0, bar_marks)};
    char level_cell[level_cell_size];
    std::snprintf(level_cell, sizeof level_cell, "%d", entry.level);
    char link_cell[link_cell_size];
    std::snprintf(link_cell, sizeof link_cell, "%d%%", link_percent(entry.link));
    return {number_cell, time_cell,
            level_cell,  entry_quality_word(entry),
            link_cell,   bar_text(entry.level, bar_marks)};
}

void refresh_views(MonitorWindow& monitor) {
    const RunState& state = monitor.run.state;
    const long first = first_number(state);
    const long dropped = std::max(first - monitor.views_first_number, 0L);
    monitor.views_first_number = first;
    const int shift = static_cast<int>(std::min<long>(dropped, INT_MAX));
    refresh_chart(monitor.chart, state, shift);
    refresh_list(monitor.list, state, shift, monitor.layout.bar_marks);
    monitor.summary.text =
        summary_text(state, monitor.showing_example ? example_label : std::string_view());
    monitor.title.text = link_line_text(monitor);
}

std::string link_line_text(const MonitorWindow& monitor) {
    if (!monitor.link_details) return link_needs_nl80211_text;
    // Every figure unknown ("--") until a reading tells of the link.
    const std::optional<Sample>& newest = monitor.run.last_reading;
    return link_details_text(newest ? *newest : Sample{});
}

void refresh_list_rows(MonitorWindow& monitor) {
    refresh_list(monitor.list, monitor.run.state, 0, monitor.layout.bar_marks);
}

void restart_views(MonitorWindow& monitor) {
    monitor.views_first_number = first_number(monitor.run.state);
    monitor.list.set_scroll_state({0, tilekit::no_selection, true});
    monitor.chart.view_start = 0.0;
    monitor.chart.view_span = 0.0;
    refresh_views(monitor);
}

}  // namespace airplot

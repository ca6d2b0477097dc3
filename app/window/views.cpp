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
#include "app/ping/ping_text.h"
#include "app/ping/ping_verdict.h"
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

// Drops the first `dropped` of `values` (all when there are fewer).
template <class T>
void drop_front(std::vector<T>& values, long dropped) {
    values.erase(values.begin(),
                 values.begin() + std::min<long>(dropped, static_cast<long>(values.size())));
}

// The chart's series, labels and notes of the stored entries. The first `kept` of them are
// there already, what is left of the old ones once the first `dropped` went; the rest are
// added. With none kept, everything is built anew.
void refresh_chart(tilekit::Graph& chart, const RunState& state, int dropped, std::size_t kept) {
    const std::size_t count = state.history.size();
    if (kept == 0 || chart.series.size() != 3) {
        kept = 0;
        chart.series.clear();
        chart.add_line_series(level_series_name, Rgb{30, 120, 200}, {});
        if (count > 0) {
            // Reference lines at the lower bounds of "excellent" and of "fair", whole across
            // gaps.
            chart.add_line_series(excellent_series_name, Rgb{30, 150, 60}, {});
            chart.add_line_series(fair_series_name, Rgb{200, 90, 30}, {});
        }
        chart.x_labels.clear();
        chart.hover_notes.clear();
    } else {
        for (tilekit::Series& one : chart.series) drop_front(one.values, dropped);
        drop_front(chart.x_labels, dropped);
        drop_front(chart.hover_notes, dropped);
    }
    for (std::size_t i = kept; i < count; ++i) {
        const HistoryEntry& entry = state.history[i];
        chart.series[0].values.push_back(entry.gap ? std::numeric_limits<double>::quiet_NaN()
                                                   : static_cast<double>(entry.level));
        if (chart.series.size() == 3) {
            chart.series[1].values.push_back(-50.0);
            chart.series[2].values.push_back(-70.0);
        }
        chart.x_labels.push_back(std::to_string(entry_number(state, i)));
        chart.hover_notes.push_back(entry.gap ? std::string()
                                              : hover_link_text(entry.bssid, entry.bitrate_mbps));
    }
    chart.auto_range = false;
    const LevelAxis axis = level_axis(stored_levels(state));
    chart.fixed_min = axis.lo;
    chart.fixed_max = axis.hi;
    chart.data_replaced(dropped);
    // Sample numbers on the index axis: its labels fall on round multiples of their stride.
    chart.index_origin = first_number(state);
}

// Each stored entry's figures (none for a gap) on the scale that holds all their times.
void refresh_ping_panel(PingPanel& panel, const RunState& state,
                        const std::vector<PingRole>& roles) {
    panel.roles = roles;
    panel.seconds.clear();
    panel.seconds.reserve(state.history.size());
    std::vector<double> rtts;
    for (const HistoryEntry& entry : state.history) {
        panel.seconds.push_back(entry.gap ? PingFigures{} : entry.ping);
        for (const std::optional<TargetSecond>* second :
             {&panel.seconds.back().gateway, &panel.seconds.back().internet})
            if (*second && (*second)->median_rtt_ms) rtts.push_back(*(*second)->median_rtt_ms);
    }
    panel.scale = rtt_scale(rtts);
}

// "; gw 3.2 ms, 0% lost; net 18.4 ms, 20% lost" for the targets the figures have.
std::string figures_readout(const PingFigures& figures) {
    std::string text;
    for (PingRole role : {PingRole::gateway, PingRole::internet})
        if (const std::optional<TargetSecond>& second = target_second(figures, role))
            text.append("; ").append(target_summary_text(role, second));
    return text;
}

// The list's rows, the first `kept` of which are there already (as for the chart).
void refresh_list(tilekit::ListView& list, const RunState& state, int dropped, int bar_marks,
                  std::size_t kept) {
    if (kept == 0)
        list.rows.clear();
    else
        drop_front(list.rows, dropped);
    list.rows.reserve(state.history.size());
    for (std::size_t i = kept; i < state.history.size(); ++i)
        list.rows.push_back(sample_list_row(entry_number(state, i), state.history[i], bar_marks));
    list.rows_replaced(dropped);
}

// How many of the entries the views show stay, when since the last refresh entries only went
// from the front and came at the end: those from `first` to the old end. 0 otherwise.
std::size_t kept_entries(const MonitorWindow& monitor, long first) {
    const RunState& state = monitor.run.state;
    const long old_first = monitor.views_first_number, old_end = monitor.views_end_number;
    const std::size_t old_count = static_cast<std::size_t>(std::max(old_end - old_first, 0L));
    if (old_end <= old_first || first < old_first || state.sample_count < old_end ||
        first > old_end || monitor.list.rows.size() != old_count ||
        monitor.chart.x_labels.size() != old_count)
        return 0;
    return static_cast<std::size_t>(old_end - first);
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
    if (entry.gap) {
        std::snprintf(text, sizeof text, "no reading, sample %ld, %.1f s", number, seconds);
        return text;
    }
    std::snprintf(text, sizeof text, "%d dBm, sample %ld, %.1f s", entry.level, number, seconds);
    return text + figures_readout(entry.ping);
}

std::string ping_figures_summary(const RunState& state, const std::vector<PingRole>& roles) {
    std::string text;
    if (state.history.empty() || state.history.back().gap) return text;
    for (PingRole role : roles)
        text.append(" | ").append(
            target_summary_text(role, target_second(state.history.back().ping, role)));
    return text;
}

std::string ping_verdict_summary(const RunState& state, const std::vector<PingRole>& roles) {
    if (roles.empty() || state.history.empty()) return {};
    std::vector<PingedReading> readings;
    for (auto it = state.history.rbegin();
         it != state.history.rend() && readings.size() < summary_verdict_readings; ++it)
        if (!it->gap) readings.push_back(pinged_reading(it->level, it->ping));
    return " | " + verdict_words(ping_verdict(readings));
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
    const std::size_t kept = kept_entries(monitor, first);
    monitor.views_first_number = first;
    monitor.views_end_number = state.sample_count;
    const int shift = static_cast<int>(std::min<long>(dropped, INT_MAX));
    refresh_chart(monitor.chart, state, shift, kept);
    refresh_list(monitor.list, state, shift, monitor.layout.bar_marks, kept);
    refresh_ping_panel(monitor.ping_panel, state, monitor.ping_roles);
    monitor.summary.text =
        summary_text(state, monitor.showing_example ? example_label : std::string_view());
    monitor.summary.kept_end = 0;
    // Example data was never pinged.
    if (!monitor.showing_example) {
        const std::string verdict = ping_verdict_summary(state, monitor.ping_roles);
        monitor.summary.text += ping_figures_summary(state, monitor.ping_roles) + verdict;
        monitor.summary.kept_end = verdict.size();
    }
    monitor.title.text = link_line_text(monitor);
}

std::string link_line_text(const MonitorWindow& monitor) {
    if (!monitor.link_details) return link_needs_nl80211_text;
    // Every figure unknown ("--") until a reading tells of the link.
    const std::optional<Sample>& newest = monitor.run.last_reading;
    return link_details_text(newest ? *newest : Sample{});
}

void refresh_list_rows(MonitorWindow& monitor) {
    refresh_list(monitor.list, monitor.run.state, 0, monitor.layout.bar_marks, 0);
}

void restart_views(MonitorWindow& monitor) {
    monitor.views_first_number = first_number(monitor.run.state);
    monitor.views_end_number = monitor.views_first_number;  // nothing of the old run stays
    monitor.list.set_scroll_state({0, tilekit::no_selection, true});
    monitor.chart.view_start = 0.0;
    monitor.chart.view_span = 0.0;
    refresh_views(monitor);
}

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "app/core/run_state.h"
#include "app/window/monitor_window.h"

namespace airplot {

// Rebuilds the chart, the list and the summary line from the whole stored history; draws
// nothing (the next frame pass shows it). The list and the chart keep the user's view: the
// selection stays on its sample as old entries drop off, a view the user moved stays put,
// and one that follows shows the newest entries.
void refresh_views(MonitorWindow& monitor);

// Rebuilds the list's rows alone (their bars follow the layout's marks); the view stays.
void refresh_list_rows(MonitorWindow& monitor);

// As refresh_views for the first entries of a new run: the list's and the chart's views start
// over (no row selected, both following).
void restart_views(MonitorWindow& monitor);

// The level axis: -95 to -25 dBm, widened in steps of 10 dB until every level fits.
struct LevelAxis {
    double lo = -95.0;
    double hi = -25.0;
};
LevelAxis level_axis(const std::vector<int>& levels);

// The chart's read-out for stored entry `index`: "-68 dBm, sample 12, 12.0 s", "no reading,
// sample 13, 13.0 s" for a gap; empty outside the history. A reading with echo figures adds
// them: "; gw 3.2 ms, 0% lost; net 18.4 ms, 20% lost".
std::string chart_readout(const RunState& state, long long index);

// The summary's verdict weighs this many of the newest readings.
inline constexpr std::size_t summary_verdict_readings = 300;

// What the summary line adds while the run pings `roles` (nothing without, nor before the
// first entry): the newest reading's figures per target, " | gw 3.2 ms, 0% lost | net 18.4 ms,
// 20% lost" (none while the newest entries are gaps)...
std::string ping_figures_summary(const RunState& state, const std::vector<PingRole>& roles);
// ...and at its end the first words of the verdict over the newest summary_verdict_readings
// readings, " | cause: the WiFi", which the line keeps whole where it is cut.
std::string ping_verdict_summary(const RunState& state, const std::vector<PingRole>& roles);

// The chart's "dBm" values: each reading's level, NaN for a gap so that the line breaks there.
std::vector<double> chart_levels(const RunState& state);

// The six cells of the list row of `entry` numbered `number`: a reading with its own link, or
// a gap ("--" for level and link, "none", a bar without marks); the bar `bar_marks` long.
std::vector<std::string> sample_list_row(long number, const HistoryEntry& entry,
                                         int bar_marks = full_bar_marks);

// The link line: the newest reading's link in one line (placeholders until one tells of it),
// or that link details need nl80211 where the source gives none.
std::string link_line_text(const MonitorWindow& monitor);

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "app/core/run_state.h"
#include "app/window/monitor_window.h"

namespace airplot {

// Rebuilds the chart, the list and the summary line from the whole stored history; draws
// nothing (the next frame pass shows it).
void refresh_views(MonitorWindow& monitor);

// The chart's "dBm" values: each reading's level, NaN for a gap so that the line breaks there.
std::vector<double> chart_levels(const RunState& state);

// The six cells of the list row of `entry` numbered `number`: a reading with its own link, or
// a gap ("--" for level and link, "none", a bar without marks).
std::vector<std::string> sample_list_row(long number, const HistoryEntry& entry);

}  // namespace airplot

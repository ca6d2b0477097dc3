// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/monitor_window.h"

namespace airplot {

// The one way a reading enters the monitor: stores its level while fewer than
// max_stored_levels are held, prints its console row to `out`, rebuilds the views and counts
// it. The caller has stored the reading's interface name and link quality before.
void record_sample(MonitorWindow& monitor, int level, std::FILE* out = stdout);

// Rebuilds the chart, the list and the summary line from the whole stored history; draws
// nothing (the next frame pass shows it).
void refresh_views(MonitorWindow& monitor);

// The six cells of list row `index` for `level` with the latest link quality `link`.
std::vector<std::string> sample_list_row(long index, int level, int link);

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "app/window/monitor_window.h"

namespace airplot {

inline constexpr const char* example_interface_name = "wlan0";
inline constexpr int example_link = 55;

// The window's sampling controls. Each works on the window's run (its source, its rows and
// messages), updates the views and the status and summary lines, and draws nothing.

// The first reading, before the event loop: the first interface listed goes live, or the
// no-interface message and example data.
void start_sampling(MonitorWindow& monitor);

// One live tick of the interface named in the entry (blank: the first listed). A failed
// reading records a gap and keeps the run live. The caller repaints afterwards.
void sampling_tick(MonitorWindow& monitor);

// "Rescan": a new run on the interface named in the entry, or example data when it is not
// listed.
void rescan(MonitorWindow& monitor);

// "Stop": ends live sampling and reports the run; nothing happens without a stored reading.
void stop_sampling(MonitorWindow& monitor);

// "Show example data": the ten example levels under the entry's name (or wlan0), not live.
void show_example_data(MonitorWindow& monitor);

// The status line while live: "airplot: live sampling <name> (interval 1.0s)", and
// " at <place>" when the run has one.
std::string live_status_text(const std::string& interface_name, const std::string& place = {});

}  // namespace airplot

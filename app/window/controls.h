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

// One live tick of the run's interface (the one the last "Rescan" took from the entry; blank:
// the first listed); text being typed in the entry does not count until then. A failed
// reading records a gap and keeps the run live. The caller repaints afterwards.
void sampling_tick(MonitorWindow& monitor);

// "Rescan" (or Enter in the entry): a new run on the interface named in the entry, or example
// data when it is not listed, while the window keeps looking for it; the status line then says
// why, as standard output does.
void rescan(MonitorWindow& monitor);

// Seconds between two looks for an interface while example data stands in for one.
inline constexpr double interface_look_seconds = 5.0;

// While example data stands in for a missing interface and a look is due on the run's clock:
// looks again, silently, and on success starts the live run as "Rescan" would. True when the
// window changed.
bool look_for_interface(MonitorWindow& monitor);

// "Stop": ends live sampling, says so on the status line and reports the run; nothing is
// reported without a stored reading.
void stop_sampling(MonitorWindow& monitor);

// "Show example data": the ten example levels, not live; their rows on standard output name
// wlan0, the window labels them "example" (never with a name typed in the entry).
void show_example_data(MonitorWindow& monitor);

// The status line while live: "airplot: live sampling <name> (interval 1.0s)", and
// " at <place>" when the run has one.
std::string live_status_text(const std::string& interface_name, const std::string& place = {});

inline constexpr const char* stopped_status_text = "airplot: stopped (press Rescan to start again)";
inline constexpr const char* example_status_text = "airplot: showing example data";
// What the summary line calls example data.
inline constexpr const char* example_label = "example";
// The chart's caption while it shows example data.
inline constexpr const char* example_caption_text = "example data";

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <string>

#include "app/monitor_window.h"
#include "app/wireless.h"

namespace airplot {

inline constexpr const char* no_interface_message =
    "airplot: no WiFi interface found (no rows in /proc/net/wireless)";
inline constexpr const char* interface_disappeared_message = "airplot: WiFi interface disappeared";
inline constexpr const char* example_interface_name = "wlan0";
inline constexpr int example_link = 55;

// The actions below read the wireless table at `table_path` and print rows and messages to
// `out` (flushed); they change the views and the status and summary lines but draw nothing.

// The first reading, before the event loop: the first interface listed goes live, or the
// no-interface message and example data.
void start_sampling(MonitorWindow& monitor, const std::string& table_path = wireless_table_path,
                    std::FILE* out = stdout);

// One live reading of the interface named in the entry (blank: the first listed). A failed
// read stops live sampling with the disappeared message. The caller repaints afterwards.
void sampling_tick(MonitorWindow& monitor, const std::string& table_path = wireless_table_path,
                   std::FILE* out = stdout);

// "Rescan": a new run on the interface named in the entry, or example data when it is not
// listed.
void rescan(MonitorWindow& monitor, const std::string& table_path = wireless_table_path,
            std::FILE* out = stdout);

// "Stop": ends live sampling and reports the run; nothing happens without a stored level.
void stop_sampling(MonitorWindow& monitor, std::FILE* out = stdout);

// "Show example data": the ten example levels under the entry's name (or wlan0), not live.
void show_example_data(MonitorWindow& monitor, std::FILE* out = stdout);

// The status line while live: "airplot: live sampling <name> (interval 1.0s)".
std::string live_status_text(const std::string& interface_name);

}  // namespace airplot

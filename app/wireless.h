#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace airplot {

inline constexpr std::size_t max_stored_levels = 512;
inline constexpr std::size_t max_interface_name = 63;  // bytes, without the terminator
inline constexpr const char* wireless_table_path = "/proc/net/wireless";

// One reading of an interface; readings carry no time stamp.
struct Sample {
    std::string interface;  // at most max_interface_name bytes
    int link = 0;           // driver scale, treated as 0..70
    int level = 0;          // dBm
    // What nl80211 also tells; the wireless table never does.
    std::string bssid;                   // the access point, "aa:bb:cc:dd:ee:ff"; empty: unknown
    std::optional<int> freq_mhz;         // channel frequency
    std::optional<double> bitrate_mbps;  // transmit bitrate
};

// The monitor's single state record, touched only by the main thread.
struct MonitorState {
    std::vector<int> levels;     // oldest first, at most max_stored_levels
    std::string interface_name;  // at most max_interface_name bytes: store via store_interface_name
    int link = 0;                // link quality of the latest reading only
    long sample_count = 0;       // readings of this run; keeps counting past max_stored_levels
    bool live = false;           // the sampling tick takes a reading
};

// `name` cut to its first max_interface_name bytes.
void store_interface_name(MonitorState& state, std::string_view name);

// Empties the levels and the count; name, link and live stay.
void reset_history(MonitorState& state);

// Parses one table row after the two header lines. False when the row has fewer than the five
// fields name, status, link, level and noise.
bool parse_wireless_row(const char* row, Sample& sample);

// 0 and `sample` filled from the first row for `wanted` (the first row at all when `wanted`
// is empty); -1 with `sample` untouched when the table is missing or has no such row.
int read_wireless(std::string_view wanted, Sample& sample,
                  const std::string& path = wireless_table_path);

// The same over a table already open for reading, from its current position; `table` stays
// open.
int read_wireless(std::string_view wanted, Sample& sample, std::FILE* table);

}  // namespace airplot

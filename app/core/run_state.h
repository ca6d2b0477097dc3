// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/ping/ping_figures.h"

namespace airplot {

inline constexpr std::size_t max_stored_entries = 512;
inline constexpr std::size_t max_interface_name = 63;  // bytes, without the terminator

// One tick of a sampling run: a reading with its own link quality, or a gap where the reading
// failed (the interface was not listed).
struct HistoryEntry {
    bool gap = false;
    int level = 0;  // dBm; meaningless for a gap
    int link = 0;   // the reading's link quality; meaningless for a gap
    // What the chart's read-out tells of a reading besides its level; empty: unknown.
    std::string bssid = {};
    std::optional<double> bitrate_mbps = std::nullopt;
    PingFigures ping = {};  // the echo probes' figures of a live reading; none without --ping
};

inline HistoryEntry reading_entry(int level, int link) {
    return {false, level, link};
}
inline HistoryEntry gap_entry() {
    return {true, 0, 0};
}

// The sampling run's single state record, touched only by the main thread.
struct RunState {
    // The newest max_stored_entries entries of this run, oldest first; older ones dropped.
    std::vector<HistoryEntry> history;
    std::string interface_name;  // at most max_interface_name bytes: store via store_interface_name
    int link = 0;                // link quality of the latest reading
    long sample_count = 0;       // entries of this run, readings and gaps; goes on past the store
    bool live = false;           // the sampling tick takes a reading when it is due
    long missed = 0;             // gaps of the outage going on; 0 while readings come
    double next_due = 0.0;       // monotonic seconds at which the next reading is due
};

// `name` cut to its first max_interface_name bytes.
void store_interface_name(RunState& state, std::string_view name);

// Empties the history and the count; name, link and live stay.
void reset_history(RunState& state);

// Appends an entry, dropping the oldest beyond max_stored_entries. Does not count it.
void store_entry(RunState& state, const HistoryEntry& entry);

// The sample number of stored entry `index` once every stored entry has been counted: the
// newest is sample_count - 1.
long entry_number(const RunState& state, std::size_t index);

// The stored readings' levels, oldest first, gaps left out.
std::vector<int> stored_levels(const RunState& state);

// The newest stored reading (not a gap), or nullptr.
const HistoryEntry* newest_reading(const RunState& state);

}  // namespace airplot

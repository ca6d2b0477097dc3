// SPDX-License-Identifier: MIT
#include "app/core/run_state.h"

namespace airplot {

// Keeps a run's bounded history beside a sample count that goes on past it. Storing and counting
// are separate steps, and entry_number is right only once the caller has done both. Gaps take a
// place in the history but are passed over when levels or the newest reading are wanted.
void store_interface_name(RunState& state, std::string_view name) {
    state.interface_name.assign(name.substr(0, max_interface_name));
}

void reset_history(RunState& state) {
    state.history.clear();
    state.sample_count = 0;
    state.missed = 0;
}

void store_entry(RunState& state, const HistoryEntry& entry) {
    // At one entry a second the front erase moves at most 511 small records: no ring needed.
    if (state.history.size() >= max_stored_entries)
        state.history.erase(state.history.begin(),
                            state.history.end() - static_cast<long>(max_stored_entries - 1));
    state.history.push_back(entry);
}

long entry_number(const RunState& state, std::size_t index) {
    // With 600 counted and 512 stored, index 0 is sample 88 and index 511 is 599.
    return state.sample_count - static_cast<long>(state.history.size()) + static_cast<long>(index);
}

std::vector<int> stored_levels(const RunState& state) {
    std::vector<int> levels;
    levels.reserve(state.history.size());
    for (const HistoryEntry& entry : state.history)
        if (!entry.gap) levels.push_back(entry.level);
    return levels;
}

const HistoryEntry* newest_reading(const RunState& state) {
    // The pointer returned refers into the history, so it must not be kept across a store or
    // reset.
    for (auto entry = state.history.rbegin(); entry != state.history.rend(); ++entry)
        if (!entry->gap) return &*entry;
    return nullptr;
}

}  // namespace airplot

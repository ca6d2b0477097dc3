// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "app/core/run_state.h"

namespace airplot {

inline constexpr int bar_width = 20;

// "excellent" from -50 dBm, "good" from -60, "fair" from -70, else "weak".
const char* quality_word(int level);

// The link quality as a share of 70, truncated, at most 100; negative stays negative.
int link_percent(int link);

// Marks of the bar for a level: -90 dBm and below 0, -30 dBm and above bar_width.
int bar_fill(int level);

// `marks` times '#', then '-' up to `width` characters.
std::string bar_of_marks(int marks, int width = bar_width);

// The bar of a level: bar_of_marks(bar_fill(level)); in a bar `width` characters long, the
// same share of it, rounded.
std::string bar_text(int level, int width = bar_width);

struct SignalStats {
    int min = 0;
    int max = 0;
    double avg = 0.0;
};

// The word of a history entry: quality_word of a reading, "none" for a gap.
const char* entry_quality_word(const HistoryEntry& entry);

// Over the stored readings, gaps left out; all zero when none is stored.
SignalStats signal_stats(const RunState& state);

// "rising", "falling" or "flat" from the slope between the first and the last stored reading,
// gaps left out.
const char* trend_word(const RunState& state);

// The one-line summary from the newest stored reading (its level and its own link) and the
// statistics, at most 511 characters; "(no samples yet)" without any entry. While the newest
// entries are gaps: "wlan0: no signal for 4 s (last -42 dBm)" (without the last level when no
// reading is stored). `label` names the readings; empty: the interface's name.
std::string summary_text(const RunState& state, std::string_view label = {});

}  // namespace airplot

// SPDX-License-Identifier: MIT
#include "app/core/signal_stats.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "app/core/tick_schedule.h"
#include "toolkit/record/printable_text.h"

namespace airplot {
namespace {

// The summary is formatted into a buffer of this size and cut there.
constexpr std::size_t summary_buffer_size = 512;

// Limits the value to the range of int before narrowing it, since the cast alone would not keep a
// value outside that range.
int clamp_to_int(long long value) {
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

}  // namespace

// Tested from the strongest level down, so each line needs only its lower bound: -60 fails the
// first test and is "good", -61 falls through to "fair".
const char* quality_word(int level) {
    if (level >= -50) return "excellent";
    if (level >= -60) return "good";
    if (level >= -70) return "fair";
    return "weak";
}

// Wide arithmetic: a garbage row may carry any int, and the product must not overflow.
int link_percent(int link) {
    // 35 gives 3500 / 70 = 50, and 80 gives 114, which the next line cuts to 100.
    long long percent = static_cast<long long>(link) * 100 / 70;
    // Only the upper end is cut to a percentage. A very negative link can still leave the range of
    // int after the division (INT_MIN gives about -3.07 billion), so the result is clamped as
    // well.
    return clamp_to_int(std::min<long long>(percent, 100));
}

// One mark for every 3 dBm above -90: -42 gives (-840 + 1800) / 60 = 16 marks. The clamp catches
// levels beyond either end.
int bar_fill(int level) {
    long long fill = (20 * static_cast<long long>(level) + 1800) / 60;
    return static_cast<int>(std::clamp<long long>(fill, 0, bar_width));
}

std::string bar_of_marks(int marks, int width) {
    // Done before the clamp below, which needs its lower bound not to exceed its upper one; a
    // negative width gives an empty bar.
    width = std::max(width, 0);
    const int fill = std::clamp(marks, 0, width);
    std::string bar(static_cast<std::size_t>(fill), '#');
    bar.append(static_cast<std::size_t>(width - fill), '-');
    return bar;
}

std::string bar_text(int level, int width) {
    // For level -51 and width 10, bar_fill gives 13 and the marks are (13 * 10 * 2 + 20) / 40 = 7,
    // that is 6.5 rounded up. The fill is at most bar_width, so the marks do not exceed a positive
    // width and fit an int.
    const long long marks = (static_cast<long long>(bar_fill(level)) * width * 2 + bar_width) /
                            (2 * bar_width);  // rounded half up; fill and width are not negative
    return bar_of_marks(static_cast<int>(marks), width);
}

// The gap is tested first, so that whatever level a gap entry carries is never put into words.
const char* entry_quality_word(const HistoryEntry& entry) {
    return entry.gap ? "none" : quality_word(entry.level);
}

SignalStats signal_stats(const RunState& state) {
    SignalStats stats;
    long long sum = 0;  // 512 levels of any int never overflow this
    long long count = 0;
    for (const HistoryEntry& entry : state.history) {
        if (entry.gap) continue;
        // The first reading replaces the initial 0 instead of being compared with it; otherwise
        // negative levels would leave the maximum at 0.
        stats.min = count ? std::min(stats.min, entry.level) : entry.level;
        stats.max = count ? std::max(stats.max, entry.level) : entry.level;
        sum += entry.level;
        ++count;
    }
    // Without a reading the average stays 0.0 and nothing is divided by zero.
    if (count) stats.avg = static_cast<double>(sum) / static_cast<double>(count);
    return stats;
}

const char* trend_word(const RunState& state) {
    const std::vector<int> levels = stored_levels(state);
    if (levels.size() < 2) return "flat";
    // Both ends become double before the subtraction, so that two extreme ints cannot overflow.
    // Levels -60, -55, -57 give 3 / 2 = 1.5 and so "rising"; the middle one counts only as a step.
    // A slope of exactly 1.0 is still "flat".
    double slope = (static_cast<double>(levels.back()) - static_cast<double>(levels.front())) /
                   static_cast<double>(levels.size() - 1);
    if (slope > 1.0) return "rising";
    if (slope < -1.0) return "falling";
    return "flat";
}

namespace {

// The seconds of the outage the newest entries are: the run's count of missed readings, or
// the gaps at the end of the history where that is longer.
long seconds_without_signal(const RunState& state) {
    long trailing = 0;
    // Counts back from the newest entry and stops at the first reading, so earlier outages are
    // left out.
    for (auto it = state.history.rbegin(); it != state.history.rend() && it->gap; ++it) ++trailing;
    return static_cast<long>(std::max(state.missed, trailing) * sampling_interval_seconds);
}

}  // namespace

std::string summary_text(const RunState& state, std::string_view label) {
    // Must come first: back() below needs at least one entry.
    if (state.history.empty()) return "(no samples yet)";
    // Kept in a string of its own, because the c_str() pointers below must stay valid while the
    // text is formatted.
    const std::string name =
        tilekit::printable_text(label.empty() ? std::string_view(state.interface_name) : label);
    const HistoryEntry* newest = newest_reading(state);
    char buffer[summary_buffer_size];
    int written = 0;
    if (state.history.back().gap) {
        const long seconds = seconds_without_signal(state);
        if (newest)
            written = std::snprintf(buffer, sizeof buffer, "%s: no signal for %ld s (last %d dBm)",
                                    name.c_str(), seconds, newest->level);
        else
            written = std::snprintf(buffer, sizeof buffer, "%s: no signal for %ld s", name.c_str(),
                                    seconds);
        // A text too long for the buffer is cut but still terminated; only a formatting error, a
        // negative count, gives an empty string.
        return written < 0 ? std::string() : std::string(buffer);
    }
    SignalStats stats = signal_stats(state);
    // The newest entry is a reading here, as the gap case has returned above, so there is a newest
    // reading to point at.
    int level = newest->level;
    written =
        std::snprintf(buffer, sizeof buffer,
                      "%s: %d dBm (%s), link %d%% | min %d / max %d / avg %.1f dBm | trend: %s",
                      name.c_str(), level, quality_word(level), link_percent(newest->link),
                      stats.min, stats.max, stats.avg, trend_word(state));
    if (written < 0) return std::string();
    return std::string(buffer);
}

}  // namespace airplot

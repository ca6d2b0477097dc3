// SPDX-License-Identifier: MIT
#include "app/signal_stats.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace airplot {
namespace {

// The summary is formatted into a buffer of this size and cut there.
constexpr std::size_t summary_buffer_size = 512;

int clamp_to_int(long long value) {
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

}  // namespace

// The tests run from strong to weak, so each needs only its lower bound: -60 is "good", -61 is
// "fair".
const char* quality_word(int level) {
    if (level >= -50) return "excellent";
    if (level >= -60) return "good";
    if (level >= -70) return "fair";
    return "weak";
}

// Wide arithmetic: a garbage row may carry any int, and the product must not overflow.
int link_percent(int link) {
    // A link of 70 is 100% and 35 is 50%; the division drops the fraction, so 69 gives 98. Only
    // the top is capped at 100: a negative link stays negative, and clamp_to_int catches one too
    // large for an int.
    long long percent = static_cast<long long>(link) * 100 / 70;
    return clamp_to_int(std::min<long long>(percent, 100));
}

int bar_fill(int level) {
    // Linear, one mark for each 3 dB from -90 dBm up: -90 gives 0, -60 gives 600 / 60 = 10 and -30
    // gives 20. The clamp holds levels outside the scale to an empty or a full bar.
    long long fill = (20 * static_cast<long long>(level) + 1800) / 60;
    return static_cast<int>(std::clamp<long long>(fill, 0, bar_width));
}

std::string bar_text(int level) {
    int fill = bar_fill(level);
    std::string bar(static_cast<std::size_t>(fill), '#');
    // bar_fill stays within 0..bar_width, so this count is never negative and the bar's length is
    // constant.
    bar.append(static_cast<std::size_t>(bar_width - fill), '-');
    return bar;
}

SignalStats signal_stats(const MonitorState& state) {
    SignalStats stats;
    // Without levels the default figures are returned; front() and the division by the size below
    // both need at least one.
    if (state.levels.empty()) return stats;
    stats.min = state.levels.front();
    stats.max = state.levels.front();
    long long sum = 0;  // 512 levels of any int never overflow this
    for (int level : state.levels) {
        stats.min = std::min(stats.min, level);
        stats.max = std::max(stats.max, level);
        sum += level;
    }
    stats.avg = static_cast<double>(sum) / static_cast<double>(state.levels.size());
    return stats;
}

const char* trend_word(const MonitorState& state) {
    const std::vector<int>& levels = state.levels;
    if (levels.size() < 2) return "flat";
    // The mean change per step, taken from the first and last levels alone: four levels from -70
    // to -64 give 6 / 3 = 2.0, "rising". A slope of exactly 1.0 is still "flat". The size check
    // above keeps the divisor from being zero.
    double slope = (static_cast<double>(levels.back()) - static_cast<double>(levels.front())) /
                   static_cast<double>(levels.size() - 1);
    if (slope > 1.0) return "rising";
    if (slope < -1.0) return "falling";
    return "flat";
}

std::string summary_text(const MonitorState& state) {
    if (state.levels.empty()) return "(no samples yet)";
    SignalStats stats = signal_stats(state);
    int level = state.levels.back();
    char buffer[summary_buffer_size];
    int written =
        std::snprintf(buffer, sizeof buffer,
                      "%s: %d dBm (%s), link %d%% | min %d / max %d / avg %.1f dBm | trend: %s",
                      state.interface_name.c_str(), level, quality_word(level),
                      link_percent(state.link), stats.min, stats.max, stats.avg, trend_word(state));
    // A negative count means that formatting failed, so the buffer's contents are not used.
    if (written < 0) return std::string();
    return std::string(buffer);
}

}  // namespace airplot

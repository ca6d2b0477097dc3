// SPDX-License-Identifier: MIT
#pragma once

// Is it the WiFi or the network: whether the loss goes with a weak signal, from plain records
// of pinged readings.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/ping/ping_figures.h"

namespace airplot {

// Below this level a reading's signal is weak for the verdict.
inline constexpr int verdict_weak_dbm = -70;
// Fewer pinged readings tell nothing.
inline constexpr std::size_t verdict_least_readings = 30;

// One reading as the verdict weighs it: its level and each target's share lost; none for a
// target not pinged (or without requests) at that reading.
struct PingedReading {
    int level = 0;
    std::optional<double> gateway_loss_percent;
    std::optional<double> internet_loss_percent;
};

// The reading of `level` with the figures of `second`.
PingedReading pinged_reading(int level, const PingFigures& second);

// The sums the verdict is made of, added up one reading at a time (a long readings file's
// report keeps no more than these).
struct VerdictTally {
    std::size_t readings = 0;  // with any target's figures
    struct Mean {
        double sum = 0;
        long count = 0;
    };
    Mean gateway, internet, gateway_weak, gateway_not_weak;
};

// Adds a reading; one without any target's figures is left out.
void add_reading(VerdictTally& tally, const PingedReading& reading);

enum class VerdictKind { too_few, wifi, beyond_wifi, no_pattern };

struct PingVerdict {
    VerdictKind kind = VerdictKind::too_few;
    std::size_t readings = 0;            // pinged readings weighed
    std::optional<double> gateway_loss;  // mean percent over the readings
    std::optional<double> internet_loss;
    std::optional<double> gateway_loss_weak;      // at a weak signal
    std::optional<double> gateway_loss_not_weak;  // at any other
};

// The verdict over `readings` (those with no target's figures left out): with fewer than
// verdict_least_readings too_few; else the WiFi when the gateway loses X >= 2% at a weak
// signal and X >= 2Y + 1 against Y% otherwise; else beyond the WiFi when the internet host
// loses 2% or more and the gateway under 1%; else no pattern. The shares are compared as the
// line shows them, to one decimal.
PingVerdict ping_verdict(const VerdictTally& tally);
PingVerdict ping_verdict(std::span<const PingedReading> readings);

// "cause: the WiFi: the gateway loses 12.0% when the signal is weak (below -70 dBm) against
// 0.5% when it is not", "cause: beyond the WiFi: the gateway loses 0.0%, the internet host
// 8.0%", "cause: no loss pattern (gateway 0.5%, internet 0.7%)" ("not pinged" for a target
// that was not) or "cause: too few readings to tell (12)"; no line end.
std::string verdict_line(const PingVerdict& verdict);

// The line's first words: "cause: the WiFi", "cause: beyond the WiFi", "cause: no loss
// pattern", "cause: too few readings to tell".
std::string verdict_words(const PingVerdict& verdict);

// The `fraction` (0..1) percentile of `values`, between the nearest ranks; none of nothing.
std::optional<double> percentile(std::vector<double> values, double fraction);

}  // namespace airplot

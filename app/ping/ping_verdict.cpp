// SPDX-License-Identifier: MIT
#include "app/ping/ping_verdict.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace airplot {
namespace {

// The thresholds of the verdict, in tenths of a percent as the line shows them.
constexpr long wifi_least_tenths = 20;      // the gateway's loss at a weak signal: 2%
constexpr long wifi_margin_tenths = 10;     // over twice the other loss: plus 1%
constexpr long beyond_least_tenths = 20;    // the internet host's loss: 2%
constexpr long beyond_gateway_tenths = 10;  // the gateway's loss under 1%

// Thresholds are compared in whole tenths so that a verdict agrees with the figures printed beside
// it: 1.96 percent becomes 20 tenths, shows as 2.0% and meets a 2% limit.
long tenths(double percent) {
    return std::lround(percent * 10.0);
}

std::string percent_text(const std::optional<double>& percent) {
    if (!percent) return "not pinged";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", static_cast<double>(tenths(*percent)) / 10.0);
    return text;
}

void add_to(VerdictTally::Mean& mean, const std::optional<double>& value) {
    // An absent figure changes neither sum nor count; counting it as zero would pull the mean
    // down.
    if (!value) return;
    mean.sum += *value;
    ++mean.count;
}

std::optional<double> mean_of(const VerdictTally::Mean& mean) {
    if (mean.count == 0) return std::nullopt;
    // Each reading weighs the same however many requests it had: losses of 0 and 50 percent
    // average to 25.
    return mean.sum / static_cast<double>(mean.count);
}

}  // namespace

PingedReading pinged_reading(int level, const PingFigures& second) {
    PingedReading reading;
    reading.level = level;
    if (second.gateway) reading.gateway_loss_percent = loss_percent(*second.gateway);
    if (second.internet) reading.internet_loss_percent = loss_percent(*second.internet);
    return reading;
}

void add_reading(VerdictTally& tally, const PingedReading& reading) {
    // Left out of the count too, so readings without figures do not help a tally reach
    // verdict_least_readings.
    if (!reading.gateway_loss_percent && !reading.internet_loss_percent) return;
    ++tally.readings;
    add_to(tally.gateway, reading.gateway_loss_percent);
    add_to(tally.internet, reading.internet_loss_percent);
    // A level of exactly -70 is not weak, -71 is. Only the gateway's loss is split by signal; when
    // it is absent, add_to leaves both halves alone.
    add_to(reading.level < verdict_weak_dbm ? tally.gateway_weak : tally.gateway_not_weak,
           reading.gateway_loss_percent);
}

PingVerdict ping_verdict(std::span<const PingedReading> readings) {
    VerdictTally tally;
    for (const PingedReading& reading : readings) add_reading(tally, reading);
    return ping_verdict(tally);
}

PingVerdict ping_verdict(const VerdictTally& tally) {
    PingVerdict verdict;
    verdict.readings = tally.readings;
    // The default kind, too_few, stands and the means stay empty; exactly 30 readings go on to be
    // judged.
    if (tally.readings < verdict_least_readings) return verdict;
    verdict.gateway_loss = mean_of(tally.gateway);
    verdict.internet_loss = mean_of(tally.internet);
    verdict.gateway_loss_weak = mean_of(tally.gateway_weak);
    verdict.gateway_loss_not_weak = mean_of(tally.gateway_not_weak);

    // A weak signal's loss needs readings at a good one to be told against.
    if (verdict.gateway_loss_weak && verdict.gateway_loss_not_weak) {
        const long weak = tenths(*verdict.gateway_loss_weak);
        const long not_weak = tenths(*verdict.gateway_loss_not_weak);
        // With 12.0% against 0.5%, 120 tenths meet both 20 and 2 * 5 + 10 = 20. With 3.0% against
        // 1.2%, 30 falls short of 2 * 12 + 10 = 34. The fixed minimum decides when the other loss
        // is below 0.5%, where the second condition alone would accept less than 2%.
        if (weak >= wifi_least_tenths && weak >= 2 * not_weak + wifi_margin_tenths) {
            verdict.kind = VerdictKind::wifi;
            return verdict;
        }
    }
    // Reached only when the WiFi test did not hold, so that verdict wins where both would fit. The
    // gateway's loss here is its mean over weak and other readings together; 0.96 percent already
    // rounds to 10 tenths and is not under the limit.
    if (verdict.internet_loss && verdict.gateway_loss &&
        tenths(*verdict.internet_loss) >= beyond_least_tenths &&
        tenths(*verdict.gateway_loss) < beyond_gateway_tenths) {
        verdict.kind = VerdictKind::beyond_wifi;
        return verdict;
    }
    // Also the outcome when only the internet host was pinged, since both tests above need the
    // gateway's loss.
    verdict.kind = VerdictKind::no_pattern;
    return verdict;
}

// Each form begins with verdict_words, so the short and the full wording cannot drift apart.
std::string verdict_line(const PingVerdict& verdict) {
    switch (verdict.kind) {
        case VerdictKind::too_few:
            return verdict_words(verdict) + " (" + std::to_string(verdict.readings) + ")";
        case VerdictKind::wifi:
            return verdict_words(verdict) + ": the gateway loses " +
                   percent_text(verdict.gateway_loss_weak) + " when the signal is weak (below " +
                   std::to_string(verdict_weak_dbm) + " dBm) against " +
                   percent_text(verdict.gateway_loss_not_weak) + " when it is not";
        case VerdictKind::beyond_wifi:
            return verdict_words(verdict) + ": the gateway loses " +
                   percent_text(verdict.gateway_loss) + ", the internet host " +
                   percent_text(verdict.internet_loss);
        case VerdictKind::no_pattern:
            break;
    }
    return verdict_words(verdict) + " (gateway " + percent_text(verdict.gateway_loss) +
           ", internet " + percent_text(verdict.internet_loss) + ")";
}

std::string verdict_words(const PingVerdict& verdict) {
    switch (verdict.kind) {
        case VerdictKind::too_few:
            return "cause: too few readings to tell";
        case VerdictKind::wifi:
            return "cause: the WiFi";
        case VerdictKind::beyond_wifi:
            return "cause: beyond the WiFi";
        case VerdictKind::no_pattern:
            break;
    }
    return "cause: no loss pattern";
}

// Takes the values by copy because it sorts them; the caller's order is kept.
std::optional<double> percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    // The position runs over the gaps between ranks: for 1, 2, 4, 10 and a fraction of 0.5 it is
    // 1.5, halfway between 2 and 4, which gives 3.
    const double position = std::clamp(fraction, 0.0, 1.0) * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(position));
    // At a fraction of 1 the lower rank is already the last, so the upper one is capped to stay
    // inside the vector.
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] +
           (values[above] - values[below]) * (position - static_cast<double>(below));
}

}  // namespace airplot

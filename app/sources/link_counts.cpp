// SPDX-License-Identifier: MIT
#include "app/sources/link_counts.h"

#include <algorithm>

namespace airplot {

std::optional<long long> counter_delta(std::optional<std::uint64_t> previous,
                                       std::optional<std::uint64_t> current) {
    if (!previous || !current) return std::nullopt;
    const std::uint64_t since = *current >= *previous ? *current - *previous : *current;
    return static_cast<long long>(std::min<std::uint64_t>(since, INT64_MAX));
}

std::optional<int> busy_percent(std::optional<std::uint64_t> previous_active,
                                std::optional<std::uint64_t> previous_busy,
                                std::optional<std::uint64_t> active,
                                std::optional<std::uint64_t> busy) {
    const std::optional<long long> active_since = counter_delta(previous_active, active);
    const std::optional<long long> busy_since = counter_delta(previous_busy, busy);
    if (!active_since || !busy_since || *active_since <= 0) return std::nullopt;
    // A driver may count busy time the active time does not cover; a share stays within 100.
    const long double share =
        100.0L * static_cast<long double>(*busy_since) / static_cast<long double>(*active_since);
    return static_cast<int>(std::min(100.0L, share) + 0.5L);
}

void add_link_counts(const Nl80211Peer& figures, const Nl80211SurveyEntry* survey,
                     LinkTotals& previous, Sample& sample) {
    LinkTotals current;
    current.interface = sample.interface;
    current.bssid = sample.bssid;
    current.tx_packets = figures.tx_packets;
    current.tx_retries = figures.tx_retries;
    current.tx_failed = figures.tx_failed;
    current.beacon_loss = figures.beacon_loss;
    if (survey) {
        current.survey_freq_mhz = survey->freq_mhz;
        current.active_ms = survey->active_ms;
        current.busy_ms = survey->busy_ms;
        sample.details.noise_dbm = survey->noise_dbm;
    }

    LinkTotals before = previous.interface == current.interface ? previous : LinkTotals{};
    if (!before.interface.empty() && before.bssid != current.bssid) {
        // A new association: the kernel's station counts start again.
        before.tx_packets = before.tx_retries = before.tx_failed = before.beacon_loss = 0;
    }
    LinkDetails& details = sample.details;
    details.tx_packets = counter_delta(before.tx_packets, current.tx_packets);
    details.tx_retries = counter_delta(before.tx_retries, current.tx_retries);
    details.tx_failed = counter_delta(before.tx_failed, current.tx_failed);
    details.beacon_loss = counter_delta(before.beacon_loss, current.beacon_loss);
    if (before.survey_freq_mhz && before.survey_freq_mhz == current.survey_freq_mhz)
        details.busy_percent =
            busy_percent(before.active_ms, before.busy_ms, current.active_ms, current.busy_ms);
    previous = std::move(current);
}

}  // namespace airplot

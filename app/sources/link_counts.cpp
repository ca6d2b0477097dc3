// SPDX-License-Identifier: MIT
#include "app/sources/link_counts.h"

#include <algorithm>

namespace airplot {
namespace {

// Turns the running totals of two successive readings into what happened between them.
// add_link_counts gathers the present totals, compares them with the previous ones and then stores
// them in their place, so the caller must keep one LinkTotals and pass it again with each reading,
// in order. Whether the association is still the same is decided first, because that settles how a
// station count lower than before is read. The channel's active and busy times are compared
// without regard to the association, but only between surveys of one channel.
Association association_between(const LinkTotals& before, const LinkTotals& now) {
    if (before.bssid != now.bssid) return Association::new_one;
    if (!before.connected_seconds || !now.connected_seconds) return Association::unknown;
    return *now.connected_seconds >= *before.connected_seconds ? Association::same
                                                               : Association::new_one;
}

// The link note of a multi-link reading: the link before, when this one took another.
std::optional<int> previous_link(const LinkTotals& before, const LinkTotals& now,
                                 Association association) {
    // A new association drops the note of an earlier link, and so does a reading that names no
    // link.
    if (association == Association::new_one || !now.link_bssid) return std::nullopt;
    if (before.link_bssid && *before.link_bssid != *now.link_bssid) return before.freq_mhz;
    // The link did not change this time, so the note from the latest change is handed on.
    return before.previous_link_mhz;
}

}  // namespace

std::optional<long long> station_count_delta(std::optional<std::uint32_t> previous,
                                             std::optional<std::uint32_t> current,
                                             Association association) {
    if (!current) return std::nullopt;
    // Tested before `previous`, since a new association's total counts in full even when the
    // earlier one is unknown.
    if (association == Association::new_one) return *current;
    if (!previous) return std::nullopt;
    // Unsigned subtraction is modulo 2^32, so a wrapped total still gives the right count: from
    // 4294967290 to 4 within one association is 10. With the association unknown the same pair
    // falls through and gives 4.
    if (*current >= *previous || association == Association::same)
        return static_cast<std::uint32_t>(*current - *previous);
    return *current;
}

std::optional<long long> counter_delta(std::optional<std::uint64_t> previous,
                                       std::optional<std::uint64_t> current) {
    if (!previous || !current) return std::nullopt;
    const std::uint64_t since = *current >= *previous ? *current - *previous : *current;
    // A difference of two unsigned totals can exceed the signed range, so it is capped before the
    // cast.
    return static_cast<long long>(std::min<std::uint64_t>(since, INT64_MAX));
}

std::optional<int> busy_percent(std::optional<std::uint64_t> previous_active,
                                std::optional<std::uint64_t> previous_busy,
                                std::optional<std::uint64_t> active,
                                std::optional<std::uint64_t> busy) {
    const std::optional<long long> active_since = counter_delta(previous_active, active);
    const std::optional<long long> busy_since = counter_delta(previous_busy, busy);
    // No active time would mean dividing by zero, so the share is unknown.
    if (!active_since || !busy_since || *active_since <= 0) return std::nullopt;
    // A driver may count busy time the active time does not cover; a share stays within 100.
    const long double share =
        100.0L * static_cast<long double>(*busy_since) / static_cast<long double>(*active_since);
    // Capped before the half is added, so the result cannot pass 100. 125 ms busy of 1000 ms
    // active is 12.5, which gives 13.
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
    current.connected_seconds = figures.connected_seconds;
    current.link_bssid = sample.details.link_bssid;
    current.freq_mhz = sample.freq_mhz;
    // Without a survey the channel and its times stay empty in the stored totals, so the next
    // reading has no busy share either.
    if (survey) {
        current.survey_freq_mhz = survey->freq_mhz;
        current.active_ms = survey->active_ms;
        current.busy_ms = survey->busy_ms;
        sample.details.noise_dbm = survey->noise_dbm;
    }

    LinkDetails& details = sample.details;
    // LinkTotals starts with an empty interface name, so the first reading has nothing to compare
    // with and only stores its totals.
    if (previous.interface == current.interface && !previous.interface.empty()) {
        const LinkTotals& before = previous;
        const Association association = association_between(before, current);
        details.tx_packets =
            station_count_delta(before.tx_packets, current.tx_packets, association);
        details.tx_retries =
            station_count_delta(before.tx_retries, current.tx_retries, association);
        details.tx_failed = station_count_delta(before.tx_failed, current.tx_failed, association);
        details.beacon_loss =
            station_count_delta(before.beacon_loss, current.beacon_loss, association);
        details.previous_link_mhz = previous_link(before, current, association);
        // The presence test comes first because two empty optionals compare equal, which would
        // pass for the same channel.
        if (before.survey_freq_mhz && before.survey_freq_mhz == current.survey_freq_mhz)
            details.busy_percent =
                busy_percent(before.active_ms, before.busy_ms, current.active_ms, current.busy_ms);
    }
    // Stored with the totals so that previous_link can hand it on at the next reading.
    current.previous_link_mhz = details.previous_link_mhz;
    // Must come last: `before` refers to `previous`, and the counts above need the old totals.
    previous = std::move(current);
}

}  // namespace airplot

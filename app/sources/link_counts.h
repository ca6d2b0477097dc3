// SPDX-License-Identifier: MIT
#pragma once

// The kernel keeps running totals (packets sent, retries, beacons lost, the channel's busy
// time); a reading shows what changed since the previous one. The totals of the previous
// reading are kept here between readings.

#include <cstdint>
#include <optional>
#include <string>

#include "app/core/signal_source.h"
#include "app/sources/nl80211_parse.h"

namespace airplot {

// The totals of the previous reading of one link.
struct LinkTotals {
    std::string interface;  // empty: no previous reading
    std::string bssid;
    std::optional<std::uint32_t> tx_packets;
    std::optional<std::uint32_t> tx_retries;
    std::optional<std::uint32_t> tx_failed;
    std::optional<std::uint32_t> beacon_loss;
    std::optional<int> survey_freq_mhz;  // the channel whose times these are
    std::optional<std::uint64_t> active_ms;
    std::optional<std::uint64_t> busy_ms;
};

// The count since the previous total; unknown when either is. A total that went back (the
// kernel started counting again, on reassociation) counts from zero: the new total itself.
std::optional<long long> counter_delta(std::optional<std::uint64_t> previous,
                                       std::optional<std::uint64_t> current);

// The busy share in whole percent (halves up) of the active time between two surveys of the
// same channel; unknown without both times on both sides or with no active time between them.
// Times that went back count from zero, as counters do.
std::optional<int> busy_percent(std::optional<std::uint64_t> previous_active,
                                std::optional<std::uint64_t> previous_busy,
                                std::optional<std::uint64_t> active,
                                std::optional<std::uint64_t> busy);

// Fills `sample`'s counts from `figures` (the access point's, as the reading took them) and its
// noise and busy share from `survey` (the channel in use; null: none), against `previous`,
// which then holds this reading's totals. A previous reading of another interface counts as
// none; one of another access point makes the station counts start from zero (a new
// association), one of another channel leaves the busy share unknown.
void add_link_counts(const Nl80211Peer& figures, const Nl80211SurveyEntry* survey,
                     LinkTotals& previous, Sample& sample);

}  // namespace airplot

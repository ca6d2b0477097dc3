// SPDX-License-Identifier: MIT
#pragma once

// The kernel keeps running totals (packets sent, retries, beacons lost, the channel's busy
// time); a reading shows what changed since the previous one. The totals of the previous
// reading are kept here between readings, with the link a multi-link connection took.

#include <cstdint>
#include <optional>
#include <string>

#include "app/core/signal_source.h"
#include "app/sources/nl80211_parse.h"

namespace airplot {

// The totals of the previous reading of one link.
struct LinkTotals {
    std::string interface;  // empty: no previous reading
    std::string bssid;      // of a multi-link access point its MLD address
    std::optional<std::uint32_t> tx_packets;
    std::optional<std::uint32_t> tx_retries;
    std::optional<std::uint32_t> tx_failed;
    std::optional<std::uint32_t> beacon_loss;
    std::optional<std::uint32_t> connected_seconds;
    std::optional<int> survey_freq_mhz;  // the channel whose times these are
    std::optional<std::uint64_t> active_ms;
    std::optional<std::uint64_t> busy_ms;
    // A multi-link connection: the link the reading took, its frequency, and the frequency of
    // the link before the latest change.
    std::optional<std::string> link_bssid;
    std::optional<int> freq_mhz;
    std::optional<int> previous_link_mhz;
};

// Whether two readings of one access point belong to one association.
enum class Association {
    same,     // the connected time went on
    new_one,  // another access point, or a connected time that went back
    unknown,  // the same access point, with no connected time to tell
};

// The count of a kernel u32 counter since the previous total; unknown when the total is, or
// when the previous one is and the association is not new. The kernel counts each association
// from zero: a new one's count is the total itself. Within one association a lower total has
// wrapped at 2^32; where the association cannot be told, a lower total is taken to have
// started again.
std::optional<long long> station_count_delta(std::optional<std::uint32_t> previous,
                                             std::optional<std::uint32_t> current,
                                             Association association);

// The count since the previous total; unknown when either is. A total that went back counts
// from zero: the new total itself.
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
// none; a new association makes the station counts start from zero, and one of another
// channel leaves the busy share unknown. Within one association of a multi-link access point,
// a change of the link the reading took sets `previous_link_mhz`, which stays until the next.
void add_link_counts(const Nl80211Peer& figures, const Nl80211SurveyEntry* survey,
                     LinkTotals& previous, Sample& sample);

}  // namespace airplot

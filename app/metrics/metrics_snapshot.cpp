// SPDX-License-Identifier: MIT
#include "app/metrics/metrics_snapshot.h"

#include <algorithm>

namespace airplot {
namespace {

// A linear search by name; the first tick of an interface appends an entry with zero readings and
// gaps and its other counts unknown. The reference points into the vector, so another push_back
// may leave it dangling: use it within one tick only.
InterfaceTotals& totals_of(MetricsSnapshot& snapshot, const std::string& device) {
    for (InterfaceTotals& totals : snapshot.totals)
        if (totals.device == device) return totals;
    snapshot.totals.push_back({});
    snapshot.totals.back().device = device;
    return snapshot.totals.back();
}

// A delta the kernel's counters went back for is already counted from zero by the source; a
// negative one is never added, so the total cannot shrink.
void add_count(std::optional<long long>& total, const std::optional<long long>& delta) {
    // No delta leaves the total alone, so unknown stays unknown, while a delta of 0 already makes
    // it known. Unknown, then 5, then -3 gives 5.
    if (delta) total = total.value_or(0) + std::max(*delta, 0LL);
}

}  // namespace

void add_tick(MetricsSnapshot& snapshot, const LiveTick& tick) {
    snapshot.device = tick.interface;
    InterfaceTotals& totals = totals_of(snapshot, tick.interface);
    if (!tick.reading) {
        snapshot.reading.reset();
        ++totals.gaps;
        return;
    }
    const Sample& reading = *tick.reading;
    snapshot.reading = reading;
    ++totals.readings;
    // Without an access point's address the reading tells nothing of roams. The first one with an
    // address makes the count known, as 0 if that tick did not roam.
    if (!reading.bssid.empty()) totals.roams = totals.roams.value_or(0) + (tick.roamed ? 1 : 0);
    add_count(totals.transmitted_packets, reading.details.tx_packets);
    add_count(totals.transmit_retries, reading.details.tx_retries);
    add_count(totals.transmit_failed, reading.details.tx_failed);
    add_count(totals.beacon_loss, reading.details.beacon_loss);
}

void take_ping_status(MetricsSnapshot& snapshot, const std::vector<PingTargetStatus>& targets) {
    snapshot.ping.clear();
    for (const PingTargetStatus& target : targets) {
        PingTargetMetrics metrics;
        metrics.target = target.name;
        // 12.5 ms becomes 0.0125 s; without a median the field stays empty rather than 0.
        if (target.median_rtt_ms) metrics.rtt_seconds = *target.median_rtt_ms / 1000.0;
        metrics.requests = std::max(target.requests, 0LL);
        metrics.lost = std::max(target.lost, 0LL);
        snapshot.ping.push_back(metrics);
    }
}

}  // namespace airplot

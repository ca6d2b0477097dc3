// SPDX-License-Identifier: MIT
#include "app/metrics/metrics_snapshot.h"

#include <algorithm>

namespace airplot {
namespace {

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
    if (!reading.bssid.empty()) totals.roams = totals.roams.value_or(0) + (tick.roamed ? 1 : 0);
    add_count(totals.transmitted_packets, reading.details.tx_packets);
    add_count(totals.transmit_retries, reading.details.tx_retries);
    add_count(totals.transmit_failed, reading.details.tx_failed);
    add_count(totals.beacon_loss, reading.details.beacon_loss);
}

void add_ping_second(MetricsSnapshot& snapshot, const PingSecond& second) {
    auto found =
        std::find_if(snapshot.ping.begin(), snapshot.ping.end(),
                     [&](const PingTargetMetrics& p) { return p.target == second.target; });
    if (found == snapshot.ping.end()) {
        snapshot.ping.push_back({});
        found = snapshot.ping.end() - 1;
        found->target = second.target;
    }
    found->rtt_seconds = second.median_rtt_seconds;
    found->requests += std::max(second.requests, 0LL);
    found->lost += std::max(second.lost, 0LL);
}

}  // namespace airplot

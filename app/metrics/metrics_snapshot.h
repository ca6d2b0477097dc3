// SPDX-License-Identifier: MIT
#pragma once

// What the metrics say at one moment, built from what the run already knows: the newest tick's
// reading, and the totals of every interface since the process started.

#include <optional>
#include <string>
#include <vector>

#include "app/core/signal_source.h"
#include "app/core/tick_sink.h"
#include "app/ping/ping_figures.h"

namespace airplot {

// The counts of one interface, added up from the readings' deltas so that they only ever grow
// (a reassociation, whose kernel counters start again, never makes one go back).
struct InterfaceTotals {
    std::string device;
    long long readings = 0;
    long long gaps = 0;
    // Unknown until a reading of the interface tells it: roams need access points, the station
    // counts need nl80211.
    std::optional<long long> roams;
    std::optional<long long> transmitted_packets;
    std::optional<long long> transmit_retries;
    std::optional<long long> transmit_failed;
    std::optional<long long> beacon_loss;
    bool operator==(const InterfaceTotals&) const = default;
};

// One ping target's figures: the newest second's, and its totals since the start.
struct PingTargetMetrics {
    std::string target;                 // "gateway", "internet" or the host
    std::optional<double> rtt_seconds;  // the median of the newest second's replies; none: none
    long long requests = 0;
    long long lost = 0;
    bool operator==(const PingTargetMetrics&) const = default;
};

struct MetricsSnapshot {
    std::string version;                  // airplot_build_info's
    std::string place;                    // --place: a label of the station only
    std::string device;                   // the newest tick's interface; empty: none named yet
    std::optional<Sample> reading;        // the newest tick's reading; none: a gap, or no tick yet
    std::vector<InterfaceTotals> totals;  // every interface ticked so far, first seen first
    std::vector<PingTargetMetrics> ping;  // with --ping, in the order the targets were given
};

// Takes one live tick: the reading (or the gap) becomes the newest, and the tick's interface's
// totals count it, with the reading's deltas and its roam.
void add_tick(MetricsSnapshot& snapshot, const LiveTick& tick);

// Takes the echo probes' targets as they stand: the newest complete second's median and the
// totals the probes count since the start, gaps and all.
void take_ping_status(MetricsSnapshot& snapshot, const std::vector<PingTargetStatus>& targets);

}  // namespace airplot

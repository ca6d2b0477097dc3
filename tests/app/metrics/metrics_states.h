// SPDX-License-Identifier: MIT
#pragma once

// Snapshots of the states a run's metrics go through, built the way a run builds them: by
// ticks of constructed readings.

#include <string>
#include <vector>

#include "app/metrics/metrics_snapshot.h"

namespace metrics_testing {

inline constexpr const char* kAccessPointA = "02:00:00:00:00:0a";
inline constexpr const char* kAccessPointB = "02:00:00:00:00:0b";

// A reading of wlan0 as nl80211 gives it, every detail known, on channel 36.
inline airplot::Sample linked_reading(const std::string& bssid = kAccessPointA) {
    airplot::Sample reading;
    reading.interface = "wlan0";
    reading.level = -56;
    reading.link = 35;
    reading.bssid = bssid;
    reading.freq_mhz = 5180;
    reading.bitrate_mbps = 866.7;
    reading.details.ssid = "home";
    reading.details.rx_bitrate_mbps = 390.0;
    reading.details.expected_mbps = 400.5;
    reading.details.noise_dbm = -95;
    reading.details.busy_percent = 18;
    reading.details.tx_packets = 100;
    reading.details.tx_retries = 7;
    reading.details.tx_failed = 1;
    reading.details.beacon_loss = 2;
    return reading;
}

// A reading of the wireless table alone: level and link only.
inline airplot::Sample table_reading() {
    airplot::Sample reading;
    reading.interface = "wlan0";
    reading.level = -61;
    reading.link = 49;
    return reading;
}

inline void tick(airplot::MetricsSnapshot& snapshot, const airplot::Sample* reading,
                 bool roamed = false, const std::string& interface = "wlan0") {
    airplot::LiveTick live;
    live.interface = interface;
    live.reading = reading;
    live.roamed = roamed;
    airplot::add_tick(snapshot, live);
}

inline airplot::MetricsSnapshot started(const std::string& place = "") {
    airplot::MetricsSnapshot snapshot;
    snapshot.version = "1.0.0";
    snapshot.place = place;
    return snapshot;
}

// Two readings on the first access point.
inline airplot::MetricsSnapshot live_state(const std::string& place = "kitchen") {
    airplot::MetricsSnapshot snapshot = started(place);
    const airplot::Sample reading = linked_reading();
    tick(snapshot, &reading);
    tick(snapshot, &reading);
    return snapshot;
}

// The live state, then one second without a reading.
inline airplot::MetricsSnapshot gap_state() {
    airplot::MetricsSnapshot snapshot = live_state();
    tick(snapshot, nullptr);
    return snapshot;
}

// The live state, then a reading on the second access point after a roam.
inline airplot::MetricsSnapshot roam_state() {
    airplot::MetricsSnapshot snapshot = live_state();
    airplot::Sample after = linked_reading(kAccessPointB);
    after.freq_mhz = 2437;
    after.level = -48;
    tick(snapshot, &after, true);
    return snapshot;
}

// Readings of the wireless table alone: nl80211 never answered.
inline airplot::MetricsSnapshot table_only_state() {
    airplot::MetricsSnapshot snapshot = started("kitchen");
    const airplot::Sample reading = table_reading();
    tick(snapshot, &reading);
    tick(snapshot, &reading);
    return snapshot;
}

// The live state with the gateway pinged (replies in the newest second) and a host beyond it
// (none in the newest second).
inline airplot::MetricsSnapshot ping_state() {
    airplot::MetricsSnapshot snapshot = live_state();
    airplot::PingTargetStatus gateway;
    gateway.name = "gateway";
    gateway.address = "192.0.2.1";
    gateway.requests = 10;
    gateway.lost = 1;
    gateway.median_rtt_ms = 3.1;
    airplot::PingTargetStatus beyond;
    beyond.role = airplot::PingRole::internet;
    beyond.name = "example.org";
    beyond.address = "192.0.2.80";
    beyond.requests = 10;
    beyond.lost = 6;
    airplot::take_ping_status(snapshot, {gateway, beyond});
    return snapshot;
}

}  // namespace metrics_testing

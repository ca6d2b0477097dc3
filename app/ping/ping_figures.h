// SPDX-License-Identifier: MIT
#pragma once

// What the echo probes tell a reading, the console, the files and the metrics: plain records
// with no sockets behind them.

#include <optional>
#include <string>

namespace airplot {

// The two kinds of target: the first hop, reached over the WiFi alone, and one host beyond it.
enum class PingRole { gateway, internet };

// The requests of one second to one target: each answered within the timeout or lost.
struct TargetSecond {
    int requests = 0;
    int lost = 0;
    std::optional<double> median_rtt_ms;  // of the answered ones; none when none was answered
    bool operator==(const TargetSecond&) const = default;
};

// Percent of the second's requests lost; none without requests.
std::optional<double> loss_percent(const TargetSecond& second);

// The figures one reading carries, per target; none for a target not pinged.
struct PingFigures {
    std::optional<TargetSecond> gateway;
    std::optional<TargetSecond> internet;
    bool operator==(const PingFigures&) const = default;
};

inline const std::optional<TargetSecond>& target_second(const PingFigures& second, PingRole role) {
    return role == PingRole::gateway ? second.gateway : second.internet;
}

// One target as the prober has done so far: what the metrics read.
struct PingTargetStatus {
    PingRole role = PingRole::gateway;
    std::string name;                     // "gateway", or the host as given
    std::string address;                  // the address pinged; empty while none is known
    long long requests = 0;               // sent since the start
    long long lost = 0;                   // of them, unanswered within the timeout
    std::optional<double> median_rtt_ms;  // of the newest complete second's replies
};

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

// The report's table of the echo figures per place and its verdict: is it the WiFi or the
// network beyond it.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/ping/ping_verdict.h"
#include "app/survey/ping_columns.h"

namespace airplot {

inline constexpr const char* ping_table_header =
    "place            gateway_ms_p50  gateway_ms_p95  gateway_loss  internet_ms_p50  "
    "internet_ms_p95  internet_loss\n";

// One target's figures at one place.
struct PingTargetTally {
    std::vector<double> rtts_ms;  // each reading's median
    double loss_sum = 0;          // of the readings' shares
    long losses = 0;              // readings with a share
};

struct PingPlaceTally {
    PingTargetTally gateway;
    PingTargetTally internet;
};

struct PingReport {
    bool any = false;  // a row had figures
    std::map<std::string, PingPlaceTally> places;
    VerdictTally verdict;
};

// Adds the echo columns of a reading (not a gap) at `place`, of signal `level`.
void add_ping_row(PingReport& report, const std::string& place, int level,
                  const PingColumns& columns);

// A blank line, the header, one line per place of `places` (each place's name and the column
// as the first table shows it, in that table's order): the 50th and 95th percentiles of the
// readings' round trips and the mean share lost, "-" where there is none; then the verdict
// line. Empty when no row had figures.
std::string format_ping_table(const PingReport& report,
                              const std::vector<std::pair<std::string, std::string>>& places);

}  // namespace airplot

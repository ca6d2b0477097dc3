// SPDX-License-Identifier: MIT
#pragma once

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/signal_source.h"
#include "app/ping/ping_source.h"
#include "app/survey/readings_log.h"

namespace airplot {

// What a sampling run, in the window or on the console, is set up with before it starts.
struct RunPlan {
    std::unique_ptr<SignalSource> source;    // where readings come from
    ReadingsLog* readings = nullptr;         // --readings; null: none
    std::vector<TickSink*> watchers;         // what else takes every live tick
    PingSource* ping = nullptr;              // --ping: the echo probes; null: none
    std::string place;                       // --place; empty: not given
    std::optional<double> duration_seconds;  // --duration: the run ends by itself
    bool link_details = true;                // false: the source never tells of the link
};

// When a run whose first reading attempt comes at `start` ends: `start` + --duration, or never
// (infinity), on the same clock.
inline double run_end(const RunPlan& plan, double start) {
    return plan.duration_seconds ? start + *plan.duration_seconds
                                 : std::numeric_limits<double>::infinity();
}

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <optional>

#include "app/readings_log.h"
#include "app/signal_source.h"

namespace airplot {

// What a sampling run, in the window or on the console, is set up with before it starts.
struct RunPlan {
    std::unique_ptr<SignalSource> source;    // where readings come from
    ReadingsLog* readings = nullptr;         // --readings; null: none
    std::optional<double> duration_seconds;  // --duration: the run ends by itself
};

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "app/core/signal_source.h"
#include "app/ping/ping_figures.h"

namespace airplot {

// One live tick of a sampling run as the files and watchers beside the console take it.
struct LiveTick {
    std::int64_t unix_ms = 0;           // wall clock, for time stamps
    std::string interface;              // the run's interface name; the wanted one in a gap
    long sample = 0;                    // the readings file's number, going on across new runs
    const Sample* reading = nullptr;    // nullptr: a gap
    const PingFigures* ping = nullptr;  // a reading's echo figures; nullptr: a gap
    bool roamed = false;                // the run told a roam before this reading
};

// Where live ticks go besides the console: the readings file, and what else watches a run.
// The run calls take() once per live tick, readings and gaps alike, in order, on its thread.
class TickSink {
  public:
    virtual ~TickSink() = default;
    virtual void take(const LiveTick& tick) = 0;
};

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>
#include <vector>

#include "app/ping/ping_figures.h"

namespace airplot {

// What a sampling run asks of the echo probes, on its own thread.
class PingSource {
  public:
    virtual ~PingSource() = default;
    // The figures of a reading taken now (see Pinger::reading_second); never waits for the
    // probes.
    virtual PingFigures reading_second() = 0;
    // The interface being read, after the first reading of a run, a change of interface, a
    // roam or the end of a gap: its default gateway is looked up (again).
    virtual void link_changed(std::string_view interface) = 0;
    // Per target pinged, what it has done since the start (requests, lost, the newest
    // complete second's median): what the metrics show. Safe from any thread.
    virtual std::vector<PingTargetStatus> status() const = 0;
};

}  // namespace airplot

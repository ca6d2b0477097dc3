// SPDX-License-Identifier: MIT
#include "app/map/map_scale.h"

#include <cmath>
#include <cstring>

#include "app/core/signal_stats.h"

namespace airplot {

// Turns levels into colours and finds the level where "fair" begins. map_colour walks the stops
// from the strongest down and mixes the two around the level. MapColours calls it once for each
// table step, so that a lookup needs no mixing.
tilekit::Rgb map_colour(double dbm) {
    const ScaleStop& strongest = map_scale_stops.front();
    if (dbm >= strongest.dbm) return strongest.colour;
    for (std::size_t i = 1; i < map_scale_stops.size(); ++i) {
        const ScaleStop& upper = map_scale_stops[i - 1];
        const ScaleStop& lower = map_scale_stops[i];
        if (dbm < lower.dbm) continue;
        // 0 at the upper stop, 1 at the lower: -55 gives 0.5, and red between 102 and 217 becomes
        // 159.5, rounded to 160.
        const double t = (upper.dbm - dbm) / (upper.dbm - lower.dbm);
        auto mix = [t](int from, int to) {
            return static_cast<int>(std::lround(from + (to - from) * t));
        };
        return {mix(upper.colour.red, lower.colour.red),
                mix(upper.colour.green, lower.colour.green),
                mix(upper.colour.blue, lower.colour.blue)};
    }
    return map_scale_stops.back().colour;
}

MapColours::MapColours() : lowest_(map_scale_stops.back().dbm) {
    // 60 dB * 64 = 3840 steps; the loop's <= adds the strongest stop itself, 3841 entries in all.
    const int steps = (map_scale_stops.front().dbm - map_scale_stops.back().dbm) * steps_per_dbm;
    for (int i = 0; i <= steps; ++i)
        table_.push_back(map_colour(lowest_ + static_cast<double>(i) / steps_per_dbm));
}

double fair_threshold_dbm() {
    // The lowest whole level whose word is not "weak": a level between two whole ones has
    // the word of the whole level below it.
    static const double threshold = [] {
        // Walks down from 0 until the level below is "weak"; -200 ends the search should that word
        // not come up.
        int level = 0;
        while (level > -200 && std::strcmp(quality_word(level - 1), "weak") != 0) --level;
        return static_cast<double>(level);
    }();
    return threshold;
}

}  // namespace airplot

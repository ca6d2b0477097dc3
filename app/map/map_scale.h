// SPDX-License-Identifier: MIT
#pragma once

// The map's colour scale: one fixed scale for every survey, so that two maps compare.

#include <array>
#include <vector>

#include "toolkit/render/rgb.h"

namespace airplot {

struct ScaleStop {
    int dbm;
    tilekit::Rgb colour;
};

// Strongest first; at and above the first stop its colour, at and below the last its colour,
// linear in RGB between two stops.
inline constexpr std::array<ScaleStop, 6> map_scale_stops = {{
    {-30, {0x1a, 0x98, 0x50}},
    {-50, {0x66, 0xbd, 0x63}},
    {-60, {0xd9, 0xef, 0x8b}},
    {-70, {0xfe, 0xe0, 0x8b}},
    {-80, {0xfc, 0x8d, 0x59}},
    {-90, {0xd7, 0x30, 0x27}},
}};

// The colour of `dbm` on the scale, each channel rounded half away from zero.
tilekit::Rgb map_colour(double dbm);

// map_colour looked up at steps of 1/64 dB, for the millions of pixels of a map: the colour of
// the nearest step, the stops themselves and every whole dBm exactly.
class MapColours {
  public:
    MapColours();
    tilekit::Rgb operator()(double dbm) const {
        const double step = (dbm - lowest_) * steps_per_dbm;
        if (!(step > 0)) return table_.front();  // NaN, should one come, too
        if (step >= static_cast<double>(table_.size() - 1)) return table_.back();
        return table_[static_cast<std::size_t>(step + 0.5)];
    }

  private:
    static constexpr int steps_per_dbm = 64;
    double lowest_;
    std::vector<tilekit::Rgb> table_;  // from the last stop to the first
};

// A spot without any reading counts as this level, so that it shows as dead, not as a hole.
inline constexpr double dead_spot_dbm = -95;

// The share of the map that is covered counts the levels at "fair" or better, as the quality
// words of readings say: the levels at or above this one.
double fair_threshold_dbm();

// Whether the field's `dbm` is at fair_threshold_dbm or above; a mean of levels at the
// threshold itself, a rounding error below it, counts as at it.
inline bool fair_or_better(double dbm) {
    static const double threshold = fair_threshold_dbm() - 1e-9;
    return dbm >= threshold;
}

}  // namespace airplot

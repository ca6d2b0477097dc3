// SPDX-License-Identifier: MIT
#pragma once

// The survey's heat map as one pure drawing from plain values to an RGB picture: the field of
// the spots' levels over the plan, each spot's marker and label, and the legend. The report
// writes it to a file; a window can show the same picture.

#include <optional>
#include <span>
#include <string>

#include "app/image/rgb_image.h"

namespace airplot {

struct MapSpot {
    std::string place;
    double x = 0;  // plan pixels, origin top left
    double y = 0;
    std::optional<double> median_dbm;  // none: no reading there (only gaps, or no rows at all)
};

// Where plan pixels land in the picture: picture = (plan - origin) * scale.
struct MapView {
    double origin_x = 0;
    double origin_y = 0;
    double scale = 1;
};

struct MapOptions {
    double radius = 0;  // R in plan pixels, above 0
    MapView view;
    bool legend = true;  // the strip below the plan
};

// What the field covers, in pixels of the picture.
struct MapCoverage {
    long long mapped_pixels = 0;  // within R of some spot
    long long fair_pixels = 0;    // of those, at "fair" or better
};

// The level a spot counts with in the field: its median, or dead_spot_dbm without one.
double spot_level(const MapSpot& spot);

// "kitchen -56 dBm" (the median rounded half away from zero), or "attic no signal".
std::string spot_label(const MapSpot& spot);

// The spot with the lowest level (the first of equals); null when there is none.
const MapSpot* weakest_spot(std::span<const MapSpot> spots);

// The map over `plan`, the picture under it at the view's scale: where some spot is within R,
// the scale's colour of the field's level at map_alpha; beyond R of every spot the plan as it
// is. Each spot is a dark ring of 4 px radius, or a red cross without a median, with its label
// beside it. With the legend the picture grows by map_legend_height rows below the plan (into
// room the plan's pixels may have reserved) and, on a plan narrower than
// map_legend_min_width, to that width, white beside the plan.
RgbImage draw_heat_map(RgbImage plan, std::span<const MapSpot> spots, const MapOptions& options,
                       MapCoverage* coverage = nullptr);

// What the map is drawn over without a floor plan: white, the spots' bounding box and a
// margin of 10% of its size on each side (at least 40 px), at most floor_plan_max_side on a
// side; its pixels reserve `spare_rows` rows below.
struct MapCanvas {
    RgbImage plan;
    MapView view;
};
MapCanvas blank_map_canvas(std::span<const MapSpot> spots, int spare_rows = 0);

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

// Where a floor plan goes in a window's rectangle: scaled to fit with its aspect kept, the
// map's legend under it where there is room, and the mapping between the window's pixels and
// the plan's both ways.

#include <optional>

#include "app/map/heat_map.h"
#include "app/survey/places_file.h"

namespace airplot {

// A rectangle of window pixels.
struct PlanArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Below this height the plan is shown without the legend strip.
inline constexpr int least_plan_height_with_legend = 48;

struct PlanFit {
    double scale = 0;  // window pixels per plan pixel; 0: nothing fits
    int x = 0;         // where the plan's top left corner is shown
    int y = 0;
    int width = 0;  // the plan as shown
    int height = 0;
    bool legend = false;  // the legend strip goes under the plan
    // The picture draw_heat_map makes of the shown plan (with its legend), from (x, y).
    int picture_width = 0;
    int picture_height = 0;

    bool shown() const { return scale > 0; }
    friend bool operator==(const PlanFit&, const PlanFit&) = default;
};

// The plan of `plan_width` x `plan_height` pixels scaled to the largest size that fits `area`
// (larger or smaller than itself), centred. The legend goes under it where the area is at least
// map_legend_min_width wide and the plan keeps least_plan_height_with_legend rows beside it.
PlanFit fit_plan(int plan_width, int plan_height, const PlanArea& area);

// What draw_heat_map is given to draw the plan's spots over the shown plan.
MapView map_view(const PlanFit& fit);

struct WindowPoint {
    double x = 0;
    double y = 0;
};

// Where the middle of plan pixel (x, y) is shown, where draw_heat_map puts a spot there.
WindowPoint to_window(const PlanFit& fit, double plan_x, double plan_y);

// The plan pixel shown at window pixel (x, y); none outside the plan as shown (the legend and
// the margins included).
std::optional<PlacePosition> to_plan(const PlanFit& fit, int plan_width, int plan_height, int x,
                                     int y);

}  // namespace airplot

// SPDX-License-Identifier: MIT
#include "app/plan/plan_fit.h"

#include <algorithm>
#include <cmath>

#include "app/map/map_legend.h"

namespace airplot {
namespace {

// The scale that fits `width` x `height` into `room_width` x `room_height`, and the shown
// size at it (at least a pixel each way).
PlanFit scaled_into(int width, int height, int room_width, int room_height) {
    PlanFit fit;
    if (width <= 0 || height <= 0 || room_width <= 0 || room_height <= 0) return fit;
    fit.scale = std::min(static_cast<double>(room_width) / width,
                         static_cast<double>(room_height) / height);
    fit.width = std::clamp(static_cast<int>(std::lround(width * fit.scale)), 1, room_width);
    fit.height = std::clamp(static_cast<int>(std::lround(height * fit.scale)), 1, room_height);
    return fit;
}

}  // namespace

PlanFit fit_plan(int plan_width, int plan_height, const PlanArea& area) {
    const int beside_legend = area.height - map_legend_height;
    const bool legend =
        area.width >= map_legend_min_width && beside_legend >= least_plan_height_with_legend;
    PlanFit fit =
        scaled_into(plan_width, plan_height, area.width, legend ? beside_legend : area.height);
    if (!fit.shown()) return fit;
    fit.legend = legend;
    fit.picture_width = legend ? std::max(fit.width, map_legend_min_width) : fit.width;
    fit.picture_height = fit.height + (legend ? map_legend_height : 0);
    fit.x = area.x + (area.width - fit.picture_width) / 2;
    fit.y = area.y + (area.height - fit.picture_height) / 2;
    return fit;
}

// Pixel centres at whole numbers, as the map draws: plan pixel p is shown on the window
// pixels from p * scale to (p + 1) * scale, whose middle is (p + 0.5) * scale - 0.5.
MapView map_view(const PlanFit& fit) {
    const double origin = 0.5 / fit.scale - 0.5;
    return {origin, origin, fit.scale};
}

WindowPoint to_window(const PlanFit& fit, double plan_x, double plan_y) {
    return {fit.x + (plan_x + 0.5) * fit.scale - 0.5, fit.y + (plan_y + 0.5) * fit.scale - 0.5};
}

std::optional<PlacePosition> to_plan(const PlanFit& fit, int plan_width, int plan_height, int x,
                                     int y) {
    if (!fit.shown() || x < fit.x || y < fit.y || x >= fit.x + fit.width || y >= fit.y + fit.height)
        return std::nullopt;
    // The plan pixel shown under the middle of the window pixel.
    auto plan_pixel = [&](int window, int origin, int side) {
        return std::clamp(static_cast<int>(std::floor((window - origin + 0.5) / fit.scale)), 0,
                          side - 1);
    };
    return PlacePosition{plan_pixel(x, fit.x, plan_width), plan_pixel(y, fit.y, plan_height)};
}

}  // namespace airplot

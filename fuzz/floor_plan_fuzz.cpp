// SPDX-License-Identifier: MIT
// Floor plans from any bytes, decoded with libpng or libjpeg (up to 512 px on a side, to keep
// runs fast): a result is a value, never a crash, an exit or a leak. A decoded plan has exactly
// its pixels and gets the heat map drawn over it, with spots, levels, labels and a radius taken
// from the input's last bytes, some of them off the plan.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/image/floor_plan.h"
#include "app/map/heat_map.h"
#include "app/map/map_legend.h"

namespace {

constexpr int largest_side = 512;

bool starts_with(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

std::vector<airplot::MapSpot> spots_of(std::span<const std::uint8_t> tail, int width, int height) {
    std::vector<airplot::MapSpot> spots;
    for (std::size_t at = 0; at + 4 <= tail.size() && spots.size() < 4; at += 4) {
        airplot::MapSpot spot;
        spot.place = std::string(reinterpret_cast<const char*>(&tail[at]), 4);
        spot.x = (tail[at] - 32) * width / 192.0;
        spot.y = (tail[at + 1] - 32) * height / 192.0;
        if (tail[at + 2] != 0) spot.median_dbm = -(tail[at + 2] % 128) + tail[at + 3] / 256.0;
        spots.push_back(spot);
    }
    return spots;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    airplot::RgbImage plan;
    std::string error;
    airplot::FloorPlanLimits limits;
    limits.max_side = largest_side;
    limits.spare_rows = airplot::map_legend_height;
    if (!airplot::decode_floor_plan(bytes, "fuzz", plan, error, limits)) {
        if (!starts_with(error, "cannot read floor plan fuzz: ") &&
            !starts_with(error, "floor plan fuzz is "))
            std::abort();
        if (plan.width != 0 || !plan.pixels.empty()) std::abort();
        return 0;
    }
    const int width = plan.width, height = plan.height;
    if (width < 1 || height < 1 || width > largest_side || height > largest_side ||
        plan.pixels.size() != static_cast<std::size_t>(width) * height * 3)
        std::abort();
    const std::span<const std::uint8_t> tail = bytes.last(std::min<std::size_t>(size, 16));
    const std::vector<airplot::MapSpot> spots = spots_of(tail, width, height);
    airplot::MapOptions options;
    options.radius = 1 + tail[0] % 96;
    const airplot::RgbImage map = airplot::draw_heat_map(std::move(plan), spots, options);
    const int map_width = std::max(width, airplot::map_legend_min_width);
    if (map.width != map_width || map.height != height + airplot::map_legend_height ||
        map.pixels.size() != static_cast<std::size_t>(map_width) * map.height * 3)
        std::abort();
    return 0;
}

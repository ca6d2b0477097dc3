// SPDX-License-Identifier: MIT
#include "app/map/heat_map.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "app/image/floor_plan.h"
#include "app/map/map_field.h"
#include "app/map/map_font.h"
#include "app/map/map_legend.h"
#include "app/map/map_scale.h"
#include "app/map/map_style.h"

namespace airplot {
namespace {

// Draws survey spots over a plan in layers: the blended level field first, then the markers, then
// the labels, and the legend last, so that each later layer stays readable on the earlier ones.
// Spots are kept in plan pixels and pass through in_picture before anything is drawn. The plan's
// size is taken before the picture grows for the legend, and the field and the label placement
// work within that size. A canvas from blank_map_canvas supplies both the picture and the matching
// view when there is no floor plan.
constexpr double ring_radius = 4;
constexpr double cross_arm = 4;
constexpr int label_gap = 8;  // from the spot's centre to its label
constexpr double canvas_margin_share = 0.1;
constexpr double canvas_least_margin = 40;

struct Placed {
    double x;
    double y;
};

// The result is not rounded and may lie outside the picture. With an origin of 10 and a scale of
// 2, a spot at 15 lands at 10.
Placed in_picture(const MapSpot& spot, const MapView& view) {
    return {(spot.x - view.origin_x) * view.scale, (spot.y - view.origin_y) * view.scale};
}

// `colour` over pixel (x, y) by `share` (0 to 1).
void blend_pixel(RgbImage& image, int x, int y, tilekit::Rgb colour, double share) {
    // Markers near an edge reach past the picture, so pixels outside it are dropped here rather
    // than by the callers.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height || share <= 0) return;
    const tilekit::Rgb under = pixel_colour(image, x, y);
    // The share is capped because draw_ring passes up to 1.5. The added 0.5 makes the truncation
    // round to nearest: from 200 towards 100 by 0.25 is 175.5, stored as 175.
    auto mix = [share](int from, int to) {
        return static_cast<int>(from + (to - from) * std::min(share, 1.0) + 0.5);
    };
    put_pixel(
        image, x, y,
        {mix(under.red, colour.red), mix(under.green, colour.green), mix(under.blue, colour.blue)});
}

// Grows the picture by the legend's rows and to the legend's width, the new pixels white.
void make_room_for_legend(RgbImage& image) {
    const int width = std::max(image.width, map_legend_min_width);
    const int height = image.height + map_legend_height;
    const std::size_t row = static_cast<std::size_t>(image.width) * 3;
    // With the width unchanged the rows keep their offsets, so the white rows can simply be
    // appended, without a reallocation where the pixels have reserved the room.
    if (width == image.width) {
        image.pixels.resize(row * static_cast<std::size_t>(height), 255);
        image.height = height;
        return;
    }
    // A new width moves the start of every row but the first, so the old rows are copied one by
    // one to the left edge of a white picture.
    RgbImage wider{width, height,
                   std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3, 255)};
    for (int y = 0; y < image.height; ++y) std::copy_n(image.at(0, y), row, wider.at(0, y));
    image = std::move(wider);
}

// Turns the spots and the radius into picture units, then colours the plan row by row and counts
// what it colours. `width` and `height` are the plan's, which can be smaller than the image's once
// there is room for the legend.
MapCoverage draw_field(RgbImage& image, int width, int height, std::span<const MapSpot> spots,
                       const MapOptions& options) {
    std::vector<FieldPoint> points;
    for (const MapSpot& spot : spots) {
        const Placed at = in_picture(spot, options.view);
        points.push_back({at.x, at.y, spot_level(spot)});
    }
    FieldRows field(points, options.radius * options.view.scale, width);
    std::vector<double> levels(static_cast<std::size_t>(width));
    const MapColours colours;
    MapCoverage coverage;
    for (int y = 0; y < height; ++y) {
        // No spot reaches this row. `levels` then still holds an earlier row's values and must not
        // be read.
        if (!field.row(y, levels)) continue;
        std::uint8_t* pixel = image.at(0, y);
        for (int x = 0; x < width; ++x, pixel += 3) {
            const double level = levels[static_cast<std::size_t>(x)];
            // NaN marks a pixel beyond the radius of every spot: it keeps the plan's colour and is
            // not counted.
            if (std::isnan(level)) continue;
            ++coverage.mapped_pixels;
            if (fair_or_better(level)) ++coverage.fair_pixels;
            const tilekit::Rgb blended = over_plan({pixel[0], pixel[1], pixel[2]}, colours(level));
            pixel[0] = static_cast<std::uint8_t>(blended.red);
            pixel[1] = static_cast<std::uint8_t>(blended.green);
            pixel[2] = static_cast<std::uint8_t>(blended.blue);
        }
    }
    return coverage;
}

void draw_ring(RgbImage& image, Placed at) {
    // The ink ends 5.5 pixels from the centre, and rounding the centre moves the box by up to half
    // a pixel, so 6 pixels each way hold the whole ring.
    const int reach = static_cast<int>(ring_radius) + 2;
    const int cx = static_cast<int>(std::lround(at.x)), cy = static_cast<int>(std::lround(at.y));
    for (int y = cy - reach; y <= cy + reach; ++y)
        for (int x = cx - reach; x <= cx + reach; ++x) {
            // Measured from the unrounded centre, so the ring sits at the spot's position to a
            // fraction of a pixel.
            const double distance = std::hypot(x - at.x, y - at.y);
            // Full ink within half a pixel of the circle, fading out over the next pixel.
            blend_pixel(image, x, y, map_ink, 1.5 - std::abs(distance - ring_radius));
        }
}

// Two diagonal strokes, red on a dark outline so that they show on the red of a dead area.
void draw_cross(RgbImage& image, Placed at) {
    const int cx = static_cast<int>(std::lround(at.x)), cy = static_cast<int>(std::lround(at.y));
    // The wider and longer dark stroke has to come first, as the red one is painted over its
    // middle.
    for (const auto& [colour, width, reach] :
         {std::tuple{map_ink, 1.6, cross_arm + 1}, std::tuple{map_dead, 0.8, cross_arm}}) {
        const int box = static_cast<int>(reach) + 1;
        for (int y = cy - box; y <= cy + box; ++y)
            for (int x = cx - box; x <= cx + box; ++x) {
                const double dx = x - at.x, dy = y - at.y;
                if (std::abs(dx) > reach || std::abs(dy) > reach) continue;
                // The distance to the nearer diagonal. At dx 3 and dy 1 it is 2 / sqrt(2), about
                // 1.41: within the outline's 1.6 but outside the red's 0.8.
                const double off = std::min(std::abs(dx - dy), std::abs(dx + dy)) / std::sqrt(2.0);
                if (off <= width) put_pixel(image, x, y, colour);
            }
    }
}

// A rectangle of the picture, its right and bottom edges outside it.
struct Box {
    int left, top, right, bottom;
};

bool overlap(const Box& a, const Box& b) {
    // Boxes that only share an edge do not overlap, because right and bottom are exclusive.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool inside(const Box& box, int width, int height) {
    return box.left >= 0 && box.top >= 0 && box.right <= width && box.bottom <= height;
}

// The text's box with its halo, its top left corner at (left, top).
Box text_box(int left, int top, const std::string& text) {
    return {left - 1, top - 1, left + map_text_width(text) + 1, top + map_text_height() + 1};
}

// Where each spot's label goes: beside it where it stays on the plan and covers neither a
// label placed before it nor another spot's marker, trying right (centred on the spot's
// height), left, below and above (centred on it); else the first of those on the plan; else
// right. The top left corners of the texts.
std::vector<std::pair<int, int>> place_labels(const std::vector<Placed>& at,
                                              const std::vector<std::string>& texts, int width,
                                              int height) {
    const int reach = static_cast<int>(ring_radius) + 2;
    // The markers' boxes come first, in the order of the spots, so taken[i] is spot i's own
    // marker; the labels' boxes follow as they are placed. The search below relies on that order.
    std::vector<Box> taken;
    for (const Placed& spot : at) {
        const int cx = static_cast<int>(std::lround(spot.x));
        const int cy = static_cast<int>(std::lround(spot.y));
        // The extra 1 makes the edge exclusive: a marker centred at 50 covers 44 to 56, stored as
        // 44 and 57.
        taken.push_back({cx - reach, cy - reach, cx + reach + 1, cy + reach + 1});
    }
    std::vector<std::pair<int, int>> corners;
    for (std::size_t i = 0; i < at.size(); ++i) {
        const int cx = static_cast<int>(std::lround(at[i].x));
        const int cy = static_cast<int>(std::lround(at[i].y));
        const int text_width = map_text_width(texts[i]), text_height = map_text_height();
        const std::pair<int, int> candidates[] = {
            {cx + label_gap, cy - text_height / 2},
            {cx - label_gap - text_width, cy - text_height / 2},
            {cx - text_width / 2, cy + label_gap},
            {cx - text_width / 2, cy - label_gap - text_height},
        };
        const std::pair<int, int>* chosen = nullptr;
        const std::pair<int, int>* on_plan = nullptr;
        for (const auto& corner : candidates) {
            const Box box = text_box(corner.first, corner.second, texts[i]);
            if (!inside(box, width, height)) continue;
            // Remembered even if it covers something: a label on the plan that overlaps is
            // preferred to one that is cut off.
            if (!on_plan) on_plan = &corner;
            const bool free = std::none_of(taken.begin(), taken.end(), [&](const Box& other) {
                return &other != &taken[i] && overlap(box, other);
            });
            if (free) {
                chosen = &corner;
                break;
            }
        }
        if (!chosen) chosen = on_plan ? on_plan : &candidates[0];
        corners.push_back(*chosen);
        // Later labels have to avoid this one, so spots earlier in the list get the better places.
        taken.push_back(text_box(chosen->first, chosen->second, texts[i]));
    }
    return corners;
}

void draw_labels(RgbImage& image, int width, int height, std::span<const MapSpot> spots,
                 const MapView& view) {
    std::vector<Placed> at;
    std::vector<std::string> texts;
    for (const MapSpot& spot : spots) {
        at.push_back(in_picture(spot, view));
        texts.push_back(spot_label(spot));
    }
    // All corners are settled before any text is drawn, since placement works on boxes and not on
    // the pixels.
    const std::vector<std::pair<int, int>> corners = place_labels(at, texts, width, height);
    for (std::size_t i = 0; i < texts.size(); ++i)
        draw_map_text(image, corners[i].first, corners[i].second, texts[i], map_ink, &map_white);
}

}  // namespace

double spot_level(const MapSpot& spot) {
    // A spot without a median still takes part in the field and in the search for the weakest,
    // with a fixed level in place of a reading.
    return spot.median_dbm ? *spot.median_dbm : dead_spot_dbm;
}

std::string spot_label(const MapSpot& spot) {
    if (!spot.median_dbm) return spot.place + " no signal";
    return spot.place + " " + std::to_string(std::lround(*spot.median_dbm)) + " dBm";
}

// The result points into the caller's spots and is valid only as long as they are.
const MapSpot* weakest_spot(std::span<const MapSpot> spots) {
    const MapSpot* weakest = nullptr;
    for (const MapSpot& spot : spots)
        if (!weakest || spot_level(spot) < spot_level(*weakest)) weakest = &spot;
    return weakest;
}

RgbImage draw_heat_map(RgbImage plan, std::span<const MapSpot> spots, const MapOptions& options,
                       MapCoverage* coverage) {
    // Read before make_room_for_legend changes them; `height` is also the row at which the legend
    // starts.
    const int width = plan.width, height = plan.height;
    if (options.legend) make_room_for_legend(plan);
    const MapCoverage covered = draw_field(plan, width, height, spots, options);
    if (coverage) *coverage = covered;
    for (const MapSpot& spot : spots) {
        const Placed at = in_picture(spot, options.view);
        if (spot.median_dbm)
            draw_ring(plan, at);
        else
            draw_cross(plan, at);
    }
    draw_labels(plan, width, height, spots, options.view);
    if (options.legend) draw_map_legend(plan, height);
    return plan;
}

MapCanvas blank_map_canvas(std::span<const MapSpot> spots, int spare_rows) {
    double left = 0, top = 0, right = 0, bottom = 0;
    for (std::size_t i = 0; i < spots.size(); ++i) {
        const MapSpot& spot = spots[i];
        // The first spot sets the box and the others widen it, so the initial zeros count only
        // when there are no spots. The canvas is then 81 x 81 with its origin at (-40, -40).
        left = i ? std::min(left, spot.x) : spot.x;
        right = i ? std::max(right, spot.x) : spot.x;
        top = i ? std::min(top, spot.y) : spot.y;
        bottom = i ? std::max(bottom, spot.y) : spot.y;
    }
    const double margin_x = std::max((right - left) * canvas_margin_share, canvas_least_margin);
    const double margin_y = std::max((bottom - top) * canvas_margin_share, canvas_least_margin);
    auto side = [](double span, double margin) {
        // Spots from x 100 to 700 get a margin of 60 and a width of 721, the extra pixel making up
        // for the origin being rounded down. The limit is applied as a double, before a very large
        // span could overflow the int. The scale stays 1 even then, so spots beyond the limit fall
        // outside the picture.
        return static_cast<int>(
            std::min(std::ceil(span + 2 * margin) + 1.0, static_cast<double>(floor_plan_max_side)));
    };
    MapCanvas canvas;
    canvas.view = {std::floor(left - margin_x), std::floor(top - margin_y), 1};
    RgbImage& plan = canvas.plan;
    plan.width = side(right - left, margin_x);
    plan.height = side(bottom - top, margin_y);
    const std::size_t row = static_cast<std::size_t>(plan.width) * 3;
    // Reserved before the fill, so that appending the spare rows later does not reallocate the
    // pixels.
    plan.pixels.reserve(row * static_cast<std::size_t>(plan.height + std::max(spare_rows, 0)));
    plan.pixels.assign(row * static_cast<std::size_t>(plan.height), 255);
    return canvas;
}

}  // namespace airplot

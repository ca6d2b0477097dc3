// SPDX-License-Identifier: MIT
#pragma once

// What the map's parts share: its colours, the blend of the scale over the plan, and the
// clipped pixel.

#include <cstdint>

#include "app/image/rgb_image.h"
#include "toolkit/render/rgb.h"

namespace airplot {

// The scale's colour over the plan: enough to read, light enough to see the plan through.
// A fraction, so that the blend of every pixel is whole-number arithmetic.
inline constexpr int map_alpha_numerator = 3;
inline constexpr int map_alpha_denominator = 5;
inline constexpr double map_alpha = double(map_alpha_numerator) / map_alpha_denominator;

inline constexpr tilekit::Rgb map_white{255, 255, 255};
inline constexpr tilekit::Rgb map_ink{0x1e, 0x1e, 0x1e};   // text, ticks and the spots' rings
inline constexpr tilekit::Rgb map_rule{0xb4, 0xb4, 0xb4};  // the line above the legend
inline constexpr tilekit::Rgb map_dead{0xe0, 0x10, 0x10};  // the cross of a spot without signal

// `colour` at map_alpha over `plan`, each channel rounded half up.
inline tilekit::Rgb over_plan(tilekit::Rgb plan, tilekit::Rgb colour) {
    constexpr int over = map_alpha_numerator, under = map_alpha_denominator - over;
    constexpr int whole = 2 * map_alpha_denominator;
    auto mix = [](int below, int above) {
        return (2 * (below * under + above * over) + map_alpha_denominator) / whole;
    };
    return {mix(plan.red, colour.red), mix(plan.green, colour.green), mix(plan.blue, colour.blue)};
}

inline tilekit::Rgb pixel_colour(const RgbImage& image, int x, int y) {
    const std::uint8_t* pixel = image.at(x, y);
    return {pixel[0], pixel[1], pixel[2]};
}

// Sets pixel (x, y); nothing outside the image.
inline void put_pixel(RgbImage& image, int x, int y, tilekit::Rgb colour) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    std::uint8_t* pixel = image.at(x, y);
    pixel[0] = static_cast<std::uint8_t>(colour.red);
    pixel[1] = static_cast<std::uint8_t>(colour.green);
    pixel[2] = static_cast<std::uint8_t>(colour.blue);
}

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

// The strip under a map: the colour scale from -100 to -20 dBm, a tick and its label every
// 10 dBm, and the four quality words over their bands.

#include "app/image/rgb_image.h"

namespace airplot {

inline constexpr int map_legend_height = 56;
// The least width the strip needs for its labels; a narrower map is widened to it.
inline constexpr int map_legend_min_width = 296;
inline constexpr int map_legend_low_dbm = -100;
inline constexpr int map_legend_high_dbm = -20;

// The image column of `dbm` on the strip of an image `width` pixels wide.
int legend_x(int width, double dbm);

// Draws the strip over rows top .. top + map_legend_height - 1 of `image`, across its width.
void draw_map_legend(RgbImage& image, int top);

}  // namespace airplot

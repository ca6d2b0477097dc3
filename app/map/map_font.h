// SPDX-License-Identifier: MIT
#pragma once

// Text on the map without any X server: the 6 x 13 bitmap font of map_font_glyphs.h, drawn
// in software.

#include <string>
#include <string_view>

#include "app/image/rgb_image.h"
#include "toolkit/render/rgb.h"

namespace airplot {

// `text` as the font can show it: one "?" for each UTF-8 character outside printable ASCII.
std::string map_font_text(std::string_view text);

// The width in pixels of `text` as map_font_text shows it.
int map_text_width(std::string_view text);

// The pixel height of a line of text.
int map_text_height();

// Draws `text` with its top left corner at (left, top), clipped to the image; with `halo`,
// every pixel next to a glyph's pixel (the eight around it) first takes the halo colour, so
// the text reads on any background.
void draw_map_text(RgbImage& image, int left, int top, std::string_view text, tilekit::Rgb ink,
                   const tilekit::Rgb* halo = nullptr);

}  // namespace airplot

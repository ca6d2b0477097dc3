// SPDX-License-Identifier: MIT
#include "app/map/map_font.h"

#include "app/map/map_font_glyphs.h"
#include "app/map/map_style.h"

namespace airplot {
namespace {

// Draws text from a table of glyph bitmaps, one byte for each pixel row. draw_map_text and
// map_text_width both pass their text through map_font_text first, so the measured width matches
// what is drawn, and glyph_pixel, which does not check its character, gets only those in the
// table. Pixels outside a glyph's cell read as unset, which lets near_glyph probe across the
// edges.
bool glyph_pixel(char c, int x, int y) {
    if (x < 0 || x >= map_font_width || y < 0 || y >= map_font_height) return false;
    const std::uint8_t bits = map_font_glyphs[c - map_font_first][y];
    // The top bit is the leftmost pixel: x = 0 reads bit 7, x = 5 reads bit 2.
    return (bits >> (7 - x)) & 1;
}

bool near_glyph(char c, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (glyph_pixel(c, x + dx, y + dy)) return true;
    return false;
}

}  // namespace

std::string map_font_text(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 && byte < 0xc0) continue;  // a continuation byte of the character before
        // The lead byte stands for the whole character: 0xc3 0xa9 gives one "?".
        shown += c >= map_font_first && c <= map_font_last ? c : '?';
    }
    return shown;
}

int map_text_width(std::string_view text) {
    return static_cast<int>(map_font_text(text).size()) * map_font_width;
}

int map_text_height() {
    return map_font_height;
}

void draw_map_text(RgbImage& image, int left, int top, std::string_view text, tilekit::Rgb ink,
                   const tilekit::Rgb* halo) {
    const std::string shown = map_font_text(text);
    // The halo of the whole text goes down before the ink; glyph by glyph, the next one's halo
    // could cover ink at the edge of the last.
    for (const int pass : {0, 1}) {
        if (pass == 0 && !halo) continue;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const int x0 = left + static_cast<int>(i) * map_font_width;
            if (x0 + map_font_width < 0 || x0 - 1 > image.width) continue;
            for (int y = -1; y <= map_font_height; ++y)
                for (int x = -1; x <= map_font_width; ++x) {
                    if (pass == 0 && near_glyph(shown[i], x, y))
                        put_pixel(image, x0 + x, top + y, *halo);
                    else if (pass == 1 && glyph_pixel(shown[i], x, y))
                        put_pixel(image, x0 + x, top + y, ink);
                }
        }
    }
}

}  // namespace airplot

// SPDX-License-Identifier: MIT
#include "app/map/map_legend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "app/core/signal_stats.h"
#include "app/map/map_font.h"
#include "app/map/map_scale.h"
#include "app/map/map_style.h"

namespace airplot {
namespace {

// Draws the colour strip with its ticks, labels and quality words. legend_x and draw_bar both take
// the strip's length from bar_length, so a level's tick, word and colour line up. The vertical
// constants are offsets from the `top` passed in, and put_pixel clips what falls outside the
// image.
constexpr int left_margin = 16;  // half of "-100" fits left of the strip's start
constexpr int unit_space = 40;   // " dBm" after the strip's end
constexpr int longest_bar = 640;
constexpr int words_top = 6;
constexpr int bar_top = 22;
constexpr int bar_height = 14;
constexpr int tick_length = 4;
// 22 + 14 + 4 = 40: a label 13 pixels high ends at row 52, inside the 56 of map_legend_height.
constexpr int labels_top = bar_top + bar_height + tick_length;
constexpr int tick_step_dbm = 10;

int bar_length(int width) {
    // Width less both margins, kept to 240..640: 400 gives 344, 1000 gives 640. An image too
    // narrow for 240 has the end of its bar clipped.
    return std::clamp(width - left_margin - unit_space,
                      map_legend_min_width - left_margin - unit_space, longest_bar);
}

void fill_rows(RgbImage& image, int top, int rows, tilekit::Rgb colour) {
    for (int y = std::max(top, 0); y < std::min(top + rows, image.height); ++y)
        for (int x = 0; x < image.width; ++x) put_pixel(image, x, y, colour);
}

void draw_bar(RgbImage& image, int top) {
    const int length = bar_length(image.width);
    const double span = map_legend_high_dbm - map_legend_low_dbm;
    for (int i = 0; i < length; ++i) {
        // The level at the column's middle: with 240 columns the first is -100 + 0.5 * 80 / 240,
        // about -99.83.
        const double dbm = map_legend_low_dbm + (i + 0.5) * span / length;
        const tilekit::Rgb colour = over_plan(map_white, map_colour(dbm));
        for (int y = top + bar_top; y < top + bar_top + bar_height; ++y)
            put_pixel(image, left_margin + i, y, colour);
    }
    draw_map_text(image, left_margin + length + 8,
                  top + bar_top + (bar_height - map_text_height()) / 2, "dBm", map_ink);
}

void draw_ticks(RgbImage& image, int top) {
    for (int dbm = map_legend_low_dbm; dbm <= map_legend_high_dbm; dbm += tick_step_dbm) {
        const int x = legend_x(image.width, dbm);
        for (int y = top + bar_top + bar_height; y < top + labels_top; ++y)
            put_pixel(image, x, y, map_ink);
        const std::string label = std::to_string(dbm);
        draw_map_text(image, x - map_text_width(label) / 2, top + labels_top, label, map_ink);
    }
}

// Each quality word over the levels that have it, as the readings' words say.
void draw_words(RgbImage& image, int top) {
    int start = map_legend_low_dbm;
    // A word is drawn once the next level's word differs, centred between its band's first column
    // and the next band's. The loop runs one past the high end to close the last band, and
    // quality_word is not asked about that extra level.
    for (int dbm = map_legend_low_dbm + 1; dbm <= map_legend_high_dbm + 1; ++dbm) {
        const char* word = quality_word(start);
        if (dbm <= map_legend_high_dbm && std::strcmp(quality_word(dbm), word) == 0) continue;
        const int centre = (legend_x(image.width, start) + legend_x(image.width, dbm)) / 2;
        draw_map_text(image, centre - map_text_width(word) / 2, top + words_top, word, map_ink);
        start = dbm;
    }
}

}  // namespace

int legend_x(int width, double dbm) {
    // At width 296 the bar has 240 pixels, so -60 dBm is share 0.5 and column 16 + 120 = 136. A
    // level off the scale is not clamped and lands beside the bar.
    const double share = (dbm - map_legend_low_dbm) / (map_legend_high_dbm - map_legend_low_dbm);
    return left_margin + static_cast<int>(std::lround(share * bar_length(width)));
}

void draw_map_legend(RgbImage& image, int top) {
    // The fill covers every row of the strip, so it must come before the rule and the rest.
    fill_rows(image, top, map_legend_height, map_white);
    fill_rows(image, top, 1, map_rule);
    draw_bar(image, top);
    draw_ticks(image, top);
    draw_words(image, top);
}

}  // namespace airplot

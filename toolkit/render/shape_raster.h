// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/render/rgb.h"

namespace tilekit {

struct ShapeStyle;

// Everything that determines a rasterised shape; compared field by field.
struct ShapeKey {
    int width = 0;
    int height = 0;
    int radius = 0;
    int border_width = 0;
    int shadow_offset = 0;
    int shadow_blur = 0;
    double shadow_alpha = 0.0;  // shadow factor x ShapeStyle shadow_alpha
    Rgb top_rgb;
    Rgb bottom_rgb;
    Rgb border_rgb;
    Rgb backdrop_rgb;

    friend bool operator==(const ShapeKey&, const ShapeKey&) = default;
};

struct ShapeKeyHash {
    std::size_t operator()(const ShapeKey& key) const;
};

// Row-major words: alpha in bits 24..31, then red, green, blue; colour not premultiplied.
struct ShapeImage {
    ShapeKey key;
    std::vector<std::uint32_t> pixels;
    int image_width = 0;   // width + 2 x margin
    int image_height = 0;  // height + 2 x margin
    int margin = 0;
};

// Larger images are refused: X cannot address them and they would not fit in memory.
inline constexpr int max_shape_image_side = 32767;
inline constexpr long long max_shape_image_pixels = 1LL << 25;

// The key for a width x height shape drawn with `style`; the radius is limited to half the
// shorter side.
ShapeKey make_shape_key(int width, int height, int radius, Rgb top_rgb, Rgb bottom_rgb,
                        Rgb border_rgb, double shadow_factor, const ShapeStyle& style);

int shape_margin(const ShapeKey& key);

// The rows under a face that its shadow can darken: none from this many rows below its bottom
// on (the shadow is the face moved down by `offset` and blurred by half of `blur` around it).
int shadow_depth(int offset, int blur);

// False for a size of 0 or less or beyond the limits above.
bool shape_image_size(const ShapeKey& key, int& image_width, int& image_height);

// Empty pixels when shape_image_size refuses the key.
ShapeImage rasterize_shape(const ShapeKey& key);

// The same shape composed onto key.backdrop_rgb: 0x00RRGGBB words, image-sized (empty when
// refused).
std::vector<std::uint32_t> rasterize_opaque(const ShapeKey& key);

// One shape word over a window colour (low 24 bits), giving 0x00RRGGBB.
std::uint32_t composite_pixel(std::uint32_t shape_word, std::uint32_t window_pixel);

// composite_pixel over `count` words; `window` and `out` may be the same row.
void composite_row(const std::uint32_t* shape, const std::uint32_t* window, std::uint32_t* out,
                   int count);

}  // namespace tilekit

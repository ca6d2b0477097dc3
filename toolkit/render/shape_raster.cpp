// SPDX-License-Identifier: MIT
#include "toolkit/render/shape_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "toolkit/render/settings.h"

namespace tilekit {
namespace {

// Computes the pixels of a rounded box with a vertical gradient, a border and a soft shadow, all
// in memory and without the X server. A ShapeKey from make_shape_key holds every input;
// shape_image_size accepts or refuses its size, ShapeGeometry prepares the row and column terms,
// and rasterize fills the image row by row. The result is either words with opacity in the top
// byte, which composite_pixel and composite_row later blend over window pixels, or opaque words
// already blended over the key's backdrop colour. ShapeKeyHash lets finished shapes be looked up
// by key.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ULL;
    return h ^ (h >> 29);
}

// Channels of 0..255 land in separate bit ranges, so different colours give different numbers. The
// cast to 32 bits first keeps a negative channel from spreading its sign over the upper half.
std::uint64_t rgb_bits(Rgb c) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.red)) << 42) ^
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.green)) << 21) ^
           static_cast<std::uint32_t>(c.blue);
}

// lround without the library call; the arguments here are small and finite.
inline int round_half_away(double v) {
    // For -2.5 this gives -2 with a rest of -0.5, hence -3; for 2.5 it gives 3.
    int i = static_cast<int>(v);  // truncates toward zero
    double rest = v - i;          // exact for |v| < 2^31
    if (rest >= 0.5) return i + 1;
    if (rest <= -0.5) return i - 1;
    return i;
}

// The clamp keeps an out-of-range channel from spilling into its neighbour when pack joins the
// bytes.
inline std::uint32_t to_byte(int v) {
    return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

inline std::uint32_t pack(int red, int green, int blue) {
    return to_byte(red) << 16 | to_byte(green) << 8 | to_byte(blue);
}

inline double smoothstep(double u) {
    if (u <= 0) return 0;
    if (u >= 1) return 1;
    return u * u * (3 - 2 * u);
}

// Signed distance of a pixel centre to the rounded box from its per-axis offsets.
inline double box_distance(double qx, double qy, double radius) {
    // Both offsets are measured from the box shrunk by the radius on each side. In a 20 x 10 box
    // with radius 4, the corner pixel has offsets 3.5 and 3.5, so its distance is sqrt(24.5) - 4,
    // about 0.95: outside. Where both offsets are negative, the larger one gives the depth inside.
    double mx = std::max(qx, 0.0);
    double my = std::max(qy, 0.0);
    return std::sqrt(mx * mx + my * my) + std::min(std::max(qx, qy), 0.0) - radius;
}

// The per-column and per-row terms of the distance, and the row colours, computed once.
struct ShapeGeometry {
    int width, height, radius, border, margin;
    int image_width, image_height;
    // The order matters: members are initialised as declared, and shadow_cutoff is computed from
    // shadow_divisor.
    double shadow_alpha, shadow_divisor, shadow_cutoff;
    int shadow_offset;
    std::vector<double> qx;         // per image column
    std::vector<double> qy;         // per image row, the shape itself
    std::vector<double> qy_shadow;  // per image row, the shape moved down by the offset
    std::vector<Rgb> row_rgb;       // per image row

    // The sizes must come from a successful shape_image_size for the same key. A blur of 0 or less
    // becomes a divisor of 1, which avoids a division by zero and leaves a shadow edge one pixel
    // wide.
    explicit ShapeGeometry(const ShapeKey& key, int iw, int ih)
        : width(key.width),
          height(key.height),
          radius(key.radius),
          border(key.border_width),
          margin(shape_margin(key)),
          image_width(iw),
          image_height(ih),
          shadow_alpha(key.shadow_alpha),
          shadow_divisor(key.shadow_blur > 0 ? key.shadow_blur : 1),
          shadow_cutoff(0.5 * shadow_divisor),
          shadow_offset(key.shadow_offset) {
        const double half_w = width / 2.0, half_h = height / 2.0;
        qx.resize(image_width);
        for (int i = 0; i < image_width; ++i) {
            int x = i - margin;
            qx[i] = std::fabs(x + 0.5 - half_w) - (half_w - radius);
        }
        qy.resize(image_height);
        qy_shadow.resize(image_height);
        row_rgb.resize(image_height);
        for (int j = 0; j < image_height; ++j) {
            int y = j - margin;
            qy[j] = std::fabs(y + 0.5 - half_h) - (half_h - radius);
            qy_shadow[j] = std::fabs(y - shadow_offset + 0.5 - half_h) - (half_h - radius);
            // Rows in the margin lie outside 0..height - 1, so t is clamped to the end colours,
            // and a single-row shape takes the top colour instead of dividing by zero. With height
            // 11 and red going from 0 to 100, row 3 has t 0.3 and red 30.
            double t = height < 2 ? 0.0 : static_cast<double>(y) / (height - 1);
            t = std::clamp(t, 0.0, 1.0);
            const Rgb& a = key.top_rgb;
            const Rgb& b = key.bottom_rgb;
            row_rgb[j] = {round_half_away(a.red + (b.red - a.red) * t),
                          round_half_away(a.green + (b.green - a.green) * t),
                          round_half_away(a.blue + (b.blue - a.blue) * t)};
        }
    }

    // Columns [begin, end) of image row j that take the interior shortcut; empty when none.
    void shortcut_columns(int j, int& begin, int& end) const {
        int y = j - margin;
        begin = end = 0;
        // Inside these rows and columns a pixel lies past the corner arcs and deeper than the
        // border, so it is simply the row colour at full coverage. With width 100, radius 10 and
        // border 1, shape columns 11 to 88 qualify. A 32 x 32 shape with radius 16 has none, as 17
        // is not below 15.
        if (!(border < y && y < height - border - 1)) return;
        int lowest = std::max(radius, border) + 1;                       // x > R and x > B
        int highest = std::min(width - radius - 1, width - border - 1);  // x < both
        if (lowest >= highest) return;
        begin = lowest + margin;
        end = highest + margin;
    }

    // max(qx, qy) - R never exceeds the distance: the terms are multiples of one half, so every
    // square and sum is exact. Pixels that it already puts beyond the shadow or the edge are
    // settled without a square root.
    double lower_distance(int i, double qy_j) const { return std::max(qx[i], qy_j) - radius; }

    double shadow_at(int i, int j) const {
        if (!(shadow_alpha > 0)) return 0;
        // u <= 0; the divisor is a whole number, so the quotient cannot round onto one half.
        if (lower_distance(i, qy_shadow[j]) >= shadow_cutoff) return 0;
        // The shadow fades across one blur width centred on the moved shape's edge. With blur 16
        // and distance 4, u is 0.25 and smoothstep gives 0.15625; an alpha of 0.45 makes that
        // about 0.07.
        double u = 0.5 - box_distance(qx[i], qy_shadow[j], radius) / shadow_divisor;
        double a = shadow_alpha * smoothstep(u);
        // An opacity beyond 0..1 (a shadow factor above 1 / shadow_alpha) would overflow the
        // alpha byte.
        if (!(a > 0)) return 0;
        return a > 1 ? 1 : a;
    }

    Rgb edge_colour(int j, double d, Rgb border_rgb) const {
        Rgb c = row_rgb[j];
        if (border > 0 && d > -border) {
            // The colour runs from the row colour at depth `border` to the full border colour at
            // the edge. With border 2 and d -0.5, k is 0.75, so red 100 under a border red of 200
            // becomes 175.
            double k = std::clamp((d + border) / border, 0.0, 1.0);
            c = {round_half_away(c.red + (border_rgb.red - c.red) * k),
                 round_half_away(c.green + (border_rgb.green - c.green) * k),
                 round_half_away(c.blue + (border_rgb.blue - c.blue) * k)};
        }
        return c;
    }
};

std::uint32_t shape_word(const ShapeGeometry& g, int i, int j, Rgb border_rgb) {
    double shadow = g.shadow_at(i, j);
    double d = 0, cov = 0;
    // When the lower bound already rules the shape out, cov stays 0 and the pixel is left to the
    // shadow, which is black with varying opacity.
    if (g.lower_distance(i, g.qy[j]) < 0.5) {
        d = box_distance(g.qx[i], g.qy[j], g.radius);
        cov = std::min(0.5 - d, 1.0);
    }
    if (cov <= 0) {
        if (shadow <= 0) return 0;
        return to_byte(round_half_away(255 * shadow)) << 24;
    }
    Rgb c = g.edge_colour(j, d, border_rgb);
    // The shape lies over a black shadow, so the shadow adds opacity but no colour. Dividing by
    // the total undoes the later multiplication by alpha: with cov 0.5, shadow 0.2 and red 120,
    // the total is 0.6, alpha is 153 and the stored red is 100, which blends in as 60, half of
    // 120.
    double total = shadow * (1 - cov) + cov;
    if (total <= 0) return 0;
    return to_byte(round_half_away(255 * total)) << 24 |
           pack(round_half_away(c.red * cov / total), round_half_away(c.green * cov / total),
                round_half_away(c.blue * cov / total));
}

std::uint32_t opaque_word(const ShapeGeometry& g, int i, int j, Rgb border_rgb, Rgb backdrop) {
    double shadow = g.shadow_at(i, j);
    // The shadow darkens the backdrop first and the shape is then mixed over it: a backdrop red of
    // 100 under shadow 0.2 becomes 80, and a shape red of 120 at cov 0.5 makes it 100.
    Rgb b = {round_half_away(backdrop.red - backdrop.red * shadow),
             round_half_away(backdrop.green - backdrop.green * shadow),
             round_half_away(backdrop.blue - backdrop.blue * shadow)};
    if (g.lower_distance(i, g.qy[j]) >= 0.5) return pack(b.red, b.green, b.blue);
    double d = box_distance(g.qx[i], g.qy[j], g.radius);
    double cov = std::min(0.5 - d, 1.0);
    if (cov <= 0) return pack(b.red, b.green, b.blue);
    Rgb c = g.edge_colour(j, d, border_rgb);
    return pack(round_half_away(b.red + (c.red - b.red) * cov),
                round_half_away(b.green + (c.green - b.green) * cov),
                round_half_away(b.blue + (c.blue - b.blue) * cov));
}

template <bool opaque>
std::vector<std::uint32_t> rasterize(const ShapeKey& key) {
    int iw = 0, ih = 0;
    // A refused size yields an empty vector, which rasterize_shape takes as the sign of failure.
    if (!shape_image_size(key, iw, ih)) return {};
    ShapeGeometry g(key, iw, ih);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(iw) * ih);
    for (int j = 0; j < ih; ++j) {
        std::uint32_t* row = pixels.data() + static_cast<std::size_t>(j) * iw;
        const Rgb& rc = g.row_rgb[j];
        const std::uint32_t inside = (opaque ? 0u : 0xFF000000u) | pack(rc.red, rc.green, rc.blue);
        int begin = 0, end = 0;
        g.shortcut_columns(j, begin, end);
        auto edge = [&](int i) {
            if constexpr (opaque)
                return opaque_word(g, i, j, key.border_rgb, key.backdrop_rgb);
            else
                return shape_word(g, i, j, key.border_rgb);
        };
        // qx, and with it every word, is mirrored about the middle column: the right half is a
        // copy of the left.
        const int half = (iw + 1) / 2;
        const int edge_end = begin < end ? std::min(begin, half) : half;
        for (int i = 0; i < edge_end; ++i) row[i] = edge(i);
        // The shortcut range is symmetric about the middle, so from its first column it runs at
        // least to `half`, and its end need not be checked.
        if (edge_end < half) std::fill(row + edge_end, row + half, inside);
        // For width 5, half is 3: columns 0 to 2 are computed, column 3 copies column 1 and column
        // 4 copies column 0. The middle column of an odd width is not copied.
        std::reverse_copy(row, row + (iw - half), row + half);
    }
    return pixels;
}

}  // namespace

std::size_t ShapeKeyHash::operator()(const ShapeKey& key) const {
    // 0.0 and -0.0 compare equal, so they must hash alike.
    double alpha = key.shadow_alpha == 0 ? 0.0 : key.shadow_alpha;
    std::uint64_t alpha_bits;
    std::memcpy(&alpha_bits, &alpha, sizeof alpha_bits);
    // Each value is mixed into the running state in turn, so a 40 x 20 key and a 20 x 40 key take
    // different paths.
    std::uint64_t h = 0;
    h = mix(h, static_cast<std::uint32_t>(key.width));
    h = mix(h, static_cast<std::uint32_t>(key.height));
    h = mix(h, static_cast<std::uint32_t>(key.radius));
    h = mix(h, static_cast<std::uint32_t>(key.border_width));
    h = mix(h, static_cast<std::uint32_t>(key.shadow_offset));
    h = mix(h, static_cast<std::uint32_t>(key.shadow_blur));
    h = mix(h, alpha_bits);
    h = mix(h, rgb_bits(key.top_rgb));
    h = mix(h, rgb_bits(key.bottom_rgb));
    h = mix(h, rgb_bits(key.border_rgb));
    h = mix(h, rgb_bits(key.backdrop_rgb));
    return static_cast<std::size_t>(h);
}

// The radius is held to half the shorter side, where the corner arcs meet: 40 asked for on a 100 x
// 30 shape becomes 15. The interior shortcut and the distance terms rely on this limit.
ShapeKey make_shape_key(int width, int height, int radius, Rgb top_rgb, Rgb bottom_rgb,
                        Rgb border_rgb, double shadow_factor, const ShapeStyle& style) {
    ShapeKey key;
    key.width = width;
    key.height = height;
    // A negative radius would shrink the shape behind the interior shortcut's back.
    key.radius = std::max(0, std::min(radius, std::min(width, height) / 2));
    key.border_width = style.border_width;
    key.shadow_offset = style.shadow_offset;
    key.shadow_blur = style.shadow_blur;
    // The product may exceed 1; shadow_at caps the opacity for each pixel.
    key.shadow_alpha = shadow_factor * style.shadow_alpha;
    key.top_rgb = top_rgb;
    key.bottom_rgb = bottom_rgb;
    key.border_rgb = border_rgb;
    key.backdrop_rgb = style.backdrop_rgb;
    return key;
}

namespace {

long long wide_margin(const ShapeKey& key) {
    // Without a shadow two pixels are enough. With offset 6 and blur 16 the margin is 24 on all
    // four sides, and a negative offset counts by its size. The wide type lets shape_image_size
    // judge huge values before they are narrowed.
    if (!(key.shadow_alpha > 0)) return 2;
    return std::llabs(static_cast<long long>(key.shadow_offset)) + key.shadow_blur + 2;
}

}  // namespace

int shadow_depth(int offset, int blur) {
    // Offset 6 and blur 16 give 6 + 8 + 1 = 15. An odd blur is halved upwards, and an upward
    // offset counts as zero.
    return std::max(0, offset) + (std::max(blur, 0) + 1) / 2 + 1;
}

int shape_margin(const ShapeKey& key) {
    return static_cast<int>(wide_margin(key));
}

bool shape_image_size(const ShapeKey& key, int& image_width, int& image_height) {
    if (key.width <= 0 || key.height <= 0) return false;
    long long margin = wide_margin(key);
    // A 100 x 40 shape with margin 24 needs 148 x 88. The sides are bounded before they are
    // multiplied, and the outputs are written on success alone.
    long long w = key.width + 2 * margin;
    long long h = key.height + 2 * margin;
    if (w <= 0 || h <= 0 || w > max_shape_image_side || h > max_shape_image_side) return false;
    if (w * h > max_shape_image_pixels) return false;
    image_width = static_cast<int>(w);
    image_height = static_cast<int>(h);
    return true;
}

ShapeImage rasterize_shape(const ShapeKey& key) {
    ShapeImage image;
    image.key = key;
    image.pixels = rasterize<false>(key);
    // For a refused key the image carries the key but no pixels, and its margin and sizes keep
    // their initial values.
    if (!image.pixels.empty()) {
        image.margin = shape_margin(key);
        shape_image_size(key, image.image_width, image.image_height);
    }
    return image;
}

std::vector<std::uint32_t> rasterize_opaque(const ShapeKey& key) {
    return rasterize<true>(key);
}

std::uint32_t composite_pixel(std::uint32_t shape_word, std::uint32_t window_pixel) {
    std::uint32_t a = shape_word >> 24;
    if (a == 255) return shape_word & 0xFFFFFFu;
    if (a == 0) return window_pixel & 0xFFFFFFu;
    std::uint32_t na = 255 - a;
    // With alpha 153, a shape red of 200 over a window red of 50 gives (30600 + 5100) / 255 = 140.
    // The division truncates, which composite_row reproduces exactly.
    std::uint32_t r = (((shape_word >> 16) & 255) * a + ((window_pixel >> 16) & 255) * na) / 255;
    std::uint32_t g = (((shape_word >> 8) & 255) * a + ((window_pixel >> 8) & 255) * na) / 255;
    std::uint32_t b = ((shape_word & 255) * a + (window_pixel & 255) * na) / 255;
    return r << 16 | g << 8 | b;
}

void composite_row(const std::uint32_t* shape, const std::uint32_t* window, std::uint32_t* out,
                   int count) {
    for (int i = 0; i < count; ++i) {
        // Both inputs at i are read before out[i] is written, so `out` may be the same array as
        // either of them.
        const std::uint32_t s = shape[i];
        const std::uint32_t a = s >> 24;
        if (a == 255) {
            out[i] = s & 0xFFFFFFu;
            continue;
        }
        const std::uint32_t w = window[i];
        if (a == 0) {
            out[i] = w & 0xFFFFFFu;
            continue;
        }
        // Red and blue share one word: each product sum is at most 255 x 255 and stays in its
        // own 16 bits, where (x + 1 + (x >> 8)) >> 8 equals x / 255.
        const std::uint32_t na = 255 - a;
        std::uint32_t rb = (s & 0xFF00FFu) * a + (w & 0xFF00FFu) * na;
        std::uint32_t g = ((s >> 8) & 255) * a + ((w >> 8) & 255) * na;
        // The sum 35700 gives (35700 + 1 + 139) >> 8 = 140. The constant adds the 1 to both halves
        // at once, and the masks keep the low bits of red from falling into blue.
        rb = (rb + 0x10001u + ((rb >> 8) & 0xFF00FFu)) >> 8 & 0xFF00FFu;
        g = (g + 1 + (g >> 8)) >> 8;
        out[i] = rb | g << 8;
    }
}

}  // namespace tilekit

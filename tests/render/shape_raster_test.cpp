// SPDX-License-Identifier: MIT
#include "toolkit/render/shape_raster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "toolkit/render/settings.h"

using tilekit::Rgb;
using tilekit::ShapeImage;
using tilekit::ShapeKey;

namespace {

// A nord button face: surface 3b4252 lightened by 0.07 at the top and darkened by 0.05 at the
// bottom, foreground eceff4 as its border, the nord background as backdrop.
const Rgb nord_top{73, 79, 94};
// Darkening scales each channel by 0.95: 59, 66 and 82 give 56.05, 62.7 and 77.9, stored as 56, 63
// and 78. The top colour instead moves 0.07 of the way to white, so 59 gives 59 + 0.07 x 196 =
// 72.7, stored as 73.
const Rgb nord_bottom{56, 63, 78};
const Rgb nord_border{236, 239, 244};
// The same colour as the literal 0x2E3440 that OpaqueVariantOnBackdrop composites onto, so the two
// must change together.
const Rgb nord_background{46, 52, 64};

// Shared starting point of most tests here. The expected pixel words, margins and image sizes are
// worked out from these numbers, so changing one of them invalidates the tables below. Tests that
// need another shape change fields on the returned copy.
ShapeKey button_key(double shadow_alpha = 0.45) {
    ShapeKey key;
    key.width = 120;
    key.height = 34;
    key.radius = 8;
    key.border_width = 1;
    key.shadow_offset = 6;
    key.shadow_blur = 16;
    key.shadow_alpha = shadow_alpha;
    key.top_rgb = nord_top;
    key.bottom_rgb = nord_bottom;
    key.border_rgb = nord_border;
    key.backdrop_rgb = nord_background;
    return key;
}

// The word for shape pixel (x, y); the image starts `margin` pixels above and left of it.
std::uint32_t word_at(const ShapeImage& image, int x, int y) {
    // Valid coordinates run from -margin to image_width - margin - 1, and likewise for y, so the
    // top left word is (-24, -24) for the button. EXPECT is used because a fatal ASSERT needs a
    // function returning void; it records the failure but does not stop the read, so callers must
    // stay within the image.
    int i = x + image.margin, j = y + image.margin;
    EXPECT_TRUE(i >= 0 && i < image.image_width && j >= 0 && j < image.image_height);
    return image.pixels[static_cast<std::size_t>(j) * image.image_width + i];
}

// Comparing text instead of integers makes a failed check print both words in hex. The zero
// padding to eight digits keeps the alpha byte in view even when it is 0, and the buffer has room
// for the eight digits and the terminator.
std::string hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

TEST(ShapeRaster, ButtonFaceAtComputedPlaces) {
    ShapeImage image = tilekit::rasterize_shape(button_key());
    // The dimensions are fatal checks because the coordinates in the table hold only for this
    // margin. It is added on both sides: 120 + 2 x 24 = 168 and 34 + 2 x 24 = 82.
    ASSERT_EQ(image.margin, 24);
    ASSERT_EQ(image.image_width, 168);
    ASSERT_EQ(image.image_height, 82);
    ASSERT_EQ(image.pixels.size(), 168u * 82u);

    struct Case {
        const char* what;
        int x, y;
        std::uint32_t word;
    };
    // The face colour at row y is y / 33 of the way from top to bottom, rounded per channel. Row
    // 17 gives red 73 - 17 x 17 / 33 = 64.2, so 0x40. On the straight edges the border is then
    // mixed in half and half: (64 + 236) / 2 = 150, which is the 0x96 of the left and right edges.
    const Case cases[] = {
        // The edge pixel is half border, half face: 73 + (236 - 73) / 2 = 154.5 rounds up.
        {"top edge, border over the top colour", 60, 0, 0xFF9B9FA9},
        {"first face row: top colour one step down", 60, 1, 0xFF484F5E},
        {"last face row: bottom colour one step up", 60, 32, 0xFF393F4E},
        {"bottom edge, border over the bottom colour", 60, 33, 0xFF9297A1},
        {"left edge at mid height", 0, 17, 0xFF969BA5},
        {"right edge at mid height", 119, 17, 0xFF969BA5},
        {"just inside the left edge", 1, 17, 0xFF404756},
        {"interior shortcut, middle", 60, 17, 0xFF404756},
        {"corner pixel outside the arc", 0, 0, 0x00000000},
        {"anti-aliased arc near the corner", 3, 1, 0x9BD8DBE1},
        {"shadow under the middle", 60, 36, 0x5D000000},
        {"shadow directly under the edge", 60, 34, 0x6B000000},
        {"shadow beside the left edge", -1, 17, 0x34000000},
        {"three pixels above the shape", 60, -3, 0x00000000},
        {"far below the shadow", 60, 50, 0x00000000},
        {"image corner", -24, -24, 0x00000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hex(word_at(image, c.x, c.y)), hex(c.word));
    }
}

TEST(ShapeRaster, ShadowFallsBelowNotAbove) {
    ShapeImage image = tilekit::rasterize_shape(button_key());
    // Runs up to the topmost row of the image, y = -24. It starts at 3, so the two rows nearest
    // the face are left open.
    for (int k = 3; k <= image.margin; ++k) {
        SCOPED_TRACE("distance " + std::to_string(k));
        for (int x = 0; x < 120; ++x) EXPECT_EQ(word_at(image, x, -k), 0u) << "x " << x;
    }
    // The offset shadow is at full strength well inside its own box, 8 pixels below the top of
    // the face, and still visible a few pixels below the face.
    for (int y = 34; y <= 40; ++y) {
        // Row 34 is the first below the face, whose rows are 0 to 33. Both parts of the word
        // matter: the alpha must be present and the colour channels must stay zero.
        std::uint32_t below = word_at(image, 60, y);
        EXPECT_GT(below >> 24, 0u) << "y " << y;
        EXPECT_EQ(below & 0xFFFFFFu, 0u) << "the shadow is black";
    }
}

// Nothing of the shadow lies shadow_depth rows or more below the face, and the row above that
// bound is within a few rows of the last shadowed one.
TEST(ShapeRaster, TheShadowEndsWithinItsDepth) {
    // Pairs of offset and blur: the button's own, no offset, a small one, a hard shadow without
    // blur, and one shifted upwards. Only the first element spells out its type; it fixes the
    // element type of the list, and the bare braces convert to it.
    for (const auto& [offset, blur] : {std::pair{6, 16}, {0, 9}, {3, 4}, {10, 0}, {-4, 12}}) {
        SCOPED_TRACE(std::to_string(offset) + ", " + std::to_string(blur));
        ShapeKey key = button_key();
        key.shadow_offset = offset;
        key.shadow_blur = blur;
        const ShapeImage image = tilekit::rasterize_shape(key);
        const int depth = tilekit::shadow_depth(offset, blur);
        // Row 0 is the one directly under the face. The value stays -1 when no row there is
        // shadowed, which still passes the upper bound for any depth of 0 or more.
        int last = -1;  // rows below the face
        // Starts at the first image row under the face, 34 + 24 = 58 for a margin of 24, and scans
        // the full image width, so shadow beyond the left and right ends of the face counts as
        // well.
        for (int j = key.height + image.margin; j < image.image_height; ++j)
            for (int i = 0; i < image.image_width; ++i)
                if (image.pixels[static_cast<std::size_t>(j) * image.image_width + i] >> 24)
                    last = j - image.margin - key.height;
        EXPECT_LT(last, depth);
        // The lower bound shows that the depth is not needlessly large. It is checked only for a
        // blurred shadow shifted downwards, which here means the pairs (6, 16) and (3, 4).
        if (offset > 0 && blur > 0) {
            EXPECT_GE(last, depth - 3);
        }
    }
}

TEST(ShapeRaster, ShadowStrengthFollowsAlpha) {
    struct Case {
        double shadow_alpha;
        std::uint32_t alpha_below;  // at (60, 36)
    };
    // The alpha byte grows in proportion to shadow_alpha before rounding. The 926 at 4.5 is about
    // 205.8 per unit, which gives 92.6, 46.3, 37.0 and 18.5 for the first four rows. Wrapping
    // would turn 926 into 158, a plausible looking but wrong shadow.
    const Case cases[] = {
        {0.45, 93},   // dark theme, full shadow
        {0.225, 46},  // dark theme, half shadow
        {0.18, 37},   // light theme
        {0.09, 19},
        // Far beyond full opacity: the alpha byte saturates instead of wrapping to 926 & 255.
        {4.5, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shadow_alpha);
        ShapeImage image = tilekit::rasterize_shape(button_key(c.shadow_alpha));
        EXPECT_EQ(word_at(image, 60, 36) >> 24, c.alpha_below);
        // The face is opaque at this pixel, so no strength of shadow may show through, not even
        // the saturated one.
        EXPECT_EQ(word_at(image, 60, 17), 0xFF404756u) << "the face itself does not change";
    }
}

TEST(ShapeRaster, MarginDependsOnShadow) {
    struct Case {
        double shadow_alpha;
        int shadow_offset;
        int margin;
    };
    // The margins fit blur + |offset| + 2: 16 + 6 + 2 = 24 for either direction of the offset and
    // 16 + 0 + 2 = 18 without one. A shadow alpha of zero or less counts as no shadow, and only
    // the 2 remain, whatever the offset and blur.
    const Case cases[] = {
        {0.45, 6, 24}, {0.18, 6, 24}, {0.45, -6, 24}, {0.45, 0, 18}, {0.0, 6, 2}, {-0.3, 6, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.shadow_alpha) + " offset " + std::to_string(c.shadow_offset));
        ShapeKey key = button_key(c.shadow_alpha);
        key.shadow_offset = c.shadow_offset;
        // shape_margin and the image must agree, since a caller may use the former to place the
        // latter.
        EXPECT_EQ(tilekit::shape_margin(key), c.margin);
        ShapeImage image = tilekit::rasterize_shape(key);
        EXPECT_EQ(image.margin, c.margin);
        EXPECT_EQ(image.image_width, 120 + 2 * c.margin);
        EXPECT_EQ(image.image_height, 34 + 2 * c.margin);
    }
}

TEST(ShapeRaster, WithoutShadowOnlyTheFace) {
    ShapeImage image = tilekit::rasterize_shape(button_key(0.0));
    ASSERT_EQ(image.margin, 2);
    EXPECT_EQ(hex(word_at(image, 60, 0)), "ff9b9fa9");
    EXPECT_EQ(hex(word_at(image, 60, 17)), "ff404756");
    // With a margin of 2, x from -2 to 121 spans the whole image width, and rows 34 and 35 are all
    // there is below the face.
    for (int x = -2; x < 122; ++x) {
        EXPECT_EQ(word_at(image, x, 34), 0u) << x;
        EXPECT_EQ(word_at(image, x, 35), 0u) << x;
    }
    EXPECT_EQ(word_at(image, 0, 0), 0u);
}

TEST(ShapeRaster, OpaqueVariantOnBackdrop) {
    ShapeKey key = button_key();
    std::vector<std::uint32_t> opaque = tilekit::rasterize_opaque(key);
    ShapeImage image = tilekit::rasterize_shape(key);
    ASSERT_EQ(opaque.size(), image.pixels.size());
    // rasterize_opaque returns bare words without dimensions, so the width comes from the alpha
    // image of the same key. The size check above has to come first, and the 24 is the margin of
    // button_key.
    auto opaque_at = [&](int x, int y) {
        return opaque[static_cast<std::size_t>(y + 24) * image.image_width + x + 24];
    };
    struct Case {
        const char* what;
        int x, y;
        std::uint32_t word;
    };
    // The top byte is 0 here, where the alpha image holds its coverage. The blue of the shadowed
    // pixel is 64 x 162 / 255 = 40.7, rounded to 0x29; composite_pixel truncates the same value to
    // 0x28.
    const Case cases[] = {
        {"top edge", 60, 0, 0x009B9FA9},
        {"interior", 60, 17, 0x00404756},
        {"shadow under the middle: backdrop darkened", 60, 36, 0x001D2129},
        {"corner pixel: the backdrop", 0, 0, 0x002E3440},
        {"above the shape: the backdrop", 60, -3, 0x002E3440},
        {"image corner: the backdrop", -24, -24, 0x002E3440},
        {"bottom-right arc over its shadow", 119, 33, 0x00232831},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hex(opaque_at(c.x, c.y)), hex(c.word));
    }
    // Composing the alpha image onto the backdrop gives the same picture up to rounding.
    for (std::size_t n = 0; n < opaque.size(); ++n) {
        std::uint32_t composed = tilekit::composite_pixel(image.pixels[n], 0x2E3440);
        for (int shift : {0, 8, 16}) {
            int a = static_cast<int>(composed >> shift & 255);
            int b = static_cast<int>(opaque[n] >> shift & 255);
            // A difference of one step per channel is allowed because the two paths round
            // differently, as with 0x29 against 0x28 under the middle. Channels are compared one
            // by one, since a step in red would be a huge difference between whole words.
            ASSERT_LE(std::abs(a - b), 1) << "pixel " << n << " shift " << shift;
        }
        ASSERT_EQ(opaque[n] >> 24, 0u);
    }
}

TEST(ShapeRaster, CompositeFormula) {
    struct Case {
        std::uint32_t shape, window, result;
    };
    // Each channel is (shape x alpha + window x (255 - alpha)) / 255 in integers, and the top byte
    // of the result is 0. The shape's colour is not premultiplied: 0x80FFFFFF carries full white
    // next to an alpha of 128.
    const Case cases[] = {
        {0xFF123456, 0x00ABCDEF, 0x123456},  // opaque shape wins
        {0xFF123456, 0xFFABCDEF, 0x123456},
        {0x00123456, 0x00ABCDEF, 0xABCDEF},  // transparent: the window
        {0x00000000, 0xFFABCDEF, 0xABCDEF},  // only the low 24 bits of the window count
        // (0 x 93 + 46 x 162) / 255 = 29.2, (52 x 162) / 255 = 33.0, (64 x 162) / 255 = 40.6
        {0x5D000000, 0x002E3440, 0x1D2128},
        // (255 x 128 + 0 x 127) / 255 = 128 per channel: white half over black
        {0x80FFFFFF, 0x00000000, 0x808080},
        // (0 x 1 + 255 x 254) / 255 = 254: integer division truncates
        {0x01000000, 0x00FFFFFF, 0xFEFEFE},
        // channels stay apart: red only over blue only
        {0x80FF0000, 0x000000FF, 0x80007F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.shape) + " over " + hex(c.window));
        EXPECT_EQ(hex(tilekit::composite_pixel(c.shape, c.window)), hex(c.result));
    }
    std::vector<std::uint32_t> shape, window, expected;
    for (const Case& c : cases) {
        shape.push_back(c.shape);
        window.push_back(c.window);
        expected.push_back(c.result);
    }
    // The window row is both input and output, so the function must read a window pixel before it
    // overwrites it. The eight cases also mix opaque, clear and partly covered pixels within one
    // call.
    tilekit::composite_row(shape.data(), window.data(), window.data(),
                           static_cast<int>(shape.size()));
    EXPECT_EQ(window, expected) << "in place over the window row";
}

TEST(ShapeRaster, CompositeRowMatchesPixelFormula) {
    // Every alpha over extreme and middling channels, in runs that put opaque, clear and mixed
    // pixels in the same groups of four, and an odd length for the tail.
    const std::uint32_t channels[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF, 0x3B, 0xC4};
    // The loops produce 256 x 8 x 8 = 16384 pixels. The third channel is c with its bits inverted,
    // so a mix-up of channels shows, and the window gets a nonzero top byte that must not reach
    // the result.
    std::vector<std::uint32_t> shape, window;
    for (std::uint32_t a = 0; a < 256; ++a) {
        for (std::uint32_t c : channels) {
            for (std::uint32_t d : channels) {
                shape.push_back(a << 24 | c << 16 | d << 8 | (c ^ 0xFF));
                window.push_back((d ^ 0x5A) << 24 | d << 16 | (c ^ 0xFF) << 8 | c);
            }
        }
    }
    // 32 opaque pixels followed by 32 clear ones, enough for whole groups of one kind at each
    // start offset. The window's blue byte rises with n, so a clear pixel taken from the wrong
    // column would be noticed.
    for (int n = 0; n < 64; ++n) {  // runs of the fast cases
        shape.push_back(n < 32 ? 0xFF102030u : 0x00102030u);
        window.push_back(0x00A3BE8Cu + n);
    }
    // This single pixel brings the total to 16384 + 64 + 1 = 16449, one more than a multiple of
    // four. Being half covered, it needs the full formula in the tail.
    shape.push_back(0x80FF0000u);
    window.push_back(0x000000FFu);
    ASSERT_EQ(shape.size() % 4, 1u);
    std::vector<std::uint32_t> out(shape.size());
    // The starts leave 16449, 16448 and 16446 pixels, so tails of 1, 0 and 2 after groups of four.
    // They also shift the input addresses by 4 or 12 bytes and regroup the pixels, while the
    // output always begins at out[0], hence the n - start below.
    for (std::size_t start : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE("from " + std::to_string(start));
        tilekit::composite_row(shape.data() + start, window.data() + start, out.data(),
                               static_cast<int>(shape.size() - start));
        for (std::size_t n = start; n < shape.size(); ++n)
            ASSERT_EQ(hex(out[n - start]), hex(tilekit::composite_pixel(shape[n], window[n])))
                << hex(shape[n]) << " over " << hex(window[n]);
    }
}

TEST(ShapeRaster, SmallestShape) {
    ShapeKey key = button_key();
    key.width = 3;
    key.height = 3;
    key.radius = 1;
    ShapeImage image = tilekit::rasterize_shape(key);
    ASSERT_EQ(image.image_width, 51);
    ASSERT_EQ(image.image_height, 51);
    // Every pixel of a 3 x 3 shape lies on its border; only the centre is pure face colour,
    // halfway down the gradient.
    EXPECT_EQ(hex(word_at(image, 1, 1)), "ff414756");
    // The centre's red is halfway from 73 to 56, 64.5, stored as 65 or 0x41. The left edge mixes
    // that rounded value with the border: (65 + 236) / 2 = 150.5 gives 0x97, where the unrounded
    // 64.5 would give 150.25 and 0x96.
    EXPECT_EQ(hex(word_at(image, 1, 0)), "ff9b9fa9");
    EXPECT_EQ(hex(word_at(image, 0, 1)), "ff979ba5");
    EXPECT_EQ(hex(word_at(image, 0, 0)), "ccbbbfc6");
    EXPECT_EQ(hex(word_at(image, 1, 4)), "29000000");
}

TEST(ShapeRaster, RefusedSizesGiveNoImage) {
    struct Case {
        int width, height;
    };
    // The limit applies to the image, not the shape: a height of 32767 - 47 plus 2 x 24 makes
    // 32768, one too many. In the last case both sides come to only 20048, but together they make
    // about 402 million pixels, so the area is limited too.
    const Case cases[] = {{0, 10},     {10, 0},          {-5, 10},      {10, -5},
                          {40000, 10}, {10, 32767 - 47}, {20000, 20000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ShapeKey key = button_key();
        key.width = c.width;
        key.height = c.height;
        int w = -1, h = -1;
        // All three entry points must refuse the same keys. The test makes no demand on w and h
        // after a refusal, so callers should go by the return value.
        EXPECT_FALSE(tilekit::shape_image_size(key, w, h));
        EXPECT_TRUE(tilekit::rasterize_shape(key).pixels.empty());
        EXPECT_TRUE(tilekit::rasterize_opaque(key).empty());
    }
    ShapeKey wide = button_key();
    // The largest accepted width: 32719 + 2 x 24 = 32767. The size query alone is enough here, so
    // no image is drawn.
    wide.width = 32767 - 48;
    int w = 0, h = 0;
    EXPECT_TRUE(tilekit::shape_image_size(wide, w, h));
    EXPECT_EQ(w, 32767);
    EXPECT_EQ(h, 82);
}

TEST(ShapeKeyBuilding, RadiusLimitedToHalfTheShorterSide) {
    tilekit::ShapeStyle style;
    struct Case {
        int width, height, radius, expected;
    };
    // The limit is half the shorter side in integer division: 7 / 2 = 3 and 3 / 2 = 1. A radius at
    // or under it passes unchanged, as 25 does for a side of 50, and a negative one becomes 0.
    const Case cases[] = {
        {120, 34, 8, 8},  {920, 216, 18, 18}, {120, 34, 40, 17}, {3, 100, 5, 1},  {100, 7, 10, 3},
        {50, 50, 25, 25}, {50, 50, 26, 25},   {50, 50, 0, 0},    {50, 50, -4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " r " +
                     std::to_string(c.radius));
        ShapeKey key = tilekit::make_shape_key(c.width, c.height, c.radius, nord_top, nord_bottom,
                                               nord_border, 1.0, style);
        EXPECT_EQ(key.radius, c.expected);
    }
}

TEST(ShapeKeyBuilding, StyleFieldsAndShadowFactor) {
    tilekit::ShapeStyle style;
    style.shadow_alpha = 0.18;
    style.backdrop_rgb = {255, 255, 255};
    // The factor scales the style's own alpha: 0.5 x 0.18 = 0.09. Border width, offset and blur
    // are left at the style's defaults, so the checks below also pin those defaults to the values
    // button_key uses.
    ShapeKey key =
        tilekit::make_shape_key(120, 34, 8, nord_top, nord_bottom, nord_border, 0.5, style);
    EXPECT_EQ(key.width, 120);
    EXPECT_EQ(key.height, 34);
    EXPECT_EQ(key.border_width, 1);
    EXPECT_EQ(key.shadow_offset, 6);
    EXPECT_EQ(key.shadow_blur, 16);
    EXPECT_DOUBLE_EQ(key.shadow_alpha, 0.09);
    EXPECT_EQ(key.top_rgb, nord_top);
    EXPECT_EQ(key.bottom_rgb, nord_bottom);
    EXPECT_EQ(key.border_rgb, nord_border);
    // The outer parentheses are needed because the preprocessor would otherwise split the macro
    // argument at the commas inside the braces.
    EXPECT_EQ(key.backdrop_rgb, (Rgb{255, 255, 255}));
}

TEST(ShapeKeyHashing, EveryFieldCounts) {
    const ShapeKey base = button_key();
    const tilekit::ShapeKeyHash hash;
    // The changes are plain function pointers, which the lambdas convert to only as long as they
    // capture nothing.
    struct Case {
        const char* field;
        void (*change)(ShapeKey&);
    };
    // Each row departs from the base key in one respect, so a field left out of either the
    // comparison or the hash fails under its own name. A field added to ShapeKey needs a row here.
    const Case cases[] = {
        {"width", [](ShapeKey& k) { k.width = 121; }},
        {"height", [](ShapeKey& k) { k.height = 35; }},
        {"radius", [](ShapeKey& k) { k.radius = 9; }},
        {"border_width", [](ShapeKey& k) { k.border_width = 2; }},
        {"shadow_offset", [](ShapeKey& k) { k.shadow_offset = 5; }},
        {"shadow_blur", [](ShapeKey& k) { k.shadow_blur = 15; }},
        {"shadow_alpha", [](ShapeKey& k) { k.shadow_alpha = 0.225; }},
        {"top_rgb", [](ShapeKey& k) { k.top_rgb.red = 74; }},
        {"bottom_rgb", [](ShapeKey& k) { k.bottom_rgb.green = 64; }},
        {"border_rgb", [](ShapeKey& k) { k.border_rgb.blue = 245; }},
        {"backdrop_rgb", [](ShapeKey& k) { k.backdrop_rgb.red = 47; }},
        // The same channels in another order are another colour.
        {"top_rgb swapped",
         [](ShapeKey& k) {
             // Red and blue trade places while the sum of the channels stays the same, so a hash
             // that merely added them up would fail.
             k.top_rgb = {94, 79, 73};
         }},
        {"top and bottom exchanged", [](ShapeKey& k) { std::swap(k.top_rgb, k.bottom_rgb); }},
        {"width and height exchanged", [](ShapeKey& k) { std::swap(k.width, k.height); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        ShapeKey changed = base;
        c.change(changed);
        EXPECT_FALSE(changed == base);
        // Unequal keys may legally collide, so this is stricter than a hash table requires. A
        // changed hash function could fail here by chance on one of these pairs.
        EXPECT_NE(hash(changed), hash(base));
    }
    ShapeKey copy = base;
    EXPECT_TRUE(copy == base);
    EXPECT_EQ(hash(copy), hash(base));

    // The two zeros compare equal as doubles but differ in their sign bit, so a hash over the raw
    // bytes would tell them apart and a lookup could miss a stored key.
    ShapeKey positive = button_key(0.0), negative = button_key(-0.0);
    EXPECT_TRUE(positive == negative);
    EXPECT_EQ(hash(positive), hash(negative)) << "equal keys must share a bucket";
}

}  // namespace

// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "packaging/airplot_icon.h"

namespace {

// Both forms come from packaging/airplot.svg through scripts/make_icon.sh.
const std::string icon_png = TEST_FIXTURE_DIR "/../../packaging/airplot-48.png";

// The span only views the header's array, so the first two entries, width and height, stay in
// front of the pixels.
struct IconImage {
    const char* name;
    std::span<const unsigned long> cardinals;
    unsigned long size;
};

const IconImage icon_images[] = {
    {"airplot_icon_16", airplot::airplot_icon_16, 16},
    {"airplot_icon_32", airplot::airplot_icon_32, 32},
    {"airplot_icon_48", airplot::airplot_icon_48, 48},
};

// There is no mask, so the result is a single byte only when argb fits in 32 bits: 0xff102030
// gives 0xff.
unsigned long alpha(unsigned long argb) {
    return argb >> 24;
}

TEST(WindowIcon, EachImageIsWidthHeightThenRowsOfArgb) {
    for (const IconImage& image : icon_images) {
        SCOPED_TRACE(image.name);
        // Fatal, because the indexing below relies on this length; size 16 needs 2 + 256 = 258
        // entries.
        ASSERT_EQ(image.cardinals.size(), 2 + image.size * image.size);
        EXPECT_EQ(image.cardinals[0], image.size);
        EXPECT_EQ(image.cardinals[1], image.size);
        std::span<const unsigned long> pixels = image.cardinals.subspan(2);
        // unsigned long can be 64 bits wide, so stray high bits are ruled out before alpha() is
        // used.
        for (unsigned long pixel : pixels) ASSERT_LE(pixel, 0xffffffffUL);
        // A rounded tile: see-through corners, an opaque middle.
        EXPECT_EQ(alpha(pixels.front()), 0u);
        EXPECT_EQ(alpha(pixels.back()), 0u);
        // For size 16 this is index 8 * 16 + 8 = 136, row 8, column 8.
        EXPECT_EQ(alpha(pixels[image.size / 2 * image.size + image.size / 2]), 0xffu);
    }
}

// The installed PNG and the window's pixels must be one picture: regenerating only one of
// them, or packing the channels in another order, shows here.
TEST(WindowIcon, LargestImageMatchesTheInstalledPng) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&png, icon_png.c_str())) << png.message;
    // Must be set before PNG_IMAGE_SIZE, which depends on it: four bytes per pixel, 48 * 48 * 4 =
    // 9216.
    png.format = PNG_FORMAT_ARGB;
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(png));
    ASSERT_TRUE(png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) << png.message;
    ASSERT_EQ(png.width, 48u);
    ASSERT_EQ(png.height, 48u);

    std::span<const unsigned long> pixels = std::span(airplot::airplot_icon_48).subspan(2);
    int mismatches = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint8_t* p = &bytes[i * 4];
        // Bytes arrive as A, R, G, B on any endianness; the casts keep a high alpha from
        // overflowing int.
        unsigned long argb =
            (unsigned long)p[0] << 24 | (unsigned long)p[1] << 16 | (unsigned long)p[2] << 8 | p[3];
        // Every mismatch is counted, but only the first five are printed.
        if (argb != pixels[i] && ++mismatches <= 5)
            ADD_FAILURE() << "pixel " << i % 48 << "," << i / 48 << ": png " << std::hex << argb
                          << ", header " << pixels[i];
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace

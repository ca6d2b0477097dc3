// SPDX-License-Identifier: MIT
// Plans scaled for the window: the mean of the pixels under each, a pixel repeated when shown
// larger, on an asymmetric fixture that shows a flip or a swapped channel.
#include "app/image/scaled_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using airplot::RgbImage;

// 4 x 2: a red column, a blue one, then white and black; the second row darker.
RgbImage fixture() {
    RgbImage image{4, 2, {}};
    const std::vector<std::uint8_t> rows = {
        200, 0, 0, 0, 0, 200, 255, 255, 255, 0, 0, 0,  //
        100, 0, 0, 0, 0, 100, 255, 255, 255, 0, 0, 0,
    };
    image.pixels = rows;
    return image;
}

std::vector<int> pixel(const RgbImage& image, int x, int y) {
    const std::uint8_t* p = image.at(x, y);
    return {p[0], p[1], p[2]};
}

TEST(ScaledImage, TheMeanOfThePixelsUnderEach) {
    const RgbImage half = airplot::scaled_image(fixture(), 2, 1);
    ASSERT_EQ(half.width, 2);
    ASSERT_EQ(half.height, 1);
    EXPECT_EQ(pixel(half, 0, 0), (std::vector<int>{75, 0, 75}));      // rounded half up
    EXPECT_EQ(pixel(half, 1, 0), (std::vector<int>{128, 128, 128}));  // white and black
    const RgbImage one = airplot::scaled_image(fixture(), 1, 1);
    EXPECT_EQ(pixel(one, 0, 0), (std::vector<int>{101, 64, 101}));  // 810 / 8, 510 / 8
}

TEST(ScaledImage, LargerRepeatsThePixelUnderEach) {
    const RgbImage twice = airplot::scaled_image(fixture(), 8, 4);
    ASSERT_EQ(twice.width, 8);
    ASSERT_EQ(twice.height, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            EXPECT_EQ(pixel(twice, x, y), pixel(fixture(), x / 2, y / 2));
        }
    // Neither a multiple nor a fraction of a whole: every pixel comes from the one under it.
    const RgbImage odd = airplot::scaled_image(fixture(), 5, 3);
    EXPECT_EQ(pixel(odd, 0, 0), pixel(fixture(), 0, 0));
    EXPECT_EQ(pixel(odd, 4, 2), pixel(fixture(), 3, 1));
}

TEST(ScaledImage, ShrunkToFitKeepsTheAspect) {
    RgbImage wide{1000, 250, std::vector<std::uint8_t>(1000 * 250 * 3, 7)};
    const RgbImage fitted = airplot::shrunk_to_fit(wide, 400);
    EXPECT_EQ(fitted.width, 400);
    EXPECT_EQ(fitted.height, 100);
    EXPECT_EQ(pixel(fitted, 399, 99), (std::vector<int>{7, 7, 7}));
    const RgbImage kept = airplot::shrunk_to_fit(fixture(), 4);
    EXPECT_EQ(kept.pixels, fixture().pixels);
    // An empty picture scales to white.
    EXPECT_EQ(pixel(airplot::scaled_image(RgbImage{}, 1, 1), 0, 0),
              (std::vector<int>{255, 255, 255}));
}

}  // namespace

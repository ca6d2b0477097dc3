// SPDX-License-Identifier: MIT
// The maps' PNG files: deflated by libpng, read back pixel for pixel by a standard reader,
// much smaller than the screenshot's stored blocks, written into place as the screenshot is,
// and the failures with their reasons.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/image/png_file.h"
#include "tests/support/files.h"
#include "toolkit/record/png.h"

namespace {

namespace ts = testing_support;
using airplot::RgbImage;

// 31 x 17 with a different colour in every pixel, red on x, green on y.
RgbImage gradient(int width = 31, int height = 17) {
    RgbImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.at(x, y);
            p[0] = static_cast<std::uint8_t>(x * 8);
            p[1] = static_cast<std::uint8_t>(y * 15);
            p[2] = static_cast<std::uint8_t>(x ^ y);
        }
    return image;
}

TEST(PngFile, ReadBackPixelForPixel) {
    ts::TempDir dir;
    const RgbImage image = gradient();
    const std::string path = dir.file("maps/floor 1/map.png");  // directories made on the way
    std::string error;
    ASSERT_TRUE(airplot::write_png_file(path, image, "map", error)) << error;
    const ts::DecodedPng decoded = ts::decode_png_file(path);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.width, image.width);
    EXPECT_EQ(decoded.height, image.height);
    EXPECT_EQ(decoded.rgb, image.pixels);
}

TEST(PngFile, DeflatedAtTheDefaultLevel) {
    // A plan-like picture: white with a few lines. Stored blocks keep every byte.
    RgbImage plan{800, 600, std::vector<std::uint8_t>(800 * 600 * 3, 255)};
    for (int x = 0; x < 800; ++x) plan.at(x, 300)[0] = plan.at(x, 300)[1] = 0;
    std::string reason;
    const std::vector<std::uint8_t> deflated = airplot::encode_deflated_png(plan, reason);
    const std::vector<std::uint8_t> stored =
        tilekit::encode_png(plan.width, plan.height, plan.pixels, reason);
    ASSERT_FALSE(deflated.empty()) << reason;
    EXPECT_LT(deflated.size() * 100, stored.size());
}

TEST(PngFile, Failures) {
    ts::TempDir dir;
    ts::write_file(dir.file("plain"), "x");
    ts::write_file(dir.file("kept.png"), "what was there");
    struct Case {
        std::string path;
        RgbImage image;
        std::string reason;
    };
    const Case cases[] = {
        {dir.file("plain/map.png"), gradient(), "Not a directory"},
        {dir.path(), gradient(), "Is a directory"},
        {dir.file("kept.png"), RgbImage{}, "no picture to write"},
        {dir.file("kept.png"), RgbImage{2, 2, std::vector<std::uint8_t>(5)}, "no picture to write"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(airplot::write_png_file(c.path, c.image, "map", error));
        EXPECT_EQ(error, "cannot write map " + c.path + ": " + c.reason);
    }
    EXPECT_EQ(ts::read_file(dir.file("kept.png")), "what was there");
}

}  // namespace

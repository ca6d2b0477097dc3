// SPDX-License-Identifier: MIT
// The map's field: inverse distance weighting, power 2, of the spots within R only, nothing
// beyond R, spots at one place sharing rather than adding up; the default radius; and the
// row-by-row field giving what the plain sum gives at every pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "app/map/heat_map.h"
#include "app/map/map_field.h"

namespace {

using airplot::FieldPoint;

// The level a spot without a reading brings to the field. The table expects -95 at such a spot and
// (-95 - 55) / 2 = -75 half-way to one of -55.
const double kDead = airplot::spot_level(airplot::MapSpot{"attic", 0, 0, std::nullopt});

TEST(MapField, LevelsOnATableOfCases) {
    struct Case {
        const char* what;
        std::vector<FieldPoint> points;
        double radius;
        double x, y;
        std::optional<double> level;
    };
    // Two spots 10 px apart, 2 px from the first: weights 1/4 and 1/64.
    const double near_first = (-50 / 4.0 - 70 / 64.0) / (1 / 4.0 + 1 / 64.0);
    // A spot exactly R away still counts: (30, 10) is 20 from (10, 10) and keeps -60, while (31,
    // 10) has no level. At a spot 1/d² has no value, so its own level is expected. near_first
    // comes to -13.59 / 0.2656, about -51.2.
    const Case cases[] = {
        {"one spot, at it", {{10, 10, -60}}, 20, 10, 10, -60},
        {"one spot, inside R", {{10, 10, -60}}, 20, 17, 3, -60},
        {"one spot, at R itself", {{10, 10, -60}}, 20, 30, 10, -60},
        {"one spot, a pixel beyond R", {{10, 10, -60}}, 20, 31, 10, std::nullopt},
        {"two equal spots do not add up", {{0, 0, -55}, {10, 0, -55}}, 50, 4, 7, -55},
        {"two spots at one position share it", {{5, 5, -50}, {5, 5, -70}}, 50, 20, 9, -60},
        {"half-way between two spots", {{0, 0, -50}, {10, 0, -70}}, 50, 5, 0, -60},
        {"near one of two spots", {{0, 0, -50}, {10, 0, -70}}, 50, 2, 0, near_first},
        {"at one of two spots", {{0, 0, -50}, {10, 0, -70}}, 50, 0, 0, -50},
        {"a dead spot counts as dead", {{0, 0, kDead}, {10, 0, -55}}, 50, 5, 0, -75},
        {"at a dead spot", {{0, 0, kDead}, {10, 0, -55}}, 50, 0, 0, -95},
        {"between two spots, beyond R of both",
         {{0, 0, -40}, {100, 0, -40}},
         40,
         50,
         0,
         std::nullopt},
        {"only the spots within R count", {{0, 0, -50}, {30, 0, -90}}, 20, 9, 0, -50},
        {"no spots at all", {}, 20, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<double> level = airplot::field_level(c.points, c.x, c.y, c.radius);
        // Must come before the dereference below: it ends the test when just one side has a level,
        // so a c.level that is set means level is too.
        ASSERT_EQ(level.has_value(), c.level.has_value());
        if (c.level) {
            EXPECT_NEAR(*level, *c.level, 1e-9);
        }
    }
}

// A spot's share is a disc of width * height / spots pixels. Twice that disc's radius is R = 2 *
// sqrt(width * height / (spots * pi)), for 800 x 600 and 3 spots 2 * 225.676 = 451.352.
TEST(MapField, DefaultRadiusGivesEachSpotTwiceItsShare) {
    struct Case {
        int width, height;
        std::size_t spots;
        double radius;
    };
    const Case cases[] = {
        {100, 100, 1, 2 * std::sqrt(10000 / std::numbers::pi)},  // 112.8
        {800, 600, 3, 451.352},
        {8192, 8192, 1000, 292.311},
    };
    for (const Case& c : cases) {
        const double radius = airplot::default_map_radius(c.width, c.height, c.spots);
        EXPECT_NEAR(radius, c.radius, 0.01) << c.width << " x " << c.height << ", " << c.spots;
        // n discs of R cover four times the plan's area.
        EXPECT_NEAR(c.spots * std::numbers::pi * radius * radius, 4.0 * c.width * c.height,
                    1e-6 * c.width * c.height);
    }
}

TEST(MapField, RowsGiveThePlainSumAtEveryPixel) {
    constexpr int width = 160, height = 120;
    std::mt19937 random(29);
    // Spots may lie up to 30 px off the picture, so that some reach in from outside.
    std::uniform_real_distribution<double> x(-30, width + 30), y(-30, height + 30), dbm(-95, -30);
    std::vector<FieldPoint> points;
    for (int i = 0; i < 25; ++i) points.push_back({x(random), y(random), dbm(random)});
    points.push_back({40, 50, -60});  // whole pixels, as spots usually are
    points.push_back({40, 50, -80});  // and a second spot on the same one
    // At 0.5 many rows have no spot in reach; at 400 every spot reaches every pixel, the longest
    // possible distance being about 242.
    for (const double radius : {0.5, 7.0, 23.5, 400.0}) {
        SCOPED_TRACE(radius);
        airplot::FieldRows field(points, radius, width);
        std::vector<double> levels(width);
        for (int row = 0; row < height; ++row) {
            // No level can be 1.0, as the spots are all at -30 or weaker. Refilled for each row,
            // since the one before may have written its levels here.
            std::fill(levels.begin(), levels.end(), 1.0);  // left alone on a row without spots
            const bool any = field.row(row, levels);
            bool expected_any = false;
            for (int column = 0; column < width; ++column) {
                const std::optional<double> level =
                    airplot::field_level(points, column, row, radius);
                expected_any = expected_any || level.has_value();
                const double got = levels[static_cast<std::size_t>(column)];
                if (!any) {
                    EXPECT_EQ(got, 1.0);
                } else if (!level) {
                    // NaN marks a pixel out of reach in a row that has levels elsewhere; it equals
                    // nothing, itself included, hence isnan.
                    EXPECT_TRUE(std::isnan(got)) << column << "," << row;
                } else {
                    EXPECT_NEAR(got, *level, 1e-9) << column << "," << row;
                }
            }
            // Checked once the whole row is summed. The pixel checks alone would pass a row
            // wrongly reported empty and left at 1.0, or an empty one reported as filled with NaN.
            EXPECT_EQ(any, expected_any) << "row " << row;
        }
    }
}

}  // namespace

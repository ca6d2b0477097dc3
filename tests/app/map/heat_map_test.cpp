// SPDX-License-Identifier: MIT
// The heat map as a picture: the scale blended over the plan within R and the plan untouched
// beyond it, rings, crosses and labels, the legend below, the picture's size, the view's scale
// and origin, the share that is covered, and the white canvas without a plan.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/map/heat_map.h"
#include "app/map/map_font.h"
#include "app/map/map_legend.h"
#include "app/map/map_scale.h"
#include "app/map/map_style.h"

namespace {

using airplot::MapSpot;
using airplot::RgbImage;
using tilekit::Rgb;

// A plan whose every pixel differs from its neighbours (red with x, green with y), so that a
// flip, a shift or a channel swap shows.
RgbImage gradient_plan(int width, int height) {
    RgbImage plan{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            airplot::put_pixel(plan, x, y, {x * 2 % 256, y * 3 % 256, 100});
    return plan;
}

Rgb at(const RgbImage& image, int x, int y) {
    return airplot::pixel_colour(image, x, y);
}

Rgb blended(const RgbImage& plan, int x, int y, double dbm) {
    return airplot::over_plan(at(plan, x, y), airplot::map_colour(dbm));
}

int count_colour(const RgbImage& image, int left, int top, int right, int bottom, Rgb colour) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) count += at(image, x, y) == colour;
    return count;
}

// Three spots on a 120 x 80 plan, R = 25: kitchen and hall 40 px apart, a dead attic.
struct SmallSurvey : testing::Test {
    const RgbImage plan = gradient_plan(120, 80);
    const std::vector<MapSpot> spots = {
        {"kitchen", 30, 40, -50.0}, {"hall", 70, 40, -70.0}, {"attic", 100, 20, std::nullopt}};
    airplot::MapOptions options{25, {}, true};
    airplot::MapCoverage coverage;
    const RgbImage map = airplot::draw_heat_map(plan, spots, options, &coverage);
};

TEST_F(SmallSurvey, TheFieldAtChosenPixels) {
    struct Case {
        const char* what;
        int x, y;
        std::optional<double> dbm;  // none: the plan as it is
    };
    const Case cases[] = {
        {"at a spot, inside its ring", 30, 40, -50},
        {"within R of one spot only", 30, 52, -50},
        {"as far from two spots", 50, 30, -60},
        {"within R of the dead spot only", 112, 32, airplot::dead_spot_dbm},
        {"beyond R of every spot", 5, 5, std::nullopt},
        {"between spots, beyond R of both", 100, 75, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(at(map, c.x, c.y), c.dbm ? blended(plan, c.x, c.y, *c.dbm) : at(plan, c.x, c.y));
    }
}

TEST_F(SmallSurvey, MarkersAndLabels) {
    // A dark ring 4 px around each measured spot, a red cross on the dead one.
    for (const auto& [x, y] : {std::pair{30, 36}, {26, 40}, {30, 44}, {70, 36}, {66, 40}})
        EXPECT_EQ(at(map, x, y), airplot::map_ink) << x << "," << y;
    EXPECT_EQ(at(map, 100, 20), airplot::map_dead);
    EXPECT_EQ(at(map, 97, 17), airplot::map_dead);
    EXPECT_EQ(at(map, 103, 23), airplot::map_dead);
    EXPECT_NE(at(map, 100, 16), airplot::map_dead);  // a cross, not a ring
    // Each label beside its spot: dark glyphs on a white halo, right of the spot where it fits
    // on the plan and left of it where not.
    const int height = airplot::map_text_height();
    const int kitchen = airplot::map_text_width("kitchen -50 dBm");
    EXPECT_GT(count_colour(map, 38, 40 - height / 2, 38 + kitchen, 40 + height, airplot::map_ink),
              40);
    EXPECT_GT(count_colour(map, 38, 40 - height / 2, 38 + kitchen, 40 + height, airplot::map_white),
              40);
    const int attic = airplot::map_text_width("attic no signal");
    EXPECT_GT(count_colour(map, 92 - attic, 14, 92, 27, airplot::map_ink), 40);
    EXPECT_EQ(count_colour(map, 108, 14, 120, 27, airplot::map_ink), 0);
}

TEST_F(SmallSurvey, TheLegendBelowAWidenedPlan) {
    ASSERT_EQ(map.width, airplot::map_legend_min_width);
    ASSERT_EQ(map.height, 80 + airplot::map_legend_height);
    EXPECT_EQ(at(map, 200, 10), airplot::map_white);  // beside the plan
    EXPECT_EQ(at(map, 119, 0), at(plan, 119, 0));
    const int top = 80;
    EXPECT_EQ(at(map, 150, top), airplot::map_rule);
    const int bar = top + 22 + 7;  // the middle of the colour bar
    const int left = airplot::legend_x(map.width, airplot::map_legend_low_dbm);
    const int right = airplot::legend_x(map.width, airplot::map_legend_high_dbm);
    EXPECT_EQ(at(map, left, bar),
              airplot::over_plan(airplot::map_white, airplot::map_colour(-100)));
    EXPECT_EQ(at(map, right - 1, bar),
              airplot::over_plan(airplot::map_white, airplot::map_colour(-20)));
    // Left to right from weak to strong, the -60 stop where its tick is.
    const Rgb sixty = at(map, airplot::legend_x(map.width, -60), bar);
    const Rgb want = airplot::over_plan(airplot::map_white, airplot::map_colour(-60));
    EXPECT_NEAR(sixty.red, want.red, 3);
    EXPECT_NEAR(sixty.green, want.green, 3);
    EXPECT_NEAR(sixty.blue, want.blue, 3);
    for (int dbm = -100; dbm <= -20; dbm += 10)
        EXPECT_EQ(at(map, airplot::legend_x(map.width, dbm), top + 22 + 14 + 1), airplot::map_ink)
            << dbm;
    // Tick labels and the four words: text in the rows above and below the bar.
    EXPECT_GT(count_colour(map, 0, top + 6, map.width, top + 19, airplot::map_ink), 100);
    EXPECT_GT(count_colour(map, 0, top + 40, map.width, top + 53, airplot::map_ink), 150);
}

TEST(HeatMap, LabelsMakeWayForEachOtherAndForMarkers) {
    // The kitchen's label on its right would cover the hall's marker: it goes below the spot.
    const std::vector<MapSpot> spots = {{"kitchen", 60, 40, -50.0}, {"hall", 100, 40, -55.0}};
    const RgbImage map = airplot::draw_heat_map(gradient_plan(300, 100), spots, {30, {}, false});
    const int height = airplot::map_text_height();
    const int kitchen = airplot::map_text_width("kitchen -50 dBm");
    EXPECT_EQ(count_colour(map, 68, 40 - height / 2, 94, 40 + height / 2, airplot::map_ink), 0);
    EXPECT_GT(
        count_colour(map, 60 - kitchen / 2, 48, 60 + kitchen / 2, 48 + height, airplot::map_ink),
        40);
    // The hall's own stays on its right.
    EXPECT_GT(count_colour(map, 108, 40 - height / 2, 200, 40 + height, airplot::map_ink), 40);
}

TEST(HeatMap, SizeWithAndWithoutTheLegend) {
    const std::vector<MapSpot> spots = {{"hall", 10, 10, -60.0}};
    RgbImage wide = gradient_plan(400, 30);
    wide.pixels.reserve(wide.pixels.size() + 400 * 3 * airplot::map_legend_height);
    const std::uint8_t* reserved = wide.pixels.data();
    const RgbImage with = airplot::draw_heat_map(std::move(wide), spots, {20, {}, true});
    EXPECT_EQ(with.width, 400);
    EXPECT_EQ(with.height, 30 + airplot::map_legend_height);
    EXPECT_EQ(with.pixels.data(), reserved);  // drawn in the plan's own pixels, never copied
    const RgbImage without = airplot::draw_heat_map(gradient_plan(50, 30), spots, {20, {}, false});
    EXPECT_EQ(without.width, 50);
    EXPECT_EQ(without.height, 30);
    EXPECT_EQ(without.pixels.size(), 50u * 30 * 3);
}

TEST(HeatMap, CoverageCountsThePixelsWithinR) {
    // 317 whole pixels lie within 10 of a whole pixel (Gauss's circle problem for r = 10).
    struct Case {
        const char* what;
        std::vector<MapSpot> spots;
        long long mapped, fair;
    };
    const Case cases[] = {
        {"a good spot", {{"a", 60, 40, -50.0}}, 317, 317},
        {"a weak spot", {{"a", 60, 40, -80.0}}, 317, 0},
        {"at fair's edge", {{"a", 60, 40, -70.0}}, 317, 317},
        {"a dead spot", {{"a", 60, 40, std::nullopt}}, 317, 0},
        {"two apart", {{"a", 20, 40, -50.0}, {"b", 90, 40, -90.0}}, 634, 317},
        {"half off the plan", {{"a", 0, 40, -50.0}}, 169, 169},
        {"off the plan", {{"a", -30, 40, -50.0}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        airplot::MapCoverage coverage;
        airplot::draw_heat_map(gradient_plan(120, 80), c.spots, {10, {}, false}, &coverage);
        EXPECT_EQ(coverage.mapped_pixels, c.mapped);
        EXPECT_EQ(coverage.fair_pixels, c.fair);
    }
}

TEST(HeatMap, TheViewScalesAndShiftsThePlan) {
    // The plan at half its size from (20, 10): the spot at plan (60, 40) lands on (20, 15) and
    // R = 10 plan pixels is 5 picture pixels (81 whole pixels within 5).
    const std::vector<MapSpot> spots = {{"hall", 60, 40, -60.0}};
    const RgbImage small = gradient_plan(60, 40);
    airplot::MapCoverage coverage;
    const RgbImage map =
        airplot::draw_heat_map(small, spots, {10, {20, 10, 0.5}, false}, &coverage);
    EXPECT_EQ(coverage.mapped_pixels, 81);
    EXPECT_EQ(at(map, 20, 15), blended(small, 20, 15, -60));
    EXPECT_EQ(at(map, 20, 11), airplot::map_ink);  // the ring keeps its 4 px at any scale
    EXPECT_EQ(at(map, 20, 21), at(small, 20, 21));
}

TEST(HeatMap, ABlankCanvasAroundTheSpots) {
    struct Case {
        const char* what;
        std::vector<MapSpot> spots;
        int width, height;
        double origin_x, origin_y;
    };
    const Case cases[] = {
        // 10% of 600 is 60; 10% of 200 is below the least margin of 40.
        {"a wide survey", {{"a", 100, 50, -50.0}, {"b", 700, 250, -60.0}}, 721, 281, 40, 10},
        {"one spot", {{"a", 10, 10, -50.0}}, 81, 81, -30, -30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const airplot::MapCanvas canvas = airplot::blank_map_canvas(c.spots, 56);
        EXPECT_EQ(canvas.plan.width, c.width);
        EXPECT_EQ(canvas.plan.height, c.height);
        EXPECT_EQ(canvas.view.origin_x, c.origin_x);
        EXPECT_EQ(canvas.view.origin_y, c.origin_y);
        EXPECT_EQ(canvas.view.scale, 1);
        EXPECT_GE(canvas.plan.pixels.capacity(), std::size_t(c.width) * (c.height + 56) * 3);
        EXPECT_EQ(count_colour(canvas.plan, 0, 0, c.width, c.height, airplot::map_white),
                  c.width * c.height);
    }
}

TEST(HeatMap, LabelsAndTheWeakestSpot) {
    EXPECT_EQ(airplot::spot_label({"kitchen", 0, 0, -49.5}), "kitchen -50 dBm");
    EXPECT_EQ(airplot::spot_label({"hall", 0, 0, -61.0}), "hall -61 dBm");
    EXPECT_EQ(airplot::spot_label({"attic", 0, 0, std::nullopt}), "attic no signal");
    const std::vector<MapSpot> spots = {
        {"a", 0, 0, -80.0}, {"b", 0, 0, -90.0}, {"c", 0, 0, -90.0}, {"d", 0, 0, -40.0}};
    EXPECT_EQ(airplot::weakest_spot(spots)->place, "b");
    const std::vector<MapSpot> with_dead = {{"a", 0, 0, -94.0}, {"x", 0, 0, std::nullopt}};
    EXPECT_EQ(airplot::weakest_spot(with_dead)->place, "x");
    EXPECT_EQ(airplot::weakest_spot({}), nullptr);
}

TEST(MapFont, TextAsTheFontShowsIt) {
    EXPECT_EQ(airplot::map_font_text("K\xc3\xbc\x63he 5"), "K?che 5");  // one "?" per character
    EXPECT_EQ(airplot::map_text_width("hall"), 4 * 6);
    // Drawn partly and wholly off the picture: clipped, never outside its pixels.
    RgbImage image{20, 10, std::vector<std::uint8_t>(20 * 10 * 3, 255)};
    for (const auto& [x, y] : {std::pair{-8, -5}, {15, 6}, {-1000, 0}, {0, 1000}})
        airplot::draw_map_text(image, x, y, "MW", airplot::map_ink, &airplot::map_white);
    EXPECT_GT(count_colour(image, 0, 0, 20, 10, airplot::map_ink), 0);
    // An "l" is a stroke down its third column, with its serifs, and nothing at the sides.
    RgbImage l{6, 13, std::vector<std::uint8_t>(6 * 13 * 3, 255)};
    airplot::draw_map_text(l, 0, 0, "l", airplot::map_ink);
    EXPECT_EQ(count_colour(l, 2, 2, 3, 11, airplot::map_ink), 9);
    EXPECT_EQ(count_colour(l, 0, 0, 1, 13, airplot::map_ink), 0);
    EXPECT_EQ(count_colour(l, 4, 0, 6, 13, airplot::map_ink), 0);
    EXPECT_EQ(count_colour(l, 0, 0, 6, 13, airplot::map_ink), 12);
}

}  // namespace

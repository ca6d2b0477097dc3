// SPDX-License-Identifier: MIT
// The map's one colour scale: its six stops, linear in RGB between them, clamped beyond; and
// where "fair or better" begins.
#include <gtest/gtest.h>

#include "app/map/map_scale.h"

namespace {

using tilekit::Rgb;

TEST(MapScale, AtAndBetweenItsStops) {
    struct Case {
        double dbm;
        Rgb colour;
    };
    const Case cases[] = {
        {-30, {0x1a, 0x98, 0x50}},
        {-50, {0x66, 0xbd, 0x63}},
        {-60, {0xd9, 0xef, 0x8b}},
        {-70, {0xfe, 0xe0, 0x8b}},
        {-80, {0xfc, 0x8d, 0x59}},
        {-90, {0xd7, 0x30, 0x27}},
        // Stronger than the first and weaker than the last stop keep their colours.
        {0, {0x1a, 0x98, 0x50}},
        {-29.5, {0x1a, 0x98, 0x50}},
        {-95, {0xd7, 0x30, 0x27}},
        {-1000, {0xd7, 0x30, 0x27}},
        // Half-way from -30 to -50: (26+102)/2, (152+189)/2 = 170.5 up, (80+99)/2 = 89.5 up.
        {-40, {64, 171, 90}},
        // A quarter of the way from -60 to -70.
        {-62.5, {226, 235, 139}},
        // Nine tenths of the way from -70 to -80, and half-way from -80 to -90 (halves up).
        {-79, {252, 149, 94}},
        {-85, {234, 95, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dbm);
        EXPECT_EQ(airplot::map_colour(c.dbm), c.colour);
    }
}

TEST(MapScale, TheMapsLookUpTableKeepsToTheScale) {
    const airplot::MapColours colours;
    for (int dbm = -120; dbm <= 0; ++dbm) EXPECT_EQ(colours(dbm), airplot::map_colour(dbm)) << dbm;
    for (double dbm = -91; dbm < -29; dbm += 0.0173) {
        const Rgb looked_up = colours(dbm), exact = airplot::map_colour(dbm);
        EXPECT_NEAR(looked_up.red, exact.red, 1) << dbm;
        EXPECT_NEAR(looked_up.green, exact.green, 1) << dbm;
        EXPECT_NEAR(looked_up.blue, exact.blue, 1) << dbm;
    }
}

TEST(MapScale, FairOrBetterBeginsAtTheFairWord) {
    EXPECT_EQ(airplot::fair_threshold_dbm(), -70.0);
    struct Case {
        double dbm;
        bool fair;
    };
    const Case cases[] = {{-30, true},     {-69.5, true},  {-70, true}, {-70 - 1e-12, true},
                          {-70.01, false}, {-70.5, false}, {-95, false}};
    for (const Case& c : cases) EXPECT_EQ(airplot::fair_or_better(c.dbm), c.fair) << c.dbm;
}

}  // namespace

// SPDX-License-Identifier: MIT
// The plan in the window: scaled to fit with its aspect kept, the legend under it where there
// is room, and window pixels to plan pixels and back on a table of sizes.
#include "app/plan/plan_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/map/map_legend.h"

namespace {

using airplot::PlanArea;
using airplot::PlanFit;

struct Case {
    int plan_width, plan_height;
    PlanArea area;
    bool legend;
};

const Case kCases[] = {
    {400, 300, {20, 86, 920, 464}, true},    // wider than tall, in the default window's area
    {300, 900, {20, 86, 920, 464}, true},    // tall: the height decides
    {8192, 8192, {10, 10, 900, 500}, true},  // the largest plan, much smaller
    {37, 11, {5, 7, 1600, 900}, true},       // a tiny plan, much larger
    {120, 500, {0, 0, 400, 400}, true},      // shown narrower than the legend
    {400, 300, {0, 0, 295, 400}, false},     // too narrow for the legend
    {400, 300, {0, 0, 600, 103}, false},     // too low for it
    {400, 300, {0, 0, 600, 104}, true},      // just high enough
    {1, 1, {3, 4, 50, 60}, false},
};

std::string trace(const Case& c) {
    return std::to_string(c.plan_width) + "x" + std::to_string(c.plan_height) + " in " +
           std::to_string(c.area.width) + "x" + std::to_string(c.area.height);
}

TEST(PlanFit, TheLargestFitWithItsAspectKeptCentredWithTheLegendWhereThereIsRoom) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(trace(c));
        const PlanFit fit = airplot::fit_plan(c.plan_width, c.plan_height, c.area);
        ASSERT_TRUE(fit.shown());
        EXPECT_EQ(fit.legend, c.legend);
        const int legend = c.legend ? airplot::map_legend_height : 0;
        const double scale = std::min(static_cast<double>(c.area.width) / c.plan_width,
                                      static_cast<double>(c.area.height - legend) / c.plan_height);
        EXPECT_DOUBLE_EQ(fit.scale, scale);
        EXPECT_NEAR(fit.width, c.plan_width * scale, 0.5);
        EXPECT_NEAR(fit.height, c.plan_height * scale, 0.5);
        // One side fills the room; the picture is the plan and the legend under it.
        EXPECT_TRUE(fit.width == c.area.width || fit.height == c.area.height - legend);
        EXPECT_EQ(fit.picture_height, fit.height + legend);
        EXPECT_EQ(fit.picture_width,
                  c.legend ? std::max(fit.width, airplot::map_legend_min_width) : fit.width);
        // Centred, and inside the area.
        EXPECT_GE(fit.x, c.area.x);
        EXPECT_GE(fit.y, c.area.y);
        EXPECT_LE(fit.x + fit.picture_width, c.area.x + c.area.width);
        EXPECT_LE(fit.y + fit.picture_height, c.area.y + c.area.height);
        EXPECT_LE(
            std::abs((fit.x - c.area.x) - (c.area.x + c.area.width - fit.x - fit.picture_width)),
            1);
        EXPECT_LE(
            std::abs((fit.y - c.area.y) - (c.area.y + c.area.height - fit.y - fit.picture_height)),
            1);
        EXPECT_EQ(airplot::map_view(fit).scale, fit.scale);
    }
    EXPECT_FALSE(airplot::fit_plan(400, 300, {0, 0, 0, 100}).shown());
    EXPECT_FALSE(airplot::fit_plan(0, 0, {0, 0, 100, 100}).shown());
}

// A click lands on the plan pixel shown under it, whose middle is shown within half a shown
// plan pixel of the click (half a window pixel where the plan is shown smaller).
TEST(PlanFit, WindowPixelsToPlanPixelsAndBack) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(trace(c));
        const PlanFit fit = airplot::fit_plan(c.plan_width, c.plan_height, c.area);
        const double plan_step = std::max(1.0, 1.0 / fit.scale);  // plan pixels per window pixel
        for (int i = 0; i <= 8; ++i) {
            const int x = fit.x + (fit.width - 1) * i / 8;
            const int y = fit.y + (fit.height - 1) * (8 - i) / 8;
            const std::optional<airplot::PlacePosition> at =
                airplot::to_plan(fit, c.plan_width, c.plan_height, x, y);
            ASSERT_TRUE(at) << x << "," << y;
            EXPECT_GE(at->x, 0);
            EXPECT_LT(at->x, c.plan_width);
            EXPECT_GE(at->y, 0);
            EXPECT_LT(at->y, c.plan_height);
            const airplot::WindowPoint shown = airplot::to_window(fit, at->x, at->y);
            EXPECT_LE(std::abs(shown.x - x), std::max(0.5, fit.scale / 2) + 1e-9);
            EXPECT_LE(std::abs(shown.y - y), std::max(0.5, fit.scale / 2) + 1e-9);
            // The plan pixel found is the one under the click as the plan counts.
            EXPECT_LE(std::abs(at->x + 0.5 - (x + 0.5 - fit.x) / fit.scale), plan_step / 2 + 0.5);
        }
        // Outside the shown plan: the margins and the legend take no click.
        for (const auto& [x, y] : {std::pair{fit.x - 1, fit.y},
                                   {fit.x, fit.y - 1},
                                   {fit.x + fit.width, fit.y},
                                   {fit.x, fit.y + fit.height}}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            EXPECT_FALSE(airplot::to_plan(fit, c.plan_width, c.plan_height, x, y));
        }
    }
}

}  // namespace

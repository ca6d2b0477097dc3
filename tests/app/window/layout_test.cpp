// SPDX-License-Identifier: MIT
// The window's layout as a function of its size and density, without a server.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "app/window/layout.h"
#include "app/window/screen_density.h"

namespace {

using airplot::LayoutRect;
using airplot::monitor_layout;
using airplot::MonitorLayout;

// The default window keeps the places it always had.
TEST(MonitorLayoutTable, TheDefaultWindowsClassicPlaces) {
    const MonitorLayout layout = monitor_layout(960, 680, 1.0);
    struct Place {
        const char* what;
        LayoutRect rect, expected;
    };
    const Place places[] = {
        {"title", layout.title, {20, 12, 920, 30}},
        {"status", layout.status, {20, 44, 920, 30}},
        {"chart", layout.chart, {20, 86, 920, 216}},
        {"list", layout.list, {20, 330, 920, 220}},
        {"rescan", layout.rescan(), {20, 578, 120, 34}},
        {"stop", layout.stop(), {168, 578, 120, 34}},
        {"example", layout.example(), {316, 578, 180, 34}},
        {"entry", layout.entry, {524, 580, 416, 32}},
        {"summary", layout.summary, {20, 626, 920, 30}},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(p.rect, p.expected);
    }
    EXPECT_EQ(layout.column_widths, (std::array<int, 6>{84, 104, 110, 124, 84, 410}));
    EXPECT_EQ(layout.list_header_height, 20);
    EXPECT_EQ(layout.list_row_height, 18);
    EXPECT_EQ(layout.chart_min_left_margin, 64);
    EXPECT_EQ(layout.chart_bottom_margin, 28);

    const std::vector<XRectangle> bands = airplot::clear_bands(layout);
    const XRectangle expected[] = {{20, 44, 920, 30}, {524, 578, 416, 34}, {20, 626, 920, 30}};
    ASSERT_EQ(bands.size(), 3u);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bands[i].x, expected[i].x);
        EXPECT_EQ(bands[i].y, expected[i].y);
        EXPECT_EQ(bands[i].width, expected[i].width);
        EXPECT_EQ(bands[i].height, expected[i].height);
    }
}

bool overlap(const LayoutRect& a, const LayoutRect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

std::vector<std::pair<std::string, LayoutRect>> rects(const MonitorLayout& l) {
    return {{"title", l.title},       {"status", l.status},   {"chart", l.chart},
            {"list", l.list},         {"rescan", l.rescan()}, {"stop", l.stop()},
            {"example", l.example()}, {"entry", l.entry},     {"summary", l.summary}};
}

// At every size from the minimum up, at every density: nothing overlaps, everything lies in
// the window, the chart and the list take the width, the rows below keep their heights and
// stay anchored to the bottom.
TEST(MonitorLayoutTable, EverySizeKeepsTheWidgetsWholeAndApart) {
    struct Case {
        int width, height;
        double scale;
    };
    const Case cases[] = {
        {640, 480, 1.0},   {700, 500, 1.0},   {800, 600, 1.0},   {960, 680, 1.0},
        {1280, 1024, 1.0}, {1918, 1078, 1.0}, {3838, 2158, 1.0}, {1200, 850, 1.25},
        {1440, 1020, 1.5}, {1920, 1360, 2.0}, {1280, 960, 2.0},  {3838, 2158, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                     std::to_string(c.scale));
        const MonitorLayout layout = monitor_layout(c.width, c.height, c.scale);
        const auto all = rects(layout);
        for (std::size_t i = 0; i < all.size(); ++i) {
            SCOPED_TRACE(all[i].first);
            const LayoutRect& r = all[i].second;
            EXPECT_GT(r.width, 0);
            EXPECT_GT(r.height, 0);
            EXPECT_GE(r.x, 0);
            EXPECT_GE(r.y, 0);
            EXPECT_LE(r.right(), c.width);
            EXPECT_LE(r.bottom(), c.height);
            for (std::size_t j = i + 1; j < all.size(); ++j)
                EXPECT_FALSE(overlap(r, all[j].second)) << "overlaps " << all[j].first;
        }
        const int margin = static_cast<int>(std::lround(20 * c.scale));
        EXPECT_EQ(layout.chart.width, c.width - 2 * margin);
        EXPECT_EQ(layout.list.width, c.width - 2 * margin);
        EXPECT_EQ(layout.entry.right(), c.width - margin);
        EXPECT_EQ(layout.summary.bottom(), c.height - std::lround(24 * c.scale));
        EXPECT_EQ(layout.rescan().height, std::lround(34 * c.scale));
        EXPECT_EQ(layout.summary.height, std::lround(30 * c.scale));
        // The list shows a few rows at least, its columns fill it.
        EXPECT_GE((layout.list.height - layout.list_header_height - 4) / layout.list_row_height, 4);
        EXPECT_EQ(std::accumulate(layout.column_widths.begin(), layout.column_widths.end(), 0),
                  layout.list.width - 4);
    }
}

TEST(MonitorLayoutTable, TheChartAndTheListTakeTheExtraHeight) {
    const MonitorLayout classic = monitor_layout(960, 680, 1.0);
    const MonitorLayout tall = monitor_layout(960, 1080, 1.0);
    EXPECT_EQ(tall.chart.height + tall.list.height,
              classic.chart.height + classic.list.height + 400);
    EXPECT_GT(tall.chart.height, classic.chart.height);
    EXPECT_GT(tall.list.height, classic.list.height);
    EXPECT_EQ(tall.rescan().y, classic.rescan().y + 400);
    EXPECT_EQ(tall.title, classic.title);
    const MonitorLayout wide = monitor_layout(1600, 680, 1.0);
    EXPECT_EQ(wide.rescan(), classic.rescan());
    EXPECT_EQ(wide.entry.width, classic.entry.width + 640);
    EXPECT_EQ(wide.column_widths.back(), classic.column_widths.back() + 640);
}

TEST(MonitorLayoutTable, BelowTheMinimumTheMinimumsLayout) {
    EXPECT_EQ(monitor_layout(200, 150, 1.0), monitor_layout(640, 480, 1.0));
    EXPECT_EQ(monitor_layout(0, 0, 1.0), monitor_layout(640, 480, 1.0));
    EXPECT_EQ(monitor_layout(960, 680, 0.0), monitor_layout(960, 680, 1.0));
    EXPECT_EQ(monitor_layout(960, 680, 2.0), monitor_layout(1280, 960, 2.0));
}

TEST(MonitorLayoutTable, DensityDoublesEveryMeasure) {
    const MonitorLayout one = monitor_layout(960, 680, 1.0);
    const MonitorLayout two = monitor_layout(1920, 1360, 2.0);
    const auto a = rects(one), b = rects(two);
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(a[i].first);
        EXPECT_EQ(b[i].second.x, 2 * a[i].second.x);
        EXPECT_EQ(b[i].second.y, 2 * a[i].second.y);
        EXPECT_EQ(b[i].second.width, 2 * a[i].second.width);
        EXPECT_EQ(b[i].second.height, 2 * a[i].second.height);
    }
    EXPECT_EQ(two.list_row_height, 36);
}

TEST(ScreenDensity, DotsPerInchFromTheResourceOrTheScreen) {
    struct Case {
        const char* what;
        const char* xft_dpi;
        int pixels, millimetres;
        double dpi;
    };
    const Case cases[] = {
        {"Xft.dpi", "192", 1280, 338, 192.0},
        {"Xft.dpi with a fraction", "144.5", 1280, 338, 144.5},
        {"no resource: the screen", nullptr, 1920, 254, 192.0},
        {"a resource that is no number", "big", 1280, 338, 1280 * 25.4 / 338},
        {"zero", "0", 960, 254, 96.0},
        {"no size", nullptr, 1280, 0, 96.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(airplot::screen_dpi(c.xft_dpi, c.pixels, c.millimetres), c.dpi, 1e-9);
    }
    struct Scale {
        double dpi, scale;
    };
    for (const Scale& s : {Scale{72, 1.0}, Scale{96, 1.0}, Scale{100, 1.0}, Scale{120, 1.25},
                           Scale{144, 1.5}, Scale{192, 2.0}, Scale{288, 3.0}}) {
        SCOPED_TRACE(s.dpi);
        EXPECT_EQ(airplot::density_scale(s.dpi), s.scale);
    }
    EXPECT_EQ(airplot::density_scale(std::nan("")), 1.0);
}

TEST(ScreenDensity, TheFontForTheDensity) {
    const std::vector<int> listed = airplot::font_pixel_sizes(
        {"-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1",
         "-misc-fixed-medium-r-normal--20-200-75-75-c-100-iso8859-1",
         "-misc-fixed-medium-r-normal--24-230-75-75-c-120-iso10646-1",
         "-misc-fixed-medium-r-normal--13-120-75-75-c-80-iso8859-1", "fixed"});
    EXPECT_EQ(listed, (std::vector<int>{13, 20, 24}));
    EXPECT_EQ(airplot::nearest_font_size(listed, 26), 24);
    EXPECT_EQ(airplot::nearest_font_size(listed, 22), 20);
    EXPECT_EQ(airplot::nearest_font_size(listed, 8), 13);
    EXPECT_EQ(airplot::nearest_font_size({}, 26), 26);

    const std::vector<std::string> classic = {"-misc-fixed-medium-r-normal--13-*", "fixed",
                                              "helvetica"};
    EXPECT_EQ(airplot::font_names_for_scale(1.0, listed), classic);
    std::vector<std::string> doubled = {"-misc-fixed-medium-r-normal--24-*"};
    doubled.insert(doubled.end(), classic.begin(), classic.end());
    EXPECT_EQ(airplot::font_names_for_scale(2.0, listed), doubled);
}

}  // namespace

// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/options/options.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/theme.h"
#include "toolkit/widgets/graph.h"

using tilekit::Candle;
using tilekit::Graph;
using tilekit::Rgb;
using tilekit::Series;
using tilekit::SeriesKind;

namespace {

// NaN compares unequal to everything, itself included, so it serves here only as input; a result
// that may be NaN has to be checked by other means, as FormatValue does by searching the text.
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();

// The chart as the application places it, built without a server.
struct GraphFixture : ::testing::Test {
    // Members are built in declaration order and the Graph constructor takes styles, so styles has
    // to stay above graph.
    tilekit::StyleSet styles;
    // The last four numbers are left, top, width and height: the widget spans x 20 to 940 and y 86
    // to 302. The coordinates in the tests below rest on this placement.
    Graph graph{nullptr, 0, 0, nullptr, styles, 20, 86, 920, 216};
    // One (start, span) pair for each call of on_view_changed, in call order. Tests clear it
    // before the step they measure, so its size tells how often that step reported.
    std::vector<std::pair<double, double>> reported;

    // The callback captures the fixture itself, so it is valid only while the fixture lives; graph
    // is a member of the same object and shares that lifetime.
    void SetUp() override {
        graph.on_view_changed = [this](double start, double span) {
            reported.emplace_back(start, span);
        };
    }
    // Replaces all series, the demo data included, with one line of count equal values. It sets
    // neither view_start nor view_span and does not call data_replaced, so a test can change the
    // data underneath a view it has set.
    void use_points(int count) {
        graph.series.clear();
        graph.add_line_series("dBm", Rgb{30, 120, 200}, std::vector<double>(count, -60.0));
    }
};

TEST(GraphDemo, FreshGraphCarriesCandlesAverageAndClockLabels) {
    // The current theme is global state that another test in the process may have set; it is
    // cleared before the graph is built so that the colours below are those of a graph without a
    // theme.
    tilekit::set_current_theme(nullptr);
    tilekit::StyleSet styles;
    Graph graph(nullptr, 0, 0, nullptr, styles, 20, 86, 920, 216);

    ASSERT_EQ(graph.series.size(), 2u);
    const Series& demo = graph.series[0];
    EXPECT_EQ(demo.name, "DEMO");
    EXPECT_EQ(demo.color, (Rgb{60, 60, 60}));
    EXPECT_EQ(demo.kind, 2);
    EXPECT_TRUE(demo.values.empty());
    EXPECT_EQ(demo.up_color, (Rgb{0, 150, 0}));
    EXPECT_EQ(demo.down_color, (Rgb{200, 30, 30}));
    ASSERT_EQ(demo.candles.size(), 48u);
    EXPECT_DOUBLE_EQ(demo.candles[0].open, 100.0);
    EXPECT_DOUBLE_EQ(demo.candles[0].high, 101.14646809289833);
    EXPECT_DOUBLE_EQ(demo.candles[0].low, 99.19002655110324);
    EXPECT_DOUBLE_EQ(demo.candles[0].close, 100.78068544572282);
    // Starts at 1 because a candle is compared with the one before it: it opens exactly where the
    // previous one closed, and its high and low enclose both open and close.
    for (std::size_t i = 1; i < demo.candles.size(); ++i) {
        SCOPED_TRACE(i);
        const Candle& c = demo.candles[i];
        EXPECT_EQ(c.open, demo.candles[i - 1].close);
        EXPECT_GE(c.high, std::max(c.open, c.close));
        EXPECT_LE(c.low, std::min(c.open, c.close));
    }

    const Series& average = graph.series[1];
    EXPECT_EQ(average.name, "MA(5)");
    EXPECT_EQ(average.color, (Rgb{230, 126, 34}));
    EXPECT_EQ(average.kind, SeriesKind::Line);
    EXPECT_TRUE(average.candles.empty());
    ASSERT_EQ(average.values.size(), 48u);
    EXPECT_EQ(average.values[0], demo.candles[0].close);
    // Averages count closes ending at index i, newest first: closes_from(4, 5) adds closes 4, 3,
    // 2, 1, 0 and divides by 5. The results are compared exactly, and floating-point sums can
    // depend on the order of addition, so changing the loop's direction may break the checks.
    auto closes_from = [&](int i, int count) {
        double sum = 0.0;
        for (int j = i; j > i - count; --j) sum += demo.candles[j].close;
        return sum / count;
    };
    // Before five closes exist the average covers those there are: index 2 divides the sum of
    // three closes by 3. From index 4 on the window is a full five.
    EXPECT_EQ(average.values[2], closes_from(2, 3));
    EXPECT_EQ(average.values[4], closes_from(4, 5));
    EXPECT_EQ(average.values[47], closes_from(47, 5));

    // Label i is 9:30 plus i half hours, and the hour does not wrap at midnight: i = 29 gives 570
    // + 870 = 1440 minutes, shown as 24:00, and i = 46 gives 1950 minutes, shown as 32:30.
    ASSERT_EQ(graph.x_labels.size(), 48u);
    EXPECT_EQ(graph.x_labels[0], "9:30");
    EXPECT_EQ(graph.x_labels[1], "10:00");
    EXPECT_EQ(graph.x_labels[29], "24:00");
    EXPECT_EQ(graph.x_labels[46], "32:30");
    EXPECT_EQ(graph.x_labels[47], "33:00");
}

TEST(GraphDemo, InitialFieldsAndColours) {
    tilekit::StyleSet styles;
    struct Case {
        const char* theme;
        Rgb background, grid, axis;
    };
    // Looked up before the table is built, because the table reads its colours through this
    // pointer.
    const tilekit::Theme* nord = tilekit::find_theme("nord");
    ASSERT_NE(nord, nullptr);
    // Without a theme the three colours are fixed greys and white; with one they come from the
    // theme's background, border and muted roles, border serving the grid and muted the axis.
    const Case cases[] = {
        {nullptr, {255, 255, 255}, {225, 225, 225}, {150, 150, 150}},
        {"nord", nord->colors[tilekit::role::background], nord->colors[tilekit::role::border],
         nord->colors[tilekit::role::muted]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme ? c.theme : "(no theme)");
        // The theme has to be current while the constructor runs. It is cleared again right after,
        // before the checks, so they also show that the graph keeps the colours it was built with.
        tilekit::set_current_theme(c.theme ? tilekit::find_theme(c.theme) : nullptr);
        Graph graph(nullptr, 0, 0, nullptr, styles, 20, 86, 920, 216);
        tilekit::set_current_theme(nullptr);
        EXPECT_EQ(graph.background_rgb, c.background);
        EXPECT_EQ(graph.grid_rgb, c.grid);
        EXPECT_EQ(graph.axis_rgb, c.axis);
        EXPECT_EQ(graph.type_name, "XGraph");
        EXPECT_EQ(graph.text, "Graph");
        EXPECT_EQ(graph.left, 20);
        EXPECT_EQ(graph.top, 86);
        // Right and bottom are left plus width and top plus height: 20 + 920 = 940 and 86 + 216 =
        // 302.
        EXPECT_EQ(graph.right, 940);
        EXPECT_EQ(graph.bottom, 302);
        EXPECT_TRUE(graph.visible);
        EXPECT_TRUE(graph.enabled);
        EXPECT_FALSE(graph.focused);
        EXPECT_EQ(graph.view_start, 0.0);
        // A span of zero stands for all the data, so a new graph starts with its full view.
        EXPECT_EQ(graph.view_span, 0.0);
        EXPECT_TRUE(graph.auto_range);
        EXPECT_EQ(graph.fixed_min, 0.0);
        EXPECT_EQ(graph.fixed_max, 1.0);
        EXPECT_EQ(graph.min_left_margin, 56);
        EXPECT_EQ(graph.left_margin, 56);
        EXPECT_EQ(graph.bottom_margin, 20);
        EXPECT_FALSE(graph.dragging);
        EXPECT_FALSE(graph.hover);
        EXPECT_FALSE(graph.on_view_changed);
    }
}

// The stored view_span is a wish; effective_span turns it into the number of points shown. A
// positive span below the data length stands, and anything else, NaN included, gives the data
// length. Data length is that of the longest series: 3 values beside 7 candles give 7.
TEST_F(GraphFixture, DerivedQuantities) {
    struct Case {
        const char* what;
        std::size_t values, candles;
        double view_span;
        int data_length;
        double effective_span;
    };
    const Case cases[] = {
        {"all points", 10, 0, 0.0, 10, 10.0},
        {"negative span means all", 10, 0, -3.0, 10, 10.0},
        {"span wider than the data", 10, 0, 12.0, 10, 10.0},
        {"partial span", 10, 0, 4.5, 10, 4.5},
        {"span of no number means all", 10, 0, nan_value, 10, 10.0},
        {"candles longer than values", 3, 7, 0.0, 7, 7.0},
        {"no data", 0, 0, 0.0, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        graph.series.clear();
        graph.add_line_series("line", Rgb{}, std::vector<double>(c.values, 1.0));
        // The candle series is added only when the case has candles, while the line series is
        // added even when empty, so the last case checks a series without values rather than a
        // graph without series.
        if (c.candles) {
            graph.add_candle_series("bars", Rgb{}, SeriesKind::OhlcBars,
                                    std::vector<Candle>(c.candles));
        }
        graph.view_span = c.view_span;
        EXPECT_EQ(graph.data_length(), c.data_length);
        EXPECT_EQ(graph.effective_span(), c.effective_span);
        // Widget width less the left margin of 56 and 8 pixels on the right: 856.
        EXPECT_EQ(graph.plot_width(), 920 - 56 - 8);
        // Pixels per point. With nothing to show the divisor would be zero, and x_step then gives
        // the whole plot width of 856 instead.
        const double step = c.effective_span > 0 ? 856 / c.effective_span : 856.0;
        EXPECT_DOUBLE_EQ(graph.x_step(), step);
    }
    // Unlike the last case above, there is now no series at all, so the longest length must be
    // found without a first element to start from.
    graph.series.clear();
    EXPECT_EQ(graph.data_length(), 0);
}

// Zoom multiplies the span by the factor and moves the start by the anchor's share of the change.
// From 10 points at anchor 0.5: span 8, start 0 + 0.5 * 2 = 1; then 6.4 and 1.8; then 5.12 and
// 2.44. The fourth step would give 4.096 but is held at 5, so the start moves by only 0.06 to 2.5.
TEST_F(GraphFixture, ZoomInStopsAtFivePoints) {
    use_points(10);
    const double spans[] = {8.0, 6.4, 5.12, 5.0, 5.0};
    const double starts[] = {1.0, 1.8, 2.44, 2.5, 2.5};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        graph.zoom(0.8, 0.5);
        EXPECT_DOUBLE_EQ(graph.view_span, spans[k]);
        EXPECT_DOUBLE_EQ(graph.view_start, starts[k]);
        // The count grows on the fifth zoom too, although the floor leaves the view as it was:
        // zoom reports each call on a graph with data, not only a change.
        ASSERT_EQ(reported.size(), static_cast<std::size_t>(k + 1));
        EXPECT_DOUBLE_EQ(reported.back().first, starts[k]);
        EXPECT_DOUBLE_EQ(reported.back().second, spans[k]);
    }
}

TEST_F(GraphFixture, ZoomKeepsTheAnchoredPoint) {
    struct Case {
        const char* what;
        int points;
        double start, span, factor, anchor;
        // The stored and the reported span are kept apart because they differ when there are fewer
        // points than the floor of five: with 3 points view_span becomes 5 while the callback
        // receives the effective span, 3.
        double new_start, new_span, reported_span;
    };
    // The start is worked out first and then pulled into the data. With 20 points, start 12 and
    // span 8, zooming out at anchor 0 gives span 10 and start 12, but 12 + 10 passes the end, so
    // the start becomes 10. Zooming out stops at the data length, except that the floor of five
    // wins when there are fewer points.
    const Case cases[] = {
        {"zoom out of the full view stays full", 10, 0, 0, 1.25, 0.5, 0, 10, 10},
        {"right edge stays at the right edge", 10, 0, 0, 0.8, 1.0, 2, 8, 8},
        {"left edge stays at the left edge", 10, 0, 0, 0.8, 0.0, 0, 8, 8},
        {"zoom out near the end is pulled back", 20, 12, 8, 1.25, 0.0, 10, 10, 10},
        {"fewer points than the floor", 3, 0, 0, 0.8, 0.5, 0, 5, 3},
        {"fewer points than the floor, zoom out", 3, 0, 0, 1.25, 0.5, 0, 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        use_points(c.points);
        graph.view_start = c.start;
        graph.view_span = c.span;
        reported.clear();
        graph.zoom(c.factor, c.anchor);
        EXPECT_DOUBLE_EQ(graph.view_start, c.new_start);
        EXPECT_DOUBLE_EQ(graph.view_span, c.new_span);
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_DOUBLE_EQ(reported[0].first, c.new_start);
        EXPECT_DOUBLE_EQ(reported[0].second, c.reported_span);
    }
}

// Without data zoom returns before it stores or reports anything, while pan and reset_view still
// report.
TEST_F(GraphFixture, ViewOperationsWithoutDataChangeNothing) {
    graph.series.clear();
    graph.zoom(0.8, 0.5);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(graph.view_span, 0.0);
    graph.pan(+1);
    graph.pan(-1);
    EXPECT_EQ(graph.view_start, 0.0);
    graph.reset_view();
    EXPECT_EQ(graph.view_start, 0.0);
    EXPECT_EQ(graph.view_span, 0.0);
    // Two pans and one reset; zoom added nothing.
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_EQ(reported.back(), (std::pair<double, double>{0.0, 0.0}));
}

// The step is a tenth of the effective span, and the start is kept between 0 and the data length
// less that span. From 4.8 with span 5 of 10 points a pan right aims at 5.3 and ends at 5. In the
// full view the upper limit is 0, so nothing moves.
TEST_F(GraphFixture, PanMovesByATenthWithinTheData) {
    struct Case {
        const char* what;
        double start, span;
        int direction;
        double new_start;
    };
    const Case cases[] = {
        {"right", 0, 5, +1, 0.5},
        {"left", 2, 5, -1, 1.5},
        {"right at the end", 5, 5, +1, 5},
        {"left at the start", 0, 5, -1, 0},
        {"right near the end", 4.8, 5, +1, 5},
        {"full view right", 0, 0, +1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        use_points(10);
        graph.view_start = c.start;
        graph.view_span = c.span;
        reported.clear();
        graph.pan(c.direction);
        EXPECT_DOUBLE_EQ(graph.view_start, c.new_start);
        // A pan stopped by either end still reports once.
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_DOUBLE_EQ(reported[0].first, c.new_start);
        // The callback gets the effective span, so a stored span of 0 is reported as the 10 points
        // shown.
        EXPECT_DOUBLE_EQ(reported[0].second, c.span > 0 ? c.span : 10);
    }
}

TEST_F(GraphFixture, ResetShowsAllDataAndFollowsIt) {
    use_points(10);
    graph.view_start = 3;
    graph.view_span = 5;
    EXPECT_FALSE(graph.following());
    graph.reset_view();
    EXPECT_EQ(graph.view_start, 0.0);
    EXPECT_TRUE(graph.following());
    ASSERT_EQ(reported.size(), 1u);
    // Listeners are told the 10 points shown, but the graph must not store that number: a stored
    // 10 would keep the view at 10 when the data grows to 20 below.
    EXPECT_EQ(reported[0], (std::pair<double, double>{0.0, 10.0}));
    // Later growth of the data is followed.
    use_points(20);
    EXPECT_EQ(graph.effective_span(), 20.0);
}

// A view the user chose stays on its points as data comes and old points drop off.
TEST_F(GraphFixture, DataReplacedKeepsTheUsersView) {
    struct Case {
        const char* what;
        double start, span;
        // dropped is the number of points lost from the front, which moves the remaining points
        // down by that many indices.
        int points, dropped;
        double expect_start, expect_span;
    };
    // A following view stays at 0 and 0 whatever drops. Otherwise the start falls by the dropped
    // count so the same points stay in sight: 4 - 2 = 2. It is then kept inside the data: 1 - 5
    // becomes 0, and a start of 14 with span 6 over 10 points becomes 4. The span keeps its value.
    const Case cases[] = {
        {"following", 0.0, 0.0, 20, 0, 0.0, 0.0},
        {"following while points drop", 0.0, 0.0, 512, 3, 0.0, 0.0},
        {"zoomed, points added", 4.0, 6.0, 30, 0, 4.0, 6.0},
        {"zoomed, two dropped", 4.0, 6.0, 512, 2, 2.0, 6.0},
        {"zoomed, its start dropped", 1.0, 6.0, 512, 5, 0.0, 6.0},
        {"zoomed past fewer points", 14.0, 6.0, 10, 0, 4.0, 6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        use_points(c.points);
        graph.view_start = c.start;
        graph.view_span = c.span;
        graph.data_replaced(c.dropped);
        EXPECT_DOUBLE_EQ(graph.view_start, c.expect_start);
        EXPECT_DOUBLE_EQ(graph.view_span, c.expect_span);
    }
}

TEST(GraphLegend, NewestValueOrDashesForAGap) {
    tilekit::Series line;
    line.name = "dBm";
    line.values = {-60.0, -55.5};
    EXPECT_EQ(tilekit::legend_entry(line), "dBm -55.5");
    // Only the last value counts. A gap there shows dashes and does not fall back to the earlier
    // -55.5, and an empty series shows its name alone.
    line.values.push_back(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(tilekit::legend_entry(line), "dBm --");
    line.values.clear();
    EXPECT_EQ(tilekit::legend_entry(line), "dBm");
}

TEST_F(GraphFixture, PressTakesFocusAndButtons) {
    struct Case {
        const char* what;
        bool visible, enabled;
        int x, y, button;
        // taken is the return value of press and is separate from focused: the right and middle
        // buttons inside the widget give it focus, yet press returns false and no drag starts.
        bool taken, focused, dragging;
    };
    const Case cases[] = {
        {"left button inside", true, true, 500, 200, 1, true, true, true},
        {"top-left corner counts as inside", true, true, 20, 86, 1, true, true, true},
        {"bottom-right corner counts as inside", true, true, 940, 302, 1, true, true, true},
        {"right button inside", true, true, 500, 200, 3, false, true, false},
        {"middle button inside", true, true, 500, 200, 2, false, true, false},
        {"left of the widget", true, true, 19, 200, 1, false, false, false},
        {"below the widget", true, true, 500, 303, 1, false, false, false},
        {"hidden", false, true, 500, 200, 1, false, false, false},
        {"disabled", true, false, 500, 200, 1, false, false, false},
        {"disabled wheel", true, false, 500, 200, 4, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tilekit::StyleSet styles;
        // A new graph for each case, since focus and dragging set by one press would otherwise
        // carry over into the next.
        Graph g(nullptr, 0, 0, nullptr, styles, 20, 86, 920, 216);
        g.visible = c.visible;
        g.enabled = c.enabled;
        // A value other than the initial 0, so that the check of drag_view_start shows it was
        // copied from the view by the press.
        g.view_start = 2;
        EXPECT_EQ(g.press(c.x, c.y, c.button), c.taken);
        EXPECT_EQ(g.focused, c.focused);
        EXPECT_EQ(g.dragging, c.dragging);
        if (c.dragging) {
            // The press stores the pointer's x and the view's start as the origin from which later
            // motion measures the drag.
            EXPECT_EQ(g.drag_x, c.x);
            EXPECT_EQ(g.drag_view_start, 2.0);
        }
    }
}

TEST_F(GraphFixture, WheelZoomsAroundThePointer) {
    struct Case {
        const char* what;
        int x, button;
        double new_start, new_span;
    };
    // The plot runs from x 76 (left 20 + margin 56) over 856 pixels.
    const Case cases[] = {
        {"wheel up over the right edge of the plot", 76 + 856, 4, 2, 8},
        {"wheel up right of the plot clamps to the edge", 935, 4, 2, 8},
        {"wheel up over the margin clamps to the left", 40, 4, 0, 8},
        {"wheel up in the middle", 76 + 428, 4, 1, 8},
        {"wheel down from a zoomed view", 76 + 428, 5, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        use_points(10);
        graph.view_start = 0;
        // Zooming out needs a view that is not already full, so the button 5 case begins at start
        // 1 with span 8. It then reaches span 8 * 1.25 = 10 and start 1 + 0.5 * (8 - 10) = 0.
        graph.view_span = c.button == 5 ? 8 : 0;
        if (c.button == 5) graph.view_start = 1;
        EXPECT_TRUE(graph.press(c.x, 200, c.button));
        EXPECT_DOUBLE_EQ(graph.view_start, c.new_start);
        EXPECT_DOUBLE_EQ(graph.view_span, c.new_span);
        // The wheel arrives as a button press and is taken, but must not start a drag.
        EXPECT_FALSE(graph.dragging);
    }
}

TEST_F(GraphFixture, PressHonoursRoundedCornersOnlyWhileRoundingIsOn) {
    // This changes the global drawing settings, not the graph, which the fixture has already
    // built. It has to be undone by reset_drawing_settings, or later tests that press a corner
    // would see rounded ones.
    tilekit::apply_shape_style(tilekit::find_theme("nord"));
    ASSERT_TRUE(tilekit::rounding_enabled());
    // A 920 x 216 panel has corners of radius 18.
    EXPECT_FALSE(graph.press(20, 86, 1));
    EXPECT_FALSE(graph.focused);
    EXPECT_TRUE(graph.press(20 + 18, 86, 1));
    tilekit::reset_drawing_settings();
    // A graph of the same size and place, now with rounding off: its corner point belongs to the
    // widget again.
    Graph plain(nullptr, 0, 0, nullptr, styles, 20, 86, 920, 216);
    EXPECT_TRUE(plain.press(20, 86, 1));
}

TEST_F(GraphFixture, DragMovesTheViewAgainstThePointer) {
    use_points(10);
    graph.view_span = 5;  // x_step = 856 / 5 = 171.2
    const double step = 856 / 5.0;
    struct Case {
        const char* what;
        double start;
        // The view moves by the opposite of this amount: a pointer move of -2 points from start 1
        // gives start 3. With 10 points and a span of 5 the start stays between 0 and 5, so 3 + 4
        // ends at 5.
        double pointer_move;  // in data points, positive = to the right
        double new_start;
    };
    const Case cases[] = {
        {"drag left shows later data", 1, -2, 3},
        {"drag right shows earlier data", 3, 2, 1},
        {"not past the end", 3, -4, 5},
        {"not before the start", 1, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        graph.view_start = c.start;
        reported.clear();
        ASSERT_TRUE(graph.press(500, 200, 1));
        // Pointer positions are whole pixels, so the move is rounded: 2 * 171.2 = 342.4 becomes
        // 342 pixels, or 1.998 points. The error is at most half a pixel, about 0.003 points,
        // hence the tolerance of 0.01 below. In the larger moves x leaves the widget (500 - 685 =
        // -185), and the drag still goes on.
        const int x = 500 + static_cast<int>(std::lround(c.pointer_move * step));
        graph.motion(x, 150);
        EXPECT_NEAR(graph.view_start, c.new_start, 0.01);
        // One report, from the motion: the press alone does not change the view and reports
        // nothing.
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].first, graph.view_start);
        EXPECT_EQ(reported[0].second, 5.0);
        graph.release();
        EXPECT_FALSE(graph.dragging);
        const double after = graph.view_start;
        // After release, motion must neither move the view nor report, however far the pointer
        // goes.
        graph.motion(100, 150);
        EXPECT_EQ(graph.view_start, after);
        EXPECT_EQ(reported.size(), 1u);
    }
}

TEST_F(GraphFixture, MotionRecordsHoverEverywhere) {
    EXPECT_FALSE(graph.hover);
    graph.motion(500, 200);
    EXPECT_TRUE(graph.hover);
    EXPECT_EQ(graph.hover_x, 500);
    EXPECT_EQ(graph.hover_y, 200);
    // Outside the widget and outside the window: still recorded, never cleared.
    graph.motion(-5, 900);
    EXPECT_TRUE(graph.hover);
    EXPECT_EQ(graph.hover_x, -5);
    EXPECT_EQ(graph.hover_y, 900);
    // No button was pressed, so motion records the pointer only: the view stays and the callback
    // is not called.
    EXPECT_EQ(graph.view_start, 0.0);
    EXPECT_TRUE(reported.empty());
}

TEST(GraphDrag, PlotWithoutWidthKeepsTheViewANumber) {
    tilekit::StyleSet styles;
    // 64 pixels wide: margin 56 + 8 leaves a plot of no width, so no pixel maps to a point.
    Graph graph(nullptr, 0, 0, nullptr, styles, 0, 0, 64, 100);
    // The graph still holds its 48 demo points, so with a span of 10 the start could move either
    // way from 3. An unchanged start therefore shows that the drag did nothing, not that a limit
    // stopped it.
    graph.view_span = 10;
    graph.view_start = 3;
    ASSERT_TRUE(graph.press(10, 10, 1));
    graph.motion(10, 10);
    graph.motion(40, 10);
    EXPECT_EQ(graph.view_start, 3.0);
    // Narrower still: a negative plot width must not turn the drag around either.
    Graph narrow(nullptr, 0, 0, nullptr, styles, 0, 0, 40, 100);
    narrow.view_span = 10;
    narrow.view_start = 3;
    ASSERT_TRUE(narrow.press(10, 10, 1));
    narrow.motion(30, 10);
    EXPECT_EQ(narrow.view_start, 3.0);
    EXPECT_TRUE(narrow.press(10, 10, 4));  // the wheel still zooms, around the left edge
    // The anchor is a division by the plot width, which is not positive here; only a finite start
    // is asked for, as a NaN stored in the view would spoil later arithmetic with it.
    EXPECT_TRUE(std::isfinite(narrow.view_start));
}

TEST(GraphScale, NiceStep) {
    struct Case {
        double lo, hi, step;
    };
    // The steps are 1, 2 or 5 times a power of ten: a range of 70 gets 10, one of 12 gets 2 and
    // one of 48 gets 10. In the last case both ends are finite, but their difference, 2e308,
    // overflows to infinity, so the result is 0 as for the other unusable ranges.
    const Case cases[] = {
        {0, 1, 0.2},
        {-95, -25, 10},
        {0, 6, 1},
        {0, 12, 2},
        {0, 30, 5},
        {0, 48, 10},
        {0, 600, 100},
        {-1e-3, 1e-3, 2e-4},
        {-60 - 1e-9, -60 + 1e-9, 2e-10},
        // No range, or none that is a finite number: no step.
        {0, 0, 0},
        {1, 0, 0},
        {0, inf_value, 0},
        {nan_value, 1, 0},
        {-1e308, 1e308, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << " .. " << c.hi);
        // The tolerance scales with the expected step, since a fixed one would accept nearly
        // anything for 2e-10. Where no step is expected it is zero, so the result must be exactly
        // 0.
        EXPECT_NEAR(tilekit::nice_step(c.lo, c.hi), c.step, c.step * 1e-9);
    }
}

TEST(GraphScale, TicksAndTheirLabels) {
    struct Case {
        double lo, hi;
        std::vector<std::string> labels;
    };
    // Ticks are multiples of the step inside the range, not offsets from its lower end: -95 to -25
    // with step 10 runs from -90 to -30. For 3 to 3 nice_step returns 0 and value_ticks turns that
    // into an empty list.
    const Case cases[] = {
        {0, 1, {"0", "0.2", "0.4", "0.6", "0.8", "1"}},
        {-95, -25, {"-90", "-80", "-70", "-60", "-50", "-40", "-30"}},
        {-1, 13, {"0", "2", "4", "6", "8", "10", "12"}},  // the tick at zero is no "-0"
        {3, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << " .. " << c.hi);
        std::vector<std::string> labels;
        for (double t : tilekit::value_ticks(c.lo, c.hi, tilekit::nice_step(c.lo, c.hi))) {
            labels.push_back(tilekit::format_value(t));
        }
        EXPECT_EQ(labels, c.labels);
    }

    // One constant value: ticks 2e-10 apart, all with the same label.
    const double lo = -60 - 1e-9, hi = -60 + 1e-9;
    const std::vector<double> ticks = tilekit::value_ticks(lo, hi, tilekit::nice_step(lo, hi));
    // The range is 2e-9 wide, so steps of 2e-10 make 10 intervals and 11 ticks. The labels have
    // two decimals at most, so all of them read -60.
    EXPECT_EQ(ticks.size(), 11u);
    for (double t : ticks) EXPECT_EQ(tilekit::format_value(t), "-60");
}

TEST(GraphScale, TickListAlwaysEnds) {
    struct Case {
        const char* what;
        double lo, hi, step;
        // An upper bound, not an exact count: the point is that the loop ends and the list stays
        // small, so fewer ticks pass as well.
        std::size_t at_most;
    };
    // Near 1e20 neighbouring doubles are 16384 apart, so adding 1e-3 gives the same number again
    // and a loop waiting to pass hi would not end. In the last case -1e300 / 1e-300 overflows to
    // infinity, which leaves no first tick to start from.
    const Case cases[] = {
        {"tiny step over a huge range", 0, 1e300, 1e-300, tilekit::max_value_ticks},
        {"step below the spacing of the numbers", 1e20, 1e20 + 1e6, 1e-3, 1},
        {"no step", 0, 1, 0, 0},
        {"negative step", 0, 1, -0.2, 0},
        {"step of no number", 0, 1, nan_value, 0},
        {"infinite step", 0, 1, inf_value, 0},
        {"infinite range", -inf_value, inf_value, 1, 0},
        {"quotient beyond the doubles", -1e300, 1e300, 1e-300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double> ticks = tilekit::value_ticks(c.lo, c.hi, c.step);
        EXPECT_LE(ticks.size(), c.at_most);
        for (double t : ticks) EXPECT_LE(t, c.hi);
    }
}

TEST(GraphScale, FormatValue) {
    struct Case {
        double value;
        const char* text;
    };
    // Values are rounded to two decimals and trailing zeros after the point are dropped, while
    // those of 100 stay. A small negative keeps its sign: -0.001 gives "-0", so a caller that
    // wants a plain "0" must not pass a negative zero.
    const Case cases[] = {
        {12.5, "12.5"},  {-70, "-70"},   {0.25, "0.25"},     {3.999, "4"},           {-0.001, "-0"},
        {0, "0"},        {100, "100"},   {-90, "-90"},       {1234.5678, "1234.57"}, {0.1, "0.1"},
        {10.10, "10.1"}, {-0.5, "-0.5"}, {inf_value, "inf"}, {-inf_value, "-inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(tilekit::format_value(c.value), c.text);
    }
    // Large values are written out in full, without an exponent: 1e300 takes 301 digits, and the
    // lowest double a sign and 309 digits. A fixed buffer sized for ordinary labels would not hold
    // them.
    EXPECT_EQ(tilekit::format_value(1e300).size(), 301u);
    EXPECT_EQ(tilekit::format_value(-std::numeric_limits<double>::max()).size(), 310u);
    // Whether NaN prints with a sign differs between platforms, so only the letters are looked
    // for.
    EXPECT_NE(tilekit::format_value(nan_value).find("nan"), std::string::npos);
}

TEST(GraphLayout, LeftMarginAndLabelStride) {
    struct MarginCase {
        int min_left_margin, widget_width, label_width, margin;
    };
    // The margin is the label width, held first to a third of the widget and then to at least the
    // minimum. At width 240 a label of 100 is cut to 80; at width 120 the third is 40, and the
    // minimum of 56 wins because it is applied last.
    const MarginCase margins[] = {
        {64, 920, 14 + 18, 64},  // the application: labels like -90 fit the minimum
        {56, 920, 100, 100},     // wide labels widen the margin
        {56, 240, 100, 80},      // but not beyond a third of the widget
        {56, 120, 100, 56},      // and never below the minimum
        {56, 920, 14, 56},       // no ticks
    };
    for (const MarginCase& c : margins) {
        SCOPED_TRACE(testing::Message() << c.widget_width << " / " << c.label_width);
        EXPECT_EQ(tilekit::graph_left_margin(c.min_left_margin, c.widget_width, c.label_width),
                  c.margin);
    }

    // The stride is the number of points from one index label to the next. The rows agree with one
    // label per 90 pixels, rounded down but at least one: 848 pixels hold 9 labels, and 512 / 9 =
    // 56.9 rounds up to 57. A span of 0 gives 0, and a quotient too large for int is held at its
    // maximum, since converting it would be undefined.
    struct StrideCase {
        int plot_width;
        double span;
        int stride;
    };
    const StrideCase strides[] = {
        {848, 10, 2},   {848, 9, 1},   {848, 512, 57},
        {848, 5.12, 1}, {179, 10, 10}, {180, 10, 5},
        {-20, 10, 10},  {848, 0, 0},   {848, 1e30, std::numeric_limits<int>::max()},
    };
    for (const StrideCase& c : strides) {
        SCOPED_TRACE(testing::Message() << c.plot_width << " / " << c.span);
        EXPECT_EQ(tilekit::index_label_stride(c.plot_width, c.span), c.stride);
    }
}

// Level labels thin out to what fits: every 10 dB, then every 20, then 50.
TEST(GraphLabels, TheStepGrowsUntilTheLabelsHaveRoom) {
    struct Case {
        double lo, hi;
        // pitch is the least distance in pixels between two labels; 0 asks for no thinning and
        // gives the plain nice step.
        int plot_height, pitch;
        double step;
    };
    // The distance between labels is step / range * plot_height. At height 111 a step of 10 gives
    // 15.9 pixels, just short of 16, so the step becomes 20. At height 20 even 50 gives only 14.3,
    // so it becomes 100. A plot without height keeps the first step.
    const Case cases[] = {
        {-95, -25, 190, 16, 10},  // 27 pixels a label
        {-95, -25, 112, 16, 10},  // exactly 16
        {-95, -25, 111, 16, 20}, {-95, -25, 56, 16, 20}, {-95, -25, 55, 16, 50},
        {-95, -25, 20, 16, 100}, {-95, -25, 190, 0, 10},  // no thinning asked
        {-95, -25, 0, 16, 10},                            // no plot
        {0, 0, 100, 16, 0},                               // no range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.plot_height << " / " << c.pitch);
        EXPECT_DOUBLE_EQ(tilekit::thinned_step(c.lo, c.hi, c.plot_height, c.pitch), c.step);
    }
}

TEST(GraphLegend, EntriesFlowIntoTheBandsRowsAndWhatDoesNotFitIsLeftOut) {
    struct Case {
        std::vector<int> widths;
        int width, rows;
        // A row of -1 marks an entry that is left out; the x beside it is filler that the loop
        // below does not compare.
        std::vector<std::pair<int, int>> places;  // x, row
    };
    // Entries are 10 pixels apart, so widths 50 and 60 start at 0 and 60 and the next would start
    // at 130. In a band of 150 the 70 wide entry would end at 200, so it moves to the next row, or
    // is dropped if there is none.
    const Case cases[] = {
        {{50, 60, 70}, 300, 1, {{0, 0}, {60, 0}, {130, 0}}},
        {{50, 60, 70}, 150, 2, {{0, 0}, {60, 0}, {0, 1}}},
        {{50, 60, 70}, 150, 1, {{0, 0}, {60, 0}, {0, -1}}},
        {{50, 60, 70}, 55, 3, {{0, 0}, {0, -1}, {0, -1}}},  // the second is wider than a row
        {{50}, 40, 3, {{0, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " / " << c.rows);
        const std::vector<tilekit::LegendPlace> places =
            tilekit::legend_flow(c.widths, c.width, c.rows, 10);
        // Dropped entries keep their slot in the result, so places[i] belongs to widths[i]. The
        // assertion also guards the indexing in the loop.
        ASSERT_EQ(places.size(), c.places.size());
        for (std::size_t i = 0; i < places.size(); ++i) {
            EXPECT_EQ(places[i].row, c.places[i].second) << i;
            if (places[i].row >= 0) {
                EXPECT_EQ(places[i].x, c.places[i].first) << i;
            }
        }
    }
}

// The read-out's box goes right of the pointer, pulled inside the plot; where that covers the
// legend, left of the pointer, or else below the legend.
TEST(GraphHover, TheReadOutKeepsClearOfTheLegend) {
    const tilekit::PixelBox legend{104, 96, 260, 145};
    struct Case {
        const char* what;
        int pointer;
        tilekit::PixelBox avoid;
        tilekit::PixelBox box;
    };
    // Right of the pointer means 12 pixels away: 500 gives 512 to 612. At 880 the box would end at
    // 992, so it is pulled back to 898, 2 inside the plot's edge at 900. At 150 it would cover the
    // legend, and on the left it would start at 38, before the plot's edge at 100, so it goes 2
    // below the legend's bottom of 145.
    const Case cases[] = {
        {"right of the pointer", 500, legend, {512, 98, 612, 114}},
        {"pulled in at the right edge", 880, legend, {798, 98, 898, 114}},
        {"a box to avoid on the right: left of the pointer",
         560,
         {600, 96, 700, 145},
         {448, 98, 548, 114}},
        {"no room on the left: below the legend", 150, legend, {162, 147, 262, 163}},
        {"no legend to avoid", 150, {}, {162, 98, 262, 114}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // After the pointer come the box's width 100 and height 16, its usual top 98, and the
        // plot's left and right edges, 100 and 900.
        EXPECT_EQ(tilekit::hover_box(c.pointer, 100, 16, 98, 100, 900, c.avoid), c.box);
    }
}

TEST_F(GraphFixture, ValueRange) {
    struct Case {
        const char* what;
        std::vector<double> values;
        std::vector<Candle> candles;
        bool auto_range;
        double view_start, view_span;
        // For padded cases the expected bounds are widened further down, so the table holds the
        // plain minimum and maximum of the visible data.
        double lo, hi;  // before padding
        bool padded;
    };
    // The order is open, high, low, close. The range comes from the lows and highs, 5 and 14;
    // closes alone would give 6 to 12.
    const std::vector<Candle> two_candles = {{10, 14, 8, 12}, {12, 13, 5, 6}};
    // A view from 1.5 with span 2 ends at 3.5 and touches slots 1 to 3, so the 100 in slot 1
    // counts even though it is only partly visible. Infinities are skipped like NaN, as one of
    // them would make the range useless for scaling. With no usable value the range falls back to
    // 0 to 1, without padding.
    const Case cases[] = {
        {"auto over all values", {1, 3, 2}, {}, true, 0, 0, 1, 3, true},
        {"fixed range as given", {1, 3, 2}, {}, false, 0, 0, -95, -25, false},
        {"candles by low and high", {}, two_candles, true, 0, 0, 5, 14, true},
        {"candles and a line", {20}, two_candles, true, 0, 0, 5, 20, true},
        {"only the visible points", {0, 100, 1, 2, 3, 4}, {}, true, 2, 3, 1, 3, true},
        {"fractional start widens to whole slots",
         {0, 100, 1, 2, 3, 4},
         {},
         true,
         1.5,
         2,
         1,
         100,
         true},
        {"nothing visible", {1, 2}, {}, true, 7, 0, 0, 1, false},
        {"no data", {}, {}, true, 0, 0, 0, 1, false},
        {"constant value", {-60, -60}, {}, true, 0, 0, -60, -60, true},
        {"values of no number are left out",
         {nan_value, 2, inf_value, 4, -inf_value},
         {},
         true,
         0,
         0,
         2,
         4,
         true},
        {"only values of no number", {nan_value, inf_value}, {}, true, 0, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        graph.series.clear();
        if (!c.values.empty()) graph.add_line_series("line", Rgb{}, c.values);
        if (!c.candles.empty()) {
            graph.add_candle_series("bars", Rgb{}, SeriesKind::Candlesticks, c.candles);
        }
        graph.auto_range = c.auto_range;
        // Set in each case but used only where auto_range is off; the other cases show that
        // automatic scaling ignores them.
        graph.fixed_min = -95;
        graph.fixed_max = -25;
        graph.view_start = c.view_start;
        graph.view_span = c.view_span;
        const tilekit::ValueRange range = graph.value_range();
        // Six percent of the range on each side, plus 1e-9 so that a constant value still has a
        // range that is not zero: -60 gives -60 - 1e-9 to -60 + 1e-9.
        const double pad = c.padded ? (c.hi - c.lo) * 0.06 + 1e-9 : 0.0;
        EXPECT_DOUBLE_EQ(range.lo, c.lo - pad);
        EXPECT_DOUBLE_EQ(range.hi, c.hi + pad);
    }
}

TEST_F(GraphFixture, HoverReadout) {
    graph.series.clear();
    graph.x_labels = {"a", "b", "c"};
    graph.add_line_series("dBm", Rgb{}, {-60, -61.5, -70});
    graph.add_candle_series("bars", Rgb{}, SeriesKind::OhlcBars, {{1, 2.25, 0.5, 1.5}});
    graph.view_span = 5;  // wider than the data, as after a zoom: 3 slots of 856 / 3 pixels
    const int plot_left = 76, plot_top = 92, plot_height = 176;
    struct Case {
        const char* what;
        int x, y;
        std::string text;
    };
    // A slot is 856 / 3 = 285.3 pixels wide, so 286 is the first whole pixel of the second slot.
    // The value falls linearly from 0 at the top to -100 at the bottom: 88 of 176 pixels down
    // gives -50. Series without an entry at the index are left out, so the single candle appears
    // in the first slot only. At 856 the index is 3, past the data, and label and series are both
    // missing.
    const Case cases[] = {
        {"first slot at the top", plot_left, plot_top, "a  v=0  dBm -60  O 1 H 2.25 L 0.5 C 1.5"},
        {"second slot at the bottom", plot_left + 286, plot_top + plot_height,
         "b  v=-100  dBm -61.5"},
        {"third slot at middle height", plot_left + 2 * 286, plot_top + 88, "c  v=-50  dBm -70"},
        {"right edge lies beyond the data", plot_left + 856, plot_top, "  v=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            tilekit::hover_readout(graph, c.x, c.y, plot_left, plot_top, plot_height, -100, 0),
            c.text);
    }
    // The index counts from the start of the view, so the plot's left edge now reads slot 1, with
    // label "b".
    graph.view_start = 1;
    EXPECT_EQ(tilekit::hover_readout(graph, plot_left, plot_top, plot_left, plot_top, plot_height,
                                     -100, 0),
              "b  v=0  dBm -61.5");
    // A plot of no height reads the top of the range; no slot width reads no index.
    EXPECT_EQ(tilekit::hover_readout(graph, plot_left, plot_top, plot_left, plot_top, 0, -100, 0),
              "b  v=0  dBm -61.5");
    // At 64 pixels wide the plot has no width and no pixel maps to an index. The value is still
    // read from the height: the top of the range 0 to 1 gives 1.
    Graph narrow(nullptr, 0, 0, nullptr, styles, 0, 0, 64, 100);
    narrow.series.clear();
    narrow.add_line_series("s", Rgb{}, {1, 2});
    EXPECT_EQ(tilekit::hover_readout(narrow, 56, 6, 56, 6, 50, 0, 1), "  v=1");
}

}  // namespace

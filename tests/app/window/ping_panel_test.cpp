// SPDX-License-Identifier: MIT
// The ping panel's scale and ticks as functions of plain values, and the view it shares with
// the signal chart: its columns are the chart's, and its input moves the chart's view.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/window/ping_panel.h"
#include "toolkit/render/style.h"
#include "toolkit/widgets/graph.h"

namespace {

using airplot::RttScale;

// Stands for a time that was not measured; it compares false with everything, so range checks have
// to be written with it in mind.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(RttScale, WholeDecadesThatHoldEveryTime) {
    struct Case {
        const char* what;
        std::vector<double> rtts;
        RttScale scale;
    };
    // A scale is a pair of exponents of ten: 3.2 and 18.4 lie between 10^0 and 10^2, hence {0, 2}.
    // A top time exactly on a power needs no further decade, as 1000 ends at 3, but a scale spans
    // at least one, so 10 alone gives {1, 2}. Exponents stay within -2 and 4, and times outside
    // are held at those ends.
    const Case cases[] = {
        {"none: 1 to 100 ms", {}, {0, 2}},
        {"one time", {3.2}, {0, 1}},
        {"a gateway and a far host", {3.2, 18.4}, {0, 2}},
        {"a gateway on the same desk", {0.05, 0.3}, {-2, 0}},
        {"exactly a power of ten: the decade above it", {10.0}, {1, 2}},
        {"the edge of a decade", {999.9, 1000.0}, {2, 3}},
        {"no positive finite number counts", {nan, -1.0, 0.0, 5.0}, {0, 1}},
        {"nothing usable", {nan, 0.0, -3.0}, {0, 2}},
        {"below the least decade", {0.0001}, {-2, -1}},
        {"above the most", {1e7}, {3, 4}},
        {"from the least to the most", {0.0001, 1e7}, {-2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(airplot::rtt_scale(c.rtts), c.scale);
    }
}

TEST(RttScale, TimesOnTheLogAxis) {
    struct Case {
        double ms, value;
    };
    const RttScale scale{0, 2};
    // The axis value is the exponent itself, not a share of the height: 50 ms gives log10 50,
    // about 1.7, on a scale from 0 to 2. Times that are zero, negative or NaN have no logarithm
    // and go to the foot.
    const Case cases[] = {{10.0, 1.0},
                          {1.0, 0.0},
                          {100.0, 2.0},
                          {50.0, std::log10(50.0)},
                          // beyond the scale: on its edges; no time at all at its foot
                          {0.5, 0.0},
                          {1000.0, 2.0},
                          {0.0, 0.0},
                          {-4.0, 0.0},
                          {nan, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_DOUBLE_EQ(airplot::rtt_axis_value(scale, c.ms), c.value);
    }
}

TEST(RttScale, TicksThinOutWithTheirPitch) {
    struct Case {
        const char* what;
        RttScale scale;
        int height, pitch;
        std::vector<double> ticks;
    };
    // The height of one decade decides. At 100 pixels for two decades it is 50, and 0.301 of that
    // is 15, under the pitch of 16, so 2 and 5 are dropped. At 40 pixels for four it is 10, so
    // every second decade is kept, 20 pixels apart; at 36 for six it is 6, and every third gives
    // 18. Counting starts at the scale's lowest decade.
    const Case cases[] = {
        // A decade 60 pixels tall holds 1, 2 and 5 apart (log10 2 of it: 18 pixels).
        {"1, 2 and 5", {0, 2}, 120, 16, {1, 2, 5, 10, 20, 50, 100}},
        {"the decades: 2 would be 15 pixels from 1", {0, 2}, 100, 16, {1, 10, 100}},
        {"a decade just the pitch", {0, 3}, 48, 16, {1, 10, 100, 1000}},
        {"every second decade", {-2, 2}, 40, 16, {0.01, 1, 100}},
        {"every third", {-2, 4}, 36, 16, {0.01, 10, 10000}},
        {"no pitch: 1, 2 and 5", {0, 1}, 10, 0, {1, 2, 5, 10}},
        {"no plot", {0, 2}, 0, 16, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double> ticks = airplot::rtt_ticks(c.scale, c.height, c.pitch);
        // Stops the case here on a wrong count, since the loop indexes both lists. The tolerance
        // in the loop is relative because the ticks run from 0.01 to 10000.
        ASSERT_EQ(ticks.size(), c.ticks.size());
        for (std::size_t i = 0; i < ticks.size(); ++i)
            EXPECT_NEAR(ticks[i], c.ticks[i], c.ticks[i] * 1e-12) << i;
    }
}

TEST(LossTicks, HeightIsTheShareWidthHalfASecond) {
    struct Height {
        double percent;
        int plot, height;
    };
    // 20% of 50 pixels is 10. A loss of 1% would be half a pixel and is raised to 2, and the
    // plot's height caps the result after that, so a plot of 1 pixel gets 1. NaN and negative
    // shares draw nothing.
    const Height heights[] = {
        {0.0, 50, 0},    {20.0, 50, 10}, {100.0, 50, 50},
        {150.0, 50, 50}, {1.0, 50, 2},  // any loss shows
        {50.0, 1, 1},                   // never past the plot
        {20.0, 0, 0},    {nan, 50, 0},   {-5.0, 50, 0},
    };
    for (const Height& h : heights) {
        SCOPED_TRACE(std::to_string(h.percent) + "% of " + std::to_string(h.plot));
        EXPECT_EQ(airplot::loss_tick_height(h.percent, h.plot), h.height);
    }
    // Half the step, kept between 1 and 4 pixels: 1.66 gives 0.83 and is raised to 1, 4 gives 2,
    // and 100 gives 50 and is cut to 4.
    struct Width {
        double step;
        int width;
    };
    // 512 seconds over 850 pixels; zoomed in; far in; no step.
    for (const Width& w : {Width{1.66, 1}, Width{4.0, 2}, Width{100.0, 4}, Width{0.0, 1}}) {
        SCOPED_TRACE(w.step);
        EXPECT_EQ(airplot::loss_tick_width(w.step), w.width);
    }
}

TEST(PingLegend, LinesThenTicksOfThePingedTargets) {
    const std::vector<airplot::PingLegendEntry> both =
        airplot::ping_legend({airplot::PingRole::gateway, airplot::PingRole::internet});
    std::vector<std::string> texts;
    for (const airplot::PingLegendEntry& entry : both) texts.push_back(entry.text);
    // All lines come before all ticks, so with two targets entries 0 and 1 are lines and 2 and 3
    // are ticks, in the order of the roles passed in.
    EXPECT_EQ(texts, (std::vector<std::string>{"gw ms", "net ms", "gw lost", "net lost"}));
    EXPECT_FALSE(both[0].tick);
    EXPECT_TRUE(both[2].tick);
    EXPECT_NE(both[0].color, both[1].color) << "the gateway and the far host told apart";
    EXPECT_NE(both[2].color, both[3].color);
    // One line and one tick: a target that is not pinged leaves no entry behind.
    EXPECT_EQ(airplot::ping_legend({airplot::PingRole::internet}).size(), 2u);
}

// A chart of 100 readings over the width of the classic window, and the panel under it.
struct SharedView {
    tilekit::StyleSet styles;
    // Declared before the panel, which is built with a reference to it and must not outlive it.
    tilekit::Graph chart{nullptr, 0, 0, nullptr, styles, 20, 86, 920, 172};
    airplot::PingPanel panel{nullptr, 0, 0, nullptr, styles, chart};

    SharedView() {
        // Leaves the dBm series as the only one, so its 100 values alone set the length of the
        // index axis.
        chart.series.clear();
        chart.add_line_series("dBm", {30, 120, 200}, std::vector<double>(100, -60.0));
        chart.auto_range = false;
        chart.fixed_min = -95;
        chart.fixed_max = -25;
        // The same left and right edges as the chart, 20 and 20 + 920, and a top 6 pixels under
        // its bottom at 86 + 172 = 258.
        panel.left = 20;
        panel.top = 264;
        panel.right = 940;
        panel.bottom = 343;
        // One entry for each reading, so index 99 is the newest second as it is the newest
        // reading.
        panel.seconds.resize(100);
        panel.roles = {airplot::PingRole::gateway};
    }
};

TEST(PingPanel, FollowsTheChartsZoomAndPan) {
    SharedView v;
    const tilekit::IndexAxis all = v.chart.index_axis();
    EXPECT_EQ(all.plot_left, v.chart.left + v.chart.min_left_margin);
    EXPECT_EQ(all.plot_width, v.chart.width() - v.chart.min_left_margin - 8);
    EXPECT_DOUBLE_EQ(all.span, 100.0);
    // A reading sits in the middle of its step, cut to a whole pixel; index_at must still find the
    // same reading from that pixel.
    EXPECT_DOUBLE_EQ(all.x(0), all.plot_left + std::trunc(0.5 * all.step()));
    EXPECT_DOUBLE_EQ(all.index_at(static_cast<int>(all.x(37))), 37.0);

    // look sums up what the panel would draw in one number, so comparing two values tells whether
    // a redraw is needed.
    const std::uint64_t following = v.panel.look();
    v.chart.zoom(0.5, 1.0);  // the newest half
    const std::uint64_t zoomed = v.panel.look();
    EXPECT_NE(zoomed, following) << "a zoom of the chart redraws the panel";
    // Half of 100 readings, held at the right end, leaves 50 to 100 in view.
    EXPECT_DOUBLE_EQ(v.chart.index_axis().view_start, 50.0);
    v.chart.pan(-1);
    EXPECT_NE(v.panel.look(), zoomed) << "and so does a pan";
    v.chart.reset_view();
    // The same view gives the same number again, so look depends on the state and not on how many
    // changes led to it.
    EXPECT_EQ(v.panel.look(), following);
}

TEST(PingPanel, ItsWheelAndDragMoveTheChartsView) {
    SharedView v;
    const tilekit::IndexAxis axis = v.chart.index_axis();
    const int y = v.panel.top + 40;
    // The wheel over the panel's right edge zooms in on the newest readings.
    EXPECT_TRUE(v.panel.press(axis.plot_left + axis.plot_width, y, 4));
    // Button 4 is the wheel turned up. It shrinks the span to 0.8 of itself around the pointer; at
    // the right edge the end stays at 100, so the start moves to 20.
    EXPECT_DOUBLE_EQ(v.chart.view_span, 80.0);
    EXPECT_DOUBLE_EQ(v.chart.view_start, 20.0);
    EXPECT_TRUE(v.chart.focused) << "the chart's keys then move the view";
    EXPECT_TRUE(v.panel.press(axis.plot_left, y, 5));
    // Button 5 undoes the step: 80 / 0.8 = 100, the whole series.
    EXPECT_DOUBLE_EQ(v.chart.view_span, 100.0);

    // A drag that starts on the panel moves the view under the pointer, with the chart's
    // motion.
    v.chart.zoom(0.5, 0.0);
    // The view is now 0 to 50. Dragging ten steps to the left brings readings 10 to 60 under the
    // pointer; the offset is cut to whole pixels, hence the tolerance.
    const double step = v.chart.index_axis().step();
    EXPECT_TRUE(v.panel.press(500, y, 1));
    v.chart.motion(500 - static_cast<int>(10 * step), y);
    v.chart.release();
    EXPECT_NEAR(v.chart.view_start, 10.0, 0.1);

    // Outside it, hidden, or another button: not taken.
    EXPECT_FALSE(v.panel.press(500, v.panel.bottom + 5, 4));
    EXPECT_FALSE(v.panel.press(500, y, 2));
    v.panel.visible = false;
    EXPECT_FALSE(v.panel.press(500, y, 4));
}

TEST(PingPanel, ItsLookFollowsItsFiguresAndLeavesTheHoverToTheOverlay) {
    SharedView v;
    const std::uint64_t empty = v.panel.look();
    // Only the newest second gets a figure; the other 99 stay empty.
    v.panel.seconds[99].gateway = airplot::TargetSecond{5, 1, 3.2};
    const std::uint64_t one = v.panel.look();
    EXPECT_NE(one, empty);
    v.panel.seconds[99].gateway->median_rtt_ms = 3.3;
    EXPECT_NE(v.panel.look(), one);
    // Putting the old figure back restores the old number, so the value counts and not the act of
    // writing it.
    v.panel.seconds[99].gateway->median_rtt_ms = 3.2;
    EXPECT_EQ(v.panel.look(), one);

    // The pointer over the plot is the overlay's, not the look's.
    const tilekit::IndexAxis axis = v.chart.index_axis();
    // Supplies the text of the read-out's box from the index under the pointer.
    v.panel.readout = [](long long index) { return "sample " + std::to_string(index); };
    v.panel.motion(axis.plot_left + 100, v.panel.top + 40);
    EXPECT_EQ(v.panel.look(), one);
    tilekit::WidgetOverlay shown;
    EXPECT_TRUE(v.panel.overlay(shown));
    EXPECT_NE(shown.look, 0u);
    EXPECT_EQ(shown.boxes.size(), 2u) << "the pointer's line and the read-out's box";
    // The same shown object is passed again, so its look has to be set back to 0 by the call; a
    // value left from before would keep the old line and box on screen.
    v.panel.motion(axis.plot_left + 100, v.panel.bottom + 10);
    EXPECT_TRUE(v.panel.overlay(shown));
    EXPECT_EQ(shown.look, 0u) << "nothing past the plot";
}

}  // namespace

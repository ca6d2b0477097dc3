// SPDX-License-Identifier: MIT
// The Networks view on a real server, from a constructed scan source: the window's own
// screenshot decoded and checked, before and after the toggle and after a refresh.
#include <gtest/gtest.h>
// Xlib after GoogleTest: its None and Bool macros would break GoogleTest's headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/window/channel_chart.h"
#include "app/window/event_dispatch.h"
#include "app/window/monitor_window.h"
#include "app/window/networks_view.h"
#include "app/window/views.h"
#include "tests/app/window/scan_test_source.h"
#include "tests/support/files.h"
#include "tests/support/monitor_screen.h"
#include "tests/support/xvfb.h"
#include "toolkit/record/capture.h"
#include "toolkit/render/frame.h"
#include "toolkit/render/settings.h"

namespace {

namespace ts = testing_support;

[[maybe_unused]] const Status threads_enabled = XInitThreads();

constexpr std::uint32_t packed(tilekit::Rgb rgb) {
    return static_cast<std::uint32_t>(rgb.red << 16 | rgb.green << 8 | rgb.blue);
}
constexpr std::uint32_t series_rgb = 0x1e78c8;  // the readings chart's dBm line

// The window as its screenshot shows it: painted off screen, written as PNG, decoded.
ts::DecodedPng screenshot(ts::MonitorScreen& screen, const ts::TempDir& dir,
                          const std::string& name) {
    const tilekit::FrameScene scene = screen.scene();
    std::string error;
    const std::string path = dir.file(name);
    const bool written =
        tilekit::capture_window(screen.display(), screen.window(), 960, 680, path, error,
                                [scene](Pixmap target, int width, int height) {
                                    return tilekit::paint_frame_into(scene, target, width, height);
                                });
    EXPECT_TRUE(written) << error;
    return ts::decode_png_file(path);
}

int count_in(const ts::DecodedPng& png, const tilekit::Widget& area, std::uint32_t rgb) {
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) count += png.pixel(x, y) == rgb;
    return count;
}

std::uint32_t center_of(const ts::DecodedPng& png, const airplot::BarBox& box) {
    return png.pixel(box.x + box.width / 2, box.y + box.height / 2);
}

class NetworksViewScreen : public testing::Test {
  protected:
    void SetUp() override { REQUIRE_XVFB(ts::shared_xvfb()); }
};

TEST_F(NetworksViewScreen, ToggleShowsTheChartAndTableAndRefreshMovesTheBars) {
    ts::MonitorScreen screen(ts::shared_xvfb().display_name(), nullptr, tilekit::render_retained);
    ASSERT_TRUE(screen.ready());
    airplot::MonitorWindow& monitor = screen.monitor();
    auto source = std::make_unique<scan_testing::ConstructedScans>();
    scan_testing::ConstructedScans& scans = *source;
    scans.set(scan_testing::three_networks());
    monitor.networks.source = std::move(source);
    double now = 50.0;
    monitor.run.clock = [&now] { return now; };
    ts::add_readings(monitor, 30);
    screen.paint(2);
    ts::TempDir dir;

    const ts::DecodedPng readings = screenshot(screen, dir, "readings.png");
    ASSERT_TRUE(readings.ok) << readings.error;
    EXPECT_GT(count_in(readings, monitor.chart, series_rgb), 100);
    EXPECT_EQ(count_in(readings, monitor.chart, packed(airplot::bar_rgb)), 0);

    ASSERT_TRUE(airplot::dispatch_key(monitor, XK_n, "n"));
    tilekit::frame_pass(screen.scene());
    const ts::DecodedPng networks = screenshot(screen, dir, "networks.png");
    ASSERT_TRUE(networks.ok) << networks.error;
    const airplot::ChannelChart& chart = monitor.networks.chart;
    const airplot::ChannelChartLayout layout = airplot::channel_chart_layout(
        chart.left, chart.top, chart.width(), chart.height(), chart.bars);
    ASSERT_EQ(layout.bars.size(), 3u);
    // Channels 1, 6 (the associated network's, marked) and 36; the tallest is the strongest.
    EXPECT_EQ(center_of(networks, layout.bars[0]), packed(airplot::bar_rgb));
    EXPECT_EQ(center_of(networks, layout.bars[1]), packed(airplot::associated_bar_rgb));
    EXPECT_EQ(center_of(networks, layout.bars[2]), packed(airplot::bar_rgb));
    EXPECT_GT(layout.bars[1].height, layout.bars[2].height);
    EXPECT_GT(layout.bars[2].height, layout.bars[0].height);
    // Above a bar, the chart's background: it ends at its signal.
    const airplot::BarBox& weakest = layout.bars[0];
    EXPECT_EQ(networks.pixel(weakest.x + weakest.width / 2, weakest.y - 2),
              packed(chart.background_rgb));
    // The readings chart's line is gone; the table shows text where the list was.
    EXPECT_EQ(count_in(networks, monitor.chart, series_rgb), 0);
    EXPECT_NE(count_in(networks, monitor.networks.table, 0x000000) +
                  count_in(networks, monitor.networks.table, 0x141414),
              0);

    // Five seconds on, the cached results are read again: one network on channel 11 now.
    scans.set({scan_testing::network("alone", scan_testing::mhz_2_4(11), -30)});
    now += airplot::networks_refresh_seconds;
    ASSERT_TRUE(airplot::networks_step(monitor));
    tilekit::frame_pass(screen.scene());
    const ts::DecodedPng refreshed = screenshot(screen, dir, "refreshed.png");
    ASSERT_TRUE(refreshed.ok) << refreshed.error;
    const airplot::ChannelChartLayout one = airplot::channel_chart_layout(
        chart.left, chart.top, chart.width(), chart.height(), chart.bars);
    ASSERT_EQ(one.bars.size(), 1u);
    EXPECT_EQ(center_of(refreshed, one.bars[0]), packed(airplot::bar_rgb));
    EXPECT_EQ(center_of(refreshed, layout.bars[2]), packed(chart.background_rgb));
    EXPECT_EQ(count_in(refreshed, monitor.chart, packed(airplot::associated_bar_rgb)), 0);

    // Left the same way: the readings are back, the bars gone.
    ASSERT_TRUE(airplot::dispatch_key(monitor, XK_n, "n"));
    tilekit::frame_pass(screen.scene());
    const ts::DecodedPng back = screenshot(screen, dir, "back.png");
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_GT(count_in(back, monitor.chart, series_rgb), 100);
    EXPECT_EQ(count_in(back, monitor.chart, packed(airplot::bar_rgb)), 0);
}

}  // namespace

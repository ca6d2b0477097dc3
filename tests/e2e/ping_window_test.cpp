// SPDX-License-Identifier: MIT
// The window with --ping as a user runs it, in network namespaces the test makes (the e2e
// harness of the echo probes) under a faked wireless table, on Xvfb: the ping panel under the
// chart shows each target's round-trip line, and red ticks where nftables on the gateway's side
// drops a share of the echo requests.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/ping/ping_figures.h"
#include "app/window/layout.h"
#include "app/window/ping_panel.h"
#include "tests/support/files.h"
#include "tests/support/ping_network.h"
#include "tests/support/process.h"
#include "tests/support/program_window.h"
#include "tests/support/region_capture.h"
#include "tests/support/wireless_fixture.h"
#include "tests/support/x_helpers.h"
#include "tests/support/xvfb.h"

namespace ts = testing_support;

namespace {

std::uint32_t pixel_of(tilekit::Rgb rgb) {
    return static_cast<std::uint32_t>(rgb.red) << 16 | static_cast<std::uint32_t>(rgb.green) << 8 |
           rgb.blue;
}

std::size_t reading_rows(const std::string& out) {
    std::size_t rows = 0;
    for (const std::string& line : ts::lines_of(out))
        if (line.rfind("[", 0) == 0) ++rows;
    return rows;
}

TEST(PingWindow, ThePanelShowsTheLinesAndTheLossNftablesMakes) {
    REQUIRE_XVFB(ts::shared_xvfb());
    REQUIRE_FAKE_PROC_NET();
    ts::PingNetwork network;
    REQUIRE_PING_NETWORK(network);
    // Half of the requests to the gateway are dropped on its side.
    ASSERT_TRUE(network.nft(std::string("add rule inet airplot input ip daddr ") +
                            ts::kGatewayAddress +
                            " icmp type echo-request numgen random mod 2 == 0 drop\n"));
    ts::TempDir dir;
    ts::write_wireless_table(dir.file("wireless"), {{"wlan0", 54, -56}});
    ts::ProcessSpec command =
        ts::airplot_command(ts::shared_xvfb().display_name(), {"--ping", "gateway"});
    command.env.push_back({"AIRPLOT_SOURCE", "table"});
    command.timeout_seconds = 60;
    ts::ProgramWindow program(
        ts::shared_xvfb().display_name(),
        network.in_program_namespace(ts::with_fake_proc_net(command, dir.path())));
    ASSERT_TRUE(program.ready()) << program.failure();
    // The first readings have no second of requests behind them yet; five more have.
    ASSERT_TRUE(program.process().wait_for(
        [](const std::string& out, const std::string&) { return reading_rows(out) >= 7; }, 30))
        << program.failure();

    const airplot::MonitorLayout layout =
        airplot::monitor_layout(960, 680, 1.0, {.ping_panel = true});
    const airplot::LayoutRect& p = layout.ping_panel;
    const int plot_top = p.y + layout.ping_top_margin;
    const int plot_height = p.height - layout.ping_top_margin - layout.ping_bottom_margin;
    XSync(program.display(), False);
    const ts::Region plot = ts::capture_region(program.display(), program.window(), p.x, plot_top,
                                               p.width, plot_height);
    ASSERT_TRUE(plot.ok());
    const std::uint32_t gateway_line = pixel_of(airplot::rtt_line_rgb(airplot::PingRole::gateway));
    const std::uint32_t gateway_loss = pixel_of(airplot::loss_tick_rgb(airplot::PingRole::gateway));
    EXPECT_GT(plot.count(gateway_line), 20) << "the gateway's round-trip line";
    EXPECT_EQ(plot.count(pixel_of(airplot::rtt_line_rgb(airplot::PingRole::internet))), 0)
        << "no far host was pinged";
    EXPECT_GT(plot.count(gateway_loss), 4) << "no loss tick: " << program.process().out();

    // A tick stands on the plot's foot as tall as the share of its second's five requests
    // lost (where the line crosses its top, it looks shorter).
    const int foot = plot_top + plot_height;
    std::vector<int> shares;
    for (int lost = 1; lost <= 5; ++lost)
        shares.push_back(airplot::loss_tick_height(lost * 20.0, plot_height));
    int ticks = 0, whole = 0;
    for (int x = p.x; x < p.right(); ++x) {
        int top = foot;
        for (int y = foot - 1; y >= plot_top && plot.at(x, y) == gateway_loss; --y) top = y;
        if (top == foot) continue;
        ++ticks;
        whole += std::find(shares.begin(), shares.end(), foot - top) != shares.end();
    }
    EXPECT_GT(ticks, 0) << "no tick on the plot's foot";
    EXPECT_GT(whole, 0) << "no tick as tall as a share of five requests";
    // The chart above keeps the signal's place; nothing of the panel's there.
    const ts::Region chart =
        ts::capture_region(program.display(), program.window(), layout.chart.x, layout.chart.y,
                           layout.chart.width, layout.chart.height);
    EXPECT_EQ(chart.count(gateway_line) + chart.count(gateway_loss), 0);
    const ts::ProcessResult r = program.close();
    EXPECT_EQ(r.exit_status, 0) << r.err;
}

}  // namespace

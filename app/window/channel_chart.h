// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

#include "app/scan/scan_model.h"
#include "toolkit/render/rgb.h"
#include "toolkit/render/widget.h"

namespace airplot {

// One bar of the channel chart: a channel with networks on it.
struct ChannelBar {
    WifiBand band = WifiBand::ghz_2_4;
    int channel = 0;
    int networks = 0;
    std::optional<int> strongest_dbm;  // the bar's height
    bool associated = false;           // the interface's own network is on it
};

// The chart's bars, by band and channel.
std::vector<ChannelBar> channel_bars(const std::vector<ScanNetwork>& networks);

// The signal range the bars span, bottom to top.
inline constexpr int chart_floor_dbm = -100;
inline constexpr int chart_ceiling_dbm = -20;

struct BarBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const BarBox&, const BarBox&) = default;
};

// Where the chart's parts go inside its rectangle: the plot area and each bar's box (its top
// at the strongest signal, its foot on the plot's bottom edge; no height without a signal).
struct ChannelChartLayout {
    BarBox plot;
    std::vector<BarBox> bars;
    int slot_width = 0;  // the space of one bar and its gap
};
ChannelChartLayout channel_chart_layout(int left, int top, int width, int height,
                                        const std::vector<ChannelBar>& bars);

// The colours of the bars, the associated network's apart.
inline constexpr tilekit::Rgb bar_rgb{110, 80, 200};
inline constexpr tilekit::Rgb associated_bar_rgb{30, 150, 60};

// A bar per channel, its height the strongest signal, the number of networks on top ("*" in
// front on the associated network's channel), the channel below, the band's name over its
// first bar, and `caption` in the top left; without bars, `empty_text` in the middle.
class ChannelChart : public tilekit::Widget {
  public:
    std::vector<ChannelBar> bars;
    std::string caption;
    std::string empty_text;
    tilekit::Rgb background_rgb{250, 250, 250};
    tilekit::Rgb axis_rgb{120, 120, 120};

    ChannelChart(Display* display, int screen, Window window, GC gc, tilekit::StyleSet& styles,
                 int x, int y, int width, int height);

    void draw() override;
    std::uint64_t look() const override;
};

}  // namespace airplot

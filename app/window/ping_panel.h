// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

#include "app/ping/ping_figures.h"
#include "toolkit/render/backdrop.h"
#include "toolkit/render/rgb.h"
#include "toolkit/render/widget.h"
#include "toolkit/widgets/graph.h"

namespace airplot {

// The round-trip axis of the ping panel, on a log scale: whole decades of milliseconds,
// 10^low_decade at the plot's foot to 10^high_decade at its top.
struct RttScale {
    int low_decade = 0;   // 1 ms
    int high_decade = 2;  // 100 ms
    friend bool operator==(const RttScale&, const RttScale&) = default;
};
// The scale never reaches past these decades (0.01 ms and 10 s); a time beyond lies on the
// edge.
inline constexpr int least_rtt_decade = -2;
inline constexpr int most_rtt_decade = 4;

// The decades that hold every time of `rtts_ms` (those that are no positive finite number
// left out), at least one; 1 to 100 ms without any.
RttScale rtt_scale(const std::vector<double>& rtts_ms);

// A time's place on the scale's axis: its log10, within the scale's decades.
double rtt_axis_value(const RttScale& scale, double ms);

// The times that get a grid line and a label over a plot `plot_height` pixels tall: 1, 2 and 5
// of every decade where their labels lie `min_pitch` pixels apart, else every decade, else
// every second (third, ...) decade up from the foot.
std::vector<double> rtt_ticks(const RttScale& scale, int plot_height, int min_pitch);

// A second's loss tick in a plot `plot_height` pixels tall: its height the share of the plot,
// at least 2 pixels for any loss, none without; its width half a second's `step`, 1 to 4
// pixels.
int loss_tick_height(double percent, int plot_height);
int loss_tick_width(double step);

// The colours of each target's round-trip line and loss ticks.
tilekit::Rgb rtt_line_rgb(PingRole role);
tilekit::Rgb loss_tick_rgb(PingRole role);

// One legend entry: "gw ms" for the gateway's line, "gw lost" for its ticks.
struct PingLegendEntry {
    std::string text;
    tilekit::Rgb color;
    bool tick = false;  // a loss tick's swatch, not a line's
};
// The lines of `roles` in their order, then their ticks.
std::vector<PingLegendEntry> ping_legend(const std::vector<PingRole>& roles);

// The panel under the signal chart: each stored reading's round-trip times, a line per target
// on a log scale, and its losses as ticks from the plot's foot whose height is the share. It
// has the chart's columns and view (`chart`): zooming or panning either moves both, and a
// press on it zooms or drags the chart's view.
class PingPanel : public tilekit::Widget {
  public:
    tilekit::Graph& chart;
    std::vector<PingFigures> seconds;  // per data index of the chart; empty figures: none
    std::vector<PingRole> roles;       // the targets pinged, in the legend's order
    RttScale scale;
    tilekit::PixelBox legend_band{};  // one row of entries above the plot, window pixels
    int legend_row_height = 16;
    int top_margin = 24;  // from the widget's top to the plot's
    int bottom_margin = 6;
    int min_tick_pitch = 16;  // least distance between two time labels
    tilekit::Rgb background_rgb{255, 255, 255};
    tilekit::Rgb grid_rgb{225, 225, 225};
    tilekit::Rgb axis_rgb{150, 150, 150};
    bool hover = false;  // set by every motion
    int hover_x = 0;
    int hover_y = 0;
    // The read-out of data index `index` under the pointer; empty: no box.
    std::function<std::string(long long index)> readout;

    PingPanel(Display* display, int screen, Window window, GC gc, tilekit::StyleSet& styles,
              tilekit::Graph& chart);

    // The plot's rows, under the legend and over the bottom margin.
    tilekit::ValueAxis rows() const;

    // The wheel zooms the chart's view about the pointer, the left button drags it; true when
    // taken (the chart then has the focus, whose keys move the view).
    bool press(int x, int y, int button);
    void motion(int x, int y);

    void draw() override;
    // Everything but the pointer's line and its read-out, which are the overlay.
    std::uint64_t look() const override;
    std::uint64_t face_look() const override;
    tilekit::PixelBox reach() const override;
    bool overlay(tilekit::WidgetOverlay& overlay) const override;
    void draw_base() override;
    void draw_overlay() override;

  private:
    struct Paint;
    struct HoverPlan;
    Paint prepare_paint() const;
    bool plan_hover(const Paint& paint, HoverPlan& plan) const;
    void draw_grid(const Paint& paint) const;
    void draw_loss_ticks(const Paint& paint) const;
    void draw_lines(const Paint& paint);
    void draw_legend(const Paint& paint) const;

    std::vector<double> values_;  // reused by every draw
    std::vector<XPoint> points_;
};

}  // namespace airplot

// SPDX-License-Identifier: MIT
#include "app/window/channel_chart.h"

#include <algorithm>

#include "app/scan/channel_advice.h"
#include "toolkit/render/caches.h"
#include "toolkit/render/core_draw.h"
#include "toolkit/render/look.h"
#include "toolkit/render/style.h"

namespace airplot {
namespace {

// Room above the plot for three lines (the caption, the band names, the counts), below it for
// the channel numbers.
constexpr int plot_top_margin = 50;
constexpr int plot_bottom_margin = 20;
constexpr int plot_side_margin = 10;
// Keeps the bars from growing very wide when only a few channels share the plot.
constexpr int widest_slot = 56;
constexpr int label_gap = 3;

// The baseline is where the letters stand, not the top of the text, so callers add the ascent or
// take off the descent themselves.
void draw_centered(const tilekit::Widget& w, XFontStruct* font, int center_x, int baseline,
                   const std::string& text) {
    const int width = tilekit::text_width(font, text);
    tilekit::core::draw_string(w.display, w.window, w.gc, font, center_x - width / 2, baseline,
                               text);
}

}  // namespace

std::vector<ChannelBar> channel_bars(const std::vector<ScanNetwork>& networks) {
    std::vector<ChannelBar> bars;
    for (const ChannelSummary& row : channel_summary(networks)) {
        ChannelBar bar;
        bar.band = row.band;
        bar.channel = row.channel;
        bar.networks = row.networks;
        bar.strongest_dbm = row.strongest_dbm;
        // Band and channel must both match, since the same channel number can occur in more than
        // one band. A network without a channel is passed over before its value is read.
        for (const ScanNetwork& network : networks)
            if (network.associated && network.channel &&
                *network.channel == Channel{row.band, row.channel})
                bar.associated = true;
        bars.push_back(bar);
    }
    return bars;
}

ChannelChartLayout channel_chart_layout(int left, int top, int width, int height,
                                        const std::vector<ChannelBar>& bars) {
    ChannelChartLayout layout;
    // A widget smaller than its margins gets a plot of zero size, never a negative one.
    layout.plot = {left + plot_side_margin, top + plot_top_margin,
                   std::max(0, width - 2 * plot_side_margin),
                   std::max(0, height - plot_top_margin - plot_bottom_margin)};
    // Returns before the division by the number of bars.
    if (bars.empty()) return layout;
    const int count = static_cast<int>(bars.size());
    // With a plot 580 wide, 12 bars get slots of 48 and are 28 wide; 5 bars would get 116 each and
    // are held to 56, with bars 33 wide.
    layout.slot_width = std::min(widest_slot, layout.plot.width / count);
    const int bar_width = std::max(1, layout.slot_width * 3 / 5);
    const int bottom = layout.plot.y + layout.plot.height;
    for (int i = 0; i < count; ++i) {
        const std::optional<int> dbm = bars[static_cast<std::size_t>(i)].strongest_dbm;
        int bar_height = 0;
        if (dbm) {
            // Signals outside the range are drawn as if at its nearer end, so a bar can't leave
            // the plot.
            const int above_floor =
                std::clamp(*dbm, chart_floor_dbm, chart_ceiling_dbm) - chart_floor_dbm;
            // Multiplied before dividing, as the integer quotient alone would be 0 below the
            // ceiling. At -60 dBm a bar is 40 of 80 steps up, so 100 high in a plot of 200.
            bar_height = layout.plot.height * above_floor / (chart_ceiling_dbm - chart_floor_dbm);
        }
        const int x = layout.plot.x + i * layout.slot_width + (layout.slot_width - bar_width) / 2;
        // y grows downwards, so the top edge is the bottom less the height. A box is added even
        // without a signal, because draw pairs boxes and bars by index.
        layout.bars.push_back({x, bottom - bar_height, bar_width, bar_height});
    }
    return layout;
}

ChannelChart::ChannelChart(Display* display, int screen, Window window, GC gc,
                           tilekit::StyleSet& styles, int x, int y, int width, int height)
    : Widget(display, screen, window, gc, styles, x, y, width, height, "ChannelChart", "") {}

// The bars are the chart's content: a frame redraws it when they change.
std::uint64_t ChannelChart::look() const {
    tilekit::LookHash hash;
    add_common_look(hash);
    hash.add(caption).add(empty_text).add(background_rgb).add(axis_rgb);
    hash.add(static_cast<std::uint64_t>(bars.size()));
    for (const ChannelBar& bar : bars) {
        hash.add(static_cast<int>(bar.band)).add(bar.channel).add(bar.networks);
        // The presence flag is hashed beside the value, so a missing signal differs from a real
        // reading of 1.
        hash.add(bar.strongest_dbm.value_or(1)).add(bar.strongest_dbm.has_value());
        hash.add(bar.associated);
    }
    return hash.value();
}

void ChannelChart::draw() {
    if (!visible || !display) return;
    namespace core = tilekit::core;
    const tilekit::Style style = tilekit::lookup_style(styles, style_name);
    XFontStruct* font = style.font;
    // The fallback of 10 keeps the arithmetic defined without a font; text is then skipped, but
    // the background, axis and bars are still drawn.
    const int ascent = font ? font->ascent : 10;
    auto pixel = [this](tilekit::Rgb rgb) { return tilekit::alloc_color(display, screen, rgb); };

    XSetForeground(display, gc, pixel(background_rgb));
    core::fill_rectangle(display, window, gc, left, top, static_cast<unsigned>(width()),
                         static_cast<unsigned>(height()));
    // Computed anew on each draw from the current rectangle and bars, so no stored layout can fall
    // out of step with them.
    const ChannelChartLayout layout = channel_chart_layout(left, top, width(), height(), bars);
    const int bottom = layout.plot.y + layout.plot.height;
    XSetForeground(display, gc, pixel(axis_rgb));
    core::draw_line(display, window, gc, layout.plot.x, bottom, layout.plot.x + layout.plot.width,
                    bottom);
    XSetForeground(display, gc, style.text_pixel);
    // With an ascent of 11 and a descent of 2, the caption's baseline is 15 below the top, the
    // band names' 31, and the count over a full-height bar 45, which fits the margin of 50.
    if (font && !caption.empty())
        core::draw_string(display, window, gc, font, left + plot_side_margin, top + 4 + ascent,
                          caption);
    // Adding ascent less descent before halving puts the middle of the letters, not their
    // baseline, at the middle of the plot.
    if (font && bars.empty() && !empty_text.empty())
        draw_centered(*this, font, layout.plot.x + layout.plot.width / 2,
                      layout.plot.y + (layout.plot.height + ascent - font->descent) / 2,
                      empty_text);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const ChannelBar& bar = bars[i];
        const BarBox& box = layout.bars[i];
        XSetForeground(display, gc, pixel(bar.associated ? associated_bar_rgb : bar_rgb));
        if (box.height > 0)
            core::fill_rectangle(display, window, gc, box.x, box.y,
                                 static_cast<unsigned>(box.width),
                                 static_cast<unsigned>(box.height));
        if (!font) continue;
        // Set again for each bar, since the bar's own colour was just put into the shared GC.
        XSetForeground(display, gc, style.text_pixel);
        const int center = box.x + box.width / 2;
        std::string count = std::to_string(bar.networks);
        if (bar.associated) count.insert(count.begin(), '*');
        // The count rides on top of its bar; without a signal the box has no height, so it sits
        // just above the axis.
        draw_centered(*this, font, center, box.y - label_gap - font->descent, count);
        draw_centered(*this, font, center, bottom + label_gap + ascent,
                      std::to_string(bar.channel));
        // Relies on the bars of one band standing next to each other: a band split in two would be
        // named twice.
        if (i == 0 || bars[i - 1].band != bar.band)
            core::draw_string(display, window, gc, font, box.x,
                              top + 4 + 2 * ascent + font->descent + label_gap,
                              std::string(band_name(bar.band)) + " GHz");
    }
}

}  // namespace airplot

// SPDX-License-Identifier: MIT
// What the chart's drawing (graph_draw.cpp) and its scrolling (graph_scroll.cpp) share: the
// plot's geometry and the mapping of indices and values into it.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <string_view>

#include "toolkit/render/core_draw.h"
#include "toolkit/render/style.h"
#include "toolkit/widgets/graph.h"

namespace tilekit {
namespace graph_paint {

// X coordinates travel as 16-bit numbers; anything further out is off every window, and the
// margin keeps widths added to a clamped coordinate in range too.
constexpr double coordinate_limit = 32000.0;

inline int coordinate(double value) {
    if (!(value >= -coordinate_limit)) return static_cast<int>(-coordinate_limit);  // also NaN
    if (value > coordinate_limit) return static_cast<int>(coordinate_limit);
    return static_cast<int>(value);
}

// One text request must stay within the server's request size; this many glyphs already
// reach past any window, so the rest of a longer text could never be seen.
constexpr std::size_t max_drawn_text_bytes = 32767;

inline int clamp_to_int(long long value) {
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Indices i0 (may be negative) to i1 (excluded) of the view; empty for a view start that is
// no number, and clamped to +-2^52, where a double still counts whole indices exactly.
struct IndexRange {
    long long first = 0;
    long long end = 0;
};

inline IndexRange visible_indices(double view_start, double span) {
    constexpr double exact_limit = 4503599627370496.0;  // 2^52
    if (!std::isfinite(view_start)) return {};
    IndexRange range;
    range.first =
        static_cast<long long>(std::clamp(std::floor(view_start), -exact_limit, exact_limit));
    range.end =
        static_cast<long long>(std::clamp(std::ceil(view_start + span), -exact_limit, exact_limit));
    return range;
}

// The part of the index range that holds data in a series of `count` points.
inline IndexRange with_data(IndexRange range, std::size_t count) {
    range.first = std::max(range.first, 0LL);
    range.end = std::min(range.end, static_cast<long long>(count));
    return range;
}

// The first data index at or after `first` and at or after 0 whose number on the axis
// (origin + index) is a multiple of `stride`.
inline long long first_label_index(long long first, long long origin, long long stride) {
    const long long from = std::max(first, 0LL);
    long long rest = (origin + from) % stride;
    if (rest < 0) rest += stride;
    return rest == 0 ? from : from + (stride - rest);
}

// Value and index to window pixels, as doubles truncated like the int arithmetic they stand for.
struct PlotMapping {
    double top = 0;  // top of the plot
    double height = 0;
    double lo = 0;
    double hi = 1;
    IndexAxis axis;  // the plot's columns: its left and right edges and the step between points

    double plot_left() const { return axis.plot_left; }
    double plot_right() const { return static_cast<double>(axis.plot_left) + axis.plot_width; }
    double step() const { return axis.step(); }

    // A range of no extent or of no finite extent cannot place a value.
    bool places_values() const {
        const double extent = hi - lo;
        return std::isfinite(lo) && std::isfinite(hi) && std::isfinite(extent) && extent != 0.0;
    }
    double offset(double value) const { return std::trunc(height * (hi - value) / (hi - lo)); }
    double y(double value) const { return top + offset(value); }
    double x(long long index) const { return axis.x(index); }
};

// Thin wrappers that keep every coordinate in 16 bits and never send a negative size.
struct Pen {
    Display* display;
    Window window;
    GC gc;

    void line(double x1, double y1, double x2, double y2) const {
        core::draw_line(display, window, gc, coordinate(x1), coordinate(y1), coordinate(x2),
                        coordinate(y2));
    }
    void rectangle(double x, double y, double width, double height) const {
        if (width < 0 || height < 0) return;
        const int x0 = coordinate(x), y0 = coordinate(y);
        core::draw_rectangle(display, window, gc, x0, y0, coordinate(x + width) - x0,
                             coordinate(y + height) - y0);
    }
    void fill(double x, double y, double width, double height) const {
        const int x0 = coordinate(x), y0 = coordinate(y);
        const int x1 = coordinate(x + width), y1 = coordinate(y + height);
        if (x1 <= x0 || y1 <= y0) return;
        core::fill_rectangle(display, window, gc, x0, y0, x1 - x0, y1 - y0);
    }
};

}  // namespace graph_paint

// What every step of a repaint shares: the style, the colours, the plot's place and the mapping
// of indices and values into it.
struct Graph::Paint {
    Style style;
    unsigned long background = 0;
    unsigned long grid = 0;
    unsigned long axis = 0;
    graph_paint::Pen pen{nullptr, 0, nullptr};
    ValueRange range;
    int plot_left = 0;
    int plot_w = 0;
    int plot_top = 0;
    int plot_h = 0;
    double span = 0.0;
    graph_paint::IndexRange view;
    graph_paint::PlotMapping map;
    bool plot_fits = false;  // a widget too small for its own margins has no plot to draw into
    bool rounded_panel = false;

    int ascent() const { return style.font ? style.font->ascent : 11; }
    int descent() const { return style.font ? style.font->descent : 2; }
    // From a line's middle to the baseline that centres text on it.
    int half_cap() const { return (ascent() - descent()) / 2; }

    void text(double x, double baseline, const std::string& text) const {
        if (!style.font || text.empty()) return;
        XSetForeground(pen.display, pen.gc, style.text_pixel);
        core::draw_string(pen.display, pen.window, pen.gc, style.font, graph_paint::coordinate(x),
                          graph_paint::coordinate(baseline),
                          std::string_view(text).substr(0, graph_paint::max_drawn_text_bytes));
    }
};

}  // namespace tilekit

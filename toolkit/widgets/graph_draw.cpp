// SPDX-License-Identifier: MIT
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "toolkit/render/caches.h"
#include "toolkit/render/core_draw.h"
#include "toolkit/render/look.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shapes.h"
#include "toolkit/render/style.h"
#include "toolkit/widgets/graph.h"
#include "toolkit/widgets/graph_paint.h"

namespace tilekit {
namespace {

using namespace graph_paint;

// The columns are taken over whole, so x positions come from the same IndexAxis arithmetic that a
// panel under the chart uses.
PlotMapping plot_mapping(const IndexAxis& columns, const ValueAxis& rows) {
    PlotMapping map;
    map.top = rows.top;
    map.height = rows.height;
    map.lo = rows.lo;
    map.hi = rows.hi;
    map.axis = columns;
    return map;
}

// One bad field rules out the whole candle, because its body and its wick together need all four
// prices.
bool finite_candle(const Candle& candle) {
    return std::isfinite(candle.open) && std::isfinite(candle.high) && std::isfinite(candle.low) &&
           std::isfinite(candle.close);
}

std::size_t data_count(const Series& one) {
    // The kind decides which vector counts; hover_readout() then indexes that same vector, so both
    // must choose alike.
    return one.kind == SeriesKind::Line ? one.values.size() : one.candles.size();
}

void set_line_width(Display* display, GC gc, int width) {
    XGCValues values;
    // The mask passed to XChangeGC names the line width alone, so the other fields of the
    // structure may stay unset. The width remains in the GC, and callers put it back to 1 when
    // they are done.
    values.line_width = width;
    XChangeGC(display, gc, GCLineWidth, &values);
}

void set_line_style(Display* display, GC gc, int style) {
    XGCValues values;
    values.line_style = style;
    XChangeGC(display, gc, GCLineStyle, &values);
}

// Where the segment from a to b crosses x, as a point there.
XPoint crossing(const XPoint& a, const XPoint& b, double x) {
    // The two points must differ in x. cut_at_plot_edges() ensures it by passing one point beyond
    // the edge and one on it or on its other side. From (50, 10) to (60, 20), the edge at 56 gives
    // t = 0.6 and y = 16.
    const double t = (x - a.x) / (static_cast<double>(b.x) - a.x);
    return XPoint{static_cast<short>(coordinate(x)),
                  static_cast<short>(coordinate(a.y + t * (static_cast<double>(b.y) - a.y)))};
}

// Cuts a run of points (left to right) to the plot's columns left..right: the points outside go
// and the run ends where it crossed the edge.
void cut_at_plot_edges(std::vector<XPoint>& points, double left, double right) {
    // After the two loops, first..end are the points to keep. The comparisons are strict, so a
    // point exactly on an edge stays.
    std::size_t first = 0;
    while (first < points.size() && points[first].x < left) ++first;
    std::size_t end = points.size();
    while (end > first && points[end - 1].x > right) --end;
    // A run wholly inside the plot is left as it is, without building a second vector.
    if (first == 0 && end == points.size()) return;
    std::vector<XPoint> kept;
    // The line enters from the left between the last point dropped and the first one not left of
    // the edge. When all points lie left of the plot there is no such pair, and the run ends up
    // empty.
    if (first > 0 && first < points.size())
        kept.push_back(crossing(points[first - 1], points[first], left));
    kept.insert(kept.end(), points.begin() + static_cast<std::ptrdiff_t>(first),
                points.begin() + static_cast<std::ptrdiff_t>(std::max(first, end)));
    // A single segment can cross the whole plot: with edges 56 and 300, points at 10 and 500 leave
    // no point to keep, but both crossings are added and the line runs from 56 to 300.
    if (end < points.size() && end > 0 && points[end - 1].x <= right && points[end].x > right)
        kept.push_back(crossing(points[end - 1], points[end], right));
    points = std::move(kept);
}

// One unbroken run of a line series, 2 pixels wide. One request holds a bounded number of
// points: longer runs go out in pieces that share their end points.
void draw_polyline(const Pen& pen, std::vector<XPoint>& points) {
    // XMaxRequestSize counts in units of four bytes. A PolyLine request spends three of them on
    // its header and one on each point, hence the 3 subtracted below. The lower bound of 2
    // guarantees that each piece moves the loop on.
    const long request_words = XMaxRequestSize(pen.display);
    const std::size_t per_request =
        static_cast<std::size_t>(std::max(2L, std::min(request_words - 3, 65536L)));
    std::size_t first = 0;
    // A lone last point has already been drawn as the end of the previous piece, so the loop needs
    // at least two points to go on.
    while (first + 1 < points.size()) {
        const std::size_t count = std::min(per_request, points.size() - first);
        core::draw_lines(pen.display, pen.window, pen.gc, &points[first], static_cast<int>(count));
        // The next piece starts at the point where this one ended. With 4 points a request, 7
        // points go out as 0 to 3 and 3 to 6, without a hole between them.
        first += count - 1;
    }
}

// The points of a line series, drawn 2 pixels wide. A value that is no finite number is a
// gap: the line breaks there, and a point standing alone between gaps shows as a dot. A
// series of a single point without any gap draws nothing.
void draw_line_series(const Pen& pen, int screen, Rgb color, const std::vector<double>& values,
                      IndexRange view, const PlotMapping& map, std::vector<XPoint>& points) {
    const IndexRange range = with_data(view, values.size());
    // The colour and the width are set when the first run is really drawn, so a series with
    // nothing to show leaves the GC untouched.
    bool colour_set = false;
    bool broken = false;
    // Ends the current run: cuts it, draws what is left and empties the buffer for the next one.
    // It runs at each gap and once more after the last value, as a run without a gap after it
    // would otherwise be lost.
    auto flush_run = [&] {
        cut_at_plot_edges(points, map.plot_left(), map.plot_right());
        // A single remaining point becomes a 2 x 2 dot once a gap has been met in the range.
        if (points.size() >= 2 || (points.size() == 1 && broken)) {
            if (!colour_set) {
                XSetForeground(pen.display, pen.gc, alloc_color(pen.display, screen, color));
                set_line_width(pen.display, pen.gc, 2);
                colour_set = true;
            }
            if (points.size() == 1)
                core::fill_rectangle(pen.display, pen.window, pen.gc, points[0].x - 1,
                                     points[0].y - 1, 2, 2);
            else
                draw_polyline(pen, points);
        }
        points.clear();
    };
    points.clear();
    for (long long i = range.first; i < range.end; ++i) {
        const double v = values[i];
        if (!std::isfinite(v)) {
            // This must be set before the flush, so that the point just before the first gap can
            // show as a dot: the values 3, NaN draw a dot for the 3.
            broken = true;
            flush_run();
            continue;
        }
        points.push_back(XPoint{static_cast<short>(coordinate(map.x(i))),
                                static_cast<short>(coordinate(map.y(v)))});
    }
    flush_run();
    // The GC is shared with the grid, axis and frame drawing, which expects lines one pixel wide.
    if (colour_set) set_line_width(pen.display, pen.gc, 1);
}

void draw_candle_series(const Pen& pen, int screen, const Series& one, IndexRange view,
                        const PlotMapping& map) {
    const double step = map.step();
    // The body takes 60 per cent of a slot and the OHLC ticks 35 per cent: at step 7 they are 4
    // and 2 pixels. Clamping happens before the conversion to int, so a huge step cannot overflow
    // it, and a tiny one still gives 1 pixel.
    const int body_width = static_cast<int>(std::clamp(std::trunc(step * 0.6), 1.0, 65535.0));
    const int tick_length = static_cast<int>(std::clamp(std::trunc(step * 0.35), 1.0, 65535.0));
    const unsigned long up = alloc_color(pen.display, screen, one.up_color);
    const unsigned long down = alloc_color(pen.display, screen, one.down_color);
    const IndexRange range = with_data(view, one.candles.size());
    for (long long i = range.first; i < range.end; ++i) {
        const Candle& candle = one.candles[i];
        // The candle is left out but its slot stays empty, since x follows from the index and not
        // from a count of candles drawn.
        if (!finite_candle(candle)) continue;
        const double x = coordinate(map.x(i));
        // A candle that closes where it opened counts as rising.
        XSetForeground(pen.display, pen.gc, candle.close >= candle.open ? up : down);
        pen.line(x, map.y(candle.high), x, map.y(candle.low));
        // Bars show the open as a tick on the left and the close as a tick on the right. Any other
        // kind that reaches this function gets a filled body.
        if (one.kind == SeriesKind::OhlcBars) {
            pen.line(x - tick_length, map.y(candle.open), x, map.y(candle.open));
            pen.line(x, map.y(candle.close), x + tick_length, map.y(candle.close));
        } else {
            // Offsets count downwards from the plot's top, so the higher price gives the upper
            // edge.
            const double a = map.offset(std::max(candle.open, candle.close));
            const double b = map.offset(std::min(candle.open, candle.close));
            // The height is at least 1 pixel, so a candle with equal open and close still shows a
            // mark across its wick.
            pen.fill(x - body_width / 2, map.top + a, body_width, std::max(1.0, b - a));
        }
    }
}

}  // namespace

// Aims at about six steps over the range and rounds to 1, 2, 5 or 10 times a power of ten. For
// 0..100, r is 16.7, s is 10 and q is 1.67, so the step is 20.
double nice_step(double lo, double hi) {
    const double r = (hi - lo) / 6;
    // The negated comparison also catches an empty range and one given the wrong way round. A
    // difference that overflows to infinity ends here too.
    if (!std::isfinite(r) || !(r > 0.0)) return 0.0;
    const double s = std::pow(10.0, std::floor(std::log10(r)));
    // For an extremely small r the power of ten can underflow to 0, which would make the division
    // below meaningless.
    if (!(s > 0.0) || !std::isfinite(s)) return 0.0;
    const double q = r / s;
    if (q < 1.5) return s;
    if (q < 3.5) return 2 * s;
    if (q < 7.5) return 5 * s;
    return 10 * s;
}

// Returns the ticks in rising order. For -3..107 with step 20 they are 0, 20, 40, 60, 80 and 100;
// the first is the lowest multiple of the step that is not below lo.
std::vector<double> value_ticks(double lo, double hi, double step) {
    std::vector<double> ticks;
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(lo) || !std::isfinite(hi)) {
        return ticks;
    }
    // Adding 0.0 turns a first tick of -0 into 0, so that zero is not labelled "-0".
    double t = std::ceil(lo / step) * step + 0.0;
    // A step too small to move t any further (or to reach hi soon) ends the list.
    while (std::isfinite(t) && t <= hi && static_cast<int>(ticks.size()) < max_value_ticks) {
        ticks.push_back(t);
        const double next = t + step;
        if (!(next > t)) break;
        t = next;
    }
    return ticks;
}

std::string format_value(double value) {
    char buffer[400];  // "%.2f" of the largest double needs 313 bytes
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string text(buffer);
    // The zeros are stripped only when there is a decimal point: "100.00" loses its decimals but
    // keeps the zeros of 100, and "inf" or "nan" pass unchanged.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    return text;
}

int graph_left_margin(int min_left_margin, int widget_width, int label_width) {
    int margin = std::max(min_left_margin, label_width);
    // The minimum wins over the cap. With a minimum of 56 and labels needing 100, a widget of 240
    // pixels gives 80, while one of 120 gives 56 although a third of it is 40.
    if (widget_width / 3 < margin) margin = std::max(min_left_margin, widget_width / 3);
    return margin;
}

int index_label_stride(int plot_width, double effective_span, int pitch) {
    pitch = std::max(pitch, 1);
    // The number of labels that fit, and at least one, so that the division below has a divisor. A
    // plot of 336 pixels at pitch 90 has room for 3, and 48 points then need a stride of 16.
    const int count = plot_width < 2 * pitch ? 1 : plot_width / pitch;
    const double stride = std::ceil(effective_span / count);
    // An empty or NaN span ends here. Callers must test for 0 before they loop, as adding a stride
    // of 0 would not advance.
    if (!(stride > 0.0)) return 0;
    return stride >= INT_MAX ? INT_MAX : static_cast<int>(stride);
}

// For 0..100 over 60 pixels with a pitch of 40, the step grows from 20 (12 pixels) to 50 (30
// pixels) and then to 100 (60 pixels), which is enough.
double thinned_step(double lo, double hi, int plot_height, int min_pitch) {
    double step = nice_step(lo, hi);
    if (!(step > 0.0) || min_pitch <= 0 || plot_height <= 0) return step;
    const double pixels_per_unit = plot_height / (hi - lo);
    // The next of 1, 2, 5 times a power of ten: 10 dB, then 20, then 50, ...
    for (int i = 0; i < 64 && step * pixels_per_unit < min_pitch; ++i) {
        // The small addition guards against a logarithm that comes out just below a whole number.
        // A step of 1000 read as 2.999... would get power 100 and mantissa 10, and the next step
        // would be 1000 again.
        const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        const double mantissa = step / power;
        step = (mantissa < 1.5 ? 2.0 : mantissa < 3.5 ? 5.0 : 10.0) * power;
    }
    return step;
}

int legend_entry_width(int text_width, int row_height) {
    // One and a half row heights are the distance from the swatch's start to the text in
    // draw_legend_band(), so the two must change together. At row height 16 that is 24 pixels.
    return row_height * 3 / 2 + text_width;
}

// Widths 50, 60 and 40 in a band of 120 with gap 16 and two rows go to x 0 in row 0, then x 0 and
// x 76 in row 1. The second would have ended at 126 in the first row.
std::vector<LegendPlace> legend_flow(const std::vector<int>& entry_widths, int width, int rows,
                                     int gap) {
    std::vector<LegendPlace> places(entry_widths.size());
    int row = 0, x = 0;
    for (std::size_t i = 0; i < entry_widths.size(); ++i) {
        const int w = entry_widths[i];
        // The first entry of a row does not wrap, so an entry too wide for the band cannot push
        // itself on from row to row; the test below ends the flow for it.
        if (x > 0 && x + w > width) {
            ++row;
            x = 0;
        }
        // Stopping here leaves row -1 for all that follow, even for a narrower entry that would
        // fit. Callers rely on this and stop at the first -1.
        if (row >= rows || w > width) break;
        places[i] = {x, row};
        x += w + gap;
    }
    return places;
}

PixelBox hover_box(int pointer_x, int width, int height, int top, int plot_left, int plot_right,
                   const PixelBox& avoid) {
    auto at = [&](int x, int y) { return PixelBox{x, y, x + width, y + height}; };
    // With a box 80 wide and the plot ending at 392, a pointer at 100 puts the box at 112, and a
    // pointer at 380 puts it at 310, where it ends at 390.
    const PixelBox right = at(std::min(pointer_x + 12, plot_right - 2 - width), top);
    if (avoid.empty() || intersect(right, avoid).empty()) return right;
    const PixelBox left = at(pointer_x - 12 - width, top);
    // The left side also has to keep 2 pixels inside the plot; otherwise the box would cover the
    // value labels.
    if (left.left >= plot_left + 2 && intersect(left, avoid).empty()) return left;
    return at(right.left, avoid.bottom + 2);
}

double hover_index(const Graph& graph, int x, int plot_left) {
    // The axis is worked out afresh, but its left edge is replaced by the caller's. The result is
    // a whole number held in a double: it may lie outside the data, and it is NaN when the plot
    // has no width.
    IndexAxis axis = graph.index_axis();
    axis.plot_left = plot_left;
    return axis.index_at(x);
}

double ValueAxis::y(double value) const {
    // The row of a value depends on the ValueAxis alone, so an empty IndexAxis is enough here.
    return plot_mapping(IndexAxis{}, *this).y(value);
}

void draw_value_line(Display* display, Drawable drawable, GC gc, int screen, Rgb color,
                     const std::vector<double>& values, const IndexAxis& columns,
                     const ValueAxis& rows, std::vector<XPoint>& points) {
    const PlotMapping map = plot_mapping(columns, rows);
    // Without a usable mapping or with a negative size nothing is drawn, and the caller's GC and
    // point buffer stay as they were.
    if (!map.places_values() || columns.plot_width < 0 || rows.height < 0) return;
    draw_line_series(Pen{display, drawable, gc}, screen, color, values,
                     visible_indices(columns.view_start, columns.span), map, points);
}

std::string legend_entry(const Series& one) {
    std::string entry = one.name;
    // The newest value is the last of the whole series, whether or not the view shows it. An empty
    // series gives its name alone.
    if (one.kind == SeriesKind::Line && !one.values.empty()) {
        const double last = one.values.back();
        entry.append(" ").append(std::isfinite(last) ? format_value(last) : "--");
    } else if (one.kind != SeriesKind::Line && !one.candles.empty()) {
        entry.append(" ").append(format_value(one.candles.back().close));
    }
    return entry;
}

std::string hover_readout(const Graph& graph, int x, int y, int plot_left, int plot_top,
                          int plot_height, double lo, double hi) {
    const double index = hover_index(graph, x, plot_left);
    if (graph.readout) {
        constexpr double index_limit = 4503599627370496.0;  // 2^52
        // A plot without width gives NaN, which cannot be converted to an integer; the owner's
        // function is not called then.
        if (!std::isfinite(index)) return {};
        // The clamp keeps the conversion to long long within range for a far-off index, and
        // doubles up to this limit hold whole numbers exactly.
        return graph.readout(static_cast<long long>(std::clamp(index, -index_limit, index_limit)));
    }
    std::string text;
    // A NaN index fails both comparisons, so it skips the label here and likewise the series and
    // notes below.
    if (index >= 0 && index < static_cast<double>(graph.x_labels.size())) {
        text = graph.x_labels[static_cast<std::size_t>(index)];
    }
    const double value =
        plot_height > 0 ? hi - (static_cast<double>(y) - plot_top) / plot_height * (hi - lo) : hi;
    text += "  v=";
    text += format_value(value);
    for (const Series& one : graph.series) {
        // Series may differ in length, so each is tested on its own; one that ends before this
        // index is left out of the text.
        if (!(index >= 0 && index < static_cast<double>(data_count(one)))) continue;
        const std::size_t i = static_cast<std::size_t>(index);
        if (one.kind == SeriesKind::Line) {
            // A gap in a line has no value to read out.
            const double v = one.values[i];
            text.append("  ").append(one.name).append(" ").append(std::isfinite(v) ? format_value(v)
                                                                                   : "--");
        } else {
            const Candle& candle = one.candles[i];
            text.append("  O ").append(format_value(candle.open));
            text.append(" H ").append(format_value(candle.high));
            text.append(" L ").append(format_value(candle.low));
            text.append(" C ").append(format_value(candle.close));
        }
    }
    if (index >= 0 && index < static_cast<double>(graph.hover_notes.size())) {
        const std::string& note = graph.hover_notes[static_cast<std::size_t>(index)];
        if (!note.empty()) text.append("  ").append(note);
    }
    return text;
}

// The visible indices, not the whole series, decide the range, so it changes as the user pans or
// zooms. With auto_range off the fixed bounds are returned as they are, without padding.
ValueRange Graph::value_range() const {
    if (!auto_range) return {fixed_min, fixed_max};
    // The bounds start the wrong way round, so any ordinary value replaces both. If they are still
    // reversed after the loop, nothing usable was in view and 0..1 is returned.
    double lo = 1e300;
    double hi = -1e300;
    const IndexRange view = visible_indices(view_start, effective_span());
    // Values that are no finite number have no place on the axis and are left out.
    for (const Series& one : series) {
        if (one.kind == SeriesKind::Line) {
            const IndexRange range = with_data(view, one.values.size());
            for (long long i = range.first; i < range.end; ++i) {
                const double v = one.values[i];
                if (!std::isfinite(v)) continue;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        } else {
            const IndexRange range = with_data(view, one.candles.size());
            for (long long i = range.first; i < range.end; ++i) {
                const Candle& candle = one.candles[i];
                if (std::isfinite(candle.low)) lo = std::min(lo, candle.low);
                if (std::isfinite(candle.high)) hi = std::max(hi, candle.high);
            }
        }
    }
    if (hi < lo) return {0.0, 1.0};
    // Six per cent is added at each end: 100..150 becomes 97..153. The tiny constant gives a flat
    // line at an ordinary value a range that is not empty, so that nice_step() and the mapping
    // have something to divide by.
    const double pad = (hi - lo) * 0.06 + 1e-9;
    return {lo - pad, hi + pad};
}

// The ticks must come from the prepare_paint() call of the same draw, because tick_labels_ is
// filled alongside them and read here by the same position.
void Graph::draw_grid(const Paint& paint, const std::vector<double>& ticks) {
    const PlotMapping& map = paint.map;
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        const double y = map.y(ticks[k]);
        // The colour is set again for each line, so the lines do not depend on what drawing the
        // label leaves in the GC.
        XSetForeground(display, gc, paint.grid);
        paint.pen.line(paint.plot_left, y, static_cast<double>(paint.plot_left) + paint.plot_w, y);
        const int width = text_width(paint.style.font, tick_labels_[k]);
        // Labels are aligned on their right, ending 6 pixels left of the plot, and moved down by
        // half_cap() to sit centred on their line.
        paint.text(static_cast<double>(paint.plot_left) - width - 6, y + paint.half_cap(),
                   tick_labels_[k]);
    }
}

// Lines stay inside the plot's frame whatever the view: the runs are cut at its left and right
// edges (the owner's range holds every value).
void Graph::draw_series(const Paint& paint) {
    // Series are drawn in the order they were added, so later ones lie on top: the demonstration's
    // average runs over its candles.
    for (const Series& one : series) {
        if (one.kind == SeriesKind::Line) {
            draw_line_series(paint.pen, screen, one.color, one.values, paint.view, paint.map,
                             point_buffer_);
        } else {
            draw_candle_series(paint.pen, screen, one, paint.view, paint.map);
        }
    }
}

// The x axis with its index labels, and the plot's frame.
std::vector<Graph::AxisLabel> Graph::axis_labels(const Paint& paint) const {
    std::vector<AxisLabel> labels;
    const IndexRange& view = paint.view;
    const long long stride = index_label_stride(paint.plot_w, paint.span, index_label_pitch);
    // Labels end with the view or with x_labels, whichever comes first, so the indices returned
    // can be used on x_labels directly.
    const long long label_end = std::min(view.end, static_cast<long long>(x_labels.size()));
    if (stride <= 0 || view.first >= label_end) return labels;
    // index_origin goes into the choice of the first label, so labels belong to axis numbers and
    // not to positions in the vector. When points drop from the front, a label stays with its
    // point.
    for (long long idx = first_label_index(view.first, index_origin, stride); idx < label_end;
         idx += stride)
        labels.push_back({idx, paint.map.x(idx)});
    return labels;
}

double Graph::axis_y(const Paint& paint) {
    // Added as doubles, so a plot placed far outside the window cannot overflow an int.
    return static_cast<double>(paint.plot_top) + paint.plot_h;
}

void Graph::draw_axis(const Paint& paint) const {
    const double axis = axis_y(paint);
    XSetForeground(display, gc, paint.axis);
    paint.pen.line(paint.plot_left, axis, static_cast<double>(paint.plot_left) + paint.plot_w,
                   axis);
    for (const AxisLabel& label : axis_labels(paint)) {
        XSetForeground(display, gc, paint.axis);
        // Each label has a tick of 4 pixels below the axis; its text starts 5 pixels below the
        // axis and is centred on the tick.
        paint.pen.line(label.x, axis, label.x, axis + 4);
        const std::string& text = x_labels[static_cast<std::size_t>(label.index)];
        paint.text(label.x - text_width(paint.style.font, text) / 2, axis + 5 + paint.ascent(),
                   text);
    }
    XSetForeground(display, gc, paint.axis);
    // The frame comes after the series and the axis, so lines that touch the plot's edge do not
    // break it.
    paint.pen.rectangle(paint.plot_left, paint.plot_top, paint.plot_w, paint.plot_h);
}

// Where legend entry k has its baseline.
static double legend_baseline(int top, std::size_t k) {
    // Entries are 16 pixels apart: with top at 0, entries 0, 1 and 2 have their baselines at 22,
    // 38 and 54. Computing in double keeps a very long legend from overflowing an int.
    return static_cast<double>(top) + 22 + 16.0 * static_cast<double>(k);
}

// The legend's box in the chart's background, so that grid lines do not cross its text.
void Graph::draw_legend_backing(const Paint& paint) const {
    if (series.empty() || !legend_band.empty()) return;
    // If the last entry lies beyond the coordinate limit the whole backing is left out, while
    // draw_legend() still writes the entries before that limit.
    if (legend_baseline(top, series.size() - 1) > coordinate_limit) return;
    const PixelBox box = legend_box(paint);
    XSetForeground(display, gc, paint.background);
    paint.pen.fill(box.left, box.top, box.width(), box.height());
}

PixelBox Graph::legend_box(const Paint& paint) const {
    if (series.empty() || !legend_band.empty()) return {};
    int widest = 0;
    for (const Series& one : series)
        widest = std::max(widest, text_width(paint.style.font, legend_entry(one)));
    const double last = legend_baseline(top, series.size() - 1);
    const double box_top = legend_baseline(top, 0) - 12;
    // Text starts 32 pixels right of the plot's edge, so 36 leaves 4 pixels after the widest
    // entry. With top at 0 and three series the box runs from 10 to 59. Both the backing and the
    // hover box's placement use it.
    return {paint.plot_left + 4, coordinate(box_top), coordinate(paint.plot_left + 36.0 + widest),
            coordinate(last + 5)};
}

// In a band of its own: the entries side by side, in as many rows as the band holds, each its
// colour's swatch and its text; those that do not fit are left out.
Graph::BandLegend Graph::band_legend(const Paint& paint) const {
    // Texts, widths and places all have one element per series in the same order, which lets
    // draw_legend_band() use the position of the series for each of them.
    BandLegend legend;
    std::vector<int> widths;
    for (const Series& one : series) {
        legend.texts.push_back(legend_entry(one));
        widths.push_back(legend_entry_width(text_width(paint.style.font, legend.texts.back()),
                                            legend_row_height));
    }
    // A row height of 0 or less gives no rows instead of a division by zero, and all entries are
    // then left out. A band 40 high with rows of 16 holds 2; the rest stays empty.
    legend.rows = legend_row_height > 0 ? legend_band.height() / legend_row_height : 0;
    legend.places = legend_flow(widths, legend_band.width(), legend.rows, legend_row_height);
    // Stops at the first entry left out, so last_row and last_end describe the last one shown.
    // last_end excludes the gap after it; caption_place() adds its own. Without entries both stay
    // 0.
    for (std::size_t k = 0; k < widths.size() && legend.places[k].row >= 0; ++k) {
        legend.last_row = legend.places[k].row;
        legend.last_end = legend.places[k].x + widths[k];
    }
    return legend;
}

void Graph::draw_legend_band(const Paint& paint) const {
    const BandLegend legend = band_legend(paint);
    const std::vector<std::string>& texts = legend.texts;
    const std::vector<LegendPlace>& places = legend.places;
    for (std::size_t k = 0; k < series.size(); ++k) {
        if (places[k].row < 0) break;
        const double x = static_cast<double>(legend_band.left) + places[k].x;
        // The middle of the entry's row: with the band's top at 10 and rows of 16, row 1 has its
        // middle at 34.
        const double middle = static_cast<double>(legend_band.top) +
                              places[k].row * legend_row_height + legend_row_height / 2;
        XSetForeground(display, gc, alloc_color(display, screen, series[k].color));
        set_line_width(display, gc, 2);
        paint.pen.line(x, middle, x + legend_row_height, middle);
        // The width goes back to 1 before the next request, since other drawing shares this GC.
        set_line_width(display, gc, 1);
        paint.text(x + legend_row_height * 3 / 2, middle + paint.half_cap(), texts[k]);
    }
}

// One line a series: its colour, its name and its newest value.
void Graph::draw_legend(const Paint& paint) const {
    if (!legend_band.empty()) {
        draw_legend_band(paint);
        return;
    }
    // Without a band the entries stand one below the other inside the plot, over the backing drawn
    // earlier.
    for (std::size_t k = 0; k < series.size(); ++k) {
        const double y = legend_baseline(top, k);
        if (y > coordinate_limit) break;  // the rest of the legend lies beyond any window
        const Series& one = series[k];
        XSetForeground(display, gc, alloc_color(display, screen, one.color));
        set_line_width(display, gc, 2);
        paint.pen.line(static_cast<double>(paint.plot_left) + 8, y - 4,
                       static_cast<double>(paint.plot_left) + 26, y - 4);
        set_line_width(display, gc, 1);
        paint.text(static_cast<double>(paint.plot_left) + 32, y, legend_entry(one));
    }
}

// The caption at the right of the legend's band, after its entries; where they leave no room,
// in the plot's top right corner on its own backing, where the plot is wide enough for it.
Graph::CaptionPlace Graph::caption_place(const Paint& paint) const {
    CaptionPlace place;
    // A plot that does not fit shows no caption, not even in a legend band.
    if (caption.empty() || !paint.plot_fits) return place;
    const int width = text_width(paint.style.font, caption);
    if (!legend_band.empty()) {
        const BandLegend legend = band_legend(paint);
        int row = legend.last_row;
        // One row height must stay free between the last entry and the caption. In a band 300
        // wide, a caption of 60 starts at 240; after an entry ending at 230 it would need 246, so
        // it moves to the next row.
        if (legend_band.width() - width < legend.last_end + legend_row_height) ++row;
        // If that row does not exist in the band, control falls through to the place inside the
        // plot.
        if (row < legend.rows) {
            const double middle = static_cast<double>(legend_band.top) + row * legend_row_height +
                                  legend_row_height / 2;
            return {true,
                    false,
                    static_cast<double>(legend_band.right - width),
                    middle + paint.half_cap(),
                    {}};
        }
        if (width + 16 > paint.plot_w) return place;
    }
    // The caption ends 8 pixels left of the plot's right edge.
    const double x = static_cast<double>(paint.plot_left) + paint.plot_w - width - 8;
    const double baseline = static_cast<double>(paint.plot_top) + 16;
    // The backing reaches 4 pixels past the text on both sides and is 16 high. draw_caption()
    // fills the same rectangle from its own copy of these numbers, so a change here has to be made
    // there too.
    return {true,
            true,
            x,
            baseline,
            {coordinate(x - 4), coordinate(baseline - 12), coordinate(x + width + 4),
             coordinate(baseline + 4)}};
}

void Graph::draw_caption(const Paint& paint) const {
    const CaptionPlace place = caption_place(paint);
    if (!place.shown) return;
    if (place.in_plot) {
        XSetForeground(display, gc, paint.background);
        paint.pen.fill(place.x - 4, place.baseline - 12,
                       text_width(paint.style.font, caption) + 8.0, 16);
    }
    paint.text(place.x, place.baseline, caption);
}

// The crosshair's lines and the read-out box, for the pointer at (hover_x, hover_y).
struct Graph::HoverPlan {
    // The edges are held as long long because adding the plot's size to its corner can exceed an
    // int.
    long long plot_right = 0;
    long long plot_bottom = 0;
    std::string text;  // empty: the lines alone
    int text_w = 0;
    PixelBox box;  // the read-out's box
};

// draw_hover(), draw_overlay() and overlay() all go through here, so the area reported for the
// read-out and the area painted follow from the same numbers. The plot's right and bottom edges
// still count as inside.
bool Graph::plan_hover(const Paint& paint, HoverPlan& plan) const {
    plan.plot_right = static_cast<long long>(paint.plot_left) + paint.plot_w;
    plan.plot_bottom = static_cast<long long>(paint.plot_top) + paint.plot_h;
    if (!paint.plot_fits || !hover || paint.plot_left > hover_x || hover_x > plan.plot_right ||
        paint.plot_top > hover_y || hover_y > plan.plot_bottom)
        return false;
    plan.text = hover_readout(*this, hover_x, hover_y, paint.plot_left, paint.plot_top,
                              paint.plot_h, paint.range.lo, paint.range.hi);
    // True with an empty text means that the cross is drawn without a box, which happens when the
    // owner's readout returns nothing.
    if (plan.text.empty()) return true;
    plan.text_w = text_width(paint.style.font, plan.text);
    // Under the widget's top beside the legend, or in the plot's top under a legend band.
    const int box_top = legend_band.empty() ? top + 12 : paint.plot_top + 4;
    // The box leaves 4 pixels on each side of the text, matching the offset in draw_hover(). With
    // a legend band legend_box() is empty, so there is nothing to avoid.
    plan.box = hover_box(hover_x, plan.text_w + 8, paint.ascent() + paint.descent() + 3, box_top,
                         paint.plot_left, clamp_to_int(plan.plot_right), legend_box(paint));
    return true;
}

// The dashed cross under the pointer and the read-out box, while the pointer is over the plot.
void Graph::draw_hover(const Paint& paint) const {
    // The plan is worked out here again although draw_overlay() has just made one, so an owner's
    // readout function can be called twice in one draw and should return the same text both times.
    HoverPlan plan;
    if (!plan_hover(paint, plan)) return;
    set_line_style(display, gc, LineOnOffDash);
    XSetForeground(display, gc, paint.axis);
    paint.pen.line(hover_x, paint.plot_top, hover_x, static_cast<double>(plan.plot_bottom));
    paint.pen.line(paint.plot_left, hover_y, static_cast<double>(plan.plot_right), hover_y);
    // The GC must be solid again before the box and the frames are drawn, or they would come out
    // dashed.
    set_line_style(display, gc, LineSolid);
    if (plan.text.empty()) return;
    const PixelBox& box = plan.box;
    XSetForeground(display, gc, paint.background);
    // The fill goes first and hides the cross and the series under the box, so that the text can
    // be read.
    paint.pen.fill(box.left, box.top, box.width(), box.height());
    XSetForeground(display, gc, paint.axis);
    paint.pen.rectangle(box.left, box.top, box.width(), box.height());
    paint.text(box.left + 4, box.top + 1 + paint.ascent(), plan.text);
}

// The plain frame around the widget, which an anti-aliased panel does not need, and the focus
// frame inside it.
void Graph::draw_frames(const Paint& paint) const {
    XSetForeground(display, gc, paint.style.border_pixel);
    if (!paint.rounded_panel)
        paint.pen.rectangle(left, top, static_cast<double>(right) - left,
                            static_cast<double>(bottom) - top);
    // The focus frame lies 1 pixel inside the border. In a widget less than 6 pixels wide or high
    // it is left out.
    if (focused && right - left >= 6 && bottom - top >= 6) {
        XSetForeground(display, gc, alloc_color(display, screen, focus_rgb));
        paint.pen.rectangle(static_cast<double>(left) + 1, static_cast<double>(top) + 1,
                            static_cast<double>(right) - left - 2,
                            static_cast<double>(bottom) - top - 2);
        XSetForeground(display, gc, paint.style.border_pixel);
    }
}

// The plot inside the widget: right of the value labels, under the top margin, over the axis
// labels' margin.
void Graph::place_plot(Paint& paint) const {
    // The place depends on left_margin as it stands now, so prepare_paint() stores the new margin
    // before it asks for the geometry it will paint with.
    paint.plot_left = clamp_to_int(static_cast<long long>(left) + left_margin);
    paint.plot_w = plot_width();
    paint.plot_top = clamp_to_int(static_cast<long long>(top) + top_margin);
    paint.plot_h =
        clamp_to_int(static_cast<long long>(bottom) - top - top_margin - bottom_margin - 6);
    paint.plot_fits = paint.plot_w >= 0 && paint.plot_h >= 0;
}

// The steps depend on each other: the range gives the ticks, the ticks their labels, and the
// widest label the margin. Ticks and labels come out equal in number and order.
int Graph::tick_margin(const Style& style, int plot_height, std::vector<double>& ticks,
                       std::vector<std::string>& labels) const {
    const ValueRange range = value_range();
    ticks = value_ticks(range.lo, range.hi,
                        thinned_step(range.lo, range.hi, plot_height, min_tick_pitch));
    labels.clear();
    // Each label is given 14 pixels more than its text: 6 between it and the plot, as in
    // draw_grid(), and 8 between it and the widget's edge. The same 14 apply when there are no
    // ticks.
    int label_width = 14;
    for (double t : ticks) {
        labels.push_back(format_value(t));
        label_width = std::max(label_width, 14 + text_width(style.font, labels.back()));
    }
    return graph_left_margin(min_left_margin, right - left, label_width);
}

IndexAxis Graph::index_axis() const {
    Paint paint;
    paint.style = lookup_style(styles, style_name);
    // This call serves only to get the plot's height, which does not depend on the left margin.
    place_plot(paint);
    std::vector<double> ticks;
    std::vector<std::string> labels;
    // The margin is worked out into local vectors, so a call between two draws changes neither
    // left_margin nor tick_labels_. The width below repeats the sum in plot_width() with this new
    // margin.
    const int margin = tick_margin(paint.style, paint.plot_h, ticks, labels);
    const long long width = static_cast<long long>(right) - left - margin - 8;
    return {clamp_to_int(static_cast<long long>(left) + margin), clamp_to_int(width), view_start,
            effective_span(), index_origin};
}

// Uses the stored left_margin, so it describes the plot as last drawn unless the margin has just
// been updated, as prepare_paint() does.
Graph::Paint Graph::geometry() const {
    Paint paint;
    paint.style = lookup_style(styles, style_name);
    paint.range = value_range();
    place_plot(paint);
    paint.span = effective_span();
    paint.view = visible_indices(view_start, paint.span);
    paint.map.top = paint.plot_top;
    paint.map.height = paint.plot_h;
    paint.map.lo = paint.range.lo;
    paint.map.hi = paint.range.hi;
    paint.map.axis = {paint.plot_left, paint.plot_w, view_start, paint.span, index_origin};
    return paint;
}

Graph::Paint Graph::prepare_paint(std::vector<double>& ticks) {
    // The plot's height, which thins the labels; its left follows from them.
    const Paint first = geometry();
    // The first geometry may still have the margin of an earlier draw, but its height is already
    // right, and height is all that is taken from it here besides the style. The second call then
    // places the plot with the new margin.
    left_margin = tick_margin(first.style, first.plot_h, ticks, tick_labels_);
    Paint paint = geometry();
    paint.background = alloc_color(display, screen, background_rgb);
    paint.grid = alloc_color(display, screen, grid_rgb);
    paint.axis = alloc_color(display, screen, axis_rgb);
    paint.pen = Pen{display, window, gc};
    return paint;
}

void Graph::draw_base() {
    if (!visible) return;
    std::vector<double> ticks;
    // The panel first: what is worked out after it measures nothing it paints.
    Paint paint;
    paint.style = lookup_style(styles, style_name);
    XSetForeground(display, gc, alloc_color(display, screen, background_rgb));
    const bool rounded_panel = draw_plot_panel(display, window, gc, paint.style, background_rgb,
                                               true, 1.0, left, top, right, bottom, true);
    // This replaces the whole Paint, style included, so the panel's result is kept in a local and
    // put back afterwards.
    paint = prepare_paint(ticks);
    paint.rounded_panel = rounded_panel;
    // Remembered for draw_overlay(), which paints no panel itself but has to know whether the
    // plain frame is needed.
    drawn_rounded_panel_ = rounded_panel;
    // The grid and the series need a usable value mapping; the axis below needs just a plot that
    // fits, so labels and frame still appear without it.
    const bool plotted = paint.plot_fits && paint.map.places_values();
    if (plotted) draw_grid(paint, ticks);
    // The order matters: the backing covers the grid lines but not the series, which pass over it,
    // and the legend's text comes on top of both.
    draw_legend_backing(paint);
    if (plotted) draw_series(paint);
    if (paint.plot_fits) draw_axis(paint);
    draw_legend(paint);
    draw_caption(paint);
    draw_frames(paint);
}

// The frames go over the read-out again: in one draw() they come after it.
void Graph::draw_overlay() {
    if (!visible) return;
    std::vector<double> ticks;
    // The whole geometry is worked out again, so the overlay can be drawn without a draw_base()
    // just before it.
    Paint paint = prepare_paint(ticks);
    paint.rounded_panel = drawn_rounded_panel_;
    HoverPlan plan;
    // With the pointer off the plot nothing has been painted over the frames, so they need no
    // second drawing.
    if (!plan_hover(paint, plan)) return;
    draw_hover(paint);
    draw_frames(paint);
}

void Graph::draw() {
    draw_base();
    draw_overlay();
}

// Whatever changes the chart's pixels apart from the crosshair and its read-out has to be added
// here, or a change to it would leave the hash as it was.
std::uint64_t Graph::look() const {
    LookHash hash;
    add_common_look(hash);
    // What the plot shows of the data: the points in view, the newest (the legend's), how many
    // there are (a view that follows shows them all) and the labels in view.
    const IndexRange view = visible_indices(view_start, effective_span());
    hash.add(static_cast<std::uint64_t>(series.size()));
    for (const Series& one : series) {
        hash.add(one.name).add(one.color).add(one.kind).add(one.up_color).add(one.down_color);
        // For values, those in view count along with the total and the newest, which the legend
        // shows. A change to an older value outside the view leaves the hash the same.
        const IndexRange range = with_data(view, one.values.size());
        hash.add(static_cast<std::uint64_t>(one.values.size()));
        if (range.end > range.first)
            hash.add(one.values.data() + range.first,
                     static_cast<std::size_t>(range.end - range.first));
        if (!one.values.empty()) hash.add(one.values.back());
        hash.add(static_cast<std::uint64_t>(one.candles.size()));
        // Candles are added in full, whether in view or not, so a change to any of them changes
        // the hash.
        for (const Candle& c : one.candles) hash.add(c.open).add(c.high).add(c.low).add(c.close);
    }
    hash.add(static_cast<std::uint64_t>(x_labels.size()));
    // The same stride and starting rule as in axis_labels(), so the label texts hashed are those
    // that would be drawn; a stride of 0 draws none.
    const long long stride = index_label_stride(plot_width(), effective_span(), index_label_pitch);
    const long long label_end = std::min(view.end, static_cast<long long>(x_labels.size()));
    if (stride > 0)
        for (long long idx = first_label_index(view.first, index_origin, stride); idx < label_end;
             idx += stride)
            hash.add(x_labels[static_cast<std::size_t>(idx)]);
    hash.add(view_start).add(view_span).add(static_cast<std::uint64_t>(index_origin));
    hash.add(auto_range).add(fixed_min).add(fixed_max);
    hash.add(min_left_margin).add(bottom_margin).add(top_margin).add(legend_band.left);
    hash.add(legend_band.top).add(legend_band.right).add(legend_band.bottom);
    hash.add(legend_row_height).add(min_tick_pitch).add(index_label_pitch);
    hash.add(background_rgb).add(grid_rgb).add(axis_rgb).add(shape_style().enabled);
    hash.add(focus_rgb).add(caption);
    return hash.value();
}

std::uint64_t Graph::face_look() const {
    LookHash hash;
    add_face_look(hash);
    hash.add(background_rgb).add(shape_style().enabled);
    return hash.value();
}

// The read-out can extend beyond the widget, because hover_box() limits its right end: a box 300
// wide in a plot from 56 to 256 starts at -46. The overlay's boxes are therefore joined to the
// widget's own.
PixelBox Graph::reach() const {
    PixelBox box = grown(face_reach_margin());
    WidgetOverlay shown;
    overlay(shown);
    for (const PixelBox& part : shown.boxes) box = bounding(box, part);
    return box;
}

bool Graph::overlay(WidgetOverlay& out) const {
    // The result starts out empty, so an invisible chart or a pointer off the plot reports no
    // boxes.
    out = {};
    if (!visible) return true;
    // The geometry of the last draw, which a frame redraws before it asks again when the
    // rest of the chart changed.
    Paint paint;
    // Only what plan_hover() reads is filled in; this method is const and must not update
    // left_margin the way prepare_paint() does.
    paint.style = lookup_style(styles, style_name);
    paint.range = value_range();
    place_plot(paint);
    HoverPlan plan;
    if (!plan_hover(paint, plan)) return true;
    // Dashed lines one pixel wide, the box's fill and frame, and the text inside.
    const int slack = 3;
    // One narrow box for each line of the cross, so the area between them is not included. For a
    // pointer at x = 100 the vertical one covers columns 97 to 103, as a box's right edge lies
    // just past its last column.
    out.boxes.push_back({hover_x - slack, paint.plot_top - slack, hover_x + slack + 1,
                         static_cast<int>(plan.plot_bottom) + slack + 1});
    out.boxes.push_back({paint.plot_left - slack, hover_y - slack,
                         static_cast<int>(plan.plot_right) + slack + 1, hover_y + slack + 1});
    out.boxes.push_back({plan.box.left - slack, plan.box.top - slack, plan.box.right + slack + 1,
                         plan.box.bottom + slack + 1});
    LookHash hash;
    // The text is part of the hash, so new data under a pointer that stands still also changes the
    // overlay's look.
    hash.add(hover_x).add(hover_y).add(plan.text).add(plan.box.left).add(plan.box.top);
    hash.add(paint.plot_left);
    hash.add(paint.plot_w).add(paint.plot_top).add(paint.plot_h).add(background_rgb).add(axis_rgb);
    hash.add(static_cast<std::uint64_t>(paint.style.text_pixel));
    hash.add(static_cast<std::uint64_t>(paint.style.border_pixel));
    // A style without a font counts as 0 here instead of being dereferenced.
    hash.add(static_cast<std::uint64_t>(paint.style.font ? paint.style.font->fid : 0));
    out.look = hash.value() | 1;  // never 0, which means nothing shown
    return true;
}

}  // namespace tilekit

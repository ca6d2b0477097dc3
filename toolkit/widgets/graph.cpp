// SPDX-License-Identifier: MIT
#include "toolkit/widgets/graph.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "toolkit/render/shapes.h"
#include "toolkit/render/theme.h"

namespace tilekit {
namespace {

// The fixed-seed generator of the demonstration candles: each draw yields u in 0..1.
struct DemoRandom {
    // Each generator starts from this same state, so the demonstration candles come out identical
    // in every Graph.
    std::uint32_t state = 12345;
    double next() {
        // Unsigned arithmetic wraps at 2^32, which the generator relies on; a signed state could
        // overflow.
        state = state * 1103515245u + 12345u;
        // Bits 16 to 30 make a number in 0..32767, so both 0.0 and 1.0 can come out.
        return static_cast<double>((state >> 16) & 0x7FFF) / 32767.0;
    }
};

std::vector<Candle> demo_candles() {
    DemoRandom random;
    std::vector<Candle> candles;
    double open = 100.0;
    for (int i = 0; i < 48; ++i) {
        Candle candle;
        candle.open = open;
        // The change per candle lies between -1.84 and +2.16, so the prices drift slightly
        // upwards.
        candle.close = open + (random.next() - 0.46) * 4;
        candle.high = std::max(open, candle.close) + random.next() * 1.2;
        candle.low = std::min(open, candle.close) - random.next() * 1.2;
        candles.push_back(candle);
        // The next candle opens where this one closed, which leaves no jump between neighbours.
        open = candle.close;
    }
    return candles;
}

std::vector<double> moving_average_of_closes(const std::vector<Candle>& candles, int window) {
    std::vector<double> averages;
    const int count = static_cast<int>(candles.size());
    for (int i = 0; i < count; ++i) {
        double sum = 0.0;
        int used = 0;
        // The window is cut short at the start of the data: with window 5, candle 2 averages the
        // three closes 0 to 2. The window must be at least 1, or nothing would be counted for the
        // division below.
        for (int j = i; j >= 0 && j > i - window; --j) {
            sum += candles[j].close;
            ++used;
        }
        averages.push_back(sum / used);
    }
    return averages;
}

std::vector<std::string> demo_clock_labels() {
    std::vector<std::string> labels;
    // 570 to 1980 in steps of 30 gives 48 labels, one for each demonstration candle. The hours run
    // on past midnight, from "9:30" to "33:00".
    for (int minutes = 570; minutes <= 1980; minutes += 30) {
        char text[16];
        std::snprintf(text, sizeof text, "%d:%02d", minutes / 60, minutes % 60);
        labels.emplace_back(text);
    }
    return labels;
}

}  // namespace

Graph::Graph(Display* display, int screen, Window window, GC gc, StyleSet& styles, int x, int y,
             int width, int height)
    : Widget(display, screen, window, gc, styles, x, y, width, height, "XGraph", "Graph") {
    const Theme* theme = current_theme();
    background_rgb = theme ? theme->colors[role::background] : Rgb{255, 255, 255};
    grid_rgb = theme ? theme->colors[role::border] : Rgb{225, 225, 225};
    axis_rgb = theme ? theme->colors[role::muted] : Rgb{150, 150, 150};
    focus_rgb = theme ? theme->colors[role::accent] : Rgb{60, 120, 200};

    std::vector<Candle> candles = demo_candles();
    add_candle_series("DEMO", Rgb{60, 60, 60}, SeriesKind::Candlesticks, candles);
    add_line_series("MA(5)", Rgb{230, 126, 34}, moving_average_of_closes(candles, 5));
    x_labels = demo_clock_labels();
}

void Graph::add_line_series(const std::string& name, Rgb color, const std::vector<double>& values) {
    Series line;
    line.name = name;
    line.color = color;
    line.kind = SeriesKind::Line;
    line.values = values;
    series.push_back(std::move(line));
}

void Graph::add_candle_series(const std::string& name, Rgb color, int kind,
                              const std::vector<Candle>& candles) {
    Series bars;
    bars.name = name;
    bars.color = color;
    bars.kind = kind;
    bars.candles = candles;
    series.push_back(std::move(bars));
}

int Graph::data_length() const {
    std::size_t length = 0;
    for (const Series& one : series) {
        // A series fills one of its two vectors according to its kind, so the longer of both is
        // its length. The longest series sets the length of the chart, and shorter ones simply end
        // earlier.
        length = std::max({length, one.values.size(), one.candles.size()});
    }
    return static_cast<int>(std::min<std::size_t>(length, INT_MAX));
}

// With 48 points, a view_span of 0 or 60 gives 48 and one of 20 gives 20. Without data the result
// is 0.
double Graph::effective_span() const {
    const double length = data_length();
    // Written so that a NaN span also means "all points".
    if (!(view_span > 0.0) || view_span > length) return length;
    return view_span;
}

double IndexAxis::step() const {
    // A span of 0, as an empty chart has, would divide by zero; the whole width then counts as one
    // slot.
    return span > 0.0 ? plot_width / span : static_cast<double>(plot_width);
}

double IndexAxis::first_column() const {
    return std::floor((static_cast<double>(origin) + view_start) * step());
}

double IndexAxis::x(long long index) const {
    // The point's own number first, so that it lands on the same pixel whatever the view.
    const double number = static_cast<double>(origin + index);
    // With step 10, origin 0, view_start 2 and plot_left 56, index 2 lies at 56 + 25 - 20 = 61,
    // the middle of the first slot.
    return plot_left + std::floor((number + 0.5) * step()) - first_column();
}

double IndexAxis::index_at(double x) const {
    const double step = this->step();
    if (!(step > 0.0)) return std::numeric_limits<double>::quiet_NaN();  // no slot to be in
    // Point n's slot takes the columns from floor(n x step) to floor((n + 1) x step), counted
    // from the axis' origin; the division can land one slot off either side of that.
    const double pixel = std::floor(x - plot_left) + first_column();
    double number = std::floor(pixel / step);
    // With step 2.5, slot 1 begins at column floor(2.5) = 2, yet 2 / 2.5 rounds down to 0; this
    // test moves the number up to 1.
    if (std::floor((number + 1) * step) <= pixel)
        number += 1;
    else if (std::floor(number * step) > pixel)
        number -= 1;
    return number - static_cast<double>(origin);
}

int Graph::plot_width() const {
    // The 8 pixels stay free right of the plot. The result is negative when the widget is narrower
    // than its margins, so callers have to test it.
    const long long width = static_cast<long long>(right) - left - left_margin - 8;
    return static_cast<int>(std::clamp<long long>(width, INT_MIN, INT_MAX));
}

double Graph::x_step() const {
    return IndexAxis{0, plot_width(), view_start, effective_span(), 0}.step();
}

bool Graph::press(int x, int y, int button) {
    if (!visible) return false;
    if (!hit_test(*this, x, y)) return false;
    if (!enabled) return false;
    // The focus is taken before the button is looked at, so a button that returns false below
    // still focuses the chart.
    focused = true;

    const double width = plot_width();
    double anchor = 0.0;
    if (width > 0) {
        anchor = (static_cast<double>(x) - left - left_margin) / width;
        // A press on the value labels lies left of the plot and counts as its left edge.
        anchor = std::clamp(anchor, 0.0, 1.0);
    }
    switch (button) {
        case 4:
            zoom(0.8, anchor);
            return true;
        case 5:
            zoom(1.25, anchor);
            return true;
        case 1:
            start_drag(x);
            return true;
        default:
            return false;
    }
}

void Graph::motion(int x, int y) {
    hover = true;
    hover_x = x;
    hover_y = y;
    if (!dragging) return;
    const double step = x_step();
    // A plot with no width maps no pixel to a data point; the drag then cannot move the view.
    if (!(step > 0.0)) return;
    const double span = effective_span();
    // The start is worked out from where the drag began, not from the last motion, so rounding and
    // the limits below do not add up over many events. At step 7, a move 70 pixels to the left
    // advances the view by 10 points.
    double start = drag_view_start + (static_cast<double>(drag_x) - x) / step;
    start = std::min(start, std::max(data_length() - span, 0.0));
    start = std::max(start, 0.0);
    view_start = start;
    if (on_view_changed) on_view_changed(view_start, span);
}

void Graph::release() {
    dragging = false;
}

void Graph::start_drag(int x) {
    drag_x = x;
    dragging = true;
    drag_view_start = view_start;
}

void Graph::zoom(double factor, double anchor) {
    const int length = data_length();
    if (length < 1) return;
    const double span = effective_span();
    double new_span = std::min(factor * span, static_cast<double>(length));
    // The minimum comes after the cap at the data length, so 3 points store a span of 5, which
    // effective_span() reads as 3. Zooming out fully also stores a positive span, so following()
    // stays false until reset_view().
    new_span = std::max(new_span, 5.0);
    view_span = new_span;
    // With 48 points in view, factor 0.8 and anchor 0.5, the span becomes 38.4 and the start 24 -
    // 19.2 = 4.8, so position 24 stays in the middle.
    double start = anchor * span + view_start - anchor * new_span;
    start = std::min(start, length - new_span);
    // This limit comes last because length - new_span is negative when there are fewer than 5
    // points.
    start = std::max(start, 0.0);
    view_start = start;
    if (on_view_changed) on_view_changed(start, std::min(new_span, static_cast<double>(length)));
}

void Graph::reset_view() {
    const int length = data_length();
    view_start = 0.0;
    view_span = 0.0;
    if (on_view_changed) on_view_changed(0.0, length);
}

// Call this after the series hold the new data, since the last limit uses their new length. With 3
// points dropped, a view_start of 10 becomes 7 while index_origin grows by 3, so their sum, the
// place on the axis, is unchanged.
void Graph::data_replaced(int dropped) {
    if (dropped > 0) index_origin += dropped;
    if (following()) {
        view_start = 0.0;
        return;
    }
    if (dropped > 0) view_start = std::max(view_start - dropped, 0.0);
    view_start = std::min(view_start, std::max(data_length() - effective_span(), 0.0));
}

void Graph::pan(int direction) {
    const double span = effective_span();
    const double move = span * 0.1;
    if (direction < 0) {
        view_start = std::max(view_start - move, 0.0);
    } else if (direction > 0) {
        // While all points are in view the limit is 0, so panning leaves the start at 0.
        view_start = std::min(view_start + move, std::max(data_length() - span, 0.0));
    }
    if (on_view_changed) on_view_changed(view_start, effective_span());
}

}  // namespace tilekit

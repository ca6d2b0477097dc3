// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/render/backdrop.h"
#include "toolkit/render/rgb.h"
#include "toolkit/render/style.h"
#include "toolkit/render/widget.h"

namespace tilekit {

// Series::kind: 0 is a line, 1 OHLC bars, any other non-zero value candlesticks.
enum SeriesKind : int {
    Line = 0,
    OhlcBars = 1,
    Candlesticks = 2,
};

struct Candle {
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
};

struct Series {
    std::string name;  // legend and hover read-out
    Rgb color{0, 100, 200};
    int kind = SeriesKind::Line;
    std::vector<double> values;   // line series: one value per data index
    std::vector<Candle> candles;  // candle kinds: one candle per data index
    Rgb up_color{0, 150, 0};      // close >= open
    Rgb down_color{200, 30, 30};  // close < open
};

struct ValueRange {
    double lo = 0.0;
    double hi = 1.0;
};

// Where a legend entry goes in a band: its row (-1: left out) and its offset from the band's left.
struct LegendPlace {
    int x = 0;
    int row = -1;
    friend bool operator==(const LegendPlace&, const LegendPlace&) = default;
};

// A plot's columns and the data indices they show: view_start at its left edge, `span`
// indices over its width, step() pixels per index. Data index i lies at column plot_left +
// floor((origin + i + 1/2) x step) - floor((origin + view_start) x step): counted from the
// axis' origin rather than from the view, every point of a view that moves by whole points
// moves by the same whole pixels, as a strip chart scrolls. A panel under a chart takes the
// chart's (Graph::index_axis), so that each index lies at the same x in both.
struct IndexAxis {
    int plot_left = 0;
    int plot_width = 0;
    double view_start = 0.0;
    double span = 0.0;
    long long origin = 0;  // the axis number of data index 0

    double step() const;  // pixels per data index
    double first_column() const;
    double x(long long index) const;  // the column of data index `index`
    // The data index whose slot holds column x; NaN for a plot of no width.
    double index_at(double x) const;
};

// A plot's rows: values lo at its bottom edge, hi at its top.
struct ValueAxis {
    int top = 0;
    int height = 0;
    double lo = 0.0;
    double hi = 1.0;

    double y(double value) const;
};

// The chart: series against a shared index axis, with a view window the user zooms and pans.
class Graph : public Widget {
  public:
    std::vector<Series> series;
    std::vector<std::string> x_labels;     // entry i labels data index i
    std::vector<std::string> hover_notes;  // entry i ends the hover read-out at data index i
    double view_start = 0.0;               // first data index in view; may be fractional
    // Points in view; 0 or less means all, and the view follows the data as it grows. A zoom,
    // a pan or a drag sets it; reset_view goes back to following.
    double view_span = 0.0;
    // The number of data index 0 on the index axis: data_replaced raises it by the points
    // dropped from the front, so that every point keeps its place on the axis. Index labels
    // sit at the multiples of their stride.
    long long index_origin = 0;
    bool auto_range = true;  // false: fixed_min..fixed_max
    double fixed_min = 0.0;
    double fixed_max = 1.0;
    int min_left_margin = 56;
    int left_margin = 56;  // recomputed by every draw, read by the pointer operations
    int bottom_margin = 20;
    int top_margin = 6;  // from the widget's top to the plot's
    // The legend's band of rows above the plot, in window pixels; while it is empty the legend
    // lies in the plot's top left corner on a backing of the chart's background.
    PixelBox legend_band{};
    int legend_row_height = 16;
    // The least distance in pixels between two value labels: the step between them grows
    // (1, 2, 5 times a power of ten) until they are that far apart. 0: every nice step.
    int min_tick_pitch = 0;
    int index_label_pitch = 90;  // pixels one index label may take on the axis
    bool dragging = false;
    int drag_x = 0;
    double drag_view_start = 0.0;
    bool hover = false;  // set by every motion, never cleared
    int hover_x = 0;
    int hover_y = 0;
    Rgb background_rgb;
    Rgb grid_rgb;
    Rgb axis_rgb;
    Rgb focus_rgb;        // theme accent, or (60, 120, 200): the mark while focused
    std::string caption;  // words shown in the plot's top right corner; empty: none
    std::function<void(double start, double span)> on_view_changed;
    // The hover read-out for data index `index` (which may lie outside the data); empty: no
    // box. Without it the read-out lists the label, the value under the pointer and every
    // series' value there.
    std::function<std::string(long long index)> readout;

    // Takes its colours from current_theme() and starts with demonstration content.
    Graph(Display* display, int screen, Window window, GC gc, StyleSet& styles, int x, int y,
          int width, int height);

    void add_line_series(const std::string& name, Rgb color, const std::vector<double>& values);
    // `kind` is OhlcBars or Candlesticks.
    void add_candle_series(const std::string& name, Rgb color, int kind,
                           const std::vector<Candle>& candles);

    int data_length() const;
    double effective_span() const;
    int plot_width() const;
    double x_step() const;  // pixels per data point
    // The plot's columns and view as the next draw places them (its left margin follows the
    // value labels), whether or not it has drawn since its data or view changed.
    IndexAxis index_axis() const;

    // True when the press was taken (left button starts a drag, wheel buttons zoom).
    bool press(int x, int y, int button);
    void motion(int x, int y);
    void release();
    // A drag of the view that starts at column x (what a left press in the plot starts).
    void start_drag(int x);
    // Keeps the data point under the fraction `anchor` of the plot width in place.
    void zoom(double factor, double anchor);
    // Back to all points, following the data.
    void reset_view();
    // Moves the view by a tenth of its span: direction < 0 towards the start, > 0 towards the end.
    void pan(int direction);
    // True while the view shows all points and follows the data.
    bool following() const { return !(view_span > 0.0); }
    // The owner replaced the data, the first `dropped` points gone from the front: a view the
    // user chose stays on the same points, and the index axis goes on (index_origin).
    void data_replaced(int dropped);

    // Vertical range of the visible data, or the fixed range.
    ValueRange value_range() const;

    void draw() override;
    // Everything but the crosshair and its read-out, which are the overlay.
    std::uint64_t look() const override;
    // A view that moved by whole points along the index axis, or data that changed out of
    // view, as a strip chart scrolls: the plot's line band and the label strip move, and what
    // comes in at the ends, the labels that changed and the legend's changed text are fresh.
    // Lines only, with the legend in its band, every line inside the plot (graph_scroll.cpp).
    bool scroll(WidgetScroll& scroll) const override;
    void frame_drawn() override;
    PixelBox reach() const override;
    std::uint64_t face_look() const override;
    bool overlay(WidgetOverlay& overlay) const override;
    void draw_base() override;
    void draw_overlay() override;

  private:
    // The steps of draw(), over what it works out first (graph_draw.cpp).
    struct Paint;
    void draw_grid(const Paint& paint, const std::vector<double>& ticks);
    void draw_series(const Paint& paint);
    void draw_legend_backing(const Paint& paint) const;
    void draw_legend_band(const Paint& paint) const;
    // The entries of a legend band and where they go: the row and the end of the last shown.
    struct BandLegend {
        std::vector<std::string> texts;
        std::vector<LegendPlace> places;
        int rows = 0;
        int last_row = 0;
        int last_end = 0;
    };
    BandLegend band_legend(const Paint& paint) const;
    // The box the legend covers inside the plot; empty while it has a band of its own.
    PixelBox legend_box(const Paint& paint) const;
    // Where the caption goes: beside the legend in its band, or on a backing in the plot.
    struct CaptionPlace {
        bool shown = false;
        bool in_plot = false;
        double x = 0.0;
        double baseline = 0.0;
        PixelBox backing;  // in the plot only
    };
    CaptionPlace caption_place(const Paint& paint) const;
    void draw_caption(const Paint& paint) const;
    // The index labels in view: the data index and its column.
    struct AxisLabel {
        long long index = 0;
        double x = 0.0;
    };
    std::vector<AxisLabel> axis_labels(const Paint& paint) const;
    static double axis_y(const Paint& paint);
    void draw_axis(const Paint& paint) const;
    void draw_legend(const Paint& paint) const;
    void draw_hover(const Paint& paint) const;
    Paint prepare_paint(std::vector<double>& ticks);
    // The value ticks of a plot `plot_height` pixels tall, their labels and the left margin
    // they need.
    int tick_margin(const Style& style, int plot_height, std::vector<double>& ticks,
                    std::vector<std::string>& labels) const;
    // The plot's place and mappings with the margin of the last draw; no colours, no request.
    Paint geometry() const;
    void place_plot(Paint& paint) const;
    // Where the crosshair and the read-out go: false while the pointer is not over the plot.
    struct HoverPlan;
    bool plan_hover(const Paint& paint, HoverPlan& plan) const;
    void draw_frames(const Paint& paint) const;

    // What a frame last showed, in the terms scroll() compares (graph_scroll.cpp).
    struct Shown {
        bool valid = false;
        std::uint64_t key = 0;  // all that the data, the labels and the view's start leave
        double first_column = 0.0;
        std::vector<long long> first;  // per series: the axis number of its first point drawn
        std::vector<std::vector<double>> values;  // per series: the values drawn
        struct Label {
            long long number = 0;
            int x = 0;
            std::string text;
            PixelBox box;
        };
        std::vector<Label> labels;
        std::vector<std::string> legend_texts;
        std::vector<LegendPlace> legend_places;
        CaptionPlace caption;
    };
    Shown shown_now(const Paint& paint) const;
    std::uint64_t scroll_key(const Paint& paint) const;
    PixelBox label_box(const Paint& paint, int x, const std::string& text) const;
    PixelBox legend_entry_box(const Paint& paint, const LegendPlace& place,
                              const std::string& text) const;
    Shown shown_;

    // Reused by draw() so that a repaint allocates nothing.
    std::vector<XPoint> point_buffer_;
    std::vector<std::string> tick_labels_;
    bool drawn_rounded_panel_ = false;
};

// `values` (one per data index) as the chart draws a line series, in `color` over the plot of
// `columns` and `rows`: 2 pixels wide, broken where a value is no finite number (a point
// alone between gaps a dot), cut at the plot's left and right edges. `points` is reused.
void draw_value_line(Display* display, Drawable drawable, GC gc, int screen, Rgb color,
                     const std::vector<double>& values, const IndexAxis& columns,
                     const ValueAxis& rows, std::vector<XPoint>& points);

// Distance between value ticks for lo..hi; 0 when the range is empty or not finite.
double nice_step(double lo, double hi);

// The tick values t0 = ceil(lo / step) x step, t0 + step, ... up to hi; empty when there is no
// usable step, and never more than max_value_ticks.
std::vector<double> value_ticks(double lo, double hi, double step);
inline constexpr int max_value_ticks = 64;

// Two decimals without trailing zeros or point: 12.5, -70, 0.25, 4 (3.999), -0 (-0.001).
std::string format_value(double value);

// The margin left of the plot: wide enough for the labels, capped at a third of the widget.
int graph_left_margin(int min_left_margin, int widget_width, int label_width);

// Distance in data points between index labels, each given `pitch` pixels; 0 draws none.
int index_label_stride(int plot_width, double effective_span, int pitch = 90);

// The step between value labels for lo..hi over a plot `plot_height` pixels tall: nice_step,
// grown to the next of 1, 2, 5 times a power of ten until two labels lie at least `min_pitch`
// pixels apart (nice_step itself when min_pitch is 0 or there is no plot).
double thinned_step(double lo, double hi, int plot_height, int min_pitch);

// The width of a legend entry whose text is `text_width` wide: its colour swatch, a space and
// the text, at a row height of `row_height`.
int legend_entry_width(int text_width, int row_height);

// Where legend entries go in a band `width` pixels wide with `rows` rows: left to right, a
// row's worth at a time, `gap` pixels apart. An entry that no longer fits has row -1, and so
// has every one after it.
std::vector<LegendPlace> legend_flow(const std::vector<int>& entry_widths, int width, int rows,
                                     int gap);

// The hover read-out's box, `width` x `height` with its top at `top`: right of the pointer,
// pulled left to end 2 pixels inside the plot. Where that covers `avoid` (the legend inside
// the plot; empty: nothing to avoid), left of the pointer when that side is clear, else below
// `avoid`.
PixelBox hover_box(int pointer_x, int width, int height, int top, int plot_left, int plot_right,
                   const PixelBox& avoid);

// The data index under the pointer at x over a plot starting at plot_left.
double hover_index(const Graph& graph, int x, int plot_left);

// A legend entry: the series' name and its newest value ("--" when that is no number).
std::string legend_entry(const Series& series);

// The hover read-out for the pointer at (x, y) over the plot (plot_left, plot_top, plot_height)
// with the vertical range lo..hi.
std::string hover_readout(const Graph& graph, int x, int y, int plot_left, int plot_top,
                          int plot_height, double lo, double hi);

}  // namespace tilekit

// SPDX-License-Identifier: MIT
#include "app/window/ping_panel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/ping/ping_text.h"
#include "toolkit/render/caches.h"
#include "toolkit/render/core_draw.h"
#include "toolkit/render/look.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shapes.h"
#include "toolkit/render/style.h"

namespace airplot {
namespace {

namespace core = tilekit::core;

// Draws ping round trips as lines on a logarithmic scale, with loss ticks rising from the foot of
// the plot. The time axis comes from the graph given to the constructor: its columns are read anew
// for each pass, and presses on the panel zoom or drag it. Free functions turn times and
// percentages into axis values and pixels, and prepare_paint gathers what the drawing steps share.
// The picture is split into a base and a hover overlay, each with its own look hash, so anything
// new that is drawn must also go into the matching hash.
constexpr int label_gap = 6;  // between a time label and the plot
// In pixels, so that a very small loss still shows.
constexpr int least_loss_tick = 2;
constexpr int widest_loss_tick = 4;

double power_of_ten(int decade) {
    return std::pow(10.0, decade);
}

// The loss ticks go first: the lines stay whole over them. The host beyond, which loses
// at least what its first hop loses, behind the gateway.
constexpr PingRole tick_order[] = {PingRole::internet, PingRole::gateway};

// Clamped while still a double, because converting an out-of-range double to int is undefined.
int clamped_decade(double exponent) {
    return static_cast<int>(
        std::clamp(exponent, double{least_rtt_decade}, double{most_rtt_decade}));
}

bool pinged(const std::vector<PingRole>& roles, PingRole role) {
    return std::find(roles.begin(), roles.end(), role) != roles.end();
}

// The mask limits the change to width and style. The drawing steps share this GC, so callers that
// change it set width 1 and LineSolid again afterwards.
void set_line(Display* display, GC gc, int width, int style) {
    XGCValues values;
    values.line_width = width;
    values.line_style = style;
    XChangeGC(display, gc, GCLineWidth | GCLineStyle, &values);
}

}  // namespace

// Finds the whole decades around the usable times. Times of 3 and 45 ms have logarithms of about
// 0.48 and 1.65, so the scale runs from decade 0 to 2, 1 to 100 ms, as far as the decade limits
// allow.
RttScale rtt_scale(const std::vector<double>& rtts_ms) {
    double lowest = std::numeric_limits<double>::infinity();
    double highest = 0.0;
    for (double ms : rtts_ms) {
        // Infinite, NaN, zero and negative times have no place on a logarithmic scale and would
        // spoil its ends.
        if (!std::isfinite(ms) || !(ms > 0.0)) continue;
        lowest = std::min(lowest, ms);
        highest = std::max(highest, ms);
    }
    // Still 0 when no time was usable; the default scale then stands.
    if (!(highest > 0.0)) return {};
    RttScale scale;
    scale.low_decade = clamped_decade(std::floor(std::log10(lowest)));
    scale.high_decade = clamped_decade(std::ceil(std::log10(highest)));
    // Both ends meet when the times are all the same power of ten, or lie beyond the same limit.
    // Times of 10 ms alone give 1 and 1, widened to 1 and 2; at the top limit the low end moves
    // down instead. The axis thus spans at least one decade.
    if (scale.high_decade <= scale.low_decade) {
        if (scale.low_decade < most_rtt_decade)
            scale.high_decade = scale.low_decade + 1;
        else
            scale.low_decade = scale.high_decade - 1;
    }
    return scale;
}

// Gives the position in decades, so 20 ms becomes about 1.3. Times outside the scale land on its
// nearest edge rather than outside the plot.
double rtt_axis_value(const RttScale& scale, double ms) {
    if (!(ms > 0.0)) return scale.low_decade;  // also NaN: a time of nothing lies at the foot
    return std::clamp(std::log10(ms), static_cast<double>(scale.low_decade),
                      static_cast<double>(scale.high_decade));
}

// Picks tick times in ms that lie at least min_pitch pixels apart. With 200 pixels for two decades
// and a pitch of 14, a decade has 100 pixels and its closest steps about 30, so 1, 2, 5, 10, 20,
// 50 and 100 all fit.
std::vector<double> rtt_ticks(const RttScale& scale, int plot_height, int min_pitch) {
    std::vector<double> ticks;
    const int decades = scale.high_decade - scale.low_decade;
    if (decades <= 0 || plot_height <= 0) return ticks;
    const double decade_pixels = static_cast<double>(plot_height) / decades;
    // 1 to 2 and 5 to 10 are the closest steps: log10(2) of a decade.
    if (decade_pixels * std::log10(2.0) >= min_pitch) {
        // Stops before the top decade, whose 2 and 5 would lie beyond the scale; its power of ten
        // is added after the loop.
        for (int d = scale.low_decade; d < scale.high_decade; ++d)
            for (double m : {1.0, 2.0, 5.0}) ticks.push_back(m * power_of_ten(d));
        ticks.push_back(power_of_ten(scale.high_decade));
        return ticks;
    }
    // With 10 pixels a decade and a pitch of 14 the stride is 2, so every second decade gets a
    // tick. Counting starts at the foot, so the top decade may go without one.
    const int stride = decade_pixels >= min_pitch
                           ? 1
                           : static_cast<int>(std::ceil(min_pitch / std::max(decade_pixels, 1e-9)));
    for (int d = scale.low_decade; d <= scale.high_decade; d += stride)
        ticks.push_back(power_of_ten(d));
    return ticks;
}

// The loss as a share of the plot's height: 25 percent of 80 pixels is 20, while 1 percent rounds
// to 1 and is raised to 2. No loss, or NaN, gives 0, which draws nothing.
int loss_tick_height(double percent, int plot_height) {
    if (!(percent > 0.0) || plot_height <= 0) return 0;
    const double share = std::min(percent, 100.0) / 100.0;
    const int height = static_cast<int>(std::lround(share * plot_height));
    // The plot's height is applied last, so the least tick cannot outgrow a plot one pixel high.
    return std::min(std::max(height, least_loss_tick), plot_height);
}

// Half a column, cut to whole pixels and kept from 1 to 4: a step of 5 gives 2, a step of 20 gives
// 4.
int loss_tick_width(double step) {
    if (!(step > 0.0)) return 1;
    return static_cast<int>(std::clamp(std::trunc(step / 2), 1.0, double{widest_loss_tick}));
}

tilekit::Rgb rtt_line_rgb(PingRole role) {
    return role == PingRole::gateway ? tilekit::Rgb{0, 140, 150} : tilekit::Rgb{130, 70, 180};
}

tilekit::Rgb loss_tick_rgb(PingRole role) {
    return role == PingRole::gateway ? tilekit::Rgb{210, 30, 30} : tilekit::Rgb{240, 150, 140};
}

// All line entries come before all loss entries, so a narrow band drops the loss entries first.
std::vector<PingLegendEntry> ping_legend(const std::vector<PingRole>& roles) {
    std::vector<PingLegendEntry> entries;
    for (PingRole role : roles)
        entries.push_back({std::string(ping_role_label(role)) + " ms", rtt_line_rgb(role), false});
    for (PingRole role : roles)
        entries.push_back(
            {std::string(ping_role_label(role)) + " lost", loss_tick_rgb(role), true});
    return entries;
}

// --- The widget ---

// What every step of a draw shares: the style, the colours, the plot's columns and rows.
struct PingPanel::Paint {
    tilekit::Style style;
    // The three pixels are filled by draw_base alone; the hover code leaves them at 0 and
    // allocates its own.
    unsigned long background = 0;
    unsigned long grid = 0;
    unsigned long axis = 0;
    tilekit::IndexAxis columns;
    tilekit::ValueAxis rows;
    // False when the plot has no width or no height. Grid, ticks, lines and hover are then
    // skipped, while panel and legend are still drawn.
    bool plot_fits = false;

    // The fixed numbers here and below stand in when the style has no font, so that sizes can
    // still be worked out.
    int ascent() const { return style.font ? style.font->ascent : 11; }
    int descent() const { return style.font ? style.font->descent : 2; }
    // Added to a middle line it gives a baseline that centres the text: with 11 and 2 that is 4
    // pixels lower.
    int half_cap() const { return (ascent() - descent()) / 2; }
    int plot_right() const { return columns.plot_left + columns.plot_width; }
    int plot_bottom() const { return rows.top + rows.height; }
};

// Filled by plan_hover for both draw_overlay and overlay, so the boxes reported match what is
// drawn.
struct PingPanel::HoverPlan {
    std::string text;  // empty: the line alone
    tilekit::PixelBox box;
};

PingPanel::PingPanel(Display* display, int screen, Window window, GC gc, tilekit::StyleSet& styles,
                     tilekit::Graph& chart)
    : Widget(display, screen, window, gc, styles, 0, 0, 0, 0, "PingPanel", ""), chart(chart) {}

// The axis runs in decades, not milliseconds, so a time must pass through rtt_axis_value before
// y() is asked. Margins larger than the panel give height 0, not a negative one.
tilekit::ValueAxis PingPanel::rows() const {
    return {top + top_margin, std::max(0, bottom - top - top_margin - bottom_margin),
            static_cast<double>(scale.low_decade), static_cast<double>(scale.high_decade)};
}

bool PingPanel::press(int x, int y, int button) {
    if (!visible || !enabled || !tilekit::hit_test(*this, x, y)) return false;
    const tilekit::IndexAxis columns = chart.index_axis();
    double anchor = 0.0;
    // The pointer's place as a share of the plot's width: x 150 with the plot at 50 and 400 wide
    // gives 0.25. Without a width it stays 0, which avoids the division.
    if (columns.plot_width > 0)
        anchor =
            std::clamp(static_cast<double>(x - columns.plot_left) / columns.plot_width, 0.0, 1.0);
    // X reports the wheel as buttons 4 and 5. The two factors are inverse, 0.8 times 1.25 being 1.
    // Other buttons return false before the focus changes.
    switch (button) {
        case 4:
            chart.zoom(0.8, anchor);
            break;
        case 5:
            chart.zoom(1.25, anchor);
            break;
        case 1:
            chart.start_drag(x);
            break;
        default:
            return false;
    }
    // The focus goes to the chart, not to this panel, as the chart is what the press acts on.
    chart.focused = true;
    return true;
}

// Only records the pointer; plan_hover decides later whether it lies over the plot.
void PingPanel::motion(int x, int y) {
    hover = true;
    hover_x = x;
    hover_y = y;
}

// Built for each pass rather than kept, since a zoom or a drag changes the chart's columns between
// passes.
PingPanel::Paint PingPanel::prepare_paint() const {
    Paint paint;
    paint.style = tilekit::lookup_style(styles, style_name);
    paint.columns = chart.index_axis();
    paint.rows = rows();
    paint.plot_fits = paint.columns.plot_width > 0 && paint.rows.height > 0;
    return paint;
}

void PingPanel::draw_grid(const Paint& paint) const {
    for (double ms : rtt_ticks(scale, paint.rows.height, min_tick_pitch)) {
        const int y = static_cast<int>(paint.rows.y(rtt_axis_value(scale, ms)));
        XSetForeground(display, gc, paint.grid);
        core::draw_line(display, window, gc, paint.columns.plot_left, y, paint.plot_right(), y);
        // Without a font the grid lines are still drawn, only unlabelled.
        if (!paint.style.font) continue;
        const std::string label = tilekit::format_value(ms);
        XSetForeground(display, gc, paint.style.text_pixel);
        core::draw_string(
            display, window, gc, paint.style.font,
            paint.columns.plot_left - tilekit::text_width(paint.style.font, label) - label_gap,
            y + paint.half_cap(), label);
    }
}

void PingPanel::draw_loss_ticks(const Paint& paint) const {
    const tilekit::IndexAxis& columns = paint.columns;
    const int width = loss_tick_width(columns.step());
    // Only seconds in view are visited. A view from 10.5 spanning 60 covers 10 to 70, with `end`
    // at 71; the bounds of `seconds` cut off a view that reaches beyond the data.
    const long long first = std::max(0LL, static_cast<long long>(std::floor(columns.view_start)));
    const long long end =
        std::min(static_cast<long long>(seconds.size()),
                 static_cast<long long>(std::ceil(columns.view_start + columns.span)));
    for (PingRole role : tick_order) {
        if (!pinged(roles, role)) continue;
        XSetForeground(display, gc, tilekit::alloc_color(display, screen, loss_tick_rgb(role)));
        for (long long i = first; i < end; ++i) {
            const std::optional<TargetSecond>& second =
                target_second(seconds[static_cast<std::size_t>(i)], role);
            // A second without figures for this role, or without a loss percentage, gets no tick,
            // just like one that lost nothing.
            const std::optional<double> lost = second ? loss_percent(*second) : std::nullopt;
            const int height = lost ? loss_tick_height(*lost, paint.rows.height) : 0;
            if (height == 0) continue;
            // Cut at the plot's edges, where a view that starts between two seconds puts half
            // a tick.
            const int x = static_cast<int>(columns.x(i)) - width / 2;
            // With the plot's left edge at 50, a tick 4 wide centred there spans 48 to 52 and is
            // cut to 51 to 52, clear of the frame's line.
            const int left = std::max(x, columns.plot_left + 1);
            const int right = std::min(x + width, paint.plot_right());
            if (right <= left) continue;
            core::fill_rectangle(display, window, gc, left, paint.plot_bottom() - height,
                                 static_cast<unsigned>(right - left),
                                 static_cast<unsigned>(height));
        }
    }
}

// Not const, because it fills values_ and points_, buffers kept between calls so that each line
// need not allocate anew.
void PingPanel::draw_lines(const Paint& paint) {
    for (PingRole role : roles) {
        values_.clear();
        for (const PingFigures& figures : seconds) {
            const std::optional<TargetSecond>& second = target_second(figures, role);
            // A second without a median keeps its slot as NaN. Leaving it out would shift each
            // later value one column to the left, since the index in values_ is the column's
            // index.
            values_.push_back(second && second->median_rtt_ms
                                  ? rtt_axis_value(scale, *second->median_rtt_ms)
                                  : std::numeric_limits<double>::quiet_NaN());
        }
        tilekit::draw_value_line(display, window, gc, screen, rtt_line_rgb(role), values_,
                                 paint.columns, paint.rows, points_);
    }
}

// The entries side by side in the band's one row; those that do not fit are left out.
void PingPanel::draw_legend(const Paint& paint) const {
    if (legend_band.empty() || !paint.style.font) return;
    const std::vector<PingLegendEntry> entries = ping_legend(roles);
    std::vector<int> widths;
    for (const PingLegendEntry& entry : entries)
        widths.push_back(tilekit::legend_entry_width(
            tilekit::text_width(paint.style.font, entry.text), legend_row_height));
    // The flow is limited to one row, and the loop below stops at the first entry that has no
    // place in it.
    const std::vector<tilekit::LegendPlace> places =
        tilekit::legend_flow(widths, legend_band.width(), 1, legend_row_height);
    const int middle = legend_band.top + legend_row_height / 2;
    for (std::size_t k = 0; k < entries.size() && places[k].row == 0; ++k) {
        const int x = legend_band.left + places[k].x;
        XSetForeground(display, gc, tilekit::alloc_color(display, screen, entries[k].color));
        if (entries[k].tick) {
            // Half the row high, centred on the middle line: a row of 14 gives a tick 7 high.
            const int height = std::max(2, legend_row_height / 2);
            core::fill_rectangle(display, window, gc, x + legend_row_height / 2 - 1,
                                 middle + height / 2 - height, 3, static_cast<unsigned>(height));
        } else {
            set_line(display, gc, 2, LineSolid);
            core::draw_line(display, window, gc, x, middle, x + legend_row_height, middle);
            set_line(display, gc, 1, LineSolid);
        }
        XSetForeground(display, gc, paint.style.text_pixel);
        // Text starts one and a half row heights in, past the line sample, which is one row height
        // long: 21 pixels for a row of 14.
        core::draw_string(display, window, gc, paint.style.font, x + legend_row_height * 3 / 2,
                          middle + paint.half_cap(), entries[k].text);
    }
}

// Draws all but the hover. The order is the stacking: grid at the back, then loss ticks, then
// lines, and the frame last, over the ends of all of them.
void PingPanel::draw_base() {
    if (!visible || !display) return;
    Paint paint = prepare_paint();
    paint.background = tilekit::alloc_color(display, screen, background_rgb);
    paint.grid = tilekit::alloc_color(display, screen, grid_rgb);
    paint.axis = tilekit::alloc_color(display, screen, axis_rgb);
    XSetForeground(display, gc, paint.background);
    const bool rounded = tilekit::draw_plot_panel(display, window, gc, paint.style, background_rgb,
                                                  true, 1.0, left, top, right, bottom, true);
    if (paint.plot_fits) {
        draw_grid(paint);
        draw_loss_ticks(paint);
        draw_lines(paint);
        XSetForeground(display, gc, paint.axis);
        core::draw_rectangle(display, window, gc, paint.columns.plot_left, paint.rows.top,
                             static_cast<unsigned>(paint.columns.plot_width),
                             static_cast<unsigned>(paint.rows.height));
    }
    draw_legend(paint);
    // The square border is drawn only when draw_plot_panel reports that it made no rounded panel.
    if (!rounded) {
        XSetForeground(display, gc, paint.style.border_pixel);
        core::draw_rectangle(display, window, gc, left, top, static_cast<unsigned>(width()),
                             static_cast<unsigned>(height()));
    }
}

// False means nothing to show. True with an empty text means the dashed line alone, as when there
// is no readout or it returns nothing for this second.
bool PingPanel::plan_hover(const Paint& paint, HoverPlan& plan) const {
    if (!paint.plot_fits || !hover || hover_x < paint.columns.plot_left ||
        hover_x > paint.plot_right() || hover_y < paint.rows.top || hover_y > paint.plot_bottom())
        return false;
    if (readout) plan.text = readout(static_cast<long long>(paint.columns.index_at(hover_x)));
    if (plan.text.empty()) return true;
    const int text_width = tilekit::text_width(paint.style.font, plan.text);
    // The 8 extra pixels are 4 on each side of the text, and the 3 extra rows leave space above
    // and below. draw_overlay places the text by the same margins, so the two must change
    // together.
    plan.box =
        tilekit::hover_box(hover_x, text_width + 8, paint.ascent() + paint.descent() + 3,
                           paint.rows.top + 2, paint.columns.plot_left, paint.plot_right(), {});
    return true;
}

void PingPanel::draw_overlay() {
    if (!visible || !display) return;
    const Paint paint = prepare_paint();
    HoverPlan plan;
    if (!plan_hover(paint, plan)) return;
    const unsigned long axis = tilekit::alloc_color(display, screen, axis_rgb);
    set_line(display, gc, 1, LineOnOffDash);
    XSetForeground(display, gc, axis);
    core::draw_line(display, window, gc, hover_x, paint.rows.top, hover_x, paint.plot_bottom());
    // Put back at once, or the box's outline and later drawing with this GC would be dashed.
    set_line(display, gc, 1, LineSolid);
    if (!plan.text.empty()) {
        const tilekit::PixelBox& box = plan.box;
        // The background fill comes first, so the text does not mix with the lines beneath it.
        XSetForeground(display, gc, tilekit::alloc_color(display, screen, background_rgb));
        core::fill_rectangle(display, window, gc, box.left, box.top,
                             static_cast<unsigned>(box.width()),
                             static_cast<unsigned>(box.height()));
        XSetForeground(display, gc, axis);
        core::draw_rectangle(display, window, gc, box.left, box.top,
                             static_cast<unsigned>(box.width()),
                             static_cast<unsigned>(box.height()));
        if (paint.style.font) {
            XSetForeground(display, gc, paint.style.text_pixel);
            core::draw_string(display, window, gc, paint.style.font, box.left + 4,
                              box.top + 1 + paint.ascent(), plan.text);
        }
    }
}

// The overlay must come second, as the base paints over the whole panel.
void PingPanel::draw() {
    draw_base();
    draw_overlay();
}

// Hashes what the base picture depends on. A field that changes the drawing but is not added here
// would leave the hash as it was. The hover is not added here, as overlay has its own look.
std::uint64_t PingPanel::look() const {
    tilekit::LookHash hash;
    add_common_look(hash);
    // Hidden (a run without --ping), it shows nothing of the figures or the chart's columns.
    if (!visible) return hash.value();
    const tilekit::IndexAxis columns = chart.index_axis();
    hash.add(columns.plot_left).add(columns.plot_width).add(columns.view_start).add(columns.span);
    hash.add(static_cast<std::uint64_t>(columns.origin));
    // The length goes in before the items, here and for the seconds, so lists of different lengths
    // do not run together in the hash.
    hash.add(static_cast<std::uint64_t>(roles.size()));
    for (PingRole role : roles) hash.add(static_cast<int>(role));
    hash.add(static_cast<std::uint64_t>(seconds.size()));
    for (const PingFigures& figures : seconds) {
        for (const std::optional<TargetSecond>* second : {&figures.gateway, &figures.internet}) {
            // Tells a second without figures from one whose figures are zero.
            hash.add(second->has_value());
            if (!*second) continue;
            hash.add((*second)->requests).add((*second)->lost);
            // -1 stands for no median, a value that no round trip can have.
            hash.add((*second)->median_rtt_ms.value_or(-1.0));
        }
    }
    hash.add(scale.low_decade).add(scale.high_decade);
    hash.add(legend_band.left).add(legend_band.top).add(legend_band.right).add(legend_band.bottom);
    hash.add(legend_row_height).add(top_margin).add(bottom_margin).add(min_tick_pitch);
    hash.add(background_rgb).add(grid_rgb).add(axis_rgb).add(tilekit::shape_style().enabled);
    return hash.value();
}

std::uint64_t PingPanel::face_look() const {
    tilekit::LookHash hash;
    add_face_look(hash);
    hash.add(background_rgb).add(tilekit::shape_style().enabled);
    return hash.value();
}

// The face with its margin, enlarged by the hover boxes, if there are any.
tilekit::PixelBox PingPanel::reach() const {
    tilekit::PixelBox box = grown(tilekit::face_reach_margin());
    tilekit::WidgetOverlay shown;
    overlay(shown);
    for (const tilekit::PixelBox& part : shown.boxes) box = tilekit::bounding(box, part);
    return box;
}

// Reports the areas the hover covers and a hash of its content. It returns true in each case;
// nothing shown is told by empty boxes and a look of 0.
bool PingPanel::overlay(tilekit::WidgetOverlay& out) const {
    // Clears what the caller's object held, so the early returns report nothing shown.
    out = {};
    if (!visible) return true;
    const Paint paint = prepare_paint();
    HoverPlan plan;
    if (!plan_hover(paint, plan)) return true;
    const int slack = 3;
    // A line at x 100 gives a box from 97 to 104: the line's own pixel, 3 more on each side, and a
    // right edge that lies one past the last pixel.
    out.boxes.push_back({hover_x - slack, paint.rows.top - slack, hover_x + slack + 1,
                         paint.plot_bottom() + slack + 1});
    if (!plan.text.empty())
        out.boxes.push_back({plan.box.left - slack, plan.box.top - slack,
                             plan.box.right + slack + 1, plan.box.bottom + slack + 1});
    tilekit::LookHash hash;
    // The box's width and height need no entry of their own: they follow from the text and the
    // font, which are both hashed.
    hash.add(hover_x).add(plan.text).add(plan.box.left).add(plan.box.top);
    hash.add(paint.columns.plot_left).add(paint.columns.plot_width).add(paint.rows.top);
    hash.add(paint.rows.height).add(background_rgb).add(axis_rgb);
    hash.add(static_cast<std::uint64_t>(paint.style.text_pixel));
    hash.add(static_cast<std::uint64_t>(paint.style.border_pixel));
    hash.add(static_cast<std::uint64_t>(paint.style.font ? paint.style.font->fid : 0));
    hash.add(left).add(top).add(right).add(bottom);
    // Setting the lowest bit turns a hash of 0 into 1, at the price that two hashes differing only
    // in that bit look the same.
    out.look = hash.value() | 1;  // never 0, which means nothing shown
    return true;
}

}  // namespace airplot

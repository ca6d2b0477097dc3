// SPDX-License-Identifier: MIT
// The chart as a strip chart: what changed since a frame last drew it, when the view moved
// by whole points along the index axis (a view that follows the newest points at a fixed
// span) or when only data out of view changed.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "toolkit/render/caches.h"
#include "toolkit/render/core_draw.h"
#include "toolkit/render/look.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shapes.h"
#include "toolkit/widgets/graph.h"
#include "toolkit/widgets/graph_paint.h"

namespace tilekit {
namespace {

using namespace graph_paint;

// The lines' pen: two pixels wide, mitred (graph_draw.cpp draws them so).
core::GcState line_pen() {
    core::GcState pen;
    pen.line_width = 2;
    return pen;
}

// Equal as drawn: the same number, or both no number (a gap).
bool same_value(double a, double b) {
    return std::isnan(a) ? std::isnan(b) : a == b;
}

PixelBox shifted(const PixelBox& box, int dx) {
    return {box.left - dx, box.top, box.right - dx, box.bottom};
}

// The columns of `inner` lie within those of `outer`.
bool within_columns(const PixelBox& inner, const PixelBox& outer) {
    return inner.left >= outer.left && inner.right <= outer.right;
}

// The rows the lines take, and whether each lies wholly between the plot's top and bottom
// frame: a line that reaches past them paints outside what moves.
struct LineRows {
    bool inside = true;
    PixelBox band;  // rows of the lines whose points move; empty when every line is straight
};

}  // namespace

std::uint64_t Graph::scroll_key(const Paint& paint) const {
    LookHash hash;
    add_common_look(hash);
    hash.add(static_cast<std::uint64_t>(series.size()));
    for (const Series& one : series)
        hash.add(one.name).add(one.color).add(one.kind).add(one.up_color).add(one.down_color);
    hash.add(view_span)
        .add(paint.span)
        .add(paint.map.step())
        .add(paint.range.lo)
        .add(paint.range.hi);
    hash.add(auto_range).add(left_margin).add(min_left_margin).add(bottom_margin).add(top_margin);
    hash.add(legend_band.left).add(legend_band.top).add(legend_band.right).add(legend_band.bottom);
    hash.add(legend_row_height).add(min_tick_pitch).add(index_label_pitch);
    hash.add(background_rgb).add(grid_rgb).add(axis_rgb).add(shape_style().enabled);
    hash.add(focus_rgb).add(caption).add(drawn_rounded_panel_);
    return hash.value();
}

PixelBox Graph::label_box(const Paint& paint, int x, const std::string& text) const {
    const double axis = axis_y(paint);
    PixelBox box =
        core::line_reach(core::GcState{}, x, coordinate(axis), x, coordinate(axis + 4), false);
    if (paint.style.font) {
        const int width = text_width(paint.style.font, text);
        box = bounding(box, core::text_reach(*paint.style.font, coordinate(x - width / 2),
                                             coordinate(axis + 5 + paint.ascent()), width));
    }
    return box;
}

PixelBox Graph::legend_entry_box(const Paint& paint, const LegendPlace& place,
                                 const std::string& text) const {
    const int x = legend_band.left + place.x;
    const int middle = legend_band.top + place.row * legend_row_height + legend_row_height / 2;
    PixelBox box = core::line_reach(line_pen(), x, middle, x + legend_row_height, middle, false);
    if (paint.style.font) {
        const int width = text_width(paint.style.font, text);
        box = bounding(box, core::text_reach(*paint.style.font, x + legend_row_height * 3 / 2,
                                             middle + paint.half_cap(), width));
    }
    return box;
}

Graph::Shown Graph::shown_now(const Paint& paint) const {
    Shown shown;
    shown.valid = visible;
    shown.key = scroll_key(paint);
    shown.first_column = paint.map.axis.first_column();
    for (const Series& one : series) {
        const IndexRange range = with_data(paint.view, one.values.size());
        shown.first.push_back(index_origin + range.first);
        shown.values.emplace_back();
        if (range.end > range.first)
            shown.values.back().assign(one.values.begin() + range.first,
                                       one.values.begin() + range.end);
    }
    for (const AxisLabel& label : axis_labels(paint)) {
        const std::string& text = x_labels[static_cast<std::size_t>(label.index)];
        const int x = coordinate(label.x);
        shown.labels.push_back({index_origin + label.index, x, text, label_box(paint, x, text)});
    }
    if (!legend_band.empty()) {
        BandLegend legend = band_legend(paint);
        shown.legend_texts = std::move(legend.texts);
        shown.legend_places = std::move(legend.places);
    }
    shown.caption = caption_place(paint);
    return shown;
}

void Graph::frame_drawn() {
    shown_ = shown_now(geometry());
}

namespace {

// What scroll() works out, step by step.
struct ScrollPlan {
    int dx = 0;       // pixels the points move to the left
    PixelBox source;  // the columns that move, before they do
    bool ends_changed = false;
    double first_x = 0.0;     // the new first point's column, the leftmost over the series
    double last_old_x = 0.0;  // where the old last point now lies, the leftmost
};

}  // namespace

bool Graph::scroll(WidgetScroll& out) const {
    out = {};
    if (!shown_.valid || !visible || (legend_band.empty() && !series.empty())) return false;
    for (const Series& one : series)
        if (one.kind != SeriesKind::Line) return false;
    const Paint paint = geometry();
    if (!paint.plot_fits || !paint.map.places_values()) return false;
    const Shown now = shown_now(paint);
    if (now.key != shown_.key || now.values.size() != shown_.values.size()) return false;
    const double moved = now.first_column - shown_.first_column;
    if (!(moved >= 0.0) || moved >= paint.plot_w / 2.0) return false;

    ScrollPlan plan;
    plan.dx = static_cast<int>(moved);
    const IndexAxis& axis = paint.map.axis;
    const double axis_row = axis_y(paint);
    // Every point drawn before and now: the old ones kept theirs, only the front dropped and
    // the end grew.
    LineRows rows;
    plan.first_x = paint.plot_left + paint.plot_w;
    plan.last_old_x = plan.first_x;
    for (std::size_t k = 0; k < now.values.size(); ++k) {
        const std::vector<double>& before = shown_.values[k];
        const std::vector<double>& after = now.values[k];
        const long long old_first = shown_.first[k], new_first = now.first[k];
        const long long old_end = old_first + static_cast<long long>(before.size());
        const long long new_end = new_first + static_cast<long long>(after.size());
        if (before.empty() != after.empty() || new_first < old_first || new_end < old_end)
            return false;
        if (before.empty()) continue;
        plan.ends_changed = plan.ends_changed || new_first != old_first || new_end != old_end;
        for (long long n = new_first; n < old_end; ++n)
            if (!same_value(before[n - old_first], after[n - new_first])) return false;
        plan.first_x = std::min(plan.first_x, axis.x(new_first - index_origin));
        plan.last_old_x = std::min(plan.last_old_x, axis.x(old_end - 1 - index_origin));
        // The rows of this line, old points and new.
        double low = INFINITY, high = -INFINITY;
        bool straight = true;
        double level = NAN;
        for (const std::vector<double>* values : {&before, &after})
            for (double v : *values) {
                if (!std::isfinite(v)) continue;
                straight = straight && (std::isnan(level) || v == level);
                level = v;
                low = std::min(low, paint.map.y(v));
                high = std::max(high, paint.map.y(v));
            }
        if (!std::isfinite(low)) continue;
        const PixelBox reach =
            core::line_reach(line_pen(), 0, coordinate(low), 0, coordinate(high), !straight);
        rows.inside = rows.inside && reach.top > paint.plot_top && reach.bottom <= axis_row;
        if (!straight) rows.band = bounding(rows.band, {0, reach.top, 1, reach.bottom});
    }
    if (!rows.inside) return false;
    if (plan.dx == 0 && !plan.ends_changed && now.labels.size() == shown_.labels.size() &&
        now.caption.shown == shown_.caption.shown && now.legend_texts == shown_.legend_texts &&
        now.legend_places == shown_.legend_places) {
        bool labels_same = true;
        for (std::size_t i = 0; i < now.labels.size(); ++i)
            labels_same = labels_same && now.labels[i].number == shown_.labels[i].number &&
                          now.labels[i].text == shown_.labels[i].text;
        if (labels_same) return true;  // nothing drawn changed
    }

    // The columns that move: the plot's inside, less what moves out at the left and, on an
    // anti-aliased panel, the columns by its rounded corners, which are not the same down a row.
    int source_left = paint.plot_left + 1 + plan.dx, source_right = paint.plot_left + paint.plot_w;
    if (drawn_rounded_panel_) {
        const int radius = corner_radius(width(), height(), font_height(paint.style));
        source_left = std::max(source_left, left + radius + 2);
        source_right = std::min(source_right, right - radius - 2);
    }
    if (plan.dx > 0 && source_right - source_left < paint.plot_w / 2) return false;
    const int dest_left = source_left - plan.dx, dest_right = source_right - plan.dx;
    const int label_top = coordinate(axis_row) + 1;
    const int label_bottom =
        paint.style.font
            ? core::text_reach(*paint.style.font, 0, coordinate(axis_row + 5 + paint.ascent()), 0)
                  .bottom
            : label_top + 5;
    if (label_bottom > bottom - 2) return false;
    const PixelBox label_source{source_left, label_top, source_right, label_bottom};
    if (plan.dx > 0) {
        if (!rows.band.empty())
            out.moved.push_back({source_left, rows.band.top, source_right, rows.band.bottom});
        if (!now.labels.empty() || !shown_.labels.empty()) out.moved.push_back(label_source);
        out.dx = -plan.dx;
    }

    // What comes in at the ends: the line's first points, and the last old one with what
    // follows it, with the reach of their corners; what the move left behind at the right.
    const PixelBox corner = core::line_reach(line_pen(), 0, 0, 0, 0, true);
    const int plot_right = paint.plot_left + paint.plot_w;
    const int strip_top = paint.plot_top - 1, strip_bottom = coordinate(axis_row) + 2;
    if (plan.dx > 0 || plan.ends_changed) {
        // On whole steps of the plot, so that the strips of one reading after another are the
        // same boxes, whose backgrounds the frame keeps.
        constexpr int step = 8;
        const int left_end = std::max(coordinate(plan.first_x) + corner.right, dest_left);
        const int left_steps = (left_end - paint.plot_left + step - 1) / step;
        out.fresh.push_back(
            {paint.plot_left - 3, strip_top, paint.plot_left + left_steps * step, strip_bottom});
        const int right_start = std::min(coordinate(plan.last_old_x) + corner.left, dest_right);
        const int right_steps = std::max(right_start - paint.plot_left, 0) / step;
        out.fresh.push_back(
            {paint.plot_left + right_steps * step, strip_top, plot_right + 4, strip_bottom});
    }

    // The index labels that came, went or were not moved whole. A label's pixels lie in the
    // label strip's rows, but for its tick's top on the axis line, which is the axis' colour.
    auto moved_whole = [&](const Shown::Label& old, const Shown::Label& label) {
        return label.number == old.number && label.text == old.text && label.x == old.x - plan.dx &&
               (plan.dx == 0 || within_columns(old.box, label_source));
    };
    for (const Shown::Label& old : shown_.labels) {
        bool kept = false;
        for (const Shown::Label& label : now.labels) kept = kept || moved_whole(old, label);
        if (kept) continue;
        out.fresh.push_back(old.box);
        if (plan.dx > 0) out.fresh.push_back(shifted(old.box, plan.dx));
    }
    for (const Shown::Label& label : now.labels) {
        bool kept = false;
        for (const Shown::Label& old : shown_.labels) kept = kept || moved_whole(old, label);
        if (!kept) out.fresh.push_back(label.box);
    }

    // The legend's entries, where their text changed or they moved.
    for (std::size_t k = 0; k < now.legend_places.size() && k < shown_.legend_places.size(); ++k) {
        const LegendPlace &was = shown_.legend_places[k], &is = now.legend_places[k];
        const std::string &old_text = shown_.legend_texts[k], &text = now.legend_texts[k];
        if (was.row < 0 && is.row < 0) continue;
        if (was.row == is.row && was.x == is.x) {
            if (!paint.style.font) continue;
            const int x = legend_band.left + is.x + legend_row_height * 3 / 2;
            const int middle = legend_band.top + is.row * legend_row_height + legend_row_height / 2;
            for (const PixelBox& box : core::changed_glyph_boxes(
                     *paint.style.font, x, middle + paint.half_cap(), old_text, text))
                out.fresh.push_back(box);
            continue;
        }
        if (was.row >= 0) out.fresh.push_back(legend_entry_box(paint, was, old_text));
        if (is.row >= 0) out.fresh.push_back(legend_entry_box(paint, is, text));
    }

    // The caption, where it moved; in the plot, where the move took its pixels too.
    const CaptionPlace &was = shown_.caption, &is = now.caption;
    const bool caption_same = was.shown == is.shown && was.in_plot == is.in_plot && was.x == is.x &&
                              was.baseline == is.baseline;
    if (was.in_plot || is.in_plot || !caption_same) {
        for (const CaptionPlace* place : {&was, &is}) {
            if (!place->shown) continue;
            PixelBox box = place->backing;
            if (paint.style.font) {
                const int width = text_width(paint.style.font, caption);
                box = bounding(box, core::text_reach(*paint.style.font, coordinate(place->x),
                                                     coordinate(place->baseline), width));
            }
            out.fresh.push_back(box);
            if (place == &was && plan.dx > 0) out.fresh.push_back(shifted(box, plan.dx));
        }
    }
    return true;
}

}  // namespace tilekit

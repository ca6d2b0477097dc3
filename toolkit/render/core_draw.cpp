// SPDX-License-Identifier: MIT
#include "toolkit/render/core_draw.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tilekit::core {
namespace {

// Selects the 24 colour bits of a 0x00RRGGBB pixel. It tests a GC's plane mask and also strips
// what lies above the colour, so a foreground of 0xFF102030 is recorded as 0x102030.
constexpr unsigned long rgb_planes = 0xFFFFFF;

// As the protocol carries them.
int wire_coordinate(int v) {
    // Wraps as the 16-bit field of a request does, so that a recorded box lies where the server
    // draws: 40000 becomes -25536.
    return static_cast<std::int16_t>(v);
}
int wire_size(unsigned v) {
    // Sizes are unsigned on the wire: 65535 stays as it is, while 65537 becomes 1.
    return static_cast<std::uint16_t>(v);
}

GcState gc_state(Display* display, GC gc) {
    XGCValues values{};
    GcState state;
    // Client-side: Xlib keeps the GC's values and answers without a request.
    if (!XGetGCValues(display, gc,
                      GCFunction | GCPlaneMask | GCForeground | GCFillStyle | GCLineWidth |
                          GCLineStyle | GCCapStyle | GCJoinStyle,
                      &values)) {
        // The other fields keep their defaults, and paints_plain_colour refuses an unreadable
        // state, so a failed read never leads to a box recorded as solid.
        state.readable = false;
        return state;
    }
    state.function = values.function;
    state.plane_mask = values.plane_mask;
    state.foreground = values.foreground;
    state.fill_style = values.fill_style;
    state.line_width = values.line_width;
    state.line_style = values.line_style;
    state.cap_style = values.cap_style;
    state.join_style = values.join_style;
    return state;
}

// True only when the colour left behind does not depend on what was there before. Another function
// mixes in the old pixels, a mask such as 0x00FFFF00 keeps the old blue, and a tile or stipple is
// not one colour.
bool paints_plain_colour(const GcState& gc) {
    return gc.readable && gc.function == GXcopy && (gc.plane_mask & rgb_planes) == rgb_planes &&
           gc.fill_style == FillSolid;
}

PaintedBox unknown(const PixelBox& box) {
    PaintedBox step;
    step.box = box;
    return step;
}

// One drawing call as the frame open on its display sees it; `frame` is null when none is.
struct Step {
    // skip, finish and finish_each dereference this without a check, so a caller must first have a
    // non-null clip_of result or have tested the pointer itself.
    FrameBackdrop* frame;
    unsigned long first_request;
};

// Taken just before the call's requests are queued (reading the request counter sends nothing).
Step begin_step(Display* display) {
    // NextRequest is the number the next queued request will get. A call must therefore begin its
    // step before any Xlib call of its own, or account_step would be given a start that is too
    // late.
    return {frame_backdrop_on(display), NextRequest(display)};
}

// The boxes the frame draws inside when the call draws on the frame's drawable and the frame
// draws only part of it; null otherwise.
const std::vector<PixelBox>* clip_of(const Step& step, Drawable drawable) {
    // An empty clip list means the whole drawable, which is why it gives null like the other two
    // cases: callers read null as "send everything". The pointer returned refers to the frame's
    // own list.
    if (!step.frame || drawable != step.frame->drawable || step.frame->clip.empty()) return nullptr;
    return &step.frame->clip;
}

// A call that the clip leaves nothing of: it sends nothing, and what went before it is
// accounted for as usual.
void skip(const Step& step) {
    account_step(*step.frame, step.first_request, false);
}

// Closes a step: accounts for its requests and, when it drew on the frame's own drawable,
// records what it left there.
void finish(const Step& step, Drawable drawable, bool extendable, PaintedBox* painted, int count) {
    // The accounting comes before the drawable test because requests to another drawable, such as
    // a pixmap, were queued on this display all the same. Only the record of painted pixels is
    // limited to the frame's drawable.
    account_step(*step.frame, step.first_request, extendable);
    if (drawable != step.frame->drawable) return;
    // The boxes are moved out of the caller's array, which must not be read afterwards.
    for (int i = 0; i < count; ++i) record_painted(*step.frame, std::move(painted[i]));
}

void finish(const Step& step, Drawable drawable, bool extendable, PaintedBox painted) {
    finish(step, drawable, extendable, &painted, 1);
}

// The same for a call of `count` parts drawn with `gc`: `part(state, i)` gives what the i-th
// left, from the GC's state, which is read only when the call drew on the frame's drawable.
template <class Part>
void finish_each(const Step& step, Display* display, GC gc, Drawable drawable, int count,
                 Part part) {
    account_step(*step.frame, step.first_request, true);
    if (drawable != step.frame->drawable) return;
    const GcState state = gc_state(display, gc);
    // Parts are recorded in the order they were sent, so where two overlap the later one is also
    // recorded later.
    for (int i = 0; i < count; ++i) record_painted(*step.frame, part(state, i));
}

// Width 0 counts as 1 here. For a line width of 4 the result is 4 / 2 + 1 = 3 pixels without joins
// and 6 * 4 + 2 = 26 with them.
int reach_of(const GcState& gc, bool joins) {
    const int width = std::max(gc.line_width, 1);
    // A mitre can reach out about 5.2 line widths at the sharpest angle X still mitres; a
    // line's pixels lie within half its width (rounded up) of its path, and so do its caps.
    return joins ? 6 * width + 2 : width / 2 + 1;
}

// A filled arc lies inside its rectangle; an outline within half its width of the ellipse.
PixelBox arc_reach(const GcState& gc, int x, int y, unsigned width, unsigned height, bool filled) {
    const int e = filled ? 1 : reach_of(gc, false);
    const int x0 = wire_coordinate(x), y0 = wire_coordinate(y);
    // The box spans the whole ellipse whatever the arc's angles are, which can only make it too
    // large. The right and bottom edges are exclusive: a filled arc at x = 10 of width 20 gives
    // the columns 9 up to, but not including, 32.
    return {x0 - e, y0 - e, x0 + wire_size(width) + e + 1, y0 + wire_size(height) + e + 1};
}

}  // namespace

// The box depends on the coordinates alone and the GC decides only the kind and pixel, so clip
// tests can pass a default GcState and use just the box. Edges are half-open: x = 5 with width 10
// covers columns 5 to 14.
PaintedBox filled_box(const GcState& gc, int x, int y, unsigned width, unsigned height) {
    const int x0 = wire_coordinate(x), y0 = wire_coordinate(y);
    PaintedBox step = unknown({x0, y0, x0 + wire_size(width), y0 + wire_size(height)});
    if (paints_plain_colour(gc)) {
        step.kind = PaintedBox::Kind::solid;
        step.pixel = static_cast<std::uint32_t>(gc.foreground & rgb_planes);
    }
    return step;
}

Outline outlined_boxes(const GcState& gc, int x, int y, unsigned width, unsigned height) {
    const int x0 = wire_coordinate(x), y0 = wire_coordinate(y);
    const int w = wire_size(width), h = wire_size(height);
    Outline outline;
    // The width must be exactly 1, since 0 asks for a thin line whose pixels the protocol leaves
    // to the server. A zero width or height is left to the general case, as opposite edges would
    // fall on the same pixels.
    if (gc.line_width == 1 && gc.line_style == LineSolid && gc.join_style == JoinMiter &&
        paints_plain_colour(gc) && w > 0 && h > 0) {
        const std::uint32_t pixel = static_cast<std::uint32_t>(gc.foreground & rgb_planes);
        // An outline covers one pixel more than its width and height. At (10, 20) with size 30 by
        // 5, the top and bottom take columns 10 to 40 on rows 20 and 25, and the sides take rows
        // 21 to 24 in columns 10 and 40. The corners belong to the top and bottom, so no two boxes
        // overlap.
        const PixelBox edges[4] = {
            {x0, y0, x0 + w + 1, y0 + 1},
            {x0, y0 + h, x0 + w + 1, y0 + h + 1},
            {x0, y0 + 1, x0 + 1, y0 + h},
            {x0 + w, y0 + 1, x0 + w + 1, y0 + h},
        };
        for (const PixelBox& edge : edges)
            outline.boxes[outline.count++] = {PaintedBox::Kind::solid, edge, pixel, nullptr};
        return outline;
    }
    // Corners are joins, so the wide reach applies: the same 30 by 5 outline at (10, 20) with line
    // width 0 gets e = 8 and the box from (2, 12) to (49, 34), exclusive.
    const int e = reach_of(gc, true);
    outline.boxes[outline.count++] = unknown({x0 - e, y0 - e, x0 + w + e + 1, y0 + h + e + 1});
    return outline;
}

// The end points may come in either order. A line from (10, 5) to (3, 5) of width 1 has e = 1 and
// gives columns 2 to 11 and rows 4 to 6.
PixelBox line_reach(const GcState& gc, int x1, int y1, int x2, int y2, bool joins) {
    const int e = reach_of(gc, joins);
    x1 = wire_coordinate(x1), y1 = wire_coordinate(y1);
    x2 = wire_coordinate(x2), y2 = wire_coordinate(y2);
    return {std::min(x1, x2) - e, std::min(y1, y2) - e, std::max(x1, x2) + e + 1,
            std::max(y1, y2) + e + 1};
}

// Uses the font-wide extremes instead of the text's own glyphs, so the box holds for any text of
// that width. At x = 100 with width 50, a least left bearing of -2 and a greatest right bearing of
// 9, it runs from 97 to 160, including one spare pixel each side.
PixelBox text_reach(const XFontStruct& font, int x, int y, int pixel_width) {
    x = wire_coordinate(x), y = wire_coordinate(y);
    const int left = std::min<int>(0, font.min_bounds.lbearing);
    const int right = std::max(pixel_width, 0) + std::max<int>(0, font.max_bounds.rbearing);
    const int ascent = std::max<int>(font.ascent, font.max_bounds.ascent);
    const int descent = std::max<int>(font.descent, font.max_bounds.descent);
    return {x + left - 1, y - ascent - 1, x + right + 1, y + descent + 1};
}

bool meets_clip(const PixelBox& box, const std::vector<PixelBox>& clip) {
    if (clip.empty()) return true;
    for (const PixelBox& part : clip)
        if (overlap(box, part)) return true;
    return false;
}

namespace {

bool same_point(const XPoint& a, const XPoint& b) {
    return a.x == b.x && a.y == b.y;
}

// No wrapping is needed here, because the fields of an XPoint are already 16 bits wide.
PixelBox points_reach(const XPoint& a, const XPoint& b, int e) {
    return {std::min<int>(a.x, b.x) - e, std::min<int>(a.y, b.y) - e,
            std::max<int>(a.x, b.x) + e + 1, std::max<int>(a.y, b.y) + e + 1};
}

// Runs this few points apart go out as one: a request costs as much as three points.
constexpr int run_merge_points = 3;
// Glyph runs this few glyphs apart are one: an item costs about as much as two glyphs.
constexpr int run_merge_glyphs = 3;

// Marks the points a cut polyline must keep: every segment that can meet the clip, and for
// every join that can, the nearest distinct points either side (a repeated point makes no
// segment of its own).
std::vector<char> points_needed(const GcState& gc, const XPoint* points, int count,
                                const std::vector<PixelBox>& clip) {
    // Segments and joins are tested apart because their reach differs so much: at line width 4 it
    // is 3 pixels against 26. Testing segments with the larger value would keep many points for
    // nothing.
    const int segment = reach_of(gc, false), join = reach_of(gc, true);
    PixelBox all;
    for (const PixelBox& part : clip) all = bounding(all, part);
    // Most parts of a long line lie off the clip's bounds altogether.
    auto meets = [&](const PixelBox& box) { return overlap(box, all) && meets_clip(box, clip); };
    std::vector<char> need(static_cast<std::size_t>(count), 0);
    for (int k = 0; k + 1 < count; ++k)
        if (meets(points_reach(points[k], points[k + 1], segment))) need[k] = need[k + 1] = 1;
    // The two end points are left out: an open line has caps there, not joins, and polyline_runs
    // does not cut closed lines.
    for (int k = 1; k + 1 < count; ++k) {
        if (!meets(points_reach(points[k], points[k], join))) continue;
        // A join's shape depends on the directions of both segments, so the search walks past
        // copies of the point. With P, Q, Q, R and k at the first Q, a ends at P and b at R, and
        // all four points are kept.
        int a = k, b = k;
        while (a > 0 && same_point(points[a], points[k])) --a;
        while (b + 1 < count && same_point(points[b], points[k])) ++b;
        for (int i = a; i <= b; ++i) need[i] = 1;
    }
    return need;
}

}  // namespace

std::vector<XPoint> straightened(const GcState& gc, const XPoint* points, int count) {
    std::vector<XPoint> kept(points, points + std::max(count, 0));
    if (gc.line_style != LineSolid || count < 3) return kept;
    // Strict on both sides, so a repeated point or a turning back is not dropped: in x = 0, 9, 4
    // the line reaches 9, which going straight from 0 to 4 would lose.
    auto between = [](int a, int b, int c) { return (a < b && b < c) || (a > b && b > c); };
    std::size_t out = 1;
    for (int k = 1; k + 1 < count; ++k) {
        // Compares with the last point kept, not the previous input point, so a long straight run
        // shrinks to its two ends: (0,0), (5,0), (9,0), (9,4) loses only (5,0). Writing into
        // `kept` is harmless to the loop, as b and c are read from the input.
        const XPoint &a = kept[out - 1], &b = points[k], &c = points[k + 1];
        const bool on_row = a.y == b.y && b.y == c.y && between(a.x, b.x, c.x);
        const bool on_column = a.x == b.x && b.x == c.x && between(a.y, b.y, c.y);
        if (!on_row && !on_column) kept[out++] = b;
    }
    kept[out++] = points[count - 1];
    kept.resize(out);
    return kept;
}

std::vector<PointRun> polyline_runs(const GcState& gc, const XPoint* points, int count,
                                    const std::vector<PixelBox>& clip) {
    if (count <= 0) return {};
    // A cheap first test: one box around all points, widened by the join reach, settles the case
    // of a line wholly off the clip before any point is marked.
    PixelBox all = points_reach(points[0], points[0], reach_of(gc, true));
    for (int i = 1; i < count; ++i)
        all = bounding(all, points_reach(points[i], points[i], reach_of(gc, true)));
    if (!meets_clip(all, clip)) return {};
    const bool closed = count > 2 && same_point(points[0], points[count - 1]);
    // Under three points there is at most one segment, so nothing to cut. A closed line has a join
    // where its ends meet, which separate runs would draw as two caps.
    if (clip.empty() || count < 3 || closed || gc.line_width < 1 || gc.line_style != LineSolid ||
        gc.cap_style == CapProjecting)
        return {{0, count}};
    const std::vector<char> need = points_needed(gc, points, count, clip);
    std::vector<PointRun> runs;
    for (int i = 0; i < count;) {
        if (!need[i]) {
            ++i;
            continue;
        }
        int end = i;
        while (end < count && need[end]) ++end;
        // Bridging a gap only adds points of the same line. After a run of points 0 to 3, one
        // starting at 6 leaves a gap of 2 and is merged, while one starting at 7 leaves 3 and
        // stays apart.
        if (!runs.empty() && i - (runs.back().first + runs.back().count) < run_merge_points)
            runs.back().count = end - runs.back().first;
        else
            runs.push_back({i, end - i});
        i = end;
    }
    // A run that ends where it starts would be drawn closed, with a join the line has not.
    for (PointRun& run : runs) {
        // Takes in the following point, or the preceding one when the run already ends the line.
        // There is one to take, because the run is shorter than the line. Growth stops at the
        // latest at the whole line, which is known not to be closed.
        while (run.count > 2 && run.count < count &&
               same_point(points[run.first], points[run.first + run.count - 1])) {
            if (run.first + run.count < count)
                ++run.count;
            else
                --run.first, ++run.count;
        }
    }
    return runs;
}

std::vector<GlyphRun> glyph_runs(const XFontStruct& font, int x, int y, std::string_view text,
                                 const std::vector<PixelBox>& clip) {
    if (text.empty()) return {};
    // XTextWidth takes a non-const pointer but only reads the metrics, and works on the client.
    auto* metrics = const_cast<XFontStruct*>(&font);
    const int length = static_cast<int>(text.size());
    if (clip.empty()) return {{0, length, 0}};
    std::vector<int> advance(text.size());
    int width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        advance[i] = XTextWidth(metrics, &text[i], 1);
        width += advance[i];
    }
    const PixelBox reach = text_reach(font, x, y, width);
    std::vector<PixelBox> rows;  // the clip's boxes beside the text
    // Boxes above or below the text are dropped once here, so the loop over the glyphs has only
    // columns to compare.
    for (const PixelBox& part : clip)
        if (part.top < reach.bottom && reach.top < part.bottom) rows.push_back(part);
    if (rows.empty()) return {};
    const int before = std::min<int>(0, font.min_bounds.lbearing) - 1;
    const int after = std::max<int>(0, font.max_bounds.rbearing) + 1;
    std::vector<GlyphRun> runs;
    int origin = 0;
    int last_end = 0;  // glyph index after the last run
    // The origin moves on in the loop header, so glyphs skipped by `continue` still count towards
    // the position of those after them.
    for (int i = 0; i < length; origin += advance[i], ++i) {
        const int left = x + origin + before;
        // Ink may pass the advance, so the larger of the two counts. With x = 100, origin 16,
        // advance 8, before -1 and after 10, the glyph takes columns 115 to 125.
        const int right = x + origin + std::max(advance[i], after);
        bool meets = false;
        for (const PixelBox& part : rows) meets = meets || (part.left < right && left < part.right);
        if (!meets) continue;
        // After a run ending with glyph 2, last_end is 3: glyph 5 is merged and brings 3 and 4
        // with it, while glyph 6 starts a new run.
        if (!runs.empty() && i - last_end < run_merge_glyphs)
            runs.back().count = i + 1 - runs.back().first;
        else
            runs.push_back({i, 1, origin});
        last_end = i + 1;
    }
    return runs;
}

std::vector<PixelBox> changed_glyph_boxes(const XFontStruct& font, int x, int y,
                                          std::string_view before, std::string_view after) {
    if (before == after) return {};
    auto* metrics = const_cast<XFontStruct*>(&font);
    const int before_ink = std::min<int>(0, font.min_bounds.lbearing) - 1;
    const int after_ink = std::max<int>(0, font.max_bounds.rbearing) + 1;
    const std::size_t longest = std::max(before.size(), after.size());
    // Columns [left, right) of the glyphs that differ, left to right, either text's.
    std::vector<std::pair<int, int>> spans;
    // Each text has its own running origin, because one glyph of another width moves all that
    // follow, and an equal character at a new place must be redrawn too.
    int origin[2] = {0, 0};
    const std::string_view texts[2] = {before, after};
    for (std::size_t i = 0; i < longest; ++i) {
        const bool in[2] = {i < before.size(), i < after.size()};
        int advance[2] = {0, 0};
        for (int t = 0; t < 2; ++t)
            if (in[t]) advance[t] = XTextWidth(metrics, &texts[t][i], 1);
        // Glyphs are compared index by index. In a font of equal widths, "12:45" to "12:46" marks
        // only the last glyph; an inserted character marks later ones by index, even where the
        // rest of the text reads the same.
        const bool same = in[0] && in[1] && before[i] == after[i] && origin[0] == origin[1];
        for (int t = 0; t < 2; ++t) {
            // Both texts add their span: the old glyph's pixels must go and the new one's must
            // appear, and the two may differ in place and width.
            if (!same && in[t])
                spans.push_back(
                    {x + origin[t] + before_ink, x + origin[t] + std::max(advance[t], after_ink)});
            origin[t] += advance[t];
        }
    }
    // The merge below looks only at the last box, so it needs the spans by left edge; those of the
    // two texts come interleaved.
    std::sort(spans.begin(), spans.end());
    // Only the top and bottom of this box are used, so the width passed is 0.
    const PixelBox rows = text_reach(font, x, y, 0);
    const int join = run_merge_glyphs * std::max<int>(1, font.max_bounds.width);
    std::vector<PixelBox> boxes;
    for (const auto& [left, right] : spans) {
        // The difference is negative for overlapping spans, which merge as well. The maximum
        // matters because a span may end inside the box so far. With a widest glyph of 8 pixels,
        // gaps below 24 are bridged.
        if (!boxes.empty() && left - boxes.back().right < join)
            boxes.back().right = std::max(boxes.back().right, right);
        else
            boxes.push_back({left, rows.top, right, rows.bottom});
    }
    return boxes;
}

void draw_string(Display* display, Drawable drawable, GC gc, const XFontStruct* font, int x, int y,
                 std::string_view text) {
    const int length = static_cast<int>(text.size());
    const Step step = begin_step(display);
    // Comes after begin_step so that any request it causes belongs to this step. The GC keeps this
    // font even when the clip leaves nothing to draw.
    XSetFont(display, gc, font->fid);
    auto* metrics = const_cast<XFontStruct*>(font);
    const std::vector<PixelBox>* clip = clip_of(step, drawable);
    if (!clip) {
        XDrawString(display, drawable, gc, x, y, text.data(), length);
    } else {
        const std::vector<GlyphRun> runs = glyph_runs(*font, x, y, text, *clip);
        if (runs.empty()) return skip(step);
        std::vector<XTextItem> items;
        int end = 0;  // pixels from the origin to the end of the last item
        for (const GlyphRun& run : runs) {
            char* chars = const_cast<char*>(text.data()) + run.first;
            // An item's delta counts from the end of the item before it, not from the text's
            // origin: after a run at 0 that is 24 pixels wide, a run at 64 gets a delta of 40.
            // None as the font keeps the one just set.
            items.push_back({chars, run.count, run.x - end, None});
            end = run.x + XTextWidth(metrics, chars, run.count);
        }
        XDrawText(display, drawable, gc, x, y, items.data(), static_cast<int>(items.size()));
    }
    if (!step.frame) return;
    // Records the reach of the whole text even when only some runs were sent: a larger unknown box
    // claims no pixel that is not known.
    finish(step, drawable, false,
           unknown(text_reach(*font, x, y, XTextWidth(metrics, text.data(), length))));
}

void draw_line(Display* display, Drawable drawable, GC gc, int x1, int y1, int x2, int y2) {
    const Step step = begin_step(display);
    const std::vector<PixelBox>* clip = clip_of(step, drawable);
    if (clip && !meets_clip(line_reach(gc_state(display, gc), x1, y1, x2, y2, false), *clip))
        return skip(step);
    XDrawLine(display, drawable, gc, x1, y1, x2, y2);
    if (!step.frame) return;
    finish(step, drawable, true, unknown(line_reach(gc_state(display, gc), x1, y1, x2, y2, false)));
}

void draw_lines(Display* display, Drawable drawable, GC gc, const XPoint* points, int count) {
    const Step step = begin_step(display);
    const std::vector<PixelBox>* clip = clip_of(step, drawable);
    // Read even outside a frame, because straightened needs the line style to decide whether
    // points may be dropped.
    const GcState state = gc_state(display, gc);
    std::vector<XPoint> sent = straightened(state, points, count);
    if (!clip) {
        XDrawLines(display, drawable, gc, sent.data(), static_cast<int>(sent.size()),
                   CoordModeOrigin);
    } else {
        const std::vector<PointRun> runs =
            polyline_runs(state, sent.data(), static_cast<int>(sent.size()), *clip);
        if (runs.empty()) return skip(step);
        for (const PointRun& run : runs)
            XDrawLines(display, drawable, gc, sent.data() + run.first, run.count, CoordModeOrigin);
    }
    if (!step.frame) return;
    PixelBox reach;
    // The extent of the original points equals that of the ones sent, since straightened drops
    // only points lying between two others. With no points the box stays as default-constructed.
    if (count > 0) {
        int x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
        for (int i = 1; i < count; ++i) {
            x0 = std::min<int>(x0, points[i].x), x1 = std::max<int>(x1, points[i].x);
            y0 = std::min<int>(y0, points[i].y), y1 = std::max<int>(y1, points[i].y);
        }
        reach = line_reach(gc_state(display, gc), x0, y0, x1, y1, true);
    }
    finish(step, drawable, false, unknown(reach));
}

void draw_rectangle(Display* display, Drawable drawable, GC gc, int x, int y, unsigned width,
                    unsigned height) {
    const Step step = begin_step(display);
    const std::vector<PixelBox>* clip = clip_of(step, drawable);
    Outline outline;
    // A non-null clip implies a frame, so the outline is filled in whenever the test below reads
    // it.
    if (step.frame) outline = outlined_boxes(gc_state(display, gc), x, y, width, height);
    if (clip) {
        bool meets = false;
        // With four exact edges, a clip box wholly inside the rectangle meets none of them and
        // nothing is sent. An outline held as one unknown box covers its interior too, and is
        // sent.
        for (int i = 0; i < outline.count; ++i)
            meets = meets || meets_clip(outline.boxes[i].box, *clip);
        if (!meets) return skip(step);
    }
    XDrawRectangle(display, drawable, gc, x, y, width, height);
    if (!step.frame) return;
    finish(step, drawable, true, outline.boxes, outline.count);
}

void fill_rectangle(Display* display, Drawable drawable, GC gc, int x, int y, unsigned width,
                    unsigned height) {
    const Step step = begin_step(display);
    const std::vector<PixelBox>* clip = clip_of(step, drawable);
    // The default state stands in for the GC's because only the box is used, and that does not
    // depend on it.
    if (clip && !meets_clip(filled_box(GcState{}, x, y, width, height).box, *clip))
        return skip(step);
    XFillRectangle(display, drawable, gc, x, y, width, height);
    if (!step.frame) return;
    finish(step, drawable, true, filled_box(gc_state(display, gc), x, y, width, height));
}

namespace {

// The parts of a call of several that can paint inside the clip, or all of them without one.
template <class Item, class Reach>
std::vector<Item> kept_items(const std::vector<PixelBox>* clip, const Item* items, int count,
                             Reach reach) {
    std::vector<Item> kept;
    // Keeps the order of the items, which decides what is on top where they overlap.
    for (int i = 0; i < count; ++i)
        if (!clip || meets_clip(reach(items[i]), *clip)) kept.push_back(items[i]);
    return kept;
}

}  // namespace

void fill_rectangles(Display* display, Drawable drawable, GC gc, const XRectangle* rectangles,
                     int count) {
    const Step step = begin_step(display);
    const std::vector<XRectangle> kept = kept_items(
        clip_of(step, drawable), rectangles, count,
        [](const XRectangle& r) { return filled_box(GcState{}, r.x, r.y, r.width, r.height).box; });
    // Inside a frame this also covers a call with no items at all. Outside one, the list goes on
    // to Xlib whatever its length.
    if (kept.empty() && step.frame) return skip(step);
    XFillRectangles(display, drawable, gc, const_cast<XRectangle*>(kept.data()),
                    static_cast<int>(kept.size()));
    if (!step.frame) return;
    finish_each(step, display, gc, drawable, static_cast<int>(kept.size()),
                [&](const GcState& state, int i) {
                    // Index i counts the kept rectangles, the ones really sent, not the caller's.
                    const XRectangle& r = kept[i];
                    return filled_box(state, r.x, r.y, r.width, r.height);
                });
}

void draw_segments(Display* display, Drawable drawable, GC gc, const XSegment* segments,
                   int count) {
    const Step step = begin_step(display);
    const std::vector<PixelBox>* clip = clip_of(step, drawable);
    // Without a clip kept_items never calls the reach function, so the default state is not used
    // and the GC need not be read.
    const GcState reach_state = clip ? gc_state(display, gc) : GcState{};
    const std::vector<XSegment> kept = kept_items(clip, segments, count, [&](const XSegment& s) {
        return line_reach(reach_state, s.x1, s.y1, s.x2, s.y2, false);
    });
    if (kept.empty() && step.frame) return skip(step);
    XDrawSegments(display, drawable, gc, const_cast<XSegment*>(kept.data()),
                  static_cast<int>(kept.size()));
    if (!step.frame) return;
    finish_each(step, display, gc, drawable, static_cast<int>(kept.size()),
                [&](const GcState& state, int i) {
                    const XSegment& s = kept[i];
                    return unknown(line_reach(state, s.x1, s.y1, s.x2, s.y2, false));
                });
}

namespace {

// `arcs` must be the list that was sent, after clipping. Each arc is recorded as unknown, since
// its box also holds pixels the arc does not touch.
void finish_arcs(const Step& step, Display* display, Drawable drawable, GC gc, const XArc* arcs,
                 int count, bool filled) {
    finish_each(step, display, gc, drawable, count, [&](const GcState& state, int i) {
        return unknown(
            arc_reach(state, arcs[i].x, arcs[i].y, arcs[i].width, arcs[i].height, filled));
    });
}

}  // namespace

void fill_arcs(Display* display, Drawable drawable, GC gc, const XArc* arcs, int count) {
    const Step step = begin_step(display);
    const std::vector<PixelBox>* clip = clip_of(step, drawable);
    const GcState reach_state = clip ? gc_state(display, gc) : GcState{};
    const std::vector<XArc> kept = kept_items(clip, arcs, count, [&](const XArc& a) {
        // Filled arcs reach one pixel past their rectangle's edges whatever the line width is,
        // unlike the outlines in draw_arcs.
        return arc_reach(reach_state, a.x, a.y, a.width, a.height, true);
    });
    if (kept.empty() && step.frame) return skip(step);
    XFillArcs(display, drawable, gc, const_cast<XArc*>(kept.data()), static_cast<int>(kept.size()));
    if (step.frame)
        finish_arcs(step, display, drawable, gc, kept.data(), static_cast<int>(kept.size()), true);
}

void draw_arcs(Display* display, Drawable drawable, GC gc, const XArc* arcs, int count) {
    const Step step = begin_step(display);
    const std::vector<PixelBox>* clip = clip_of(step, drawable);
    const GcState reach_state = clip ? gc_state(display, gc) : GcState{};
    const std::vector<XArc> kept = kept_items(clip, arcs, count, [&](const XArc& a) {
        // An outline spreads with the line width, so the test needs the GC's real state: at width
        // 10 the reach is 10 / 2 + 1 = 6 pixels.
        return arc_reach(reach_state, a.x, a.y, a.width, a.height, false);
    });
    if (kept.empty() && step.frame) return skip(step);
    XDrawArcs(display, drawable, gc, const_cast<XArc*>(kept.data()), static_cast<int>(kept.size()));
    if (step.frame)
        finish_arcs(step, display, drawable, gc, kept.data(), static_cast<int>(kept.size()), false);
}

}  // namespace tilekit::core

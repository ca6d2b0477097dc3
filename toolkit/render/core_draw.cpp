// SPDX-License-Identifier: MIT
#include "toolkit/render/core_draw.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tilekit::core {
namespace {

constexpr unsigned long rgb_planes = 0xFFFFFF;

// As the protocol carries them.
int wire_coordinate(int v) {
    return static_cast<std::int16_t>(v);
}
int wire_size(unsigned v) {
    return static_cast<std::uint16_t>(v);
}

GcState gc_state(Display* display, GC gc) {
    XGCValues values{};
    GcState state;
    // Client-side: Xlib keeps the GC's values and answers without a request.
    if (!XGetGCValues(display, gc,
                      GCFunction | GCPlaneMask | GCForeground | GCFillStyle | GCLineWidth |
                          GCLineStyle | GCJoinStyle,
                      &values)) {
        state.readable = false;
        return state;
    }
    state.function = values.function;
    state.plane_mask = values.plane_mask;
    state.foreground = values.foreground;
    state.fill_style = values.fill_style;
    state.line_width = values.line_width;
    state.line_style = values.line_style;
    state.join_style = values.join_style;
    return state;
}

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
    FrameBackdrop* frame;
    unsigned long first_request;
};

// Taken just before the call's requests are queued (reading the request counter sends nothing).
Step begin_step(Display* display) {
    return {frame_backdrop_on(display), NextRequest(display)};
}

// Closes a step: accounts for its requests and, when it drew on the frame's own drawable,
// records what it left there.
void finish(const Step& step, Drawable drawable, bool extendable, PaintedBox* painted, int count) {
    account_step(*step.frame, step.first_request, extendable);
    if (drawable != step.frame->drawable) return;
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
    for (int i = 0; i < count; ++i) record_painted(*step.frame, part(state, i));
}

int reach_of(const GcState& gc, bool joins) {
    const int width = std::max(gc.line_width, 1);
    // A mitre can reach out about 5.2 line widths at the sharpest angle X still mitres.
    return joins ? 6 * width + 2 : width / 2 + 2;
}

PixelBox arc_reach(const GcState& gc, int x, int y, unsigned width, unsigned height) {
    const int e = reach_of(gc, false) + std::max(gc.line_width, 1);
    const int x0 = wire_coordinate(x), y0 = wire_coordinate(y);
    return {x0 - e, y0 - e, x0 + wire_size(width) + e + 1, y0 + wire_size(height) + e + 1};
}

}  // namespace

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
    if (gc.line_width == 1 && gc.line_style == LineSolid && gc.join_style == JoinMiter &&
        paints_plain_colour(gc) && w > 0 && h > 0) {
        const std::uint32_t pixel = static_cast<std::uint32_t>(gc.foreground & rgb_planes);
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
    const int e = reach_of(gc, true);
    outline.boxes[outline.count++] = unknown({x0 - e, y0 - e, x0 + w + e + 1, y0 + h + e + 1});
    return outline;
}

PixelBox line_reach(const GcState& gc, int x1, int y1, int x2, int y2, bool joins) {
    const int e = reach_of(gc, joins);
    x1 = wire_coordinate(x1), y1 = wire_coordinate(y1);
    x2 = wire_coordinate(x2), y2 = wire_coordinate(y2);
    return {std::min(x1, x2) - e, std::min(y1, y2) - e, std::max(x1, x2) + e + 1,
            std::max(y1, y2) + e + 1};
}

PixelBox text_reach(const XFontStruct& font, int x, int y, int pixel_width) {
    x = wire_coordinate(x), y = wire_coordinate(y);
    const int left = std::min<int>(0, font.min_bounds.lbearing);
    const int right = std::max(pixel_width, 0) + std::max<int>(0, font.max_bounds.rbearing);
    const int ascent = std::max<int>(font.ascent, font.max_bounds.ascent);
    const int descent = std::max<int>(font.descent, font.max_bounds.descent);
    return {x + left - 1, y - ascent - 1, x + right + 1, y + descent + 1};
}

void draw_string(Display* display, Drawable drawable, GC gc, const XFontStruct* font, int x, int y,
                 std::string_view text) {
    const int length = static_cast<int>(text.size());
    const Step step = begin_step(display);
    XSetFont(display, gc, font->fid);
    XDrawString(display, drawable, gc, x, y, text.data(), length);
    if (!step.frame) return;
    auto* metrics = const_cast<XFontStruct*>(font);
    finish(step, drawable, false,
           unknown(text_reach(*font, x, y, XTextWidth(metrics, text.data(), length))));
}

void draw_line(Display* display, Drawable drawable, GC gc, int x1, int y1, int x2, int y2) {
    const Step step = begin_step(display);
    XDrawLine(display, drawable, gc, x1, y1, x2, y2);
    if (!step.frame) return;
    finish(step, drawable, true, unknown(line_reach(gc_state(display, gc), x1, y1, x2, y2, false)));
}

void draw_lines(Display* display, Drawable drawable, GC gc, const XPoint* points, int count) {
    const Step step = begin_step(display);
    XDrawLines(display, drawable, gc, const_cast<XPoint*>(points), count, CoordModeOrigin);
    if (!step.frame) return;
    PixelBox reach;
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
    XDrawRectangle(display, drawable, gc, x, y, width, height);
    if (!step.frame) return;
    Outline outline = outlined_boxes(gc_state(display, gc), x, y, width, height);
    finish(step, drawable, true, outline.boxes, outline.count);
}

void fill_rectangle(Display* display, Drawable drawable, GC gc, int x, int y, unsigned width,
                    unsigned height) {
    const Step step = begin_step(display);
    XFillRectangle(display, drawable, gc, x, y, width, height);
    if (!step.frame) return;
    finish(step, drawable, true, filled_box(gc_state(display, gc), x, y, width, height));
}

void fill_rectangles(Display* display, Drawable drawable, GC gc, const XRectangle* rectangles,
                     int count) {
    const Step step = begin_step(display);
    XFillRectangles(display, drawable, gc, const_cast<XRectangle*>(rectangles), count);
    if (!step.frame) return;
    finish_each(step, display, gc, drawable, count, [&](const GcState& state, int i) {
        const XRectangle& r = rectangles[i];
        return filled_box(state, r.x, r.y, r.width, r.height);
    });
}

void draw_segments(Display* display, Drawable drawable, GC gc, const XSegment* segments,
                   int count) {
    const Step step = begin_step(display);
    XDrawSegments(display, drawable, gc, const_cast<XSegment*>(segments), count);
    if (!step.frame) return;
    finish_each(step, display, gc, drawable, count, [&](const GcState& state, int i) {
        const XSegment& s = segments[i];
        return unknown(line_reach(state, s.x1, s.y1, s.x2, s.y2, false));
    });
}

namespace {

void finish_arcs(const Step& step, Display* display, Drawable drawable, GC gc, const XArc* arcs,
                 int count) {
    finish_each(step, display, gc, drawable, count, [&](const GcState& state, int i) {
        return unknown(arc_reach(state, arcs[i].x, arcs[i].y, arcs[i].width, arcs[i].height));
    });
}

}  // namespace

void fill_arcs(Display* display, Drawable drawable, GC gc, const XArc* arcs, int count) {
    const Step step = begin_step(display);
    XFillArcs(display, drawable, gc, const_cast<XArc*>(arcs), count);
    if (step.frame) finish_arcs(step, display, drawable, gc, arcs, count);
}

void draw_arcs(Display* display, Drawable drawable, GC gc, const XArc* arcs, int count) {
    const Step step = begin_step(display);
    XDrawArcs(display, drawable, gc, const_cast<XArc*>(arcs), count);
    if (step.frame) finish_arcs(step, display, drawable, gc, arcs, count);
}

}  // namespace tilekit::core

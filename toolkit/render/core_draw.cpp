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

// Closes one step on `display`: accounts for its requests and, when it drew on the frame's own
// drawable, records what it left there.
void finish(FrameBackdrop& frame, unsigned long first_request, Drawable drawable, bool extendable,
            PaintedBox* painted, int count) {
    account_step(frame, first_request, extendable);
    if (drawable != frame.drawable) return;
    for (int i = 0; i < count; ++i) record_painted(frame, std::move(painted[i]));
}

void finish(FrameBackdrop& frame, unsigned long first_request, Drawable drawable, bool extendable,
            PaintedBox painted) {
    finish(frame, first_request, drawable, extendable, &painted, 1);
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
    FrameBackdrop* frame = frame_backdrop_on(display);
    if (!frame) {
        XSetFont(display, gc, font->fid);
        XDrawString(display, drawable, gc, x, y, text.data(), length);
        return;
    }
    const unsigned long first = NextRequest(display);
    XSetFont(display, gc, font->fid);
    XDrawString(display, drawable, gc, x, y, text.data(), length);
    auto* metrics = const_cast<XFontStruct*>(font);
    finish(*frame, first, drawable, false,
           unknown(text_reach(*font, x, y, XTextWidth(metrics, text.data(), length))));
}

void draw_line(Display* display, Drawable drawable, GC gc, int x1, int y1, int x2, int y2) {
    FrameBackdrop* frame = frame_backdrop_on(display);
    if (!frame) {
        XDrawLine(display, drawable, gc, x1, y1, x2, y2);
        return;
    }
    const unsigned long first = NextRequest(display);
    XDrawLine(display, drawable, gc, x1, y1, x2, y2);
    finish(*frame, first, drawable, true,
           unknown(line_reach(gc_state(display, gc), x1, y1, x2, y2, false)));
}

void draw_lines(Display* display, Drawable drawable, GC gc, const XPoint* points, int count) {
    FrameBackdrop* frame = frame_backdrop_on(display);
    auto* xpoints = const_cast<XPoint*>(points);
    if (!frame) {
        XDrawLines(display, drawable, gc, xpoints, count, CoordModeOrigin);
        return;
    }
    const unsigned long first = NextRequest(display);
    XDrawLines(display, drawable, gc, xpoints, count, CoordModeOrigin);
    PixelBox reach;
    if (count > 0) {
        int x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
        for (int i = 1; i < count; ++i) {
            x0 = std::min<int>(x0, points[i].x), x1 = std::max<int>(x1, points[i].x);
            y0 = std::min<int>(y0, points[i].y), y1 = std::max<int>(y1, points[i].y);
        }
        reach = line_reach(gc_state(display, gc), x0, y0, x1, y1, true);
    }
    finish(*frame, first, drawable, false, unknown(reach));
}

void draw_rectangle(Display* display, Drawable drawable, GC gc, int x, int y, unsigned width,
                    unsigned height) {
    FrameBackdrop* frame = frame_backdrop_on(display);
    if (!frame) {
        XDrawRectangle(display, drawable, gc, x, y, width, height);
        return;
    }
    const unsigned long first = NextRequest(display);
    XDrawRectangle(display, drawable, gc, x, y, width, height);
    Outline outline = outlined_boxes(gc_state(display, gc), x, y, width, height);
    finish(*frame, first, drawable, true, outline.boxes, outline.count);
}

void fill_rectangle(Display* display, Drawable drawable, GC gc, int x, int y, unsigned width,
                    unsigned height) {
    FrameBackdrop* frame = frame_backdrop_on(display);
    if (!frame) {
        XFillRectangle(display, drawable, gc, x, y, width, height);
        return;
    }
    const unsigned long first = NextRequest(display);
    XFillRectangle(display, drawable, gc, x, y, width, height);
    finish(*frame, first, drawable, true, filled_box(gc_state(display, gc), x, y, width, height));
}

void fill_rectangles(Display* display, Drawable drawable, GC gc, const XRectangle* rectangles,
                     int count) {
    auto* xrectangles = const_cast<XRectangle*>(rectangles);
    FrameBackdrop* frame = frame_backdrop_on(display);
    if (!frame) {
        XFillRectangles(display, drawable, gc, xrectangles, count);
        return;
    }
    const unsigned long first = NextRequest(display);
    XFillRectangles(display, drawable, gc, xrectangles, count);
    account_step(*frame, first, true);
    if (drawable != frame->drawable) return;
    const GcState state = gc_state(display, gc);
    for (int i = 0; i < count; ++i) {
        const XRectangle& r = rectangles[i];
        record_painted(*frame, filled_box(state, r.x, r.y, r.width, r.height));
    }
}

void draw_segments(Display* display, Drawable drawable, GC gc, const XSegment* segments,
                   int count) {
    auto* xsegments = const_cast<XSegment*>(segments);
    FrameBackdrop* frame = frame_backdrop_on(display);
    if (!frame) {
        XDrawSegments(display, drawable, gc, xsegments, count);
        return;
    }
    const unsigned long first = NextRequest(display);
    XDrawSegments(display, drawable, gc, xsegments, count);
    account_step(*frame, first, true);
    if (drawable != frame->drawable) return;
    const GcState state = gc_state(display, gc);
    for (int i = 0; i < count; ++i) {
        const XSegment& s = segments[i];
        record_painted(*frame, unknown(line_reach(state, s.x1, s.y1, s.x2, s.y2, false)));
    }
}

namespace {

void arcs_step(FrameBackdrop& frame, Display* display, Drawable drawable, GC gc, const XArc* arcs,
               int count, unsigned long first) {
    account_step(frame, first, true);
    if (drawable != frame.drawable) return;
    const GcState state = gc_state(display, gc);
    for (int i = 0; i < count; ++i)
        record_painted(
            frame, unknown(arc_reach(state, arcs[i].x, arcs[i].y, arcs[i].width, arcs[i].height)));
}

}  // namespace

void fill_arcs(Display* display, Drawable drawable, GC gc, const XArc* arcs, int count) {
    auto* xarcs = const_cast<XArc*>(arcs);
    FrameBackdrop* frame = frame_backdrop_on(display);
    if (!frame) {
        XFillArcs(display, drawable, gc, xarcs, count);
        return;
    }
    const unsigned long first = NextRequest(display);
    XFillArcs(display, drawable, gc, xarcs, count);
    arcs_step(*frame, display, drawable, gc, arcs, count, first);
}

void draw_arcs(Display* display, Drawable drawable, GC gc, const XArc* arcs, int count) {
    auto* xarcs = const_cast<XArc*>(arcs);
    FrameBackdrop* frame = frame_backdrop_on(display);
    if (!frame) {
        XDrawArcs(display, drawable, gc, xarcs, count);
        return;
    }
    const unsigned long first = NextRequest(display);
    XDrawArcs(display, drawable, gc, xarcs, count);
    arcs_step(*frame, display, drawable, gc, arcs, count, first);
}

}  // namespace tilekit::core

// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <string_view>
#include <vector>

#include "toolkit/render/backdrop.h"

// The core drawing requests that widgets make. Inside a frame each of them tells the frame's
// bookkeeping (backdrop.h) what it may have changed, so that shapes drawn after it know which
// pixels behind them they can compose over on the client; outside a frame they are the plain
// Xlib calls. Inside a frame that draws only part of its drawable (its clip), what cannot
// paint there is not sent at all: a call outside the clip sends nothing, a polyline only the
// runs of points that meet it, a text only the glyphs that do. Coordinates and sizes reach the
// server as 16-bit numbers and are placed that way.
namespace tilekit::core {

// Sets the GC's font to `font` and draws `text` with its baseline at y.
void draw_string(Display* display, Drawable drawable, GC gc, const XFontStruct* font, int x, int y,
                 std::string_view text);

void draw_line(Display* display, Drawable drawable, GC gc, int x1, int y1, int x2, int y2);

// A polyline through `count` points (CoordModeOrigin).
void draw_lines(Display* display, Drawable drawable, GC gc, const XPoint* points, int count);

void draw_rectangle(Display* display, Drawable drawable, GC gc, int x, int y, unsigned width,
                    unsigned height);

void fill_rectangle(Display* display, Drawable drawable, GC gc, int x, int y, unsigned width,
                    unsigned height);

// Several of a kind in one request, as Xlib would merge them when called one by one.
void fill_rectangles(Display* display, Drawable drawable, GC gc, const XRectangle* rectangles,
                     int count);
void draw_segments(Display* display, Drawable drawable, GC gc, const XSegment* segments, int count);
void fill_arcs(Display* display, Drawable drawable, GC gc, const XArc* arcs, int count);
void draw_arcs(Display* display, Drawable drawable, GC gc, const XArc* arcs, int count);

// What the requests above leave behind, for a GC in the given state; needs no server.
struct GcState {
    bool readable = true;  // false: nothing drawn with it counts as known
    int function = GXcopy;
    unsigned long plane_mask = ~0UL;
    unsigned long foreground = 0;
    int fill_style = FillSolid;
    int line_width = 0;
    int line_style = LineSolid;
    int cap_style = CapButt;
    int join_style = JoinMiter;
};

// A filled rectangle: solid in the foreground colour when the GC simply copies it onto every
// plane of a 24-bit drawable, else unknown.
PaintedBox filled_box(const GcState& gc, int x, int y, unsigned width, unsigned height);

// The outline of a rectangle. A solid, mitred one-pixel line lies exactly on the pixels of
// its four edges (the width-1 line rule of the protocol): four solid boxes. Anything else is
// one unknown box around the outline's extent.
struct Outline {
    PaintedBox boxes[4];
    int count = 0;
};
Outline outlined_boxes(const GcState& gc, int x, int y, unsigned width, unsigned height);

// The most a line through these end points (or a polyline's corners, with `joins`) can reach.
PixelBox line_reach(const GcState& gc, int x1, int y1, int x2, int y2, bool joins);

// The most a text drawn at (x, y) of `pixel_width` pixels in `font` can reach.
PixelBox text_reach(const XFontStruct& font, int x, int y, int pixel_width);

// False when `clip` is not empty and `box` meets none of its boxes: nothing drawn inside `box`
// shows then.
bool meets_clip(const PixelBox& box, const std::vector<PixelBox>& clip);

// The points of a polyline with the inner points of its straight runs along a row or a column
// left out: for a solid line the same pixels, in fewer points. Every call below sends this.
std::vector<XPoint> straightened(const GcState& gc, const XPoint* points, int count);

// Consecutive points of a polyline, drawn as a polyline of their own.
struct PointRun {
    int first = 0;
    int count = 0;
    friend bool operator==(const PointRun&, const PointRun&) = default;
};

// The runs of a polyline through `points` that paint inside `clip` (empty: everywhere) what
// the whole polyline paints there. A wide solid line is the union of its segments and of the
// joins at its inner points, so a run holds every segment and every join that can meet the
// clip, and the points either side of such a join. A line that cannot be cut (thin, dashed,
// with projecting caps, or closed) is one run whenever any part of it meets the clip. No run:
// nothing of it meets the clip.
std::vector<PointRun> polyline_runs(const GcState& gc, const XPoint* points, int count,
                                    const std::vector<PixelBox>& clip);

// Consecutive glyphs of a text, starting `x` pixels right of the text's origin.
struct GlyphRun {
    int first = 0;
    int count = 0;
    int x = 0;
    friend bool operator==(const GlyphRun&, const GlyphRun&) = default;
};

// The runs of `text`, drawn at (x, y) in `font`, whose glyphs can paint inside `clip` (empty:
// the whole text); runs closer than a few glyphs are one. Needs no server.
std::vector<GlyphRun> glyph_runs(const XFontStruct& font, int x, int y, std::string_view text,
                                 const std::vector<PixelBox>& clip);

// Where a text drawn at (x, y) in `font` that read `before` and now reads `after` can look
// different: the reach of every glyph that changed or moved, either side, in as few boxes as
// runs of such glyphs. None when the two are equal. Needs no server.
std::vector<PixelBox> changed_glyph_boxes(const XFontStruct& font, int x, int y,
                                          std::string_view before, std::string_view after);

}  // namespace tilekit::core

// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <string_view>

#include "toolkit/render/backdrop.h"

// The core drawing requests that widgets make. Inside a frame each of them tells the frame's
// bookkeeping (backdrop.h) what it may have changed, so that shapes drawn after it know which
// pixels behind them they can compose over on the client; outside a frame they are the plain
// Xlib calls. Coordinates and sizes reach the server as 16-bit numbers and are placed that way.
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

}  // namespace tilekit::core

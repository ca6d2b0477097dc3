// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/render/backdrop.h"
#include "toolkit/render/style.h"

namespace tilekit {

class LookHash;

// A part of a widget that changes over an unchanged rest (the chart's crosshair and read-out):
// what it looks like and the boxes it paints, in window pixels. A look of 0 and no boxes: not
// shown.
struct WidgetOverlay {
    std::uint64_t look = 0;
    std::vector<PixelBox> boxes;
};

// What changed of a widget since a frame last drew it, where that is less than all of it: the
// pixels inside each box of `moved` go `dx`, `dy` (the frame copies them), and then the
// widget's pixels differ from a new drawing only inside `fresh`. The widget paints every pixel
// of the moved boxes and of where they go, so that nothing under it shows there; its overlay
// is left out (the frame repaints it). No moved box: only the fresh boxes changed.
struct WidgetScroll {
    std::vector<PixelBox> moved;
    int dx = 0;
    int dy = 0;
    std::vector<PixelBox> fresh;
};

// The common beginning of every widget. Constructors make no X requests, so that input logic
// can be exercised without a server (display may then be nullptr).
struct Widget {
    Display* display;
    int screen;
    Window window;
    GC gc;  // the screen's default GC, shared; widgets change it freely
    StyleSet& styles;
    int left;
    int top;
    int right;   // left + width
    int bottom;  // top + height
    std::string type_name;
    std::string text;
    std::string style_name;  // empty: the StyleSet's current style
    bool visible = true;
    bool enabled = true;
    bool focused = false;

    Widget(Display* display, int screen, Window window, GC gc, StyleSet& styles, int x, int y,
           int width, int height, std::string type_name, std::string text)
        : display(display),
          screen(screen),
          window(window),
          gc(gc),
          styles(styles),
          left(x),
          top(y),
          right(x + width),
          bottom(y + height),
          type_name(std::move(type_name)),
          text(std::move(text)) {}
    virtual ~Widget() = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    // Paints the whole widget when visible, then XFlush.
    virtual void draw() = 0;

    // Everything that decides the widget's pixels, folded into one number: a frame redraws a
    // widget whose look differs from the one it drew last. A widget with an overlay leaves
    // the overlay out.
    virtual std::uint64_t look() const;
    // The most that draw() can paint, in window pixels.
    virtual PixelBox reach() const;
    // What decides the pixels the widget paints outside its rectangle (grown by the plain
    // outline's margin): its face and shadow. While it stays, a change of look repaints only
    // the rectangle. By default every change counts.
    virtual std::uint64_t face_look() const { return look(); }
    // False for a widget without an overlay. draw() paints what draw_base() and then
    // draw_overlay() paint, so that a frame can put the overlay alone over the rest.
    virtual bool overlay(WidgetOverlay& overlay) const;
    virtual void draw_base() { draw(); }
    virtual void draw_overlay() {}

    // Asked when the look changed: true, with `scroll` filled in, when the change since the
    // last frame_drawn() is only what `scroll` says. By default every change repaints the
    // widget's rectangle.
    virtual bool scroll(WidgetScroll& scroll) const;
    // A damage-driven frame drew the widget (perhaps only where it was damaged) or moved its
    // pixels as scroll() said: the window now shows it as it is. Widgets that scroll keep what
    // they compare with next.
    virtual void frame_drawn() {}

    int width() const { return right - left; }
    int height() const { return bottom - top; }

  protected:
    // The geometry, the style and the rounding: what a face and its shadow are made of.
    void add_face_look(LookHash& hash) const;
    // The fields every widget has and its style as it would draw with it now.
    void add_common_look(LookHash& hash) const;
    // The rectangle grown by `margin` on every side.
    PixelBox grown(int margin) const;
};

}  // namespace tilekit

// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "toolkit/render/style.h"

namespace tilekit {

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

    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

}  // namespace tilekit

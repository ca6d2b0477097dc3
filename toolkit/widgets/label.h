// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <string_view>

#include "toolkit/render/rgb.h"
#include "toolkit/render/style.h"
#include "toolkit/render/widget.h"

namespace tilekit {

// One line of text aligned in its rectangle; paints no background of its own.
struct Label : Widget {
    double halign = 0.0;  // 0 left, 0.5 centre, 1 right, in the free width
    double valign = 0.5;  // placement of the line in the free height
    bool mnemonics = true;
    // A line wider than the label ends in ".." at its right edge instead of running past it.
    bool ellipsize = false;
    // With ellipsize, the line's last `kept_end` bytes stay whole: it is cut before them.
    std::size_t kept_end = 0;
    Rgb disabled_rgb;  // theme muted, or (140, 140, 140) without a theme

    Label(Display* display, int screen, Window window, GC gc, StyleSet& styles, int x, int y,
          int width, int height);

    void draw() override;
    std::uint64_t look() const override;
    // Everything but the text: a new text is drawn on the same (absent) face.
    std::uint64_t face_look() const override { return frame_key(); }
    PixelBox reach() const override;
    // A new text in the same place: the glyphs that changed or moved are fresh.
    bool scroll(WidgetScroll& scroll) const override;
    void frame_drawn() override;

  private:
    struct Placed;
    // The line as it would be drawn now: its text (without mnemonics, ellipsized) and place.
    Placed placed() const;
    // Everything but the text.
    std::uint64_t frame_key() const;

    struct Drawn {
        bool valid = false;
        std::uint64_t key = 0;
        bool drawn = false;  // a line was painted
        int x = 0;
        int baseline = 0;
        std::string text;
    };
    Drawn drawn_;  // what a frame last showed
};

// "&&" gives "&", "&" before any other byte is dropped, a trailing "&" is dropped.
std::string strip_mnemonics(std::string_view text);

// Where a label puts its line; `fits` is false when the line is taller than the room below it.
struct LabelLine {
    bool fits = false;
    int x = 0;
    int baseline = 0;
};

LabelLine place_label_line(int left, int top, int right, int bottom, double halign, double valign,
                           int line_height, int ascent, int pad, int text_width);

}  // namespace tilekit

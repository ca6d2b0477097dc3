// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/render/rgb.h"

namespace tilekit {

// One named drawing style; widgets copy it out of the StyleSet at every draw.
struct Style {
    unsigned long fill_pixel = 0;
    unsigned long active_pixel = 0;
    unsigned long border_pixel = 0;
    unsigned long text_pixel = 0;
    Rgb fill_rgb;
    Rgb active_rgb;
    Rgb border_rgb;
    Rgb text_rgb;
    bool has_rgb = false;  // the Rgb values are valid; anti-aliased shapes need them
    int arc_radius = 0;    // corners of the plain fallbacks
    int line_width = 1;
    XFontStruct* font = nullptr;
    std::string name;
};

struct StyleSet {
    Display* display = nullptr;
    int screen = 0;
    std::vector<Style> styles;
    int current = 0;  // used when a widget names no style
};

// A copy of the named style, else of the current one (resetting an out-of-range `current`
// to 0), else the zero style when the set is empty.
Style lookup_style(StyleSet& styles, const std::string& style_name);

// Makes `style` draw its text in `color`, as a disabled widget does.
void set_text_color(Style& style, const StyleSet& styles, Rgb color);

// Ascent + descent of the style's font; 0 without a font.
int font_height(const Style& style);

// Space kept between a widget's edges and its text.
int text_padding(const Style& style);
// What a button's face too narrow for its caption and padding keeps of the padding before it
// cuts the caption.
inline constexpr int least_text_padding = 2;

// `text` shortened with "..." to fit max_width, measured with `width_of`.
std::string ellipsize_with(const std::function<int(std::string_view)>& width_of,
                           const std::string& text, int max_width);
std::string ellipsize(const Style& style, const std::string& text, int max_width);
// As ellipsize_with, keeping the last `kept_end` bytes whole where they fit with room to
// spare: the cut goes before them. Where they do not, as ellipsize_with.
std::string ellipsize_keeping_end(const std::function<int(std::string_view)>& width_of,
                                  const std::string& text, int max_width, std::size_t kept_end);

// Left edge of a centred caption of width `text_width` on a face (left..right) with `pad`.
int centered_text_x(int left, int right, int pad, int text_width);

// Baseline of one line centred in top..bottom.
int centered_baseline(int top, int bottom, int ascent, int descent);

// `text` centred in the box inside the text padding, cut with ".." where it does not fit;
// with `least_padding` (>= 0) the padding is first given up, down to that, to fit it whole.
void draw_text_centered(Display* display, Drawable drawable, GC gc, const Style& style, int left,
                        int top, int right, int bottom, const std::string& text,
                        int least_padding = -1);

}  // namespace tilekit

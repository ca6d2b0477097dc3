// SPDX-License-Identifier: MIT
#include "toolkit/widgets/label.h"

#include <algorithm>

#include "toolkit/render/caches.h"
#include "toolkit/render/core_draw.h"
#include "toolkit/render/look.h"
#include "toolkit/render/theme.h"
#include "toolkit/widgets/coordinates.h"

namespace tilekit {
namespace {

void append_stripped(std::string_view text, std::string& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out.push_back(text[i]);
        } else if (i + 1 < text.size()) {
            out.push_back(text[++i]);  // "&&" keeps one "&"; "&x" keeps the x
        }
    }
}

}  // namespace

Label::Label(Display* display, int screen, Window window, GC gc, StyleSet& styles, int x, int y,
             int width, int height)
    : Widget(display, screen, window, gc, styles, x, y, width, height, "GtkLabel", "Label"),
      disabled_rgb(current_theme() ? current_theme()->colors[role::muted] : Rgb{140, 140, 140}) {}

std::string strip_mnemonics(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_stripped(text, out);
    return out;
}

LabelLine place_label_line(int left, int top, int right, int bottom, double halign, double valign,
                           int line_height, int ascent, int pad, int text_width) {
    LabelLine line;
    int y0 = top + truncate_to_int(static_cast<double>((bottom - top) - line_height) * valign);
    if (y0 + line_height > bottom) return line;
    line.fits = true;
    line.baseline = y0 + ascent;
    int free_width = (right - left) - 2 * pad - text_width;
    line.x = left + pad + truncate_to_int(static_cast<double>(free_width) * halign);
    if (line.x < left + pad) line.x = left + pad;
    return line;
}

std::uint64_t Label::look() const {
    LookHash hash;
    add_common_look(hash);
    hash.add(halign).add(valign).add(mnemonics).add(ellipsize).add(disabled_rgb);
    hash.add(static_cast<std::uint64_t>(kept_end));
    return hash.value();
}

PixelBox Label::reach() const {
    // A line wider than the label runs on past its right edge, unless it is cut there.
    PixelBox box = Widget::reach();
    if (ellipsize) return box;
    const Style style = lookup_style(styles, style_name);
    const std::string line = mnemonics ? strip_mnemonics(text) : text;
    const int pad = text_padding(style);
    const int extra = style.font ? style.font->max_bounds.width : 8;
    const long long end = static_cast<long long>(left) + pad + text_width(style.font, line) + extra;
    if (end + 3 > box.right) box.right = static_cast<int>(std::min<long long>(end + 3, 1 << 20));
    return box;
}

void Label::draw() {
    if (!visible) return;
    Style style = lookup_style(styles, style_name);
    if (!enabled) set_text_color(style, styles, disabled_rgb);
    XFontStruct* font = style.font;
    int line_height = font ? font->ascent + font->descent + 2 : 14;
    shown_.clear();
    if (mnemonics) {
        append_stripped(text, shown_);
    } else {
        shown_ = text;
    }
    int pad = text_padding(style);
    if (ellipsize)
        shown_ = ellipsize_keeping_end([&](std::string_view s) { return text_width(font, s); },
                                       shown_, width() - 2 * pad, kept_end);
    LabelLine line = place_label_line(left, top, right, bottom, halign, valign, line_height,
                                      font ? font->ascent : 0, pad, text_width(font, shown_));
    if (line.fits && font && !shown_.empty() && fits_x11_coordinate(line.x) &&
        fits_x11_coordinate(line.baseline)) {
        XSetForeground(display, gc, style.text_pixel);
        core::draw_string(display, window, gc, font, line.x, line.baseline, shown_);
    }
    XFlush(display);
}

}  // namespace tilekit

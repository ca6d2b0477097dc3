// SPDX-License-Identifier: MIT
#include "toolkit/widgets/label.h"

#include <algorithm>
#include <tuple>

#include "toolkit/render/caches.h"
#include "toolkit/render/core_draw.h"
#include "toolkit/render/look.h"
#include "toolkit/render/theme.h"
#include "toolkit/widgets/coordinates.h"

namespace tilekit {
namespace {

// Works on bytes in one pass and appends to `out` without clearing it, so both callers hand in a
// fresh string. A trailing "&" matches neither branch and vanishes: "A&&B&C&" becomes "A&BC".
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

// In a box 20 high, a line height of 14 with valign 0.5 gives y0 = top + 3, and an ascent of 10
// puts the baseline at top + 13. In a box 100 wide, pad 5 and text 40 leave 50 free, so halign 1
// starts the text at left + 55.
LabelLine place_label_line(int left, int top, int right, int bottom, double halign, double valign,
                           int line_height, int ascent, int pad, int text_width) {
    LabelLine line;
    int y0 = top + truncate_to_int(static_cast<double>((bottom - top) - line_height) * valign);
    if (y0 + line_height > bottom) return line;
    line.fits = true;
    line.baseline = y0 + ascent;
    int free_width = (right - left) - 2 * pad - text_width;
    line.x = left + pad + truncate_to_int(static_cast<double>(free_width) * halign);
    // Text wider than the room makes free_width negative, which would push a centred or
    // right-aligned line out at the left. Pinning it to the padding keeps the start of the text in
    // view.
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
    // Measured from the left padding whatever halign says, since place_label_line pins an overlong
    // line there. The sum is a long long, so a very long text cannot overflow an int.
    const long long end = static_cast<long long>(left) + pad + text_width(style.font, line) + extra;
    if (end + 3 > box.right) box.right = static_cast<int>(std::min<long long>(end + 3, 1 << 20));
    return box;
}

// The single result that draw(), frame_drawn() and scroll() share, so what is painted, recorded
// and compared comes from the same calculation.
struct Label::Placed {
    Style style;
    std::string text;
    LabelLine line;
    bool painted = false;  // the line fits and has something to show
};

// The order matters: mnemonics go first so that their "&" takes no width, then the text is
// ellipsized, and only the final text is measured for its alignment.
Label::Placed Label::placed() const {
    Placed placed;
    placed.style = lookup_style(styles, style_name);
    if (!enabled) set_text_color(placed.style, styles, disabled_rgb);
    const XFontStruct* font = placed.style.font;
    const int line_height = font ? font->ascent + font->descent + 2 : 14;
    if (mnemonics)
        append_stripped(text, placed.text);
    else
        placed.text = text;
    const int pad = text_padding(placed.style);
    if (ellipsize)
        placed.text = ellipsize_keeping_end(
            [&](std::string_view s) { return text_width(placed.style.font, s); }, placed.text,
            width() - 2 * pad, kept_end);
    placed.line =
        place_label_line(left, top, right, bottom, halign, valign, line_height,
                         font ? font->ascent : 0, pad, text_width(placed.style.font, placed.text));
    placed.painted = placed.line.fits && font && !placed.text.empty() &&
                     fits_x11_coordinate(placed.line.x) &&
                     fits_x11_coordinate(placed.line.baseline);
    return placed;
}

void Label::draw() {
    if (!visible) return;
    const Placed line = placed();
    if (line.painted) {
        XSetForeground(display, gc, line.style.text_pixel);
        core::draw_string(display, window, gc, line.style.font, line.line.x, line.line.baseline,
                          line.text);
    }
}

// The text and kept_end stay out of the key, so a change to either leaves scroll() usable; it
// compares the resulting strings itself.
std::uint64_t Label::frame_key() const {
    LookHash hash;
    add_face_look(hash);
    hash.add(enabled).add(focused).add(halign).add(valign).add(mnemonics).add(ellipsize);
    hash.add(disabled_rgb);
    return hash.value();
}

// Records what is on screen for the next scroll(). A hidden label stores valid = false, which
// makes that scroll() return false.
void Label::frame_drawn() {
    const Placed line = placed();
    drawn_ = {visible, frame_key(), line.painted, line.line.x, line.line.baseline, line.text};
}

bool Label::scroll(WidgetScroll& out) const {
    out = {};
    if (!drawn_.valid || !visible || frame_key() != drawn_.key) return false;
    const Placed now = placed();
    XFontStruct* font = now.style.font;
    if (!font) return false;
    // A line that was not painted counts as empty text, so a line that appears or goes away is
    // handled like a change of glyphs.
    const std::string_view before = drawn_.drawn ? std::string_view(drawn_.text) : "";
    const std::string_view after = now.painted ? std::string_view(now.text) : "";
    // A left-aligned text that changes usually keeps its x and takes this path. A centred or
    // right-aligned one whose width changes gets a new x, so its old and new boxes both become
    // fresh.
    if (drawn_.x == now.line.x && drawn_.baseline == now.line.baseline) {
        out.fresh = core::changed_glyph_boxes(*font, now.line.x, now.line.baseline, before, after);
        return true;
    }
    // Moved: all of it, where it was and where it is.
    for (const auto& [x, baseline, text] : {std::tuple{drawn_.x, drawn_.baseline, before},
                                            std::tuple{now.line.x, now.line.baseline, after}})
        if (!text.empty())
            out.fresh.push_back(core::text_reach(*font, x, baseline, text_width(font, text)));
    return true;
}

}  // namespace tilekit

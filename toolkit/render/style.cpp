// SPDX-License-Identifier: MIT
#include "toolkit/render/style.h"

#include <algorithm>
#include <cmath>

#include "toolkit/render/caches.h"
#include "toolkit/render/core_draw.h"
#include "toolkit/render/settings.h"

namespace tilekit {
namespace {

constexpr std::string_view dots = "...";

// Floor division for a positive divisor: rounds toward minus infinity.
int floor_half(int value) {
    // Plain division would round -3 / 2 to -1; here -3 gives -2, and -4 also gives -2.
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

}  // namespace

Style lookup_style(StyleSet& styles, const std::string& style_name) {
    if (!style_name.empty()) {
        // The first match wins when two styles share a name; an unknown name falls through to the
        // current style.
        for (const Style& style : styles.styles)
            if (style.name == style_name) return style;
    }
    // Must come before the index repair, since index 0 is valid only in a set that has entries.
    if (styles.styles.empty()) return Style{};
    // The repair is written back to the caller's set, so later lookups see it too.
    if (styles.current < 0 || styles.current >= static_cast<int>(styles.styles.size()))
        styles.current = 0;
    return styles.styles[styles.current];
}

void set_text_color(Style& style, const StyleSet& styles, Rgb color) {
    // The pixel serves core drawing and the Rgb the code that blends colours, so both change
    // together.
    style.text_pixel = alloc_color(styles.display, styles.screen, color);
    style.text_rgb = color;
    style.has_rgb = true;
}

int font_height(const Style& style) {
    return style.font ? style.font->ascent + style.font->descent : 0;
}

int text_padding(const Style& style) {
    if (!rounding_enabled()) return 2;
    const ShapeStyle& shape = shape_style();
    int basis = std::min(std::max(shape.radius_base, font_height(style)), shape.radius_limit);
    // Scales the same capped basis as the corner radius, but never goes below the 2 pixels used
    // with rounding off.
    return std::max(2, static_cast<int>(std::lround(basis * shape.text_padding_scale)));
}

std::string ellipsize_with(const std::function<int(std::string_view)>& width_of,
                           const std::string& text, int max_width) {
    if (max_width <= 0) return {};
    if (width_of(text) <= max_width) return text;
    std::string_view kept = text;
    // When not even the dots fit, the text is cut bare, possibly down to nothing.
    if (width_of(dots) > max_width) {
        while (!kept.empty() && width_of(kept) > max_width) kept.remove_suffix(1);
        return std::string(kept);
    }
    // Prefix and dots are measured as one string. At one unit per byte, "abcdefgh" in 6 becomes
    // "abc..."; if no prefix fits, the dots stand alone.
    auto with_dots = [](std::string_view prefix) { return std::string(prefix).append(dots); };
    while (!kept.empty() && width_of(with_dots(kept)) > max_width) kept.remove_suffix(1);
    return with_dots(kept);
}

std::string ellipsize_keeping_end(const std::function<int(std::string_view)>& width_of,
                                  const std::string& text, int max_width, std::size_t kept_end) {
    // With no end to keep, an end as long as the text, or a text that already fits, the ordinary
    // cut gives the answer.
    if (kept_end == 0 || kept_end >= text.size() || width_of(text) <= max_width)
        return ellipsize_with(width_of, text, max_width);
    const std::string end = text.substr(text.size() - kept_end);
    const int room = max_width - width_of(end);
    // The front needs room for at least the dots, or the cut would go unmarked. At one unit per
    // byte, "document.txt" in 10 with 4 kept has room 6 and gives "doc....txt".
    if (room < width_of(dots)) return ellipsize_with(width_of, text, max_width);
    return ellipsize_with(width_of, text.substr(0, text.size() - kept_end), room) + end;
}

std::string ellipsize(const Style& style, const std::string& text, int max_width) {
    return ellipsize_with([&](std::string_view s) { return text_width(style.font, s); }, text,
                          max_width);
}

int centered_text_x(int left, int right, int pad, int text_width) {
    int width = right - left;
    // On 0..100 with pad 10, a width of 70 starts at 15; widths of 90 and 120 both start at 10, so
    // overflow goes to the right.
    int x =
        width - text_width < 0 ? left + pad : std::max(left + (width - text_width) / 2, left + pad);
    if (right - pad - text_width >= left + pad) x = std::min(x, right - pad - text_width);
    return x;
}

int centered_baseline(int top, int bottom, int ascent, int descent) {
    // For 0..30 with ascent 12 and descent 4 the baseline is 19: the text spans 7..23, with 7 free
    // on both sides.
    return top + floor_half((bottom - top) + ascent - descent);
}

void draw_text_centered(Display* display, Drawable drawable, GC gc, const Style& style, int left,
                        int top, int right, int bottom, const std::string& text,
                        int least_padding) {
    if (!style.font || text.empty()) return;
    int pad = text_padding(style);
    // On a face 100 wide with pad 8 and least 2, a caption of 90 gets pad 5 and fits whole. One of
    // 99 gets pad 2 and is cut to 96.
    if (least_padding >= 0 && least_padding < pad) {
        const int room = (right - left) - text_width(style.font, text);
        if (room < 2 * pad) pad = std::max(least_padding, room / 2);
    }
    std::string shown = ellipsize(style, text, (right - left) - 2 * pad);
    if (shown.empty()) return;
    XSetForeground(display, gc, style.text_pixel);
    // Centres the shortened text, so its width is measured again rather than taken from the
    // original.
    int x = centered_text_x(left, right, pad, text_width(style.font, shown));
    int y = centered_baseline(top, bottom, style.font->ascent, style.font->descent);
    core::draw_string(display, drawable, gc, style.font, x, y, shown);
}

}  // namespace tilekit

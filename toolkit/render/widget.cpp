// SPDX-License-Identifier: MIT
#include "toolkit/render/widget.h"

#include "toolkit/render/look.h"
#include "toolkit/render/settings.h"

namespace tilekit {

// A plain outline drawn on the rectangle's edges covers the column at `right` and the row at
// `bottom`, and a line two pixels wide one more: this much past the rectangle covers them.
constexpr int plain_reach_margin = 3;

std::uint64_t Widget::look() const {
    LookHash hash;
    add_common_look(hash);
    return hash.value();
}

PixelBox Widget::reach() const {
    return grown(plain_reach_margin);
}

bool Widget::overlay(WidgetOverlay& overlay) const {
    overlay = {};
    return false;
}

bool Widget::scroll(WidgetScroll& scroll) const {
    scroll = {};
    return false;
}

void Widget::add_common_look(LookHash& hash) const {
    add_face_look(hash);
    hash.add(text).add(enabled).add(focused);
}

void Widget::add_face_look(LookHash& hash) const {
    hash.add(left).add(top).add(right).add(bottom).add(visible);
    hash.add(rounding_enabled());
    const Style style = lookup_style(styles, style_name);
    hash.add(static_cast<std::uint64_t>(style.fill_pixel))
        .add(static_cast<std::uint64_t>(style.active_pixel))
        .add(static_cast<std::uint64_t>(style.border_pixel))
        .add(static_cast<std::uint64_t>(style.text_pixel));
    hash.add(style.fill_rgb).add(style.active_rgb).add(style.border_rgb).add(style.text_rgb);
    hash.add(style.has_rgb).add(style.arc_radius).add(style.line_width);
    hash.add(static_cast<std::uint64_t>(style.font ? style.font->fid : 0));
}

PixelBox Widget::grown(int margin) const {
    return {left - margin, top - margin, right + margin, bottom + margin};
}

}  // namespace tilekit

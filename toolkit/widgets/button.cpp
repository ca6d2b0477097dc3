// SPDX-License-Identifier: MIT
#include "toolkit/widgets/button.h"

#include <X11/keysym.h>

#include <utility>

#include "toolkit/render/caches.h"
#include "toolkit/render/core_draw.h"
#include "toolkit/render/look.h"
#include "toolkit/render/shapes.h"

namespace tilekit {

// Draws a push button and turns mouse and key input into on_click calls. press() arms the button
// by setting focused and pressed, and release() needs that state to finish a click, while
// key_press() needs only the focus. These fields also choose the colours and focus rectangle in
// draw(), and look() folds them in so that a frame notices the change.
Button::Button(Display* display, int screen, Window window, GC gc, StyleSet& styles, int x, int y,
               int width, int height)
    : Widget(display, screen, window, gc, styles, x, y, width, height, "GtkButton", "Button") {}

std::uint64_t Button::look() const {
    LookHash hash;
    add_common_look(hash);
    hash.add(pressed).add(disabled_rgb);
    return hash.value();
}

// Caption and focus are left out: when only they change, repainting the rectangle is enough.
std::uint64_t Button::face_look() const {
    LookHash hash;
    add_face_look(hash);
    hash.add(pressed).add(enabled);
    return hash.value();
}

PixelBox Button::reach() const {
    return grown(face_reach_margin());
}

void Button::draw() {
    if (!visible) return;
    Style style = lookup_style(styles, style_name);
    if (!enabled) set_text_color(style, styles, disabled_rgb);
    // The swap works on the local copy, so the shared style keeps its colours.
    if (pressed) {
        std::swap(style.fill_pixel, style.active_pixel);
        style.fill_rgb = style.active_rgb;
    }
    draw_button_face(display, window, gc, style, left, top, right, bottom);
    // A narrow button gives up its padding before it cuts its caption.
    draw_text_centered(display, window, gc, style, left, top, right, bottom, text,
                       least_text_padding);
    // Below 6 pixels the inset size would be negative.
    if (focused && width() >= 6 && height() >= 6) {
        XSetForeground(display, gc, style.border_pixel);
        core::draw_rectangle(display, window, gc, left + 3, top + 3, width() - 6, height() - 6);
    }
}

bool Button::press(int x, int y, int button) {
    if (!visible || !hit_test(*this, x, y)) return false;
    if (!enabled || button != 1) return false;
    focused = true;
    pressed = true;
    return true;
}

// Clears pressed even off the face, so dragging away cancels the click, and does so before
// on_click runs.
bool Button::release(int x, int y, int button) {
    if (!pressed || button != 1) return false;
    pressed = false;
    if (visible && hit_test(*this, x, y) && on_click) on_click();
    return true;
}

bool Button::key_press(KeySym keysym) {
    if (!visible || !focused || !enabled || (keysym != XK_Return && keysym != XK_space))
        return false;
    if (on_click) on_click();
    return true;
}

}  // namespace tilekit

// SPDX-License-Identifier: MIT
#include "app/window/plan_map.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>

#include "app/window/app_window.h"
#include "toolkit/render/caches.h"
#include "toolkit/render/core_draw.h"
#include "toolkit/render/look.h"
#include "toolkit/render/style.h"

namespace airplot {
namespace {

// Draws a ready-made picture and, over it, a ring at the live spot, in two passes. draw_base puts
// down the ground, the picture and the frames, with make_image converting the picture to an XImage
// when there is none for the present picture_id; draw_overlay adds the ring and its dot. look and
// overlay hash what the two passes show; the pixels are not hashed, so changed pixels need a new
// picture_id. press and key_press hand input to the owner's callbacks.
bool inside(const tilekit::Widget& widget, int x, int y) {
    return x >= widget.left && x < widget.right && y >= widget.top && y < widget.bottom;
}

// The ring and what its anti-aliasing-free wide line can touch around it.
constexpr int live_ring_reach = live_ring_radius + live_ring_width + 1;

}  // namespace

PlanMap::PlanMap(Display* display, int screen, Window window, GC gc, tilekit::StyleSet& styles)
    : Widget(display, screen, window, gc, styles, 0, 0, 0, 0, "PlanMap", "") {}

PlanMap::~PlanMap() {
    // XDestroyImage frees the pixel buffer along with the image, so data needs no free of its own.
    if (image_) XDestroyImage(image_);
}

bool PlanMap::make_image() {
    // The pointer is tested too because both numbers start at 0. After a failure image_ is null,
    // so the next draw tries again.
    if (image_ && image_id_ == picture_id) return true;
    if (image_) XDestroyImage(image_);
    image_ = nullptr;
    if (picture.width <= 0 || picture.height <= 0) return false;
    Visual* visual = DefaultVisual(display, screen);
    // Made without data and with 0 bytes per line, so that Xlib works out the row length; the
    // buffer can only be sized from bytes_per_line afterwards.
    image_ = XCreateImage(display, visual, DefaultDepth(display, screen), ZPixmap, 0, nullptr,
                          static_cast<unsigned>(picture.width),
                          static_cast<unsigned>(picture.height), 32, 0);
    if (!image_) return false;
    // The buffer must come from malloc, as XDestroyImage releases it with the C allocator.
    image_->data = static_cast<char*>(
        std::malloc(static_cast<std::size_t>(image_->bytes_per_line) * picture.height));
    if (!image_->data) {
        XDestroyImage(image_);
        image_ = nullptr;
        return false;
    }
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* rgb = picture.at(0, y);
        for (int x = 0; x < picture.width; ++x, rgb += 3) {
            unsigned long pixel = 0;
            if (!tilekit::true_color_pixel(visual, color_channel_16(rgb[0]),
                                           color_channel_16(rgb[1]), color_channel_16(rgb[2]),
                                           pixel))
                pixel = tilekit::alloc_color(display, screen, {rgb[0], rgb[1], rgb[2]});
            XPutPixel(image_, x, y, pixel);
        }
    }
    // Set only once every pixel is in, so a half-made image never counts as the current one.
    image_id_ = picture_id;
    return true;
}

void PlanMap::draw_base() {
    if (!visible || !display) return;
    namespace core = tilekit::core;
    const tilekit::Style style = tilekit::lookup_style(styles, style_name);
    XSetForeground(display, gc, tilekit::alloc_color(display, screen, background_rgb));
    core::fill_rectangle(display, window, gc, left, top, static_cast<unsigned>(width()),
                         static_cast<unsigned>(height()));
    if (make_image())
        XPutImage(display, window, gc, image_, 0, 0, picture_x, picture_y,
                  static_cast<unsigned>(picture.width), static_cast<unsigned>(picture.height));
    XSetForeground(display, gc, style.border_pixel);
    core::draw_rectangle(display, window, gc, left, top, static_cast<unsigned>(width()),
                         static_cast<unsigned>(height()));
    // The inner frame's size is cast to unsigned, where -1 would become a huge number; at the
    // smallest size let through, 6 by 6, it is 4 by 4.
    if (focused && width() >= 6 && height() >= 6) {
        XSetForeground(display, gc, tilekit::alloc_color(display, screen, focus_rgb));
        core::draw_rectangle(display, window, gc, left + 1, top + 1,
                             static_cast<unsigned>(width() - 2),
                             static_cast<unsigned>(height() - 2));
    }
}

void PlanMap::draw_overlay() {
    if (!visible || !display || !live) return;
    XSetForeground(display, gc, tilekit::alloc_color(display, screen, live_spot_rgb));
    XSetLineAttributes(display, gc, live_ring_width, LineSolid, CapButt, JoinMiter);
    const auto [x, y] = *live;
    // An arc is given by its bounding box and in 64ths of a degree: radius 8 around (100, 60) is a
    // box from (92, 52), 16 pixels each way.
    const XArc ring{static_cast<short>(x - live_ring_radius),
                    static_cast<short>(y - live_ring_radius),
                    static_cast<unsigned short>(2 * live_ring_radius),
                    static_cast<unsigned short>(2 * live_ring_radius),
                    0,
                    360 * 64};
    tilekit::core::draw_arcs(display, window, gc, &ring, 1);
    // Back to thin lines, since draw_base draws its frames with the same GC.
    XSetLineAttributes(display, gc, 0, LineSolid, CapButt, JoinMiter);
    // The middle, where a new spot has no marker yet.
    const XArc dot{static_cast<short>(x - 2), static_cast<short>(y - 2), 4, 4, 0, 360 * 64};
    tilekit::core::fill_arcs(display, window, gc, &dot, 1);
}

void PlanMap::draw() {
    draw_base();
    draw_overlay();
}

std::uint64_t PlanMap::look() const {
    tilekit::LookHash hash;
    add_common_look(hash);
    // The live spot is left out, so a ring that comes or goes leaves this hash alone; overlay
    // hashes it.
    hash.add(picture_id).add(picture_x).add(picture_y).add(background_rgb).add(focus_rgb);
    return hash.value();
}

bool PlanMap::overlay(tilekit::WidgetOverlay& out) const {
    out = {};
    if (!visible || !live) return true;
    const auto [x, y] = *live;
    // The right and bottom edges are exclusive, hence the 1: with a reach of 11, a spot at x = 100
    // takes columns 89 up to 112, 23 in all.
    out.boxes.push_back({x - live_ring_reach, y - live_ring_reach, x + live_ring_reach + 1,
                         y + live_ring_reach + 1});
    tilekit::LookHash hash;
    hash.add(x).add(y).add(live_spot_rgb);
    out.look = hash.value() | 1;  // never 0, which means nothing shown
    return true;
}

tilekit::PixelBox PlanMap::reach() const {
    // The ring stays inside the picture's spots, which stay inside the rectangle; its reach
    // past a spot at the edge is counted too.
    tilekit::PixelBox box = Widget::reach();
    if (live)
        box = tilekit::bounding(
            box, {live->first - live_ring_reach, live->second - live_ring_reach,
                  live->first + live_ring_reach + 1, live->second + live_ring_reach + 1});
    return box;
}

bool PlanMap::press(int x, int y, int button) {
    if (!visible || !enabled || button != 1 || !inside(*this, x, y)) return false;
    focused = true;
    // The press is taken whatever the callback makes of it, and even without one.
    if (on_click) on_click(x, y);
    return true;
}

bool PlanMap::key_press(KeySym keysym) {
    if (!visible || keysym != XK_Escape || !live) return false;
    if (on_cancel) on_cancel();
    return true;
}

}  // namespace airplot

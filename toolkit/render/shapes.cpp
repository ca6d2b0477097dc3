// SPDX-License-Identifier: MIT
#include "toolkit/render/shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "toolkit/render/core_draw.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shape_raster.h"
#include "toolkit/render/shape_render.h"

namespace tilekit {
namespace {

// Arc angles are in 64ths of a degree.
constexpr int degrees = 64;

// The rectangle fill_rounded_rect last drew, so that the outline that usually follows an
// anti-aliased face (which carries its own border) is not drawn over it.
struct RememberedFill {
    // False until the first fill and again after each outline call, so one fill can hide at most
    // one outline.
    bool valid = false;
    // True only when render_face drew the fill; a plain fallback still needs its outline.
    bool anti_aliased = false;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Written by fill_rounded_rect and used up by stroke_rounded_rect. It holds coordinates but no
// drawable, so an outline has to come straight after its own fill for the match to mean anything.
RememberedFill remembered_fill;

// Moves a channel the share `t` of the way to 255: v = 100 with t = 0.2 gives 155 * 0.2 + 100 =
// 131. A `t` in 0..1 keeps the result in 0..255.
int channel_lighten(int v, double t) {
    return static_cast<int>(std::lround((255 - v) * t + v));
}
// Takes the share `t` off a channel: v = 100 with t = 0.22 gives 78.
int channel_darken(int v, double t) {
    return static_cast<int>(std::lround(v - v * t));
}

// The gradient is computed from Rgb values, so a style that holds only pixel values has to take
// the plain path.
bool face_is_anti_aliased(const Style& style) {
    return rounding_enabled() && style.has_rgb;
}

// Passes on the result of render_rounded_shape: on false the caller still has to draw the face by
// plain means.
bool render_face(Display* display, Drawable drawable, GC gc, const Style& style, int left, int top,
                 int right, int bottom, int radius, double shadow_factor) {
    const ShapeStyle& shape = shape_style();
    // One fill colour gives both ends of the gradient, lightened at the top and darkened at the
    // bottom; the border colour goes through unchanged.
    return render_rounded_shape(display, drawable, gc, left, top, right, bottom, radius,
                                lighten(style.fill_rgb, shape.lighten),
                                darken(style.fill_rgb, shape.darken), style.border_rgb,
                                shadow_factor);
}

// A negative size would reach the server as a huge unsigned one and paint far beyond the
// rectangle; such a rectangle is empty.
bool drawable_size(int width, int height) {
    // Zero passes: only a right or bottom edge that lies before its opposite edge is refused.
    return width >= 0 && height >= 0;
}

// Xlib keeps coordinates and sizes in 16 bits, as the protocol carries them.
XRectangle rectangle(int x, int y, int width, int height) {
    // The casts wrap rather than clamp (a width of 65546 would become 10), so values must already
    // fit 16 bits.
    return {static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(width),
            static_cast<unsigned short>(height)};
}

XSegment segment(int x1, int y1, int x2, int y2) {
    return {static_cast<short>(x1), static_cast<short>(y1), static_cast<short>(x2),
            static_cast<short>(y2)};
}

// The quarter circles of a face's corners, `d` across: top left, top right, bottom right and
// bottom left, in the order the plain fill and outline have always drawn them.
std::array<XArc, 4> corner_arcs(int left, int top, int right, int bottom, int d) {
    // X places an arc by the top left of its bounding box and counts angles counterclockwise from
    // three o'clock. Each arc sweeps 90 degrees, or 5760 units; the largest start, 270 degrees, is
    // 17280 and still fits a short.
    auto arc = [d](int x, int y, int from) {
        return XArc{static_cast<short>(x),
                    static_cast<short>(y),
                    static_cast<unsigned short>(d),
                    static_cast<unsigned short>(d),
                    static_cast<short>(from * degrees),
                    static_cast<short>(90 * degrees)};
    };
    // The boxes on the right and bottom start `d` before the edge: with right = 100 and d = 20
    // they span 80..100.
    return {arc(left, top, 90), arc(right - d, top, 0), arc(right - d, bottom - d, 270),
            arc(left, bottom - d, 180)};
}

void fill_plain(Display* display, Drawable drawable, GC gc, int left, int top, int right,
                int bottom) {
    if (!drawable_size(right - left, bottom - top)) return;
    core::fill_rectangle(display, drawable, gc, left, top, right - left, bottom - top);
}

void fill_plain_rounded(Display* display, Drawable drawable, GC gc, const Style& style, int left,
                        int top, int right, int bottom) {
    int width = right - left;
    int height = bottom - top;
    int r = style.arc_radius;
    // Set before the size check, so the GC ends up with the fill colour even when the rectangle is
    // empty.
    XSetForeground(display, gc, style.fill_pixel);
    if (!drawable_size(width, height)) return;
    // The strict comparison keeps both bars of the cross at least one pixel thick. At 40x20 a
    // radius of 9 leaves a bar 2 high, while 10 falls to the square-cornered fill.
    if (r > 0 && 2 * r < std::min(width, height)) {
        int d = 2 * r;
        // Two overlapping bars cover all but the corners: at 40x20 with r = 5 they are 30x20 and
        // 40x10, leaving four 5x5 squares to the arcs.
        const XRectangle cross[] = {rectangle(left + r, top, width - d, height),
                                    rectangle(left, top + r, width, height - d)};
        core::fill_rectangles(display, drawable, gc, cross, 2);
        const std::array<XArc, 4> corners = corner_arcs(left, top, right, bottom, d);
        core::fill_arcs(display, drawable, gc, corners.data(), 4);
    } else {
        core::fill_rectangle(display, drawable, gc, left, top, width, height);
    }
}

}  // namespace

// The basis is the larger of radius_base and the font height, capped by radius_limit, then scaled.
// With base 8, limit 12, a font height of 14 and scale 0.5 the radius is 6.
int corner_radius(int width, int height, int font_height) {
    const ShapeStyle& shape = shape_style();
    int basis = std::min(std::max(shape.radius_base, font_height), shape.radius_limit);
    // Either dimension alone is enough to make a face large.
    double factor = (height >= 90 || width >= 300) ? shape.large_scale : shape.small_scale;
    int radius = static_cast<int>(std::lround(basis * factor));
    // Two corners must fit along the shorter side, so a 100x10 face gets at most 5.
    radius = std::min(radius, std::min(width, height) / 2);
    // A negative size makes the cap above negative; the result is still never below 0.
    return std::max(radius, 0);
}

int face_reach_margin() {
    if (!rounding_enabled()) return 3;
    const ShapeStyle& shape = shape_style();
    // The offset may point either way, hence its absolute value: offset -4 with blur 6 gives 12.
    return std::abs(shape.shadow_offset) + shape.shadow_blur + 2;
}

int face_shadow_depth() {
    if (!rounding_enabled()) return 0;
    const ShapeStyle& shape = shape_style();
    return shadow_depth(shape.shadow_offset, shape.shadow_blur);
}

bool point_in_rounded_rect(int px, int py, int left, int top, int right, int bottom, int radius) {
    if (px < left || px > right || py < top || py > bottom) return false;
    if (!rounding_enabled() || radius <= 0) return true;
    // Passing the bounds test above proves left <= right and top <= bottom. Half the shorter side
    // then keeps each lower clamp bound at or below its upper one, which std::clamp requires.
    int r = std::min(radius, std::min(right - left, bottom - top) / 2);
    // The clamp finds the nearest point of the rectangle inset by `r`, so a difference is 0 along
    // the straight sides. In 0..100 with r = 10, point (2,2) gives 64 + 64 = 128 > 100 and is
    // outside; (3,3) gives 98 and is inside.
    long long dx = px - std::clamp(px, left + r, right - r);
    long long dy = py - std::clamp(py, top + r, bottom - r);
    return dx * dx + dy * dy <= static_cast<long long>(r) * r;
}

bool hit_test(const Widget& widget, int x, int y) {
    // No font is measured here: with a height of 0 the radius rests on radius_base, under the same
    // limit and scales.
    return point_in_rounded_rect(x, y, widget.left, widget.top, widget.right, widget.bottom,
                                 corner_radius(widget.width(), widget.height(), 0));
}

Rgb lighten(Rgb color, double t) {
    return {channel_lighten(color.red, t), channel_lighten(color.green, t),
            channel_lighten(color.blue, t)};
}

Rgb darken(Rgb color, double t) {
    return {channel_darken(color.red, t), channel_darken(color.green, t),
            channel_darken(color.blue, t)};
}

void fill_rounded_rect(Display* display, Drawable drawable, GC gc, const Style& style, int left,
                       int top, int right, int bottom) {
    // The && order matters: render_face paints, so it may run only once the style is known to
    // qualify. The shadow has half the strength draw_panel uses.
    bool anti_aliased =
        face_is_anti_aliased(style) &&
        render_face(display, drawable, gc, style, left, top, right, bottom,
                    corner_radius(right - left, bottom - top, font_height(style)), 0.5);
    // Recorded after a plain fill too, so that an older anti-aliased record of the same rectangle
    // cannot suppress the outline this one needs.
    remembered_fill = {true, anti_aliased, left, top, right, bottom};
    if (!anti_aliased) fill_plain_rounded(display, drawable, gc, style, left, top, right, bottom);
}

void stroke_rounded_rect(Display* display, Drawable drawable, GC gc, const Style& style, int left,
                         int top, int right, int bottom) {
    // The record is taken and cleared before any test, so a second outline of the same rectangle
    // is drawn.
    RememberedFill fill = remembered_fill;
    remembered_fill = {};
    // Only thin outlines are dropped, as the face's border stands in for them; a width of 2 or
    // more is still drawn over the face.
    if (fill.valid && fill.anti_aliased && fill.left == left && fill.top == top &&
        fill.right == right && fill.bottom == bottom &&
        (style.line_width == 0 || style.line_width == 1))
        return;
    int width = right - left;
    int height = bottom - top;
    // Colour and line width stay changed in the caller's GC after this call, even for an empty
    // rectangle.
    XSetForeground(display, gc, style.border_pixel);
    XGCValues values{};
    values.line_width = style.line_width;
    XChangeGC(display, gc, GCLineWidth, &values);
    if (!drawable_size(width, height)) return;
    int r = style.arc_radius;
    if (r <= 0) {
        core::draw_rectangle(display, drawable, gc, left, top, width, height);
        return;
    }
    int d = 2 * r;
    // The straight edges stop `r` short of each corner, where the arcs continue them.
    const XSegment edges[] = {
        segment(left + r, top, right - r, top), segment(right, top + r, right, bottom - r),
        segment(left, top + r, left, bottom - r), segment(left + r, bottom, right - r, bottom)};
    core::draw_segments(display, drawable, gc, edges, 4);
    const std::array<XArc, 4> corners = corner_arcs(left, top, right, bottom, d);
    core::draw_arcs(display, drawable, gc, corners.data(), 4);
}

void draw_panel(Display* display, Drawable drawable, GC gc, const Style& style, int left, int top,
                int right, int bottom) {
    // Success returns at once because the face carries its own border. Otherwise the fill and
    // outline pair below takes over.
    if (face_is_anti_aliased(style) &&
        render_face(display, drawable, gc, style, left, top, right, bottom,
                    corner_radius(right - left, bottom - top, font_height(style)), 1.0))
        return;
    fill_rounded_rect(display, drawable, gc, style, left, top, right, bottom);
    stroke_rounded_rect(display, drawable, gc, style, left, top, right, bottom);
}

void draw_button_face(Display* display, Drawable drawable, GC gc, const Style& style, int left,
                      int top, int right, int bottom) {
    const ShapeStyle& shape = shape_style();
    // Same basis as corner_radius, but with small_scale at any size, so a button 300 wide does not
    // switch to the large radius.
    int basis = std::min(std::max(shape.radius_base, font_height(style)), shape.radius_limit);
    int radius = static_cast<int>(std::lround(basis * shape.small_scale));
    radius = std::max(std::min(radius, std::min(right - left, bottom - top) / 2), 0);
    if (face_is_anti_aliased(style) &&
        render_face(display, drawable, gc, style, left, top, right, bottom, radius, 1.0))
        return;
    fill_rounded_rect(display, drawable, gc, style, left, top, right, bottom);
    stroke_rounded_rect(display, drawable, gc, style, left, top, right, bottom);
}

// A true result means the shape carries its own border. On false the rectangle was filled with the
// foreground already in `gc`, so the caller sets that beforehand; `rgb` affects only the
// anti-aliased path.
bool draw_plot_panel(Display* display, Drawable drawable, GC gc, const Style& style, Rgb rgb,
                     bool shaded, double shadow_factor, int left, int top, int right, int bottom,
                     bool white_means_style) {
    Rgb color = rgb;
    if (white_means_style) {
        if (!shape_style().enabled) {
            fill_plain(display, drawable, gc, left, top, right, bottom);
            return false;
        }
        // Only exact white is replaced; 254,255,255 stays as passed.
        if (shaded && style.has_rgb && color == Rgb{255, 255, 255}) color = style.fill_rgb;
    }
    if (rounding_enabled() && shaded) {
        const ShapeStyle& shape = shape_style();
        // Without style colours the border is derived from the face: a channel of 200 becomes 156.
        Rgb border = style.has_rgb ? style.border_rgb : darken(color, 0.22);
        int radius = corner_radius(right - left, bottom - top, font_height(style));
        if (render_rounded_shape(display, drawable, gc, left, top, right, bottom, radius,
                                 lighten(color, shape.lighten), darken(color, shape.darken), border,
                                 shadow_factor))
            return true;
    }
    fill_plain(display, drawable, gc, left, top, right, bottom);
    return false;
}

}  // namespace tilekit

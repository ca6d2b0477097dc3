// SPDX-License-Identifier: MIT
#include "toolkit/render/frame.h"

#include <algorithm>
#include <cstdint>

#include "toolkit/render/backdrop.h"
#include "toolkit/render/composed_shapes.h"
#include "toolkit/render/core_draw.h"
#include "toolkit/render/damage.h"
#include "toolkit/render/settings.h"

namespace tilekit {
namespace {

// Paints a window by clearing bands and drawing widgets over them, and keeps a server-side copy of
// the result so that an Expose can be answered without a repaint. frame_pass draws first and then
// refreshes this one shared BackBuffer; restore_on_expose copies from it, or returns false when it
// cannot serve the area. frame_pass takes no snapshot until restore_on_expose has set
// exposed_once. A change of window or size, or a gap seen by note_snapshot_gap, makes the buffer
// invalid until a snapshot copies everything again.
BackBuffer back_buffer_state;

}  // namespace

BackBuffer& back_buffer() {
    return back_buffer_state;
}

// For a 100 x 80 pixmap in dirty mode, an Expose at (-10, 70) of 30 x 20 is cut to x 0..20 and y
// 70..80, which gives a copy of 20 x 10 at (0, 70). A width or height of zero or less falls
// through to the whole pixmap.
ExposeCopy expose_copy(int mode, int pixmap_width, int pixmap_height, int x, int y, int width,
                       int height) {
    if (mode == render_dirty && width > 0 && height > 0) {
        // Wide arithmetic: the far edges of an odd rectangle must not wrap around.
        long long x0 = std::max(x, 0);
        long long y0 = std::max(y, 0);
        long long x1 = std::min<long long>(static_cast<long long>(x) + width, pixmap_width);
        long long y1 = std::min<long long>(static_cast<long long>(y) + height, pixmap_height);
        if (x0 >= x1 || y0 >= y1) return {};
        return {true, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                static_cast<int>(y1 - y0)};
    }
    return {true, 0, 0, pixmap_width, pixmap_height};
}

namespace {

PaintedBox band_left_by(const FrameScene& scene, const PixelBox& box) {
    PaintedBox step;
    step.box = box;
    if (scene.has_background) {
        step.kind = PaintedBox::Kind::solid;
        step.pixel = static_cast<std::uint32_t>(scene.background_pixel & 0xFFFFFFu);
    }
    return step;
}

// Zero width or height clears to the window's far edge, as XClearArea does.
PixelBox band_box(const XRectangle& band, int width, int height) {
    // A band at x 10 with width 0 in a window 300 wide ends at 300, so the recorded box matches
    // what the server clears.
    const int right = band.width ? band.x + band.width : width;
    const int bottom = band.height ? band.y + band.height : height;
    return {band.x, band.y, right, bottom};
}

void clear_bands(const FrameScene& scene, FrameBackdrop* frame) {
    for (const XRectangle& band : scene.clear_bands) {
        // Read before the clear, so that account_step gets the serial number of the clear itself.
        const unsigned long first_request = NextRequest(scene.display);
        XClearArea(scene.display, scene.window, band.x, band.y, band.width, band.height, False);
        if (!frame) continue;
        account_step(*frame, first_request, false);
        record_painted(*frame, band_left_by(scene, band_box(band, frame->width, frame->height)));
    }
}

// Copies into the back buffer what the frame can have changed, or the whole window while the
// buffer does not hold a complete frame.
void take_snapshot(const FrameScene& scene, const XWindowAttributes& attributes,
                   const FrameChanges& changes) {
    BackBuffer& buffer = back_buffer_state;
    if (render_mode() == render_immediate || !buffer.exposed_once) return;
    if (attributes.map_state != IsViewable) return;

    Display* display = scene.display;
    // A pixmap of the right size may still hold another window's frame; dropping valid forces a
    // whole copy below.
    if (buffer.pixmap_window != scene.window) {
        buffer.valid = false;
        buffer.pixmap_window = scene.window;
    }
    if (!buffer.pixmap || buffer.pixmap_width != attributes.width ||
        buffer.pixmap_height != attributes.height) {
        if (buffer.pixmap) XFreePixmap(display, buffer.pixmap);
        buffer.pixmap_width = attributes.width;
        buffer.pixmap_height = attributes.height;
        buffer.pixmap = XCreatePixmap(display, scene.window, attributes.width, attributes.height,
                                      attributes.depth);
        buffer.valid = false;
    }
    PixelBox copy{0, 0, buffer.pixmap_width, buffer.pixmap_height};
    // With a 200 x 100 buffer and a changed box from (150, 50) to (260, 90), the copy is 50 x 40
    // at (150, 50). Pixels outside the box are kept from the previous snapshot.
    if (buffer.valid && !changes.anywhere) copy = intersect(copy, changes.box);
    if (!copy.empty())
        XCopyArea(display, scene.window, buffer.pixmap, scene.gc, copy.left, copy.top, copy.width(),
                  copy.height(), copy.left, copy.top);
    // Set before the server has reported any covered parts; those arrive later as events, and
    // note_snapshot_gap then takes it back.
    buffer.valid = true;
}

}  // namespace

void frame_pass(const FrameScene& scene) {
    Display* display = scene.display;
    // Held for the whole frame, so that the bookkeeping sees no other thread's requests.
    XLockDisplay(display);
    // One look at the window serves every shape of the frame and the snapshot.
    XWindowAttributes attributes;
    // When this fails, the bands and widgets are still drawn, but no step is recorded and no
    // snapshot is taken.
    const bool sized = XGetWindowAttributes(display, scene.window, &attributes);
    if (sized) begin_backdrop(display, scene.window, attributes.width, attributes.height);
    clear_bands(scene, sized ? frame_backdrop(display, scene.window) : nullptr);
    for (Widget* widget : scene.widgets)
        if (widget) widget->draw();
    XFlush(display);
    // end_backdrop runs as an argument, so the recording begun above is closed even when
    // take_snapshot returns at once. The copy is queued after the drawing, and the server handles
    // requests in order, so it sees the finished frame.
    if (sized) take_snapshot(scene, attributes, end_backdrop());
    XUnlockDisplay(display);
}

bool paint_frame_into(const FrameScene& scene, Pixmap target, int width, int height) {
    Display* display = scene.display;
    if (!display || !target || width <= 0 || height <= 0 || !scene.has_background) return false;
    XLockDisplay(display);
    begin_backdrop(display, target, width, height);
    XGCValues saved;
    // The GC is shared with other drawing, so its foreground is put back once the fill is queued,
    // before the widgets draw.
    const bool restore = XGetGCValues(display, scene.gc, GCForeground, &saved);
    XSetForeground(display, scene.gc, scene.background_pixel);
    // The whole pixmap in the background: what clearing the bands leaves in the window.
    core::fill_rectangle(display, target, scene.gc, 0, 0, width, height);
    if (restore) XSetForeground(display, scene.gc, saved.foreground);
    for (Widget* widget : scene.widgets) {
        if (!widget) continue;
        const Window window = widget->window;
        // The widget is pointed at the pixmap for this one draw and back at its own window before
        // the next widget's turn.
        widget->window = target;
        widget->draw();
        widget->window = window;
    }
    XFlush(display);
    end_backdrop();
    XUnlockDisplay(display);
    return true;
}

bool restore_on_expose(Display* display, Window window, int x, int y, int width, int height) {
    BackBuffer& buffer = back_buffer_state;
    buffer.exposed_once = true;
    int mode = render_mode();
    // What cannot be served from here is repainted by the next damage-driven frame.
    const PixelBox exposed{
        x, y, static_cast<int>(std::min<long long>(static_cast<long long>(x) + width, 1 << 20)),
        static_cast<int>(std::min<long long>(static_cast<long long>(y) + height, 1 << 20))};
    if (mode == render_immediate || !buffer.valid || !buffer.pixmap ||
        window != buffer.pixmap_window) {
        add_damage(window, exposed);
        return false;
    }
    int window_width = 0, window_height = 0;
    if (!known_window_size(window, window_width, window_height)) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes)) return false;
        window_width = attributes.width;
        window_height = attributes.height;
    }
    if (window_width != buffer.pixmap_width || window_height != buffer.pixmap_height) {
        buffer.valid = false;
        add_damage(window, exposed);
        return false;
    }
    ExposeCopy copy =
        expose_copy(mode, buffer.pixmap_width, buffer.pixmap_height, x, y, width, height);
    if (copy.copy)
        XCopyArea(display, buffer.pixmap, window, quiet_copy_gc(display, window), copy.x, copy.y,
                  copy.width, copy.height, copy.x, copy.y);
    XFlush(display);
    return true;
}

// A GraphicsExpose names the destination of the copy, so the pixmap as drawable marks a snapshot.
// The same event for a copy into a window returns false and leaves the buffer as it is.
bool note_snapshot_gap(const XEvent& event) {
    BackBuffer& buffer = back_buffer_state;
    if (event.type != GraphicsExpose || !buffer.pixmap ||
        event.xgraphicsexpose.drawable != buffer.pixmap)
        return false;
    buffer.valid = false;
    return true;
}

void reset_back_buffer() {
    back_buffer_state = BackBuffer{};
}

}  // namespace tilekit

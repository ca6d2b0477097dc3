// SPDX-License-Identifier: MIT
#include "toolkit/render/frame.h"

#include <algorithm>

#include "toolkit/render/settings.h"

namespace tilekit {
namespace {

BackBuffer back_buffer_state;

}  // namespace

BackBuffer& back_buffer() {
    return back_buffer_state;
}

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

void frame_pass(const FrameScene& scene) {
    Display* display = scene.display;
    for (const XRectangle& band : scene.clear_bands)
        XClearArea(display, scene.window, band.x, band.y, band.width, band.height, False);
    for (Widget* widget : scene.widgets)
        if (widget) widget->draw();
    XFlush(display);

    BackBuffer& buffer = back_buffer_state;
    if (render_mode() == render_immediate || !buffer.exposed_once) return;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, scene.window, &attributes)) return;
    if (attributes.map_state != IsViewable) return;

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
    XCopyArea(display, scene.window, buffer.pixmap, scene.gc, 0, 0, buffer.pixmap_width,
              buffer.pixmap_height, 0, 0);
    buffer.valid = true;
}

bool restore_on_expose(Display* display, Window window, int x, int y, int width, int height) {
    BackBuffer& buffer = back_buffer_state;
    buffer.exposed_once = true;
    int mode = render_mode();
    if (mode == render_immediate || !buffer.valid || !buffer.pixmap ||
        window != buffer.pixmap_window)
        return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    if (attributes.width != buffer.pixmap_width || attributes.height != buffer.pixmap_height) {
        buffer.valid = false;
        return false;
    }
    ExposeCopy copy =
        expose_copy(mode, buffer.pixmap_width, buffer.pixmap_height, x, y, width, height);
    if (copy.copy) {
        GC gc = DefaultGC(display, DefaultScreen(display));
        XCopyArea(display, buffer.pixmap, window, gc, copy.x, copy.y, copy.width, copy.height,
                  copy.x, copy.y);
    }
    XFlush(display);
    return true;
}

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

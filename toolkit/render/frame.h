// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "toolkit/render/rgb.h"
#include "toolkit/render/widget.h"

namespace tilekit {

// The last finished frame, held server-side outside immediate mode.
struct BackBuffer {
    Pixmap pixmap = 0;
    int pixmap_width = 0;
    int pixmap_height = 0;
    Window pixmap_window = 0;
    bool valid = false;
    bool exposed_once = false;  // no snapshot is taken before the first Expose
};

BackBuffer& back_buffer();

// What one frame pass repaints: the bands cleared first, then the widgets in drawing order.
struct FrameScene {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;  // the screen's default GC
    // The window's background, which clearing a band leaves there. Without it the shapes
    // cannot count on the bands and read back what lies behind them.
    bool has_background = false;
    unsigned long background_pixel = 0;
    Rgb background_rgb;  // the same colour as red, green and blue
    std::vector<XRectangle> clear_bands;
    std::vector<Widget*> widgets;
};

// Repaints the window and, outside immediate mode, refreshes the back buffer: the whole window
// until it holds a complete frame, from then on only what the frame can have changed.
void frame_pass(const FrameScene& scene);

// Paints what frame_pass paints into `target`, a pixmap of the window's depth and of `width` x
// `height`, as a wholly visible window would show it: the background first (which is what the
// cleared bands show), then every widget drawn into the pixmap instead of the window. The window
// and the back buffer are left alone. False, with nothing painted, without a background or a
// target.
bool paint_frame_into(const FrameScene& scene, Pixmap target, int width, int height);

// True when the exposed area was repaired from the back buffer; false asks for a frame pass.
bool restore_on_expose(Display* display, Window window, int x, int y, int width, int height);

// A snapshot copies only what the window shows; parts covered by other windows or off the
// screen come back as GraphicsExpose events on the pixmap. True when `event` is one of those:
// the back buffer is then no longer valid, so that the next Expose repaints.
bool note_snapshot_gap(const XEvent& event);

// The part of the back buffer that an Expose of (x, y, width, height) copies back: in dirty
// mode the rectangle clipped to the pixmap (copy false when nothing is left), otherwise the
// whole pixmap.
struct ExposeCopy {
    bool copy = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const ExposeCopy&, const ExposeCopy&) = default;
};
ExposeCopy expose_copy(int mode, int pixmap_width, int pixmap_height, int x, int y, int width,
                       int height);

// Tests only: forget the back buffer (without freeing the pixmap).
void reset_back_buffer();

}  // namespace tilekit

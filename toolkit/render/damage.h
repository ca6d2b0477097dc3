// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <vector>

#include "toolkit/render/backdrop.h"
#include "toolkit/render/frame.h"

namespace tilekit {

// Disjoint boxes, within `bounds`, that cover the parts of `boxes` inside it; their bounding
// box alone when more than `limit` would be needed. Needs no server.
std::vector<PixelBox> disjoint_cover(const std::vector<PixelBox>& boxes, const PixelBox& bounds,
                                     std::size_t limit = 32);

// The window's size, as its creation and then each ConfigureNotify give it: frames and
// Exposes then need not ask the server.
void note_window_size(Window window, int width, int height);
// False when no size was noted for `window`.
bool known_window_size(Window window, int& width, int& height);

// Asks the next damage-driven frame of `window` to repaint `box` (an Expose, for one).
void add_damage(Window window, const PixelBox& box);

// The frame pass that draws only what changed. A widget is redrawn when its look or its
// reach changed since it last drew, or when it meets a damaged box; every redrawn box is
// first filled with the window's background and then painted by the widgets that reach it,
// in their order, clipped to it, so that its pixels are those of a whole new frame. Outside
// immediate mode the frame is painted into the back buffer, and only the boxes it changed
// are copied to the window (without graphics exposures); a widget's overlay that changed
// alone is put back over a saved copy of what lies under it. Nothing changed: no request.
// Needs a scene with its background.
void damage_frame_pass(const FrameScene& scene);

// What the last damage-driven frame did, for tests and benchmarks: the widgets whose pixels it
// moved, and the area it painted (each box once, whatever overlaps).
struct DamageFrameRecord {
    std::vector<const Widget*> scrolled;
    long long painted_pixels = 0;
};
const DamageFrameRecord& last_damage_frame();

// Tests only: forget the widgets' looks, the noted sizes and the saved overlays (without
// freeing their pixmaps).
void reset_damage_state();

}  // namespace tilekit

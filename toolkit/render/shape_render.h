#pragma once

#include <X11/Xlib.h>

#include <cstddef>

#include "toolkit/render/rgb.h"

namespace tilekit {

// Draws an anti-aliased rounded rectangle with gradient, border and drop shadow over what the
// drawable shows. False when nothing was drawn and the caller must use its plain fallback.
bool render_rounded_shape(Display* display, Drawable drawable, GC gc, int left, int top, int right,
                          int bottom, int radius, Rgb top_rgb, Rgb bottom_rgb, Rgb border_rgb,
                          double shadow_factor);

std::size_t shape_cache_size();
void reset_shape_cache();

}  // namespace tilekit

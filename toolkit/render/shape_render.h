// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>

#include "toolkit/render/rgb.h"
#include "toolkit/render/shape_raster.h"

namespace tilekit {

// Draws an anti-aliased rounded rectangle with gradient, border and drop shadow over what the
// drawable shows. False when nothing was drawn and the caller must use its plain fallback.
bool render_rounded_shape(Display* display, Drawable drawable, GC gc, int left, int top, int right,
                          int bottom, int radius, Rgb top_rgb, Rgb bottom_rgb, Rgb border_rgb,
                          double shadow_factor);

// The client-side half of the renderer: the shape, from (src_x, src_y) of its image on, over the
// pixels read back into `window`, as 0x00RRGGBB words of the window image's size into `out`.
void composite_shape_over(const ShapeImage& shape, int src_x, int src_y, XImage* window,
                          std::uint32_t* out);

std::size_t shape_cache_size();
void reset_shape_cache();

}  // namespace tilekit

// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "toolkit/render/backdrop.h"
#include "toolkit/render/shape_raster.h"

namespace tilekit {

// The shape whose image's top-left pixel lies at (origin_x, origin_y), over the backdrop
// `cells`, for the drawable pixels of `clip`: 0x00RRGGBB words of clip's size, row by row.
// Pixels of the clip outside every cell must be opaque in the shape. Needs no server.
void compose_over_cells(const ShapeImage& shape, int origin_x, int origin_y, const PixelBox& clip,
                        const std::vector<BackdropCell>& cells, std::uint32_t* out);

// Puts `shape` composed over the known backdrop `cells` into `clip` of `drawable`. Every
// composition is kept in a server pixmap under all it depends on (the display, the shape, the
// clip and the backdrop's cells), so that drawing it again is one XCopyArea and sends no image.
// The pixels now at `clip`, or nullptr when the display cannot take the image (nothing drawn).
std::shared_ptr<const ComposedPixels> put_composed_shape(Display* display, Drawable drawable,
                                                         const ShapeImage& shape, int origin_x,
                                                         int origin_y, const PixelBox& clip,
                                                         const std::vector<BackdropCell>& cells);

// The server pixmap that put_composed_shape copies from (made and kept as it does), of the
// clip's size, for a caller that uses it otherwise (as a tile); 0 when the display cannot take
// the image.
Pixmap composed_shape_pixmap(Display* display, Drawable drawable, const ShapeImage& shape,
                             int origin_x, int origin_y, const PixelBox& clip,
                             const std::vector<BackdropCell>& cells);

// At most this many compositions are kept, with at most this many pixels between them: one
// more empties the cache first. Like the shape images, they are kept whatever
// TILEKIT_NO_CACHE says.
inline constexpr std::size_t composed_shape_limit = 256;
inline constexpr std::size_t composed_pixel_limit = std::size_t{1} << 24;

// Clips the copies of the compositions on `display` to `boxes` (none: no clip), as a frame
// that draws only part of its drawable clips its own GC.
void clip_composed_copies(Display* display, Drawable drawable, const std::vector<PixelBox>& boxes);

// The copying GC the compositions are put with, clipped as clip_composed_copies last said;
// sends no GraphicsExpose or NoExpose; kept until the display closes.
GC composed_copy_gc(Display* display, Drawable drawable);

// A plain copying GC on `display` that is never clipped and sends no GraphicsExpose or
// NoExpose; kept until the display closes.
GC quiet_copy_gc(Display* display, Drawable drawable);

std::size_t composed_shape_count();
// Frees the pixmaps of every composition kept.
void reset_composed_shapes();

}  // namespace tilekit

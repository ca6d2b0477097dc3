// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tilekit {

// Where the bytes of one 32-bit pixel sit: LSBFirst images keep blue in the first byte,
// MSBFirst images in the last.
enum class PixelByteOrder { lsb_first, msb_first };

// Red, green and blue (rows top to bottom, 3 bytes a pixel) of a 32-bit Z-pixmap whose pixel
// values hold red in bits 16..23, green in 8..15 and blue in 0..7; the top byte and the padding
// at the end of each row are ignored. `rgb` is resized to width x height x 3. Returns true when
// any byte of any pixel is non-zero.
bool convert_pixels_32(const std::uint8_t* data, int width, int height, int bytes_per_line,
                       PixelByteOrder order, std::vector<std::uint8_t>& rgb);

// The same for any image, one XGetPixel at a time; needs no server.
bool convert_image_by_get_pixel(XImage* image, std::vector<std::uint8_t>& rgb);

// convert_pixels_32 where the image is a 32 bits-per-pixel Z-pixmap, else the XGetPixel loop.
bool convert_image(XImage* image, std::vector<std::uint8_t>& rgb);

// Photographs `window` into an uncompressed PNG at `path`, in the window's size at this moment
// (`fallback_width` x `fallback_height` when its attributes cannot be had). Up to three reads,
// each after XSync and 300 ms, until one is not entirely black. On false `error` reads
// "XGetImage failed", "screenshot is solid black after retries" or the PNG writer's error. The
// caller holds the display lock when other threads share the connection.
bool capture_window(Display* display, Window window, int fallback_width, int fallback_height,
                    const std::string& path, std::string& error);

}  // namespace tilekit

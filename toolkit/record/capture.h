// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/record/frame_source.h"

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

// Where red, green and blue sit in the pixel values of a TrueColor or DirectColor visual.
struct ChannelMasks {
    unsigned long red = 0;
    unsigned long green = 0;
    unsigned long blue = 0;
};

// The layout convert_pixels_32 and convert_image_by_get_pixel take for granted.
inline constexpr ChannelMasks masks_24_bit{0xFF0000, 0x00FF00, 0x0000FF};

// One channel's field: the value is (pixel & mask) >> shift, from 0 to `largest`.
struct ChannelField {
    int shift = 0;
    unsigned long largest = 0;  // 0: no such channel, which then reads 0
};

struct PixelLayout {
    ChannelField red, green, blue;
};

PixelLayout pixel_layout(const ChannelMasks& masks);

// The 8-bit value of a field's value: scaled so that 0 and `largest` become 0 and 255,
// rounded to the nearest. Exact for fields of 5, 6, 8 and 10 bits.
std::uint8_t scale_to_byte(unsigned long value, unsigned long largest);

// Red, green and blue of one pixel value; returns whether any of the three is non-zero.
bool pixel_to_rgb(unsigned long pixel, const PixelLayout& layout, std::uint8_t* rgb);

// Any image whose pixel values hold the channels at `masks`, one XGetPixel at a time; needs no
// server. Returns true when any byte is non-zero.
bool convert_image_by_masks(XImage* image, const ChannelMasks& masks,
                            std::vector<std::uint8_t>& rgb);

// The colour a colormap shows for one pixel value.
struct PixelColour {
    unsigned long pixel = 0;
    std::uint8_t red = 0, green = 0, blue = 0;
};

// The distinct pixel values of `image`, ascending.
std::vector<unsigned long> distinct_pixels(XImage* image);

// `image` through a table of the colours its pixel values show, sorted by pixel value; a value
// missing from the table reads black. Returns true when any byte is non-zero.
bool convert_image_by_table(XImage* image, const std::vector<PixelColour>& colours,
                            std::vector<std::uint8_t>& rgb);

// `image`, fetched from a drawable of `visual`, as the colours it shows: TrueColor and
// DirectColor by the visual's own masks (convert_image for the usual 24-bit layout), every
// other class through `colormap`, whose entries for the image's distinct pixel values are
// asked for once. Returns true when any byte is non-zero; nothing can be drawn without a
// colormap for a class that needs one.
bool convert_image_for_visual(Display* display, XImage* image, const Visual* visual,
                              Colormap colormap, std::vector<std::uint8_t>& rgb);

// Photographs `window` into an uncompressed PNG at `path`, in the window's size at this moment
// (`fallback_width` x `fallback_height` when its attributes cannot be had), in the colours of
// its own visual and colormap (the screen's default ones without attributes). With `paint` the
// picture is the frame it paints off screen, whole whatever covers the window or lies off the
// screen; without it the window is read back, which the server allows only while all of it is
// on the screen. Up to three pictures, each after XSync and 300 ms, until one is not entirely
// black. On false `error` reads "XGetImage failed", "screenshot is solid black after retries"
// or the PNG writer's error. The caller holds the display lock when other threads share the
// connection.
bool capture_window(Display* display, Window window, int fallback_width, int fallback_height,
                    const std::string& path, std::string& error, const FramePainter& paint = {});

}  // namespace tilekit

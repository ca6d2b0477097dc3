// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "toolkit/render/rgb.h"

namespace tilekit {

// Pixel for the 0..255 channels on the screen's default colormap; the screen's black pixel
// when the server cannot allocate it (not remembered, so the next call asks again).
unsigned long alloc_color(Display* display, int screen, int red, int green, int blue);
unsigned long alloc_color(Display* display, int screen, Rgb color);

// On a TrueColor visual whose masks carry bits_per_rgb bits each, the pixel the server's
// XAllocColor gives for the 16-bit channels: each channel's top bits in its mask. False on any
// other visual, which must ask the server.
bool true_color_pixel(const Visual* visual, unsigned short red, unsigned short green,
                      unsigned short blue, unsigned long& pixel);

// The loaded font, or nullptr; an empty name makes no request. A pattern gets the font the
// server picks for it, without Xlib's locale database.
XFontStruct* load_font(Display* display, const std::string& name);

// Width in pixels; 8 per byte without a font.
int text_width(XFontStruct* font, std::string_view text);

// False when TILEKIT_NO_CACHE was "1" or "on" at the first call of the three operations.
bool caches_enabled();

std::size_t color_cache_size();
std::size_t font_cache_size();
std::size_t text_width_cache_size();

// Empties the three caches and forgets the TILEKIT_NO_CACHE decision (the process empties
// them by itself at exit).
void reset_caches();

}  // namespace tilekit

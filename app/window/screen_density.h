// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace airplot {

// The density the window's measures are designed for.
inline constexpr double reference_dpi = 96.0;
// The default font's pixel size at the reference density.
inline constexpr int reference_font_pixels = 13;

// The screen's dots per inch: the Xft.dpi resource's value when it is a number above 0
// (`xft_dpi` may be null), else from the screen's width in pixels and millimetres, else the
// reference density.
double screen_dpi(const char* xft_dpi, int width_pixels, int width_millimetres);

// How much the layout and the text grow at `dpi`: 1 up to about the reference density, then in
// quarter steps (2 at 192 dpi).
double density_scale(double dpi);

// The pixel size among `available` (the sizes the server lists) closest to `wanted` without
// passing it; the smallest when all pass it; `wanted` when none is listed.
int nearest_font_size(const std::vector<int>& available, int wanted);

// The pixel sizes in core font names like "-misc-fixed-medium-r-normal--20-200-75-75-c-100-...".
std::vector<int> font_pixel_sizes(const std::vector<std::string>& names);

// The core font names to try, in order, for text at `scale`: at 1 the classic three; larger,
// the fixed font of the nearest listed size first.
std::vector<std::string> font_names_for_scale(double scale, const std::vector<int>& available);

// The density scale of `display`'s `screen` (Xft.dpi from the resource manager, else the
// screen's size).
double display_scale(Display* display, int screen);

// The pixel sizes the server lists for the fixed font.
std::vector<int> listed_fixed_sizes(Display* display);

}  // namespace airplot

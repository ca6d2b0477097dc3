// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include "toolkit/render/rgb.h"
#include "toolkit/render/style.h"
#include "toolkit/render/widget.h"

namespace tilekit {

int corner_radius(int width, int height, int font_height);

// How far past its rectangle a face can paint: its drop shadow while rounding is on, else the
// plain outline.
int face_reach_margin();

// The rows under a face that its shadow can darken while rounding is on (none while off).
int face_shadow_depth();

// Edges count as inside; corners are cut only while rounding is on.
bool point_in_rounded_rect(int px, int py, int left, int top, int right, int bottom, int radius);

bool hit_test(const Widget& widget, int x, int y);

Rgb lighten(Rgb color, double t);
Rgb darken(Rgb color, double t);

// A face with a light shadow; plain rounded fill as fallback.
void fill_rounded_rect(Display* display, Drawable drawable, GC gc, const Style& style, int left,
                       int top, int right, int bottom);

// The plain outline; skipped right after an anti-aliased fill of the same rectangle.
void stroke_rounded_rect(Display* display, Drawable drawable, GC gc, const Style& style, int left,
                         int top, int right, int bottom);

void draw_panel(Display* display, Drawable drawable, GC gc, const Style& style, int left, int top,
                int right, int bottom);

void draw_button_face(Display* display, Drawable drawable, GC gc, const Style& style, int left,
                      int top, int right, int bottom);

// True when drawn anti-aliased, so that the caller skips its rectangular frame.
bool draw_plot_panel(Display* display, Drawable drawable, GC gc, const Style& style, Rgb rgb,
                     bool shaded, double shadow_factor, int left, int top, int right, int bottom,
                     bool white_means_style);

}  // namespace tilekit

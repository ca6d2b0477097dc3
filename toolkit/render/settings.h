// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "toolkit/render/rgb.h"

namespace tilekit {

struct Theme;

enum RenderMode : int {
    render_immediate = 0,
    render_dirty = 1,
    render_retained = 2,
};

// The process-wide render mode, for reading and writing. The first call takes the default
// from TILEKIT_RENDER_MODE ("immediate", "dirty", anything else retained), once even when two
// threads ask at the same moment.
int& render_mode();

// Raised by --prerender and --render-mode prerender.
bool& prerender_switch();

struct ShapeStyle {
    bool enabled = false;
    int radius_base = 16;
    int radius_limit = 40;
    double large_scale = 1.1;
    double small_scale = 0.5;
    double text_padding_scale = 0.9;
    int border_width = 1;
    int shadow_offset = 6;
    int shadow_blur = 16;
    double shadow_alpha = 0.45;  // 0.45 dark theme, 0.18 light theme
    double lighten = 0.07;
    double darken = 0.05;
    Rgb backdrop_rgb{13, 17, 23};  // assumed behind a shape when the window cannot be read
};

ShapeStyle& shape_style();

// Switches rounded shapes on for `theme` (nullptr leaves them off), unless TILEKIT_ROUNDED
// is "0" or "off".
void apply_shape_style(const Theme* theme);

// The drawing settings a parsed command line asks for: the --render-mode value (empty when none
// was given; "prerender" and `prerender` both mean retained with the prerender switch raised)
// over TILEKIT_RENDER_MODE's default, and the shape style of `theme`.
void apply_drawing_settings(std::string_view render_mode_arg, bool prerender, const Theme* theme);

// TILEKIT_ROUNDED is exactly "0" or "off"; read again at every call.
bool rounding_switched_off();

// shape_style().enabled and not rounding_switched_off().
bool rounding_enabled();

// Tests only: forget the render mode, lower the prerender switch, restore the ShapeStyle.
void reset_drawing_settings();

}  // namespace tilekit

// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "app/cli/program_inputs.h"
#include "toolkit/options/options.h"
#include "toolkit/render/rgb.h"
#include "toolkit/render/style.h"
#include "toolkit/render/theme.h"

namespace airplot {

// The window and the drawing state shared by the layout, the event loop and the widgets;
// created once at start-up and kept for the run.
struct AppWindow {
    Display* display = nullptr;
    int screen = 0;
    Window window = 0;
    GC gc = nullptr;  // the screen's default GC, shared by every widget
    Atom delete_window = 0;
    unsigned long background_pixel = 0;  // the window's background, which clearing leaves
    tilekit::Rgb background_rgb;         // the same colour as red, green and blue
    tilekit::StyleSet styles;
    double scale = 1.0;  // the layout's and the text's growth for the screen's density
};

// The single instance of the running program.
AppWindow& app_window();

inline constexpr long window_event_mask = KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                                          PointerMotionMask | ExposureMask | StructureNotifyMask;
inline constexpr std::array<const char*, 3> default_font_names = {
    "-misc-fixed-medium-r-normal--13-*", "fixed", "helvetica"};

struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// Fullscreen: the screen less the border on each side; else (20, 20) with the --geometry size,
// 960 x 680 (times `scale`) where it was not given.

// The scale of the window's first size and layout: the screen's density scale, lowered where
// the default window at that scale would pass 90% of the screen's width or height (never below
// 1); the density scale itself with --geometry or --fullscreen, which give the size.
double first_window_scale(const tilekit::CommonOptions& options, int screen_width,
                          int screen_height, double scale);
inline constexpr double largest_screen_share = 0.9;
WindowRect window_rect(const tilekit::CommonOptions& options, int screen_width, int screen_height,
                       double scale = 1.0);

// An 8-bit colour channel as the 16-bit value of an XColor (255 becomes 65535).
unsigned short color_channel_16(int channel);

// The four colours of the "default" style, in Style order: fill, active, border, text.
struct DefaultStyleColors {
    tilekit::Rgb fill;
    tilekit::Rgb active;
    tilekit::Rgb border;
    tilekit::Rgb text;
};
DefaultStyleColors default_style_colors(const tilekit::Theme* theme);

// The "default" style for `theme` (nullptr: the fixed greys) with `font`, its colours allocated
// on the display's screen.
tilekit::Style make_default_style(Display* display, int screen, const tilekit::Theme* theme,
                                  XFontStruct* font);

// The window's font for text at `scale`: the fixed font of the nearest listed size first
// where the scale is above 1, then the classic three; none (and the failure line on `out`)
// when no name loads. Kept in the process-wide font cache.
XFontStruct* load_window_font(Display* display, double scale, std::FILE* out = stdout);

// "Failed to load any font (tried: a, b, c)\n".
std::string font_failure_line(const std::vector<std::string>& tried);

// Index of the first style named `name`, else 0.
int style_index(const tilekit::StyleSet& styles, const std::string& name);

// The ClientMessage with which the window manager asks to close the window.
bool is_delete_window(const XEvent& event, Atom delete_window);

// Opens the display and creates, names and maps the window, then builds the "default" style
// (a font failure line goes to `out`). False when the display cannot be opened; nothing is
// printed then. With --prerender the window is left unmapped for map_app_window.
bool open_app_window(const tilekit::CommonOptions& options, AppWindow& app,
                     std::FILE* out = stdout);

// With --prerender: maps the window once its first frame is painted into the back buffer, so
// that the caches are warm and its first Expose only copies that frame. Else nothing (the
// window is mapped already).
void map_app_window(AppWindow& app);

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/xvfb.h"
#include "toolkit/render/style.h"
#include "toolkit/render/theme.h"

namespace testing_support {

// A mapped, exposed window on a private server with a style set, for drawing tests.
struct WidgetWindow {
    Display* display = nullptr;
    int screen = 0;
    Window window = 0;
    GC gc = nullptr;  // the screen's default GC, as the program uses it
    tilekit::StyleSet styles;

    // nullptr when no server or window could be had.
    static std::unique_ptr<WidgetWindow> open(XvfbServer& server, int width = 960, int height = 680,
                                              std::uint32_t background_rgb = 0xFFFFFF);
    ~WidgetWindow();

    // Appends a "default" style as the program builds it: theme surface/border/foreground
    // colours, or the fixed greys without a theme; font "fixed" unless `font_name` says other.
    void add_default_style(const tilekit::Theme* theme, const std::string& font_name = "fixed");

    // Fills the whole window with `rgb` (0xRRGGBB) and waits until the server has done it.
    void fill(std::uint32_t rgb);

    // 0xRRGGBB of one window pixel, after an XSync.
    std::uint32_t pixel(int x, int y);
};

}  // namespace testing_support

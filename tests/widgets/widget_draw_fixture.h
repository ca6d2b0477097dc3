// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "tests/support/region_capture.h"
#include "tests/support/widget_window.h"
#include "tests/support/xvfb.h"
#include "toolkit/options/options.h"
#include "toolkit/render/caches.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shape_render.h"

namespace widget_drawing {

inline std::uint32_t hex(tilekit::Rgb c) {
    return (std::uint32_t(c.red) << 16) | (std::uint32_t(c.green) << 8) | std::uint32_t(c.blue);
}

// A fresh window on the shared 24-bit server for every test. Caches are emptied around each
// test because a new connection may reuse the address of a closed one, and cached fonts and
// colours belong to the connection that made them.
class WidgetDrawTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tilekit::reset_caches();
        tilekit::reset_shape_cache();
        testing_support::XvfbServer& server = testing_support::shared_xvfb();
        REQUIRE_XVFB(server);
        win = testing_support::WidgetWindow::open(server);
        ASSERT_NE(win, nullptr);
    }

    void TearDown() override {
        tilekit::set_current_theme(nullptr);
        tilekit::reset_drawing_settings();
        win.reset();
        tilekit::reset_caches();
        tilekit::reset_shape_cache();
    }

    // Starts a case: nullptr gives no theme, rounding off and plain faces; a theme also
    // switches rounding on. The window is filled white and holds only the default style.
    void use_theme(const char* name) {
        tilekit::reset_drawing_settings();
        theme = name ? tilekit::find_theme(name) : nullptr;
        tilekit::set_current_theme(theme);
        tilekit::apply_shape_style(theme);
        win->styles.styles.clear();
        win->add_default_style(theme);
        win->fill(0xFFFFFF);
    }

    static const char* theme_label(const char* name) { return name ? name : "no theme"; }

    const tilekit::Style& style() const { return win->styles.styles.front(); }

    testing_support::Region capture(int x, int y, int width, int height) {
        return testing_support::capture_region(win->display, win->window, x, y, width, height);
    }

    // Draws `text` as the widgets do, in `pixel`, with the default style's font.
    void draw_string(int x, int baseline, const std::string& text, unsigned long pixel) {
        XSetFont(win->display, win->gc, style().font->fid);
        XSetForeground(win->display, win->gc, pixel);
        XDrawString(win->display, win->window, win->gc, x, baseline, text.data(),
                    static_cast<int>(text.size()));
    }

    std::unique_ptr<testing_support::WidgetWindow> win;
    const tilekit::Theme* theme = nullptr;
};

}  // namespace widget_drawing

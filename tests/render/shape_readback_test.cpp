// SPDX-License-Identifier: MIT
// The renderer's read-back shortcuts against a real server: large panels read back only the
// bands around their opaque middle and fill its single-coloured rows, and transparent edges
// are skipped. Whatever the path, the window must end up exactly as the shape composed over
// what it showed before.
#include <gtest/gtest.h>
// Xlib after GoogleTest: its None and Bool macros would break GoogleTest's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "tests/support/region_capture.h"
#include "tests/support/widget_window.h"
#include "tests/support/xvfb.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shape_raster.h"
#include "toolkit/render/shape_render.h"
#include "toolkit/render/theme.h"

namespace {

namespace ts = testing_support;
using tilekit::Rgb;

// The cases below are placed against this size: 300 + 920 runs past the right edge and 250 + 216
// past the bottom one. Changing it changes which edges cut a shape.
constexpr int kWidth = 1000;
constexpr int kHeight = 420;

// Different in every pixel and in every channel, so that a shifted or swapped copy shows.
std::uint32_t pattern(int x, int y) {
    // Each channel wraps at 256, so the pattern repeats every 256 pixels both ways. Pixel (40, 2)
    // gives red 280 & 255 = 24, green 10 and blue 46, that is 0x180A2E.
    return static_cast<std::uint32_t>(((x * 7) & 255) << 16 | ((y * 5) & 255) << 8 |
                                      ((x + 3 * y) & 255));
}

void paint_pattern(ts::WidgetWindow& w) {
    // One 32-bit word per pixel with no gap between rows, which matches the pad of 32 and the line
    // length of 0 (computed by Xlib) passed to XCreateImage.
    std::vector<std::uint32_t> words(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            words[static_cast<std::size_t>(y) * kWidth + x] = pattern(x, y);
    XImage* image = XCreateImage(w.display, DefaultVisual(w.display, w.screen),
                                 DefaultDepth(w.display, w.screen), ZPixmap, 0,
                                 reinterpret_cast<char*>(words.data()), kWidth, kHeight, 32, 0);
    ASSERT_NE(image, nullptr);
    // Declares how the words lie in memory, which is right for a little-endian host. Xlib swaps
    // the bytes itself if the server wants another order.
    image->byte_order = LSBFirst;
    XPutImage(w.display, w.window, w.gc, image, 0, 0, 0, 0, kWidth, kHeight);
    // The vector owns the pixels. XDestroyImage frees whatever data points to, so the pointer has
    // to be cleared first.
    image->data = nullptr;
    XDestroyImage(image);
    XSync(w.display, False);
}

// The settings, the shape cache and the style belong to the whole process, so they are reset on
// both sides of a test and no result depends on what ran before.
class ShapeReadBack : public testing::Test {
  protected:
    void SetUp() override {
        tilekit::reset_drawing_settings();
        tilekit::reset_shape_cache();
        unsetenv("TILEKIT_ROUNDED");
        tilekit::apply_shape_style(tilekit::find_theme("nord"));
    }
    void TearDown() override {
        tilekit::reset_shape_cache();
        tilekit::reset_drawing_settings();
    }
};

TEST_F(ShapeReadBack, EveryPathGivesTheShapeOverWhatWasThere) {
    ts::XvfbServer& server = ts::shared_xvfb(24);
    REQUIRE_XVFB(server);
    std::unique_ptr<ts::WidgetWindow> w = ts::WidgetWindow::open(server, kWidth, kHeight);
    ASSERT_TRUE(w);
    // The position and size describe the face alone; the shadow margin comes on top. Right and
    // bottom are derived as left + width and top + height.
    struct Case {
        const char* what;
        int left, top, width, height, radius;
        double shadow_factor;
        Rgb top_rgb, bottom_rgb;
    };
    const Rgb gray_top{73, 79, 94}, gray_bottom{56, 63, 78};
    // The two greys differ by at most 17 steps per channel, so a gradient over 216 rows has runs
    // of rows in one colour. In the narrow case, two radii of 18 leave only 4 of the 40 columns
    // between the corners.
    const Case cases[] = {
        {"chart panel: banded, flat rows filled", 24, 84, 920, 216, 18, 1.0, gray_top, gray_bottom},
        {"one colour top to bottom", 30, 60, 900, 300, 18, 1.0, gray_top, gray_top},
        {"a steep gradient: a new colour every row",
         30,
         60,
         900,
         300,
         10,
         1.0,
         {250, 0, 0},
         {0, 0, 250}},
        {"no shadow", 40, 40, 700, 300, 18, 0.0, gray_top, gray_bottom},
        {"cut by the left edge", -300, 50, 920, 216, 18, 1.0, gray_top, gray_bottom},
        {"cut by the right and bottom edges", 300, 250, 920, 216, 18, 1.0, gray_top, gray_bottom},
        {"cut through the middle rows", 40, -120, 900, 300, 18, 1.0, gray_top, gray_bottom},
        {"button: one read-back, transparent edges left out", 544, 60, 120, 34, 8, 1.0, gray_top,
         gray_bottom},
        {"tall and narrow", 100, 20, 40, 380, 18, 1.0, gray_top, gray_bottom},
    };
    const Rgb border{236, 239, 244};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Repainted for each case, since the expected pixels are computed from the pattern and not
        // from the previous case's result.
        paint_pattern(*w);
        const tilekit::ShapeImage shape = tilekit::rasterize_shape(
            tilekit::make_shape_key(c.width, c.height, c.radius, c.top_rgb, c.bottom_rgb, border,
                                    c.shadow_factor, tilekit::shape_style()));
        ASSERT_FALSE(shape.pixels.empty());

        // A value that no case uses as a colour, so a fill that leaves its own colour in the GC is
        // noticed below.
        XSetForeground(w->display, w->gc, 0x123456);
        ASSERT_TRUE(tilekit::render_rounded_shape(
            w->display, w->window, w->gc, c.left, c.top, c.left + c.width, c.top + c.height,
            c.radius, c.top_rgb, c.bottom_rgb, border, c.shadow_factor));
        XGCValues values;
        ASSERT_TRUE(XGetGCValues(w->display, w->gc, GCForeground, &values));
        EXPECT_EQ(values.foreground, 0x123456u) << "the GC's foreground is left as it was";

        const ts::Region after = ts::capture_region(w->display, w->window, 0, 0, kWidth, kHeight);
        ASSERT_TRUE(after.ok());
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // Window position to image position: the image begins one margin to the left of
                // and above the face. With a margin of 24, a face at left -300 puts window column
                // 0 at image column 324.
                const int i = x - (c.left - shape.margin), j = y - (c.top - shape.margin);
                std::uint32_t expected = pattern(x, y);
                // Pixels outside the image keep the bare pattern as their expected value, so
                // drawing beyond the shape counts as an error too.
                if (i >= 0 && j >= 0 && i < shape.image_width && j < shape.image_height)
                    expected = tilekit::composite_pixel(
                        shape.pixels[static_cast<std::size_t>(j) * shape.image_width + i],
                        expected);
                // The order of the two conditions matters: wrong counts every mismatch, but only
                // the first five are printed.
                if (after.at(x, y) != expected && ++wrong <= 5)
                    ADD_FAILURE() << "at (" << x << ", " << y << "): " << std::hex << after.at(x, y)
                                  << " instead of " << expected;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The same shape drawn again over itself composes over its own last drawing, as before.
TEST_F(ShapeReadBack, RepeatedDrawComposesOverTheLastOne) {
    ts::XvfbServer& server = ts::shared_xvfb(24);
    REQUIRE_XVFB(server);
    std::unique_ptr<ts::WidgetWindow> w = ts::WidgetWindow::open(server, kWidth, kHeight);
    ASSERT_TRUE(w);
    paint_pattern(*w);
    const Rgb top{73, 79, 94}, bottom{56, 63, 78}, border{236, 239, 244};
    const tilekit::ShapeImage shape = tilekit::rasterize_shape(
        tilekit::make_shape_key(920, 216, 18, top, bottom, border, 1.0, tilekit::shape_style()));
    for (int n = 0; n < 2; ++n)
        ASSERT_TRUE(tilekit::render_rounded_shape(w->display, w->window, w->gc, 24, 84, 944, 300,
                                                  18, top, bottom, border, 1.0));
    // Starts at row 60, where the image begins, and reaches below its end. The region is still
    // addressed in window coordinates.
    const ts::Region after = ts::capture_region(w->display, w->window, 0, 60, kWidth, 280);
    int wrong = 0;
    for (int y = 60; y < 340; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The face at (24, 84) less a margin of 24 puts the image at (0, 60). Neither index
            // can be negative here, so only the upper bounds are checked.
            const int i = x - 0, j = y - 60;
            std::uint32_t expected = pattern(x, y);
            if (i < shape.image_width && j < shape.image_height) {
                const std::uint32_t word =
                    shape.pixels[static_cast<std::size_t>(j) * shape.image_width + i];
                // The inner call is the first drawing and the outer one the second. Opaque pixels
                // come out the same either way, but the translucent shadow is applied twice and
                // gets darker.
                expected = tilekit::composite_pixel(word, tilekit::composite_pixel(word, expected));
            }
            if (after.at(x, y) != expected) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace

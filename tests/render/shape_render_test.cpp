// SPDX-License-Identifier: MIT
// GoogleTest first: X.h defines None as a macro.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/xvfb.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shape_raster.h"
#include "toolkit/render/shape_render.h"
#include "toolkit/render/theme.h"
#include "toolkit/render/x_error_trap.h"

using testing_support::shared_xvfb;
using tilekit::Rgb;

namespace {

// The program enables Xlib's thread support before anything else; so do these tests, which
// share one connection between threads like the background worker does.
[[maybe_unused]] const Status threads_enabled = XInitThreads();

// nord: background 2e3440; a face of surface 3b4252 lightened / darkened, foreground border.
constexpr std::uint32_t nord_background = 0x2E3440;
// The two ends of the vertical gradient. Rows blend between them, so the first full face row of
// the test button already reads 0x484F5E and no longer 0x494F5E.
const Rgb face_top{73, 79, 94};
const Rgb face_bottom{56, 63, 78};
const Rgb face_border{236, 239, 244};

// Comparing these strings makes a failed expectation print colours as RRGGBB instead of decimal
// numbers. Six digits is a minimum width, so stray bits above the 24 colour bits would still show.
std::string hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%06x", v);
    return text;
}

// A window (or its display) on a private server; pixels are 0xRRGGBB on the 24-bit server.
struct ServerWindow {
    // Each object owns its connection and its window. The GC is the display's default one and goes
    // away with the connection, so it is not freed separately.
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;

    // Returns null when no connection can be opened. Otherwise the window exists on the server on
    // return and, unless map is false, is mapped, so it can be drawn to and read back.
    static std::unique_ptr<ServerWindow> open(testing_support::XvfbServer& server, int x, int y,
                                              int width, int height, bool map = true) {
        Display* display = testing_support::open_display(server);
        if (!display) return nullptr;
        auto w = std::make_unique<ServerWindow>();
        w->display = display;
        int screen = DefaultScreen(display);
        w->gc = DefaultGC(display, screen);
        w->window =
            XCreateSimpleWindow(display, RootWindow(display, screen), x, y, width, height, 0, 0, 0);
        if (map) {
            // Must be selected before the window is mapped, or the MapNotify awaited below would
            // never be delivered and the loop would block for good.
            XSelectInput(display, w->window, StructureNotifyMask);
            XMapWindow(display, w->window);
            XEvent event;
            do {
                XNextEvent(display, &event);
            } while (event.type != MapNotify);
            // Nobody reads events after this point, so the server is told to stop sending them.
            XSelectInput(display, w->window, NoEventMask);
        }
        // Also needed without mapping: it makes the server carry out the creation before the
        // caller goes on.
        XSync(display, False);
        return w;
    }
    ~ServerWindow() {
        if (!display) return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }

    // Leaves rgb as the GC's foreground. The GC is the one handed to the renderer, so the last
    // fill decides the foreground it finds there.
    void fill(std::uint32_t rgb, int x, int y, int width, int height) {
        XSetForeground(display, gc, rgb);
        XFillRectangle(display, window, gc, x, y, width, height);
        XSync(display, False);
    }

    // Vertical stripes of two colours, so that a shape composed at the wrong place or over the
    // wrong pixels shows.
    void fill_stripes(int width, int height) {
        // Stripes start at multiples of 7: x 0 gets the background colour, x 7 the lighter one,
        // and so on. The last stripe may run past the width and is clipped by the server.
        for (int x = 0; x < width; x += 7)
            fill(x / 7 % 2 ? 0x3B4252 : nord_background, x, 0, 7, height);
    }

    // Window pixels of a rectangle that lies on the screen, row-major.
    std::vector<std::uint32_t> region(int x, int y, int width, int height) {
        XSync(display, False);
        XImage* image = XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap);
        std::vector<std::uint32_t> pixels;
        // A failed read gives an empty vector, so callers that index into the result should know
        // its size first.
        if (!image) return pixels;
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, c, r)) & 0xFFFFFF);
        XDestroyImage(image);
        return pixels;
    }

    // at() throws on the empty result of a failed read instead of reading past the end.
    std::uint32_t pixel(int x, int y) { return region(x, y, 1, 1).at(0); }
};

// draw_face and expected_image use the same three colours and the current shape style. Tests draw
// with the one and compare with the other, so a change to the arguments of either has to be made
// in both.
class ShapeRender : public ::testing::Test {
  protected:
    void SetUp() override {
        // Settings, style and cache are shared by the whole process. Starting with an empty cache
        // lets the tests compare shape_cache_size() with exact numbers.
        tilekit::reset_drawing_settings();
        tilekit::apply_shape_style(tilekit::find_theme("nord"));
        tilekit::reset_shape_cache();
    }
    void TearDown() override {
        tilekit::reset_drawing_settings();
        tilekit::reset_shape_cache();
    }

    // Right and bottom are exclusive: 100 to 220 is a face 120 pixels wide whose last column is
    // 219. A target of 0 stands for the window itself.
    static bool draw_face(ServerWindow& w, int left, int top, int right, int bottom, int radius,
                          double shadow_factor = 1.0, Drawable target = 0) {
        return tilekit::render_rounded_shape(w.display, target ? target : w.window, w.gc, left, top,
                                             right, bottom, radius, face_top, face_bottom,
                                             face_border, shadow_factor);
    }

    // Rasterizes directly, without a window or the renderer, and takes the size of the face. The
    // image that comes back is larger by the margin on each side.
    static tilekit::ShapeImage expected_image(int width, int height, int radius,
                                              double shadow_factor = 1.0) {
        return tilekit::rasterize_shape(
            tilekit::make_shape_key(width, height, radius, face_top, face_bottom, face_border,
                                    shadow_factor, tilekit::shape_style()));
    }
};

TEST_F(ShapeRender, FaceComposedOverTheWindow) {
    auto& server = shared_xvfb(24);
    REQUIRE_XVFB(server);
    auto w = ServerWindow::open(server, 0, 0, 1000, 680);
    ASSERT_TRUE(w);

    struct Case {
        const char* what;
        int left, top, width, height, radius;
    };
    // Each face keeps at least 24 pixels of distance from the window's edges, so the whole image
    // including its margin can be read back before and after drawing.
    const Case cases[] = {
        {"button", 100, 100, 120, 34, 8},
        {"chart panel", 30, 90, 920, 216, 18},
        {"entry", 500, 560, 416, 32, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->fill_stripes(1000, 680);
        // The margin expected around the face on each side. The button's image therefore starts at
        // (76, 76) and measures 168 by 82; the width is checked against the rasterized image
        // below.
        const int m = 24;
        const int x0 = c.left - m, y0 = c.top - m;
        const int iw = c.width + 2 * m, ih = c.height + 2 * m;
        // The old pixels are taken from the server before drawing, because composing needs the
        // exact colour that lay under each translucent pixel.
        std::vector<std::uint32_t> before = w->region(x0, y0, iw, ih);
        ASSERT_TRUE(draw_face(*w, c.left, c.top, c.left + c.width, c.top + c.height, c.radius));
        std::vector<std::uint32_t> after = w->region(x0, y0, iw, ih);
        tilekit::ShapeImage image = expected_image(c.width, c.height, c.radius);
        ASSERT_EQ(image.image_width, iw);
        // Both vectors are walked with a single index below, which works only if they have the
        // same number of pixels.
        ASSERT_EQ(after.size(), image.pixels.size());
        int wrong = 0;
        for (std::size_t n = 0; n < after.size() && wrong < 5; ++n) {
            std::uint32_t expected = tilekit::composite_pixel(image.pixels[n], before[n]);
            if (after[n] != expected) {
                ++wrong;
                // Turns the running index back into a position: with a width of 168, index 170 is
                // column 2 of row 1.
                ADD_FAILURE() << "at (" << x0 + static_cast<int>(n % iw) << ", "
                              << y0 + static_cast<int>(n / iw) << "): " << hex(after[n])
                              << " instead of " << hex(expected);
            }
        }
    }
}

// Compares with fixed colours instead of a freshly rasterized image, so an error shared by the
// rasterizer and the renderer is noticed as well.
TEST_F(ShapeRender, ButtonPixelsAtComputedPlaces) {
    auto& server = shared_xvfb(24);
    REQUIRE_XVFB(server);
    auto w = ServerWindow::open(server, 0, 0, 960, 680);
    ASSERT_TRUE(w);
    w->fill(nord_background, 0, 0, 960, 680);
    ASSERT_TRUE(draw_face(*w, 100, 100, 220, 134, 8));

    struct Case {
        const char* what;
        int x, y;
        std::uint32_t rgb;
    };
    // The half border mixes border and face equally: red is (236 + 73) / 2, rounded to 155 or 0x9B
    // at the top, and (236 + 56) / 2 = 146 or 0x92 at the bottom. Under a shadow of alpha 93,
    // 162/255 of the background is left, so red 46 becomes 29 or 0x1D. Column 243 is the last one
    // of the image, since 220 + 24 = 244 is already outside.
    const Case cases[] = {
        {"top edge: half border", 160, 100, 0x9B9FA9},
        {"top face row", 160, 101, 0x484F5E},
        {"bottom face row", 160, 132, 0x393F4E},
        {"bottom edge: half border", 160, 133, 0x9297A1},
        {"left border", 100, 117, 0x969BA5},
        {"right border", 219, 117, 0x969BA5},
        // 0.45 x smoothstep(0.71875) of black over the background: alpha 93.
        {"shadow two pixels below", 160, 136, 0x1D2128},
        {"three pixels above: untouched", 160, 97, nord_background},
        {"corner pixel: the window shows", 100, 100, nord_background},
        {"far right of the margin: untouched", 243, 117, nord_background},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hex(w->pixel(c.x, c.y)), hex(c.rgb));
    }
}

TEST_F(ShapeRender, SixteenBitServerRefuses) {
    auto& server = shared_xvfb(16);
    REQUIRE_XVFB(server);
    auto w = ServerWindow::open(server, 0, 0, 300, 200);
    ASSERT_TRUE(w);
    // WhitePixel is used because pixel values on a 16-bit server are not 0xRRGGBB.
    XSetForeground(w->display, w->gc, WhitePixel(w->display, DefaultScreen(w->display)));
    XFillRectangle(w->display, w->window, w->gc, 0, 0, 300, 200);
    XSync(w->display, False);
    // NextRequest is the number the next request will get. If it is unchanged after the call,
    // nothing was sent, not even a query.
    unsigned long before = NextRequest(w->display);
    EXPECT_FALSE(draw_face(*w, 20, 20, 140, 54, 8));
    EXPECT_EQ(NextRequest(w->display), before) << "no request for a refused display";
    // The refusal has to come before the shape is looked up, or the cache would hold an image that
    // is never drawn.
    EXPECT_EQ(tilekit::shape_cache_size(), 0u);
}

TEST_F(ShapeRender, RefusedRectangles) {
    auto& server = shared_xvfb(24);
    REQUIRE_XVFB(server);
    auto w = ServerWindow::open(server, 0, 0, 300, 200);
    ASSERT_TRUE(w);
    w->fill(nord_background, 0, 0, 300, 200);
    struct Case {
        const char* what;
        int left, top, right, bottom;
    };
    // A face needs at least 3 pixels each way. The extreme edges check the size arithmetic:
    // INT_MIN - INT_MAX wraps to 1 in 32 bits and INT_MAX - INT_MIN to -1, so the spans need a
    // wider type. The last case has sides of 20000, which X can address, but 400 million pixels.
    const Case cases[] = {
        {"width 2", 20, 20, 22, 60},
        {"height 2", 20, 20, 140, 22},
        {"width 1", 20, 20, 21, 60},
        {"empty", 20, 20, 20, 20},
        {"inverted", 140, 60, 20, 20},
        {"inverted by the widest span", INT_MAX, 20, INT_MIN, 60},
        {"wider than X can address", 0, 0, 40000, 50},
        {"as wide as int allows", INT_MIN, 20, INT_MAX, 60},
        {"every edge extreme", INT_MIN, INT_MIN, INT_MAX, INT_MAX},
        {"far too many pixels", -5000, -5000, 15000, 15000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken afresh for each case, so that a request sent by one case is not blamed on the
        // next.
        unsigned long before = NextRequest(w->display);
        EXPECT_FALSE(draw_face(*w, c.left, c.top, c.right, c.bottom, 8));
        EXPECT_EQ(NextRequest(w->display), before);
    }
    // Read only after the loop, because reading a pixel sends requests of its own and would
    // disturb the counts.
    EXPECT_EQ(hex(w->pixel(20, 20)), hex(nord_background));
}

TEST_F(ShapeRender, PartlyOutsideOnlyTheInsideIsDrawn) {
    auto& server = shared_xvfb(24);
    REQUIRE_XVFB(server);
    auto w = ServerWindow::open(server, 0, 0, 960, 680);
    ASSERT_TRUE(w);
    // A background unlike the backdrop: a read-back that failed because it reached outside the
    // window would compose onto the backdrop instead, and the stripes would not show through.
    w->fill_stripes(960, 680);
    // The image spans window (-64, 576) to (184, 724); the window ends at x 0 and y 680.
    std::vector<std::uint32_t> before = w->region(0, 560, 200, 120);
    // The face is 200 by 100 at (-40, 600), so the image is 248 by 148 and loses 64 columns on the
    // left and 44 rows at the bottom.
    ASSERT_TRUE(draw_face(*w, -40, 600, 160, 700, 18));
    std::vector<std::uint32_t> after = w->region(0, 560, 200, 120);
    tilekit::ShapeImage image = expected_image(200, 100, 18);
    for (int r = 0; r < 120; ++r) {
        for (int c = 0; c < 200; ++c) {
            int x = c, y = 560 + r;
            std::uint32_t expected = before[r * 200 + c];
            // Only two bounds are needed: the region starts at x 0, inside the image, and ends at
            // y 680, before the image does at 724.
            if (x < 184 && y >= 576) {
                // Window column 0 shows image column 64 and window row 576 shows image row 0. An
                // offset that ignored the clipping would shift the shape here.
                std::uint32_t word =
                    image.pixels[static_cast<std::size_t>(y - 576) * image.image_width + x + 64];
                expected = tilekit::composite_pixel(word, expected);
            }
            ASSERT_EQ(hex(after[r * 200 + c]), hex(expected)) << "at (" << x << ", " << y << ")";
        }
    }
}

TEST_F(ShapeRender, WhollyOutsideDrawsNothing) {
    auto& server = shared_xvfb(24);
    REQUIRE_XVFB(server);
    auto w = ServerWindow::open(server, 0, 0, 300, 200);
    ASSERT_TRUE(w);
    w->fill(nord_background, 0, 0, 300, 200);
    struct Case {
        const char* what;
        int left, top, right, bottom;
        // GetGeometry alone when only wholly transparent margin lies inside, else with
        // GetImage and PutImage
        unsigned long requests;
    };
    // The margin of 24 decides each limit: a right edge of -24 ends the image at 0, just outside,
    // while -23 leaves column 0 inside. On the other side 324 - 24 = 300 is the first column past
    // the window. With edges at INT_MIN, subtracting the margin would overflow an int.
    const Case cases[] = {
        {"left of the window, margin included", -144, 20, -24, 54, 1},
        {"one column of margin inside", -143, 20, -23, 54, 1},
        {"the face's right end inside", -110, 20, 10, 54, 3},
        {"right of the window", 324, 20, 444, 54, 1},
        {"one column inside on the right", 323, 20, 443, 54, 1},
        {"the face's left end inside", 290, 20, 410, 54, 3},
        {"above", 20, -58, 140, -24, 1},
        {"below", 20, 224, 140, 258, 1},
        {"far away", 100000, 100000, 100120, 100034, 1},
        {"far away, negative", INT_MIN, INT_MIN, INT_MIN + 120, INT_MIN + 34, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The difference of two request numbers counts what the call sent, including requests that
        // wait for a reply.
        unsigned long before = NextRequest(w->display);
        // Having nothing to draw is a success, unlike the rectangles and displays that are refused
        // with false.
        EXPECT_TRUE(draw_face(*w, c.left, c.top, c.right, c.bottom, 8));
        EXPECT_EQ(NextRequest(w->display) - before, c.requests);
    }
    // The one-column cases reach only the transparent corner of the margin.
    for (int x : {150, 299})
        for (int y : {0, 100, 199}) EXPECT_EQ(hex(w->pixel(x, y)), hex(nord_background));
}

TEST_F(ShapeRender, ShapeCacheEntries) {
    auto& server = shared_xvfb(24);
    REQUIRE_XVFB(server);
    auto w = ServerWindow::open(server, 0, 0, 300, 200);
    ASSERT_TRUE(w);
    // The shape cache is not one of the caches this switch turns off.
    ASSERT_EQ(setenv("TILEKIT_NO_CACHE", "1", 1), 0);

    // The first call inserts the shape and the second finds it. The key holds size, radius,
    // colours, shadow factor and style but no position, so moving the shape adds no entry either.
    ASSERT_TRUE(draw_face(*w, 20, 20, 140, 54, 8));
    ASSERT_TRUE(draw_face(*w, 20, 20, 140, 54, 8));
    EXPECT_EQ(tilekit::shape_cache_size(), 1u) << "the same shape twice";
    ASSERT_TRUE(draw_face(*w, 150, 120, 270, 154, 8));
    EXPECT_EQ(tilekit::shape_cache_size(), 1u) << "the same shape elsewhere";
    ASSERT_TRUE(tilekit::render_rounded_shape(w->display, w->window, w->gc, 20, 20, 140, 54, 8,
                                              face_top, face_bottom, Rgb{136, 192, 208}, 1.0));
    EXPECT_EQ(tilekit::shape_cache_size(), 2u) << "another border colour";
    ASSERT_TRUE(draw_face(*w, 20, 20, 140, 54, 8, 0.5));
    EXPECT_EQ(tilekit::shape_cache_size(), 3u) << "another shadow factor";
    // The environment belongs to the process, so the variable is taken out before other tests run.
    unsetenv("TILEKIT_NO_CACHE");

    // Shapes beside the window still go through the cache, without drawing.
    tilekit::reset_shape_cache();
    // Widths 3 to 1027 give 1025 different keys at the same height. A radius of 1 suits even the
    // narrowest face.
    for (int n = 0; n < 1025; ++n) ASSERT_TRUE(draw_face(*w, -1000, 0, -1000 + 3 + n, 40, 1));
    EXPECT_EQ(tilekit::shape_cache_size(), 1025u);
    // Width 3 was the first key inserted. Finding it in a full cache must neither add an entry nor
    // trigger the emptying.
    ASSERT_TRUE(draw_face(*w, -1000, 0, -1000 + 3, 40, 1));
    EXPECT_EQ(tilekit::shape_cache_size(), 1025u) << "a hit inserts nothing";
    // Width 1028 is a new key. The full cache is cleared first and the new shape is then stored,
    // which leaves exactly one entry.
    ASSERT_TRUE(draw_face(*w, -1000, 0, -1000 + 3 + 1025, 40, 1));
    EXPECT_EQ(tilekit::shape_cache_size(), 1u) << "emptied before the 1026th entry";
}

// The window pixels as other servers may hand them back: the word-wise path and the XGetPixel
// path must agree. Client-side images only; no server involved.
TEST(ShapeComposite, EveryReadBackLayout) {
    // Bits per pixel and byte order are the two properties in which the read-back images differ.
    // Depth and colour masks stay the same.
    struct Case {
        const char* what;
        int bits_per_pixel;
        int byte_order;
    };
    const Case cases[] = {
        {"32 bits, LSB first", 32, LSBFirst},
        {"32 bits, MSB first", 32, MSBFirst},
        {"packed 24 bits, LSB first", 24, LSBFirst},
        {"packed 24 bits, MSB first", 24, MSBFirst},
    };
    // Only the backdrop is set here; the other values are the defaults of ShapeStyle. No theme is
    // applied, since this test does not use the fixture.
    tilekit::ShapeStyle style;
    style.backdrop_rgb = {46, 52, 64};
    tilekit::ShapeImage shape = tilekit::rasterize_shape(
        tilekit::make_shape_key(40, 20, 8, face_top, face_bottom, face_border, 1.0, style));
    // The part used covers image columns 15 to 64 and rows 12 to 51, and has to lie wholly inside
    // the rasterized image.
    const int width = 50, height = 40, src_x = 15, src_y = 12;  // clipped on the left and top
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled in by hand and kept on the stack, so it must not be passed to XDestroyImage,
        // which would try to free both the structure and its data.
        XImage image{};
        image.width = width;
        image.height = height;
        image.format = ZPixmap;
        image.byte_order = c.byte_order;
        image.bitmap_unit = 32;
        image.bitmap_bit_order = c.byte_order;
        image.bitmap_pad = 32;
        image.depth = 24;
        image.bits_per_pixel = c.bits_per_pixel;
        // Rows are rounded up to whole 4-byte units to match bitmap_pad: 50 packed pixels take 150
        // bytes and get 152, while 50 pixels of 32 bits take exactly 200. The padding shows
        // whether rows are stepped by bytes_per_line.
        image.bytes_per_line = (width * c.bits_per_pixel / 8 + 3) / 4 * 4;
        image.red_mask = 0xFF0000;
        image.green_mask = 0x00FF00;
        image.blue_mask = 0x0000FF;
        std::vector<char> data(static_cast<std::size_t>(image.bytes_per_line) * height);
        image.data = data.data();
        // Installs the pixel functions that suit the layout, so the fields above must be set
        // before it and XPutPixel may only be used after it. It returns 0 for a layout it does not
        // accept.
        ASSERT_NE(XInitImage(&image), 0);
        // Red grows to the right, blue downwards: a flip or a channel swap shows.
        auto window_rgb = [](int x, int y) {
            // The largest values are 49 * 5 = 245 and 39 * 6 = 234, so neither channel spills into
            // its neighbour.
            return static_cast<std::uint32_t>((x * 5) << 16 | 0x40 << 8 | (y * 6));
        };
        // XPutPixel stores the same logical colours in whichever byte order the image declares, so
        // the expected result is the same for all four layouts.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) XPutPixel(&image, x, y, window_rgb(x, y));

        // The output is packed with width words per row, whatever the line length of the image
        // read back.
        std::vector<std::uint32_t> out(width * height);
        tilekit::composite_shape_over(shape, src_x, src_y, &image, out.data());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The first output pixel belongs to image column 15 of row 12, so both offsets are
                // added before indexing.
                std::uint32_t word =
                    shape.pixels[static_cast<std::size_t>(src_y + y) * shape.image_width + src_x +
                                 x];
                ASSERT_EQ(hex(out[y * width + x]),
                          hex(tilekit::composite_pixel(word, window_rgb(x, y))))
                    << "at (" << x << ", " << y << ")";
            }
        }
    }
}

// X errors seen by the handler a test installs, as the program's default one would see them.
struct ErrorLog {
    // Static because an Xlib error handler is a plain function without a user pointer. The lock is
    // needed because errors may be delivered on whichever thread is reading from a connection.
    static inline std::mutex mutex;
    static inline std::vector<int> request_codes;

    // Keeps only the code of the failed request and returns, so the program goes on. Xlib's
    // default handler would end it.
    static int handler(Display*, XErrorEvent* error) {
        std::lock_guard lock(mutex);
        request_codes.push_back(error->request_code);
        return 0;
    }
    // Empties the log while returning it, so each call reports only the errors since the one
    // before.
    static std::vector<int> take() {
        std::lock_guard lock(mutex);
        std::vector<int> codes;
        codes.swap(request_codes);
        return codes;
    }
};

// The error handler is set for the whole process, not per connection. It is put back on leaving
// the scope, also when an ASSERT returns early.
class ScopedErrorLog {
  public:
    // Entries left by an earlier log are dropped, so a test starts from an empty list.
    ScopedErrorLog() : previous_(XSetErrorHandler(ErrorLog::handler)) { ErrorLog::take(); }
    ~ScopedErrorLog() { XSetErrorHandler(previous_); }

  private:
    XErrorHandler previous_;
};

// A window partly off the screen's top-left corner: reading what lies off the screen is
// refused with BadMatch.
std::unique_ptr<ServerWindow> off_screen_window(testing_support::XvfbServer& server) {
    // Of the 400 by 300 window only the part from (100, 100) onwards can be on the screen. Tests
    // read their results there and provoke refusals near (0, 0).
    return ServerWindow::open(server, -100, -100, 400, 300);
}

TEST_F(ShapeRender, RefusedReadBackComposesOntoBackdrop) {
    auto& server = shared_xvfb(24);
    REQUIRE_XVFB(server);
    auto w = off_screen_window(server);
    ASSERT_TRUE(w);
    const std::uint32_t window_rgb = 0xA3BE8C;  // nord green, so that the backdrop stands out
    w->fill(window_rgb, 0, 0, 400, 300);
    // Checks the premise of the test: if the server did allow this read, the renderer would take
    // its normal path and the comparison below would prove nothing.
    ASSERT_EQ(tilekit::get_image_or_null(w->display, w->window, 0, 0, 10, 10, AllPlanes, ZPixmap),
              nullptr)
        << "this window's off-screen part must refuse a read-back";

    ScopedErrorLog log;
    ASSERT_TRUE(draw_face(*w, 20, 20, 220, 150, 18));
    // Errors arrive asynchronously. The round trip makes sure that one caused by the drawing is in
    // the log before it is looked at.
    XSync(w->display, False);
    EXPECT_TRUE(ErrorLog::take().empty()) << "the refusal is not reported";

    // The image covers window (-4, -4) to (244, 174); (100, 100) onwards lies on the screen.
    std::vector<std::uint32_t> opaque = tilekit::rasterize_opaque(tilekit::make_shape_key(
        200, 130, 18, face_top, face_bottom, face_border, 1.0, tilekit::shape_style()));
    std::vector<std::uint32_t> after = w->region(100, 100, 150, 80);
    for (int r = 0; r < 80; ++r) {
        for (int c = 0; c < 150; ++c) {
            int x = 100 + c, y = 100 + r;
            std::uint32_t expected = window_rgb;
            if (x < 244 && y < 174)
                expected = opaque[static_cast<std::size_t>(y + 4) * 248 + x + 4];
            ASSERT_EQ(hex(after[r * 150 + c]), hex(expected)) << "at (" << x << ", " << y << ")";
        }
    }
    // The shadow under the face darkens the backdrop, not the window's green.
    EXPECT_EQ(hex(w->pixel(120, 152)), hex(opaque[static_cast<std::size_t>(156) * 248 + 124]));
    // This pixel lies to the right of the face and below it, where the shape is fully transparent.
    // Composed over the window it would have stayed green.
    EXPECT_EQ(hex(w->pixel(230, 160)), hex(nord_background)) << "margin corner: the backdrop";
}

TEST_F(ShapeRender, UnmappedWindowDoesNotEndTheProgram) {
    auto& server = shared_xvfb(24);
    REQUIRE_XVFB(server);
    auto w = ServerWindow::open(server, 0, 0, 300, 200, /*map=*/false);
    ASSERT_TRUE(w);
    ScopedErrorLog log;
    // An unmapped window refuses the read-back with BadMatch. The renderer still reports success,
    // having composed onto the backdrop.
    EXPECT_TRUE(draw_face(*w, 20, 20, 140, 54, 8));
    EXPECT_EQ(tilekit::shape_cache_size(), 1u);
    XSync(w->display, False);
    EXPECT_TRUE(ErrorLog::take().empty());
    // The connection is still good for whatever follows.
    XMapWindow(w->display, w->window);
    XSync(w->display, False);
    // A read that works shows both that the connection survived and that the window is readable
    // once it is mapped.
    EXPECT_EQ(w->region(0, 0, 1, 1).size(), 1u);
}

TEST_F(ShapeRender, TrapPassesOtherErrorsOn) {
    auto& server = shared_xvfb(24);
    REQUIRE_XVFB(server);
    auto off = off_screen_window(server);
    ASSERT_TRUE(off);
    auto on = ServerWindow::open(server, 0, 0, 300, 200);
    ASSERT_TRUE(on);

    // Covers the trap used directly and through the renderer, each with a read that fails and one
    // that succeeds. The target pointers are borrowed; the windows outlive the loop.
    struct Case {
        const char* what;
        ServerWindow* target;
        bool through_renderer;
        bool read_back_fails;
    };
    const Case cases[] = {
        {"failing read-back", off.get(), false, true},
        {"successful read-back", on.get(), false, false},
        {"renderer, failing read-back", off.get(), true, true},
        {"renderer, successful read-back", on.get(), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Display* display = c.target->display;
        // Installed before the bad request is sent, so the trap finds this handler in place and
        // has to hand foreign errors on to it.
        ScopedErrorLog log;
        // Not yet answered when the trap goes up: its error arrives while the trap is in place.
        XFillRectangle(display, 0x1FFFFFFF, c.target->gc, 0, 0, 5, 5);
        if (c.through_renderer) {
            EXPECT_TRUE(draw_face(*c.target, 20, 20, 140, 54, 8));
        } else {
            XImage* image = tilekit::get_image_or_null(display, c.target->window, 0, 0, 20, 20,
                                                       AllPlanes, ZPixmap);
            EXPECT_EQ(image == nullptr, c.read_back_fails);
            if (image) XDestroyImage(image);
        }
        // Exactly one entry: the fill's error must come through, and the refused read must not
        // appear beside it. No XSync is needed, because the reply to the read-back comes after the
        // earlier error.
        EXPECT_EQ(ErrorLog::take(), std::vector<int>{X_PolyFillRectangle});

        // And the handler is ours again afterwards.
        XFillRectangle(display, 0x1FFFFFFF, c.target->gc, 0, 0, 5, 5);
        // Nothing in this half waits for a reply, so the error has to be fetched explicitly.
        XSync(display, False);
        EXPECT_EQ(ErrorLog::take(), std::vector<int>{X_PolyFillRectangle});
    }

    // A read-back of a drawable that does not exist fails quietly as well.
    ScopedErrorLog log;
    // The error here is a bad drawable and not a refused area, and it has to be kept from the
    // handler just the same.
    EXPECT_EQ(tilekit::get_image_or_null(on->display, 0x1FFFFFFF, 0, 0, 5, 5, AllPlanes, ZPixmap),
              nullptr);
    EXPECT_TRUE(ErrorLog::take().empty());
}

// The error handler is shared by all threads and connections, so traps that overlap could restore
// the wrong handler, swallow an error of the other or let one through. Three threads on two
// connections provoke that for 200 rounds each.
TEST_F(ShapeRender, TrapAcrossThreads) {
    auto& server = shared_xvfb(24);
    REQUIRE_XVFB(server);
    auto off = off_screen_window(server);
    ASSERT_TRUE(off);
    auto other = off_screen_window(server);
    ASSERT_TRUE(other);
    Display* shared = off->display;
    // Lies on the screen and is mapped, so reads from it should succeed while reads of the other
    // window on the same connection are refused.
    Window visible =
        XCreateSimpleWindow(shared, DefaultRootWindow(shared), 500, 500, 50, 50, 0, 0, 0);
    XMapWindow(shared, visible);
    // The server has handled the mapping before the worker starts; a read of a window not yet
    // mapped would be refused.
    XSync(shared, False);

    ScopedErrorLog log;
    constexpr int rounds = 200;
    // Atomic because the threads started below write them. The main thread counts its own refusals
    // in a plain int.
    std::atomic<int> worker_reads{0}, other_refusals{0};
    // A worker on the same connection, inside the display lock as the background worker is.
    std::thread worker([&] {
        for (int n = 0; n < rounds; ++n) {
            // Holding the display lock around the whole read keeps it from mixing with the main
            // thread's use of the same connection.
            XLockDisplay(shared);
            XImage* image = XGetImage(shared, visible, 0, 0, 8, 8, AllPlanes, ZPixmap);
            XUnlockDisplay(shared);
            if (image) {
                ++worker_reads;
                // The image is client memory once the read has returned, so it can be freed
                // outside the lock.
                XDestroyImage(image);
            }
        }
    });
    // Another connection trapping its own refusals at the same time.
    std::thread second([&] {
        for (int n = 0; n < rounds; ++n) {
            if (!tilekit::get_image_or_null(other->display, other->window, 0, 0, 8, 8, AllPlanes,
                                            ZPixmap))
                ++other_refusals;
        }
    });
    int refusals = 0;
    // Runs while both threads are active: it shares the connection with the worker and only the
    // error handler with the second thread.
    for (int n = 0; n < rounds; ++n)
        if (!tilekit::get_image_or_null(shared, off->window, 0, 0, 8, 8, AllPlanes, ZPixmap))
            ++refusals;
    // Both threads have to be finished before the counters are compared and before the windows and
    // connections they use go away.
    worker.join();
    second.join();
    // Each refusal must reach the caller that asked for it and no successful read may be taken for
    // one, so the three counts have to be exact.
    EXPECT_EQ(refusals, rounds);
    EXPECT_EQ(other_refusals.load(), rounds);
    EXPECT_EQ(worker_reads.load(), rounds);
    // Both connections are drained so that a late error on either one is logged before the log is
    // checked.
    XSync(shared, False);
    XSync(other->display, False);
    EXPECT_TRUE(ErrorLog::take().empty());
    // Has to happen while the connection is open; off closes it when the test ends.
    XDestroyWindow(shared, visible);
}

}  // namespace

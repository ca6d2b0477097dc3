// SPDX-License-Identifier: MIT
// The frame's bookkeeping against a real server. A shape composed over what the frame knows
// must come out exactly as one composed over the pixels read back; whenever the frame cannot
// be sure of them (a request it cannot place, text, pixels it did not paint) the shape reads
// back. Stale knowledge would show: the window starts out with a pattern that no step paints.
#include <gtest/gtest.h>
// Xlib after GoogleTest: its None and Bool macros would break GoogleTest's headers.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/region_capture.h"
#include "tests/support/x_proxy.h"
#include "tests/support/xvfb.h"
#include "toolkit/render/backdrop.h"
#include "toolkit/render/composed_shapes.h"
#include "toolkit/render/core_draw.h"
#include "toolkit/render/frame.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shape_render.h"
#include "toolkit/render/theme.h"

namespace {

namespace ts = testing_support;
using tilekit::Rgb;

constexpr int kWidth = 400;
constexpr int kHeight = 300;
// Both the window and the scene are given this pixel, so a band cleared by the server and a band
// the frame believes cleared hold the same colour.
constexpr std::uint32_t kBackground = 0x2E3440;
const Rgb face_top{73, 79, 94}, face_bottom{56, 63, 78}, face_border{236, 239, 244};

// Draws whatever its script says: the steps of a frame under test.
struct ScriptWidget : tilekit::Widget {
    std::function<void(ScriptWidget&)> script;

    ScriptWidget(Display* display, Window window, GC gc, tilekit::StyleSet& styles,
                 std::function<void(ScriptWidget&)> script)
        : Widget(display, DefaultScreen(display), window, gc, styles, 0, 0, kWidth, kHeight,
                 "TestScript", ""),
          script(std::move(script)) {}
    // The script receives the widget itself, so a lambda that captures nothing still reaches the
    // display, window and GC it draws with.
    void draw() override { script(*this); }

    // Takes a size and passes on edges: shape(80, 60, 120, 40) asks for the box from (80, 60) to
    // (200, 100). A failed ASSERT_TRUE returns from this helper only; the script carries on and
    // the test is marked as failed.
    void shape(int left, int top, int width, int height) {
        ASSERT_TRUE(tilekit::render_rounded_shape(display, window, gc, left, top, left + width,
                                                  top + height, 8, face_top, face_bottom,
                                                  face_border, 1.0));
    }
    // Goes through tilekit::core and not straight to Xlib, which is how the frame learns of the
    // fill. It leaves the shared GC with the new foreground.
    void fill(std::uint32_t pixel, int x, int y, int width, int height) {
        XSetForeground(display, gc, pixel);
        tilekit::core::fill_rectangle(display, window, gc, x, y, width, height);
    }
};

// Different in every pixel, so that a composition over the wrong pixels shows.
void paint_pattern(Display* display, Window window, GC gc) {
    std::vector<std::uint32_t> words(static_cast<std::size_t>(kWidth) * kHeight);
    // The pixel at (10, 20) gets red 70, green 100 and blue 10 + 60 = 70, that is 0x466446. Since
    // 7 and 5 are odd, two pixels less than 256 columns and less than 256 rows apart never share a
    // value.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            words[static_cast<std::size_t>(y) * kWidth + x] = static_cast<std::uint32_t>(
                ((x * 7) & 255) << 16 | ((y * 5) & 255) << 8 | ((x + 3 * y) & 255));
    const int screen = DefaultScreen(display);
    XImage* image =
        XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                     ZPixmap, 0, reinterpret_cast<char*>(words.data()), kWidth, kHeight, 32, 0);
    // XCreateImage fills in the server's byte order, but the words lie in memory as this machine
    // wrote them, low byte first on a little-endian host. Naming that order lets Xlib swap them if
    // the server differs.
    image->byte_order = LSBFirst;
    XPutImage(display, window, gc, image, 0, 0, 0, 0, kWidth, kHeight);
    // XDestroyImage frees the data it finds, and these bytes belong to the vector.
    image->data = nullptr;
    XDestroyImage(image);
    // Sends the upload on its way before the caller takes a traffic count, so the pattern is not
    // counted as part of a frame.
    XSync(display, False);
}

// Each test has its own connection, led through a proxy that counts the requests, while the server
// and the toolkit's settings and caches are shared by the whole process. They are therefore reset
// on both sides of a test.
class Backdrop : public testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_XVFB(ts::shared_xvfb());
        proxy = std::make_unique<ts::XProxy>(ts::shared_xvfb());
        ASSERT_TRUE(proxy->running());
        display = XOpenDisplay(proxy->display_name().c_str());
        ASSERT_NE(display, nullptr);
        gc = DefaultGC(display, DefaultScreen(display));
        tilekit::reset_drawing_settings();
        tilekit::reset_shape_cache();
        tilekit::reset_back_buffer();
        // Removed before the style is applied, so that a value inherited from the shell plays no
        // part in the pictures.
        unsetenv("TILEKIT_ROUNDED");
        tilekit::apply_shape_style(tilekit::find_theme("nord"));
        tilekit::render_mode() = tilekit::render_immediate;
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after SetUp was skipped or failed, and one test closes the
        // display itself; in those cases the pointer is null. Closing the connection also destroys
        // the windows the tests leave open.
        if (display) XCloseDisplay(display);
        // paint() leaves the switch as its last run set it, which may be off; later tests count on
        // the knowledge being used.
        tilekit::backdrop_knowledge_switch() = true;
        tilekit::reset_shape_cache();
        tilekit::reset_back_buffer();
        tilekit::reset_drawing_settings();
    }

    // Returns only after the first Expose, because what is drawn into a window that is not yet
    // viewable can be lost.
    Window open_window() {
        Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, kWidth, kHeight,
                                       0, 0, kBackground);
        // Must come before the mapping, or the Expose could be missed and the loop below would
        // wait forever.
        XSelectInput(display, w, ExposureMask);
        XMapWindow(display, w);
        XEvent event;
        do {
            XNextEvent(display, &event);
        } while (event.type != Expose);
        // Later exposures would otherwise add events to the queue and to the counts that a test
        // checks.
        XSelectInput(display, w, NoEventMask);
        return w;
    }

    // The scene keeps a plain pointer to the widget, so the widget must outlive each frame_pass
    // made with it.
    tilekit::FrameScene scene(Window w, ScriptWidget& widget, std::vector<XRectangle> bands) const {
        tilekit::FrameScene s;
        s.display = display;
        s.window = w;
        s.gc = gc;
        s.has_background = true;
        s.background_pixel = kBackground;
        s.clear_bands = std::move(bands);
        s.widgets = {&widget};
        return s;
    }

    // One frame of `script` over the pattern, with the backdrop known or not: its pixels and
    // the read-backs it made.
    struct Result {
        ts::Region pixels;
        long long read_backs = 0;
    };
    // Every run gets a new window with the same pattern, so two calls with the same script differ
    // only in whether the frame may use its knowledge.
    Result paint(const std::function<void(ScriptWidget&)>& script,
                 const std::vector<XRectangle>& bands, bool known) {
        tilekit::backdrop_knowledge_switch() = known;
        Window w = open_window();
        paint_pattern(display, w, gc);
        ScriptWidget widget(display, w, gc, styles, script);
        const ts::XTraffic before = proxy->traffic();
        tilekit::frame_pass(scene(w, widget, bands));
        // Requests still waiting in Xlib's buffer have not passed the proxy; without this the
        // count below could come out too low.
        XSync(display, False);
        Result result;
        // Counted before the capture, which uses the same connection and whose own requests must
        // not enter the number.
        result.read_backs = (proxy->traffic() - before).requests[X_GetImage];
        result.pixels = ts::capture_region(display, w, 0, 0, kWidth, kHeight);
        XDestroyWindow(display, w);
        return result;
    }

    // Outlives the connection made through it: TearDown closes the display, and the proxy goes
    // later, with the fixture.
    std::unique_ptr<ts::XProxy> proxy;
    Display* display = nullptr;
    GC gc = nullptr;
    tilekit::StyleSet styles;
};

// Compares the length both regions share and adds one if their sizes differ, so a short or failed
// capture cannot pass as equal to a full one.
int differences(const ts::Region& a, const ts::Region& b) {
    int count = 0;
    for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        count += a.pixels[i] != b.pixels[i];
    return count + static_cast<int>(a.pixels.size() != b.pixels.size());
}

TEST_F(Backdrop, ShapesComposeOverWhatTheFrameKnowsAndReadBackTheRest) {
    // The band and the fill cover the whole shadow margin (24 pixels) of a 120 x 40 shape
    // at (80, 60).
    const std::vector<XRectangle> band = {{40, 20, 220, 130}};
    using Script = std::function<void(ScriptWidget&)>;
    struct Case {
        const char* what;
        std::vector<XRectangle> bands;
        Script script;
        // What the run with knowledge must do; the run without it must read back in every case. In
        // the partly painted case the band ends at x = 190 while the shape reaches 200 and its
        // shadow margin 224, so pattern pixels lie behind it.
        bool reads_back;
    };
    const Case cases[] = {
        {"over a cleared band", band, [](ScriptWidget& w) { w.shape(80, 60, 120, 40); }, false},
        {"over a fill",
         {},
         [](ScriptWidget& w) {
             // With no band cleared, this fill is all the frame knows. It spans 30 to 290 across
             // and 10 to 170 down, around the 56 to 224 and 36 to 124 that the shape and its
             // margin take up.
             w.fill(0x406080, 30, 10, 260, 160);
             w.shape(80, 60, 120, 40);
         },
         false},
        {"over another shape", band,
         [](ScriptWidget& w) {
             w.shape(70, 50, 100, 40);
             // Overlaps the first shape from x = 110 to 170 and y = 80 to 90, so it is composed
             // over that shape's face and shadow as well as the band.
             w.shape(110, 80, 120, 40);
         },
         false},
        {"over a one-pixel outline", band,
         [](ScriptWidget& w) {
             XSetForeground(w.display, w.gc, 0xF0F000);
             XSetLineAttributes(w.display, w.gc, 1, LineSolid, CapButt, JoinMiter);
             // The outline runs just outside the shape but inside its shadow margin, so the shadow
             // has to be blended over these thin lines too.
             tilekit::core::draw_rectangle(w.display, w.window, w.gc, 70, 55, 140, 60);
             w.shape(80, 60, 120, 40);
         },
         false},
        {"partly over pixels the frame did not paint",
         {{40, 20, 150, 130}},
         [](ScriptWidget& w) { w.shape(80, 60, 120, 40); },
         true},
        {"over text", band,
         [](ScriptWidget& w) {
             XFontStruct* font = XLoadQueryFont(w.display, "fixed");
             ASSERT_NE(font, nullptr);
             XSetForeground(w.display, w.gc, 0xF0F000);
             // The text lies in the shadow margin. Even though it is drawn through tilekit::core,
             // the shape above it must read back.
             tilekit::core::draw_string(w.display, w.window, w.gc, font, 60, 110, "under it");
             w.shape(80, 60, 120, 40);
             XFreeFont(w.display, font);
         },
         true},
        {"after a request the frame cannot place", band,
         [](ScriptWidget& w) {
             XSetForeground(w.display, w.gc, 0xF0F000);
             // Called on Xlib directly, so the frame is not told where it lands. It paints 60 to
             // 90 across and 100 to 110 down, under the shadow; a shape trusting the band would
             // blend over the wrong colour there.
             XFillRectangle(w.display, w.window, w.gc, 60, 100, 30, 10);
             w.shape(80, 60, 120, 40);
         },
         true},
        // Xlib would add this rectangle to the request before it, whose place the frame knows.
        {"after a fill that the next raw fill would join", band,
         [](ScriptWidget& w) {
             // Far from the shape on purpose: only the raw rectangle joined to it matters. The GC
             // must stay unchanged between the two, as a GC change would send a request of its own
             // and prevent the merge.
             w.fill(0xF0F000, 300, 200, 20, 20);
             XFillRectangle(w.display, w.window, w.gc, 60, 100, 30, 10);
             w.shape(80, 60, 120, 40);
         },
         true},
        {"after a line that the next raw line would join", band,
         [](ScriptWidget& w) {
             XSetForeground(w.display, w.gc, 0xF0F000);
             // XDrawLine merges in the same way as XFillRectangle, so the second line adds no
             // request of its own that a count of requests could reveal.
             tilekit::core::draw_line(w.display, w.window, w.gc, 300, 200, 320, 220);
             XDrawLine(w.display, w.window, w.gc, 60, 100, 90, 108);
             w.shape(80, 60, 120, 40);
         },
         true},
        {"after drawing on another drawable", band,
         [](ScriptWidget& w) {
             Pixmap other = XCreatePixmap(w.display, w.window, 50, 50,
                                          DefaultDepth(w.display, DefaultScreen(w.display)));
             XSetForeground(w.display, w.gc, 0xF0F000);
             tilekit::core::fill_rectangle(w.display, other, w.gc, 0, 0, 50, 50);
             // The read-back count covers the whole frame, so it includes any made for this shape
             // on the pixmap as well as for the one on the window.
             ASSERT_TRUE(tilekit::render_rounded_shape(w.display, other, w.gc, 5, 5, 45, 45, 8,
                                                       face_top, face_bottom, face_border, 1.0));
             XFreePixmap(w.display, other);
             w.shape(80, 60, 120, 40);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result known = paint(c.script, c.bands, true);
        const Result read = paint(c.script, c.bands, false);
        EXPECT_EQ(differences(known.pixels, read.pixels), 0);
        // Proves that switching the knowledge off took effect; otherwise the comparison above
        // could set a picture against another made the same way.
        EXPECT_GT(read.read_backs, 0);
        if (c.reads_back)
            EXPECT_GT(known.read_backs, 0);
        else
            EXPECT_EQ(known.read_backs, 0);
    }
}

// Draws outlines with plain Xlib and compares each captured pixel with the boxes that
// outlined_boxes predicts, since shapes composed over an outline depend on that prediction.
TEST_F(Backdrop, APlainOutlineLiesOnThePixelsTheFrameTakesItFor) {
    Window w = open_window();
    XSetForeground(display, gc, 0x102030);
    XFillRectangle(display, w, gc, 0, 0, kWidth, kHeight);
    XSetForeground(display, gc, 0xF0E0D0);
    XSetLineAttributes(display, gc, 1, LineSolid, CapButt, JoinMiter);
    // An X outline covers one pixel more than its width and height: here columns 10 to 40 and rows
    // 20 to 35.
    XDrawRectangle(display, w, gc, 10, 20, 30, 15);
    // The smallest case: the four sides fill a block of 2 x 2 pixels and leave no inside.
    XDrawRectangle(display, w, gc, 60, 20, 1, 1);
    const ts::Region drawn = ts::capture_region(display, w, 0, 0, 100, 50);
    // Filled in by hand to match the GC set above; a change to the line width or colour there has
    // to be repeated here.
    tilekit::core::GcState state;
    state.line_width = 1;
    state.foreground = 0xF0E0D0;
    const tilekit::core::Outline outlines[] = {tilekit::core::outlined_boxes(state, 10, 20, 30, 15),
                                               tilekit::core::outlined_boxes(state, 60, 20, 1, 1)};
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 100; ++x) {
            std::uint32_t expected = 0x102030;
            // Right and bottom edges are exclusive, and where boxes overlap the later one decides
            // the pixel.
            for (const tilekit::core::Outline& o : outlines)
                for (int i = 0; i < o.count; ++i)
                    if (x >= o.boxes[i].box.left && x < o.boxes[i].box.right &&
                        y >= o.boxes[i].box.top && y < o.boxes[i].box.bottom)
                        expected = o.boxes[i].pixel;
            ASSERT_EQ(drawn.at(x, y), expected) << "at " << x << ", " << y;
        }
    }
    XSetLineAttributes(display, gc, 0, LineSolid, CapButt, JoinMiter);
}

// The plain faces send their arcs, edges and fills several to a request, as Xlib merges them
// when they are called one by one; the server draws the same either way.
TEST_F(Backdrop, SeveralToARequestDrawWhatOneByOneDraws) {
    Window w = open_window();
    // Angles count in 64ths of a degree, anticlockwise from three o'clock, so these are the four
    // corners of a rounded box. With a radius of 12 the top edge below runs from 10 + 12 = 22 to
    // 60 + 12 = 72.
    const XArc arcs[] = {{10, 10, 24, 24, 90 * 64, 90 * 64},
                         {60, 10, 24, 24, 0, 90 * 64},
                         {60, 40, 24, 24, 270 * 64, 90 * 64},
                         {10, 40, 24, 24, 180 * 64, 90 * 64}};
    const XSegment segments[] = {
        {22, 10, 72, 10}, {84, 22, 84, 52}, {10, 22, 10, 52}, {22, 64, 72, 64}};
    const XRectangle rectangles[] = {{22, 10, 50, 55}, {10, 22, 75, 30}};
    // Width 0 is not the same as 1: X lets the server draw such thin lines by a method of its own.
    for (int width : {0, 1, 2, 3}) {
        SCOPED_TRACE(width);
        ts::Region pictures[2];
        for (int together = 0; together < 2; ++together) {
            XSetForeground(display, gc, 0x102030);
            // Wipes the previous picture, so that nothing missing from the second one is covered
            // up by the first.
            XFillRectangle(display, w, gc, 0, 0, 100, 80);
            XNoOp(display);  // nothing merges into the next requests
            XSetForeground(display, gc, 0xE0D0C0);
            XSetLineAttributes(display, gc, width, LineSolid, CapButt, JoinMiter);
            if (together) {
                // Both branches must keep the same order of rectangles, filled arcs, segments and
                // arc outlines, because later drawing covers earlier drawing.
                tilekit::core::fill_rectangles(display, w, gc, rectangles, 2);
                tilekit::core::fill_arcs(display, w, gc, arcs, 4);
                XSetForeground(display, gc, 0x30F060);
                tilekit::core::draw_segments(display, w, gc, segments, 4);
                tilekit::core::draw_arcs(display, w, gc, arcs, 4);
            } else {
                for (const XRectangle& r : rectangles)
                    XFillRectangle(display, w, gc, r.x, r.y, r.width, r.height);
                for (const XArc& a : arcs)
                    XFillArc(display, w, gc, a.x, a.y, a.width, a.height, a.angle1, a.angle2);
                XSetForeground(display, gc, 0x30F060);
                for (const XSegment& l : segments)
                    XDrawLine(display, w, gc, l.x1, l.y1, l.x2, l.y2);
                for (const XArc& a : arcs)
                    XDrawArc(display, w, gc, a.x, a.y, a.width, a.height, a.angle1, a.angle2);
            }
            pictures[together] = ts::capture_region(display, w, 0, 0, 100, 80);
        }
        EXPECT_EQ(differences(pictures[0], pictures[1]), 0);
    }
    XSetLineAttributes(display, gc, 0, LineSolid, CapButt, JoinMiter);
}

TEST_F(Backdrop, RepeatedFramesCopyTheComposedShapes) {
    Window w = open_window();
    ScriptWidget widget(display, w, gc, styles, [](ScriptWidget& s) {
        s.shape(80, 60, 120, 40);
        s.shape(110, 80, 120, 40);
    });
    const tilekit::FrameScene s = scene(w, widget, {{40, 20, 260, 140}});
    tilekit::frame_pass(s);
    XSync(display, False);
    // The shapes have the same size but different pixels behind them, as the second lies partly
    // over the first, so each needs its own composition.
    EXPECT_EQ(tilekit::composed_shape_count(), 2u);
    const ts::Region first = ts::capture_region(display, w, 0, 0, kWidth, kHeight);
    // Taken after the capture, so that its requests do not count towards the second frame.
    const ts::XTraffic before = proxy->traffic();
    tilekit::frame_pass(s);
    XSync(display, False);
    const ts::XTraffic second = proxy->traffic() - before;
    EXPECT_EQ(tilekit::composed_shape_count(), 2u);
    EXPECT_EQ(second.requests[X_PutImage], 0);
    EXPECT_EQ(second.requests[X_GetImage], 0);
    // One copy for each shape, with nothing uploaded and nothing read back.
    EXPECT_EQ(second.requests[X_CopyArea], 2);
    EXPECT_EQ(second.events, 0) << "copying a composed shape sends no NoExpose";
    EXPECT_EQ(differences(ts::capture_region(display, w, 0, 0, kWidth, kHeight), first), 0);

    // Another colour behind them is another composition.
    tilekit::FrameScene other = s;
    other.background_pixel = 0x405060;
    // The window's own background has to follow the scene's, or the cleared pixels would not be
    // those the frame assumes.
    XSetWindowBackground(display, w, 0x405060);
    tilekit::frame_pass(other);
    XSync(display, False);
    // The two earlier compositions stay and two new ones join them; the second shape also needs a
    // new one, since all that lies behind it has changed.
    EXPECT_EQ(tilekit::composed_shape_count(), 4u);
}

TEST_F(Backdrop, TheComposedShapesAreKeptWithinTheirLimit) {
    Window w = open_window();
    int left = 0;
    ScriptWidget widget(display, w, gc, styles,
                        [&](ScriptWidget& s) { s.shape(left, 60, 20, 12); });
    const tilekit::FrameScene s = scene(w, widget, {{0, 0, kWidth, kHeight}});
    for (left = 0; left < 300; ++left) {
        tilekit::frame_pass(s);
        ASSERT_LE(tilekit::composed_shape_count(), tilekit::composed_shape_limit);
    }
    // Keeping nothing at all would also satisfy the limit, so this makes sure that something is
    // kept.
    EXPECT_GT(tilekit::composed_shape_count(), 0u);
    XSync(display, False);
}

TEST_F(Backdrop, ClosingTheDisplayForgetsItsComposedShapes) {
    Window w = open_window();
    ScriptWidget widget(display, w, gc, styles, [](ScriptWidget& s) { s.shape(80, 60, 120, 40); });
    tilekit::frame_pass(scene(w, widget, {{40, 20, 220, 130}}));
    EXPECT_EQ(tilekit::composed_shape_count(), 1u);
    XCloseDisplay(display);
    // Stops TearDown from closing the same connection twice.
    display = nullptr;
    EXPECT_EQ(tilekit::composed_shape_count(), 0u);
}

// A shape drawn outside any frame (a widget drawn by itself) asks the drawable for its size and
// reads back what lies behind it, as it always did.
TEST_F(Backdrop, AShapeOutsideAFrameReadsBack) {
    Window w = open_window();
    paint_pattern(display, w, gc);
    const ts::XTraffic before = proxy->traffic();
    ASSERT_TRUE(tilekit::render_rounded_shape(display, w, gc, 80, 60, 200, 100, 8, face_top,
                                              face_bottom, face_border, 1.0));
    XSync(display, False);
    const ts::XTraffic t = proxy->traffic() - before;
    EXPECT_EQ(t.requests[X_GetGeometry], 1);
    EXPECT_GT(t.requests[X_GetImage], 0);
    EXPECT_EQ(t.requests[X_NoOperation], 0);
    // Without a frame the composition is not kept for later use.
    EXPECT_EQ(tilekit::composed_shape_count(), 0u);
}

}  // namespace

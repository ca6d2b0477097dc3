// SPDX-License-Identifier: MIT
// The frame pass and the back buffer against a real server.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "tests/support/x_helpers.h"
#include "tests/support/xvfb.h"
#include "toolkit/render/core_draw.h"
#include "toolkit/render/frame.h"
#include "toolkit/render/settings.h"

namespace ts = testing_support;
using tilekit::back_buffer;
using tilekit::expose_copy;
using tilekit::ExposeCopy;
using tilekit::frame_pass;
using tilekit::render_dirty;
using tilekit::render_immediate;
using tilekit::render_mode;
using tilekit::render_retained;
using tilekit::restore_on_expose;

namespace {

// Colours as pixels of the 24-bit TrueColor test server.
constexpr std::uint32_t kBackground = 0x204060;
constexpr std::uint32_t kRed = 0xC01010;
constexpr std::uint32_t kGreen = 0x10A020;
constexpr std::uint32_t kScribble = 0xF0F000;

// Fills its rectangle with one colour and counts its draws; with Xlib directly, or through the
// toolkit's core drawing, which tells the frame what it painted.
struct PaintWidget : tilekit::Widget {
    unsigned long pixel;
    int draws = 0;
    // Decides how much of the window a later frame copies to the back buffer: when true the frame
    // knows the painted rectangle, when false it has to assume that anything changed.
    bool accounted = false;

    PaintWidget(Display* display, Window window, GC gc, tilekit::StyleSet& styles, int x, int y,
                int width, int height, unsigned long pixel)
        : Widget(display, DefaultScreen(display), window, gc, styles, x, y, width, height,
                 "TestPaint", ""),
          pixel(pixel) {}

    void draw() override {
        // Counted before the visibility check, so this is the number of calls, not of paints.
        ++draws;
        if (!visible) return;
        // The GC is shared with the other widget and with the tests' own drawing, so the colour
        // has to be set on every draw.
        XSetForeground(display, gc, pixel);
        if (accounted)
            tilekit::core::fill_rectangle(display, window, gc, left, top, width(), height());
        else
            XFillRectangle(display, window, gc, left, top, width(), height());
        XFlush(display);
    }
};

TEST(ExposeCopy, ChoosesTheRectangleToCopyBack) {
    struct Case {
        const char* what;
        int mode;
        int x, y, width, height;
        ExposeCopy expected;
    };
    // The pixmap is 200 by 150 in every case. A rectangle at -5,-7 of 20 by 30 ends at column 15
    // and row 23, so 15 by 23 pixels remain from the origin. One at -30 that is 30 wide ends
    // exactly at column 0 and leaves nothing. Adding 0x7FFFFFFF to 100 would overflow an int, yet
    // the expected result is the plain clip of 100 by 50.
    const Case cases[] = {
        {"dirty, inside", render_dirty, 10, 20, 30, 40, {true, 10, 20, 30, 40}},
        {"dirty, past the right and bottom",
         render_dirty,
         150,
         100,
         100,
         100,
         {true, 150, 100, 50, 50}},
        {"dirty, starting left of and above the origin",
         render_dirty,
         -5,
         -7,
         20,
         30,
         {true, 0, 0, 15, 23}},
        {"dirty, wholly right of the pixmap", render_dirty, 200, 0, 10, 10, {}},
        {"dirty, wholly below the pixmap", render_dirty, 0, 150, 10, 10, {}},
        {"dirty, wholly left of the pixmap", render_dirty, -30, 0, 30, 10, {}},
        {"dirty, huge rectangle does not wrap",
         render_dirty,
         100,
         100,
         0x7FFFFFFF,
         0x7FFFFFFF,
         {true, 100, 100, 100, 50}},
        {"dirty, zero width copies everything",
         render_dirty,
         10,
         10,
         0,
         10,
         {true, 0, 0, 200, 150}},
        {"dirty, negative height copies everything",
         render_dirty,
         10,
         10,
         10,
         -1,
         {true, 0, 0, 200, 150}},
        {"retained ignores the rectangle", render_retained, 10, 20, 30, 40, {true, 0, 0, 200, 150}},
        {"retained, rectangle outside", render_retained, 500, 500, 5, 5, {true, 0, 0, 200, 150}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expose_copy(c.mode, 200, 150, c.x, c.y, c.width, c.height), c.expected) << c.what;
}

// Red covers columns 10 to 89 and rows 10 to 69, green columns 60 to 139 and rows 40 to 99. So the
// probe at 20,20 sees red alone, 70,50 lies in the overlap where green must win, and 150,120 lies
// outside both and shows the background. The mode and the back buffer outlive a test, so both are
// reset before and after each one.
class FramePass : public testing::Test {
  protected:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 150;

    void SetUp() override {
        tilekit::reset_drawing_settings();
        tilekit::reset_back_buffer();
        ts::XvfbServer& server = ts::shared_xvfb();
        REQUIRE_XVFB(server);
        display = ts::open_display(server);
        ASSERT_NE(display, nullptr);
        // The tests compare pixels read back with the colour constants as they stand, which needs
        // this depth.
        ASSERT_EQ(DefaultDepth(display, DefaultScreen(display)), 24);
        gc = DefaultGC(display, DefaultScreen(display));
        window = make_window(0, 0, kWidth, kHeight);
        red = std::make_unique<PaintWidget>(display, window, gc, styles, 10, 10, 80, 60, kRed);
        green = std::make_unique<PaintWidget>(display, window, gc, styles, 60, 40, 80, 60, kGreen);
    }

    void TearDown() override {
        // The widgets hold the display, so they go while it is still open. If SetUp stopped early
        // they are null, and so is the display.
        red.reset();
        green.reset();
        if (display) XCloseDisplay(display);  // frees the windows and the back buffer's pixmap
        tilekit::reset_back_buffer();
        tilekit::reset_drawing_settings();
    }

    // A mapped top-level window, returned once its first Expose has arrived.
    Window make_window(int x, int y, int width, int height) {
        Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, width, height, 0,
                                       0, kBackground);
        // Selected before mapping, or the first Expose could be generated with nobody listening
        // for it.
        XSelectInput(display, w, ExposureMask);
        XMapWindow(display, w);
        XEvent event;
        // This takes the Expose off the queue without passing it to restore_on_expose, so the back
        // buffer still counts as never exposed after SetUp.
        bool exposed = ts::eventually(
            [&] { return XCheckTypedWindowEvent(display, w, Expose, &event) == True; }, 20);
        // The fatal ASSERT form cannot be used in a function that returns a value.
        EXPECT_TRUE(exposed);
        return w;
    }

    tilekit::FrameScene scene(Window w) {
        tilekit::FrameScene s;
        s.display = display;
        s.window = w;
        s.gc = gc;
        // The order is the paint order: green comes second and so covers red where they overlap.
        s.widgets = {red.get(), green.get()};
        return s;
    }

    void scribble(Window w, unsigned long pixel = kScribble) {
        XSetForeground(display, gc, pixel);
        // Larger than any window used here; the server clips it. The GC's foreground stays at this
        // colour afterwards.
        XFillRectangle(display, w, gc, 0, 0, 1000, 1000);
        XSync(display, False);
    }

    std::uint32_t pixel(Drawable d, int x, int y) {
        XSync(display, False);
        return ts::read_pixel(display, d, x, y);
    }

    // A valid snapshot of the window as painted by the two widgets.
    void take_first_snapshot() {
        // Has to come before the frame pass. It returns false because there is nothing to restore
        // yet, but it also records that an Expose was seen, and without that the pass takes no
        // snapshot.
        EXPECT_FALSE(restore_on_expose(display, window, 0, 0, kWidth, kHeight));
        frame_pass(scene(window));
        // A failure here leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(back_buffer().valid);
    }

    // Drops the GraphicsExpose events queued so far, so that only later copies are looked at.
    void drop_graphics_exposes() {
        // Brings in the events of all earlier requests first; otherwise a late one could arrive
        // after the loop and be taken for a newer copy's.
        XSync(display, False);
        XEvent event;
        while (XCheckTypedEvent(display, GraphicsExpose, &event)) {
        }
    }

    // True once a GraphicsExpose has told the back buffer that its snapshot has a hole.
    bool snapshot_gap_reported() {
        return ts::eventually(
            [&] {
                // Repeated on each attempt, so that events from copies already requested are in
                // the queue before it is searched.
                XSync(display, False);
                XEvent event;
                // Stops at the first event that is accepted and leaves later ones queued, which is
                // why a test drops old events before the copy it wants to watch.
                while (XCheckTypedEvent(display, GraphicsExpose, &event))
                    if (tilekit::note_snapshot_gap(event)) return true;
                return false;
            },
            20);
    }

    Display* display = nullptr;
    GC gc = nullptr;
    Window window = 0;
    // Passed to both widgets by reference; declared before them, so it is destroyed after them.
    tilekit::StyleSet styles;
    std::unique_ptr<PaintWidget> red;
    std::unique_ptr<PaintWidget> green;
};

TEST_F(FramePass, PaintsEveryWidgetInOrderButTakesNoSnapshotBeforeTheFirstExpose) {
    // No restore_on_expose call has been made, so the widgets paint but the back buffer stays
    // empty.
    frame_pass(scene(window));
    EXPECT_EQ(red->draws, 1);
    EXPECT_EQ(green->draws, 1);
    EXPECT_EQ(pixel(window, 20, 20), kRed);
    EXPECT_EQ(pixel(window, 70, 50), kGreen) << "the later widget paints over the earlier one";
    EXPECT_EQ(pixel(window, 150, 120), kBackground);
    EXPECT_EQ(back_buffer().pixmap, 0u);
    EXPECT_FALSE(back_buffer().valid);
}

TEST_F(FramePass, ImmediateModeNeverMakesAPixmap) {
    render_mode() = render_immediate;
    for (int i = 0; i < 3; ++i) {
        // False on every round, since there is never a snapshot to copy from, so each Expose needs
        // a frame pass. That makes three draws in all, although the Expose itself is still
        // recorded.
        EXPECT_FALSE(restore_on_expose(display, window, 0, 0, kWidth, kHeight));
        frame_pass(scene(window));
    }
    EXPECT_TRUE(back_buffer().exposed_once);
    EXPECT_EQ(back_buffer().pixmap, 0u);
    EXPECT_FALSE(back_buffer().valid);
    EXPECT_EQ(red->draws, 3);
}

TEST_F(FramePass, FirstExposeAsksForAFramePassWhichTakesTheSnapshot) {
    EXPECT_FALSE(restore_on_expose(display, window, 0, 0, kWidth, kHeight));
    EXPECT_TRUE(back_buffer().exposed_once);
    frame_pass(scene(window));
    const tilekit::BackBuffer& buffer = back_buffer();
    ASSERT_NE(buffer.pixmap, 0u);
    EXPECT_TRUE(buffer.valid);
    EXPECT_EQ(buffer.pixmap_window, window);
    EXPECT_EQ(buffer.pixmap_width, kWidth);
    EXPECT_EQ(buffer.pixmap_height, kHeight);
    EXPECT_EQ(pixel(buffer.pixmap, 20, 20), kRed);
    EXPECT_EQ(pixel(buffer.pixmap, 70, 50), kGreen);
    EXPECT_EQ(pixel(buffer.pixmap, 150, 120), kBackground);

    // `buffer` refers to the live back buffer, so the id is copied out here to have something to
    // compare with after the next pass.
    Pixmap first = buffer.pixmap;
    frame_pass(scene(window));
    EXPECT_EQ(back_buffer().pixmap, first) << "a pixmap of the right size is reused";
}

TEST_F(FramePass, RetainedExposeRestoresEverythingWithoutDrawing) {
    take_first_snapshot();
    // Only the window is overwritten. With the draw counts still at 1 below, the right colours can
    // have come only from the pixmap.
    scribble(window);
    // The rectangle is ignored: even one outside the window brings back the whole frame.
    EXPECT_TRUE(restore_on_expose(display, window, 500, 500, 5, 5));
    EXPECT_EQ(red->draws, 1);
    EXPECT_EQ(green->draws, 1);
    EXPECT_EQ(pixel(window, 20, 20), kRed);
    EXPECT_EQ(pixel(window, 70, 50), kGreen);
    EXPECT_EQ(pixel(window, 150, 120), kBackground);
    EXPECT_EQ(pixel(window, kWidth - 1, kHeight - 1), kBackground);
}

TEST_F(FramePass, DirtyExposeCopiesOnlyThePartInsideTheWindow) {
    render_mode() = render_dirty;
    struct Probe {
        int x, y;
        std::uint32_t expected;
    };
    struct Case {
        const char* what;
        int x, y, width, height;
        std::vector<Probe> probes;
    };
    // The probes sit on both sides of each edge. The first rectangle covers 15 to 24 in both
    // directions, so 24,24 comes back while 25,25 keeps the scribble. The second is cut from 100
    // by 100 to the 20 by 20 pixels left in the window. The one wholly outside copies nothing and
    // still returns true, so it asks for no frame pass.
    const std::vector<Case> cases = {
        {"inside",
         15,
         15,
         10,
         10,
         {{15, 15, kRed}, {24, 24, kRed}, {14, 15, kScribble}, {25, 25, kScribble}}},
        {"past the right and bottom edges",
         180,
         130,
         100,
         100,
         {{180, 130, kBackground},
          {kWidth - 1, kHeight - 1, kBackground},
          {179, 130, kScribble},
          {180, 129, kScribble}}},
        {"wholly outside",
         kWidth + 10,
         0,
         20,
         20,
         {{kWidth - 1, 0, kScribble}, {20, 20, kScribble}}},
        {"zero width copies everything",
         15,
         15,
         0,
         10,
         {{20, 20, kRed}, {70, 50, kGreen}, {150, 120, kBackground}}},
    };
    // One snapshot serves all the cases, since restoring from it leaves it valid.
    take_first_snapshot();
    for (const Case& c : cases) {
        // Repeated for each case, or pixels restored by the one before would pass for this one's.
        scribble(window);
        EXPECT_TRUE(restore_on_expose(display, window, c.x, c.y, c.width, c.height)) << c.what;
        for (const Probe& p : c.probes)
            EXPECT_EQ(pixel(window, p.x, p.y), p.expected) << c.what << " at " << p.x << "," << p.y;
    }
    EXPECT_EQ(red->draws, 1);
}

TEST_F(FramePass, ResizeInvalidatesAndTheNextFramePassSnapshotsTheNewSize) {
    struct Size {
        int width, height;
    };
    // Each dimension alone must count as a change.
    const Size sizes[] = {{260, 190}, {260, 150}, {180, 150}, {180, 170}};
    // Starting from 200x150, the steps change both dimensions, then the height alone, the width
    // alone and the height alone again.
    take_first_snapshot();
    for (const Size& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        XResizeWindow(display, window, size.width, size.height);
        XSync(display, False);
        // The first call notices that the window no longer has the pixmap's size and drops the
        // snapshot. The second must not revive it.
        EXPECT_FALSE(restore_on_expose(display, window, 0, 0, size.width, size.height));
        EXPECT_FALSE(back_buffer().valid);
        EXPECT_FALSE(restore_on_expose(display, window, 0, 0, size.width, size.height))
            << "stays invalid until a frame pass";
        frame_pass(scene(window));
        EXPECT_TRUE(back_buffer().valid);
        EXPECT_EQ(back_buffer().pixmap_width, size.width);
        EXPECT_EQ(back_buffer().pixmap_height, size.height);
        // The last pixel of the new size. After growing to 260x190 this is 259,189, which a pixmap
        // of the old size would not have.
        EXPECT_EQ(pixel(back_buffer().pixmap, size.width - 1, size.height - 1), kBackground);
        EXPECT_EQ(pixel(back_buffer().pixmap, 20, 20), kRed);
        scribble(window);
        EXPECT_TRUE(restore_on_expose(display, window, 0, 0, size.width, size.height));
        EXPECT_EQ(pixel(window, size.width - 1, size.height - 1), kBackground);
    }
}

TEST_F(FramePass, OnceTheBackBufferHoldsAFrameOnlyWhatAFrameChangesIsCopied) {
    // Both widgets have to report what they paint; a single one that does not makes the frame copy
    // everything.
    red->accounted = green->accounted = true;
    take_first_snapshot();
    // Painted outside any frame and outside everything the widgets draw.
    XSetForeground(display, gc, kScribble);
    XFillRectangle(display, window, gc, 150, 120, 20, 20);
    // A new colour tells a fresh copy of red's area from the one in the first snapshot.
    red->pixel = kGreen;
    frame_pass(scene(window));
    const Pixmap buffer = back_buffer().pixmap;
    EXPECT_TRUE(back_buffer().valid);
    EXPECT_EQ(pixel(buffer, 20, 20), kGreen) << "what the frame painted is copied";
    // The square painted above covers 150,120 to 169,139, outside both widgets, so the frame does
    // not know of it and the pixmap keeps its older pixels.
    EXPECT_EQ(pixel(buffer, 155, 125), kBackground) << "what it did not paint is not";
    EXPECT_TRUE(restore_on_expose(display, window, 0, 0, kWidth, kHeight));
    EXPECT_EQ(pixel(window, 155, 125), kBackground);

    // A band counts as painted.
    XFillRectangle(display, window, gc, 150, 120, 20, 20);
    tilekit::FrameScene banded = scene(window);
    // The band covers columns 140 to 179 and rows 110 to 119. The probe at 155,115 lies in it,
    // while 155,125 lies just below, where the window was painted but the buffer must stay as it
    // was.
    banded.clear_bands = {{140, 110, 40, 10}};
    frame_pass(banded);
    EXPECT_EQ(pixel(buffer, 155, 115), kBackground);
    EXPECT_EQ(pixel(buffer, 155, 125), kBackground);
}

TEST_F(FramePass, AFrameThatDrawsWhatItCannotPlaceIsCopiedWhole) {
    red->accounted = true;
    green->accounted = false;  // Xlib directly: anything may have changed
    take_first_snapshot();
    XSetForeground(display, gc, kScribble);
    XFillRectangle(display, window, gc, 150, 120, 20, 20);
    // One widget of the two is enough to make the extent of the change unknown. The whole window
    // is copied, and the scribble outside both widgets goes into the buffer with it.
    frame_pass(scene(window));
    EXPECT_EQ(pixel(back_buffer().pixmap, 155, 125), kScribble);
}

TEST_F(FramePass, ANewPixmapIsFilledWhole) {
    // With both widgets accounted for, the frame would normally copy only their areas. A pixmap
    // just created has undefined contents, so here that would leave the rest of it, such as
    // 259,189, without a valid pixel.
    red->accounted = green->accounted = true;
    take_first_snapshot();
    XResizeWindow(display, window, 260, 190);
    XSync(display, False);
    EXPECT_FALSE(restore_on_expose(display, window, 0, 0, 260, 190));
    frame_pass(scene(window));
    ASSERT_TRUE(back_buffer().valid);
    EXPECT_EQ(back_buffer().pixmap_width, 260);
    EXPECT_EQ(pixel(back_buffer().pixmap, 259, 189), kBackground);
    EXPECT_EQ(pixel(back_buffer().pixmap, 20, 20), kRed);
}

TEST_F(FramePass, ACoveredPartOfAPartialSnapshotStillCounts) {
    red->accounted = green->accounted = true;
    take_first_snapshot();
    drop_graphics_exposes();
    // Placed after the first, complete snapshot and over columns and rows 30 to 79, which both
    // widgets paint. The gap can therefore come only from the partial copy of this second frame.
    Window cover = make_window(30, 30, 50, 50);
    frame_pass(scene(window));
    EXPECT_TRUE(snapshot_gap_reported());
    // Reporting the gap is what makes the snapshot invalid, even though the uncovered parts were
    // copied well.
    EXPECT_FALSE(back_buffer().valid);
    XDestroyWindow(display, cover);
}

TEST_F(FramePass, ClearsItsBandsToTheBackgroundAndNothingElse) {
    scribble(window);
    tilekit::FrameScene s = scene(window);
    s.widgets.clear();
    // The first band covers columns 100 to 149 and rows 5 to 14, the second rows 120 to 139 over
    // the full width. The probes take the outermost pixels inside the bands and their neighbours
    // just outside.
    s.clear_bands = {{100, 5, 50, 10}, {0, 120, 200, 20}};
    frame_pass(s);
    EXPECT_EQ(pixel(window, 100, 5), kBackground);
    EXPECT_EQ(pixel(window, 149, 14), kBackground);
    EXPECT_EQ(pixel(window, 150, 14), kScribble);
    EXPECT_EQ(pixel(window, 99, 5), kScribble);
    EXPECT_EQ(pixel(window, 0, 120), kBackground);
    EXPECT_EQ(pixel(window, 199, 139), kBackground);
    EXPECT_EQ(pixel(window, 10, 119), kScribble);
    EXPECT_EQ(pixel(window, 10, 140), kScribble);
    // The pixel reads above have synchronised with the server, so an Expose caused by the clearing
    // would already be in the queue.
    XEvent event;
    EXPECT_FALSE(XCheckTypedWindowEvent(display, window, Expose, &event))
        << "clearing a band must not expose the window again";

    // The bands are cleared before the widgets draw, so widgets paint over them.
    s = scene(window);
    s.clear_bands = {{0, 0, 200, 150}};
    frame_pass(s);
    EXPECT_EQ(pixel(window, 20, 20), kRed);
    EXPECT_EQ(pixel(window, 150, 120), kBackground);
}

TEST_F(FramePass, UnmappedWindowGetsNoSnapshot) {
    // Records the Expose, so that the unmapped window is the only thing left to prevent a
    // snapshot.
    EXPECT_FALSE(restore_on_expose(display, window, 0, 0, kWidth, kHeight));
    XUnmapWindow(display, window);
    XSync(display, False);
    frame_pass(scene(window));
    EXPECT_EQ(red->draws, 1);
    EXPECT_EQ(back_buffer().pixmap, 0u);
    EXPECT_FALSE(back_buffer().valid);
}

TEST_F(FramePass, UnmappedWindowKeepsTheOlderSnapshot) {
    take_first_snapshot();
    Pixmap first = back_buffer().pixmap;
    XUnmapWindow(display, window);
    XSync(display, False);
    // With the new colour, a snapshot taken by mistake would show at 20,20 even if the pixmap were
    // reused.
    red->pixel = kScribble;
    frame_pass(scene(window));
    EXPECT_EQ(red->draws, 2) << "the widgets still draw";
    EXPECT_TRUE(back_buffer().valid);
    EXPECT_EQ(back_buffer().pixmap, first);
    EXPECT_EQ(pixel(first, 20, 20), kRed) << "no snapshot of an unviewable window";

    XMapWindow(display, window);
    XEvent event;
    // Drawing to a window that is not viewable is lost, so the restore has to wait until the
    // server has mapped it again.
    ASSERT_TRUE(ts::eventually(
        [&] { return XCheckTypedWindowEvent(display, window, Expose, &event) == True; }, 20));
    EXPECT_TRUE(restore_on_expose(display, window, 0, 0, kWidth, kHeight));
    EXPECT_EQ(pixel(window, 20, 20), kRed) << "the older snapshot is what comes back";
}

TEST_F(FramePass, AnotherWindowTakesOverTheBackBuffer) {
    take_first_snapshot();
    // Has the first window's size, so only the window itself can tell the two apart, and stands
    // clear of it so that neither hides the other.
    Window other = make_window(300, 0, kWidth, kHeight);
    EXPECT_FALSE(restore_on_expose(display, other, 0, 0, kWidth, kHeight))
        << "the snapshot belongs to the first window";
    scribble(other);
    tilekit::FrameScene s = scene(other);
    // The widgets were built for the first window and would draw there, not into this one.
    s.widgets.clear();
    frame_pass(s);
    EXPECT_EQ(back_buffer().pixmap_window, other);
    EXPECT_TRUE(back_buffer().valid);
    EXPECT_EQ(pixel(back_buffer().pixmap, 20, 20), kScribble) << "copied from the other window";
    // There is one back buffer, and after the pass above it belongs to the other window, so the
    // first one has lost its snapshot.
    EXPECT_FALSE(restore_on_expose(display, window, 0, 0, kWidth, kHeight));
}

TEST_F(FramePass, SnapshotOfAPartlyHiddenWindowIsNotServedLater) {
    struct Case {
        const char* what;
        bool cover;  // else: move the window partly off the screen
    };
    const Case cases[] = {{"covered by another window", true}, {"partly off the screen", false}};
    const int screen_width = DisplayWidth(display, DefaultScreen(display));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes each case start without a snapshot, so that the pass copies the whole window,
        // hidden part included.
        tilekit::reset_back_buffer();
        XMoveWindow(display, window, 0, 0);
        XSync(display, False);
        Window cover = 0;
        if (c.cover)
            cover = make_window(100, 0, 200, 150);
        else
            XMoveWindow(display, window, screen_width - 120, 0);
        // Comes after the cover or the move and before the snapshot, so that the gap found below
        // belongs to that copy. The cover hides columns 100 to 199; the move leaves 120 of the 200
        // columns on the screen.
        drop_graphics_exposes();
        // The helper still finds the snapshot valid here: the server reports missing source pixels
        // in an event, and only handling that event below withdraws the snapshot.
        take_first_snapshot();
        EXPECT_TRUE(snapshot_gap_reported());
        EXPECT_FALSE(back_buffer().valid);
        EXPECT_FALSE(restore_on_expose(display, window, 0, 0, kWidth, kHeight))
            << "the hidden part was never copied";
        // Otherwise the next case would start with its window still covered.
        if (cover) XDestroyWindow(display, cover);
        XSync(display, False);
    }
}

TEST_F(FramePass, SnapshotOfAWhollyVisibleWindowReportsNoGap) {
    take_first_snapshot();
    XSync(display, False);
    XEvent event;
    // A copy whose source is wholly visible yields no GraphicsExpose, so the loop normally has
    // nothing to do; an event that does turn up must not count as a gap.
    while (XCheckTypedEvent(display, GraphicsExpose, &event))
        EXPECT_FALSE(tilekit::note_snapshot_gap(event));
    EXPECT_TRUE(back_buffer().valid);

    // Only a GraphicsExpose on the back buffer itself counts.
    XEvent other{};
    other.xgraphicsexpose.type = GraphicsExpose;
    other.xgraphicsexpose.drawable = window;
    EXPECT_FALSE(tilekit::note_snapshot_gap(other));
    // Now the drawable is right and the type is wrong. XEvent is a union whose members all begin
    // with the type, so setting `type` below replaces the one set through xgraphicsexpose.
    other.xgraphicsexpose.drawable = back_buffer().pixmap;
    other.type = NoExpose;
    EXPECT_FALSE(tilekit::note_snapshot_gap(other));
    EXPECT_TRUE(back_buffer().valid);
}

}  // namespace

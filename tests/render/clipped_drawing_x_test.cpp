// SPDX-License-Identifier: MIT
// Inside a frame that draws only part of its drawable, the core calls send only what can
// paint there: a polyline the runs of points near the clip, a text the glyphs near it. On a
// real server, what they paint inside the clip must be, pixel for pixel, what the whole call
// paints there, and they must send less.
#include <gtest/gtest.h>
// Xlib after GoogleTest: its None and Bool macros would break GoogleTest's headers.
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/region_capture.h"
#include "tests/support/x_proxy.h"
#include "tests/support/xvfb.h"
#include "toolkit/render/backdrop.h"
#include "toolkit/render/core_draw.h"

namespace {

namespace ts = testing_support;
using tilekit::PixelBox;

constexpr int kWidth = 320;
constexpr int kHeight = 200;

// A fixed-seed generator, so that a failing case can be drawn again.
struct Random {
    std::uint32_t state;
    int below(int n) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(n));
    }
};

// A jagged line across the drawable with sharp peaks (long mitres), flat stretches, repeated
// points and steps back.
std::vector<XPoint> jagged_line(Random& random, int count) {
    std::vector<XPoint> points;
    int x = 4;
    for (int i = 0; i < count; ++i) {
        const int kind = random.below(6);
        const int y = kind == 0 ? 10 + random.below(4) : kind == 1 ? 185 : 40 + random.below(120);
        points.push_back({static_cast<short>(x), static_cast<short>(y)});
        if (kind == 2) points.push_back(points.back());  // a point repeated
        x += kind == 3 ? -3 : 1 + random.below(9);
    }
    return points;
}

std::vector<PixelBox> random_clip(Random& random) {
    std::vector<PixelBox> clip;
    const int boxes = 1 + random.below(3);
    for (int i = 0; i < boxes; ++i) {
        const int x = random.below(kWidth - 20), y = random.below(kHeight - 10);
        // Thin strips as a crosshair damages, and boxes.
        const int width = random.below(2) ? 3 + random.below(12) : 20 + random.below(120);
        const int height = random.below(2) ? 3 + random.below(8) : 10 + random.below(80);
        clip.push_back({x, y, x + width, y + height});
    }
    // The frame's clip is disjoint boxes.
    std::vector<PixelBox> disjoint;
    for (const PixelBox& box : clip) {
        bool meets = false;
        for (const PixelBox& other : disjoint) meets = meets || tilekit::overlap(box, other);
        if (!meets) disjoint.push_back(box);
    }
    return disjoint;
}

class ClippedDrawing : public testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_XVFB(ts::shared_xvfb());
        proxy = std::make_unique<ts::XProxy>(ts::shared_xvfb());
        ASSERT_TRUE(proxy->running());
        display = XOpenDisplay(proxy->display_name().c_str());
        ASSERT_NE(display, nullptr);
        const int screen = DefaultScreen(display);
        target = XCreatePixmap(display, DefaultRootWindow(display), kWidth, kHeight,
                               DefaultDepth(display, screen));
        gc = XCreateGC(display, target, 0, nullptr);
    }
    void TearDown() override {
        if (!display) return;
        XFreeGC(display, gc);
        XFreePixmap(display, target);
        XCloseDisplay(display);
    }

    // The drawable after `draw` over a plain background, clipped to `clip`: with the frame's
    // bookkeeping open on it and told of the clip (`framed`), or with plain Xlib calls. The
    // bytes it sent go to `bytes`.
    ts::Region paint(const std::vector<PixelBox>& clip, bool framed,
                     const std::function<void()>& draw, long long& bytes) {
        XSetClipMask(display, gc, None);
        XSetForeground(display, gc, 0x203040);
        XFillRectangle(display, target, gc, 0, 0, kWidth, kHeight);
        std::vector<XRectangle> rectangles;
        for (const PixelBox& box : clip)
            rectangles.push_back({static_cast<short>(box.left), static_cast<short>(box.top),
                                  static_cast<unsigned short>(box.width()),
                                  static_cast<unsigned short>(box.height())});
        if (!clip.empty())
            XSetClipRectangles(display, gc, 0, 0, rectangles.data(),
                               static_cast<int>(rectangles.size()), Unsorted);
        XSetForeground(display, gc, 0xE0C060);
        XSync(display, False);
        const ts::XTraffic before = proxy->traffic();
        if (framed) {
            tilekit::begin_backdrop(display, target, kWidth, kHeight);
            tilekit::frame_backdrop(display, target)->clip = clip;
        }
        draw();
        if (framed) tilekit::end_backdrop();
        XSync(display, False);
        bytes = (proxy->traffic() - before).bytes_to_server;
        XSetClipMask(display, gc, None);
        return ts::capture_region(display, target, 0, 0, kWidth, kHeight);
    }

    std::unique_ptr<ts::XProxy> proxy;
    Display* display = nullptr;
    Pixmap target = 0;
    GC gc = nullptr;
};

int differences(const ts::Region& a, const ts::Region& b) {
    int count = 0;
    for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        count += a.pixels[i] != b.pixels[i];
    return count + static_cast<int>(a.pixels.size() != b.pixels.size());
}

TEST_F(ClippedDrawing, APolylineCutToTheClipPaintsWhatTheWholeLinePaintsThere) {
    struct Style {
        const char* what;
        int width, line_style, cap_style, join_style;
        bool cut;  // what the line can be cut into
    };
    const Style styles[] = {
        {"two pixels, mitred", 2, LineSolid, CapButt, JoinMiter, true},
        {"one pixel, mitred", 1, LineSolid, CapButt, JoinMiter, true},
        {"five pixels, round", 5, LineSolid, CapRound, JoinRound, true},
        {"three pixels, bevelled", 3, LineSolid, CapButt, JoinBevel, true},
        {"projecting caps", 2, LineSolid, CapProjecting, JoinMiter, false},
        {"dashed", 2, LineOnOffDash, CapButt, JoinMiter, false},
        {"thin", 0, LineSolid, CapButt, JoinMiter, false},
    };
    // A mitre whose tip alone lies in the clip, 12 degrees sharp (just mitred), with its
    // corner point given once and twice; and a line that passes a thin strip.
    struct Fixed {
        std::vector<XPoint> points;
        std::vector<PixelBox> clip;
    };
    const Fixed fixed[] = {
        {{{40, 150}, {100, 150}, {112, 36}, {124, 150}, {200, 150}}, {{104, 24, 120, 33}}},
        {{{40, 150}, {100, 150}, {112, 36}, {112, 36}, {124, 150}, {200, 150}},
         {{104, 24, 120, 33}}},
        {{{10, 100}, {60, 60}, {110, 100}, {160, 60}, {210, 100}, {260, 60}}, {{0, 78, 320, 84}}},
    };
    Random random{7};
    long long whole_bytes = 0, cut_bytes = 0;
    for (const Style& style : styles) {
        for (int round = 0; round < 15; ++round) {
            SCOPED_TRACE(std::string(style.what) + ", round " + std::to_string(round));
            std::vector<XPoint> points = jagged_line(random, 20 + random.below(60));
            if (round == 0) points.push_back(points.front());  // closed
            std::vector<PixelBox> clip = random_clip(random);
            if (round >= 12) {
                points = fixed[round - 12].points;
                clip = fixed[round - 12].clip;
            }
            XSetLineAttributes(display, gc, style.width, style.line_style, style.cap_style,
                               style.join_style);
            long long bytes[2] = {0, 0};
            const ts::Region whole = paint(
                clip, false,
                [&] {
                    XDrawLines(display, target, gc, points.data(), static_cast<int>(points.size()),
                               CoordModeOrigin);
                },
                bytes[0]);
            const ts::Region cut = paint(
                clip, true,
                [&] {
                    tilekit::core::draw_lines(display, target, gc, points.data(),
                                              static_cast<int>(points.size()));
                },
                bytes[1]);
            EXPECT_EQ(differences(whole, cut), 0);
            if (!style.cut) continue;
            whole_bytes += bytes[0];
            cut_bytes += bytes[1];
        }
    }
    XSetLineAttributes(display, gc, 0, LineSolid, CapButt, JoinMiter);
    EXPECT_LT(cut_bytes * 2, whole_bytes) << "the cut lines send less";
}

// A chart's reference lines and flat stretches: straight runs along a row or a column go out
// as one segment, with the same pixels, clipped or not.
TEST_F(ClippedDrawing, StraightRunsGoOutAsOneSegment) {
    Random random{3};
    for (int width : {0, 1, 2, 3}) {
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(std::to_string(width) + ", round " + std::to_string(round));
            std::vector<XPoint> points;
            int x = 5, y = 100;
            for (int i = 0; i < 60; ++i) {
                const int kind = random.below(5);
                if (kind == 0) {
                    y = 20 + random.below(160);  // a step
                } else if (kind == 1) {
                    x -= 2;  // back along the row
                } else if (kind == 2) {
                    y = std::min(y + 5, 190);  // down a column
                } else {
                    x += 1 + random.below(6);
                }
                points.push_back({static_cast<short>(x), static_cast<short>(y)});
            }
            const std::vector<PixelBox> clip =
                round % 2 ? random_clip(random) : std::vector<PixelBox>{};
            XSetLineAttributes(display, gc, width, LineSolid, CapButt, JoinMiter);
            long long bytes[2] = {0, 0};
            const ts::Region whole = paint(
                clip, false,
                [&] {
                    XDrawLines(display, target, gc, points.data(), static_cast<int>(points.size()),
                               CoordModeOrigin);
                },
                bytes[0]);
            const ts::Region sent = paint(
                clip, !clip.empty(),
                [&] {
                    tilekit::core::draw_lines(display, target, gc, points.data(),
                                              static_cast<int>(points.size()));
                },
                bytes[1]);
            EXPECT_EQ(differences(whole, sent), 0);
            if (clip.empty()) {
                EXPECT_LT(bytes[1], bytes[0]);
            }
        }
    }
    XSetLineAttributes(display, gc, 0, LineSolid, CapButt, JoinMiter);
    const std::vector<XPoint> flat = {{10, 50}, {20, 50}, {30, 50}, {30, 60}, {30, 70}, {25, 70}};
    tilekit::core::GcState solid;
    solid.line_width = 2;
    EXPECT_EQ(tilekit::core::straightened(solid, flat.data(), 6).size(), 4u);
    solid.line_style = LineOnOffDash;
    EXPECT_EQ(tilekit::core::straightened(solid, flat.data(), 6).size(), 6u);
}

TEST_F(ClippedDrawing, ATextCutToTheClipPaintsWhatTheWholeTextPaintsThere) {
    Random random{11};
    long long whole_bytes = 0, cut_bytes = 0;
    for (const char* name : {"fixed", "-misc-fixed-bold-r-normal--13-*", "10x20"}) {
        XFontStruct* font = XLoadQueryFont(display, name);
        if (!font) continue;
        SCOPED_TRACE(name);
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(round);
            std::string text = "wlan0: -62 dBm good  link 54%  min -71  max -53  avg -62.3";
            for (char& c : text)
                if (random.below(8) == 0) c = static_cast<char>(33 + random.below(90));
            const int x = -30 + random.below(60), y = 20 + random.below(160);
            const std::vector<PixelBox> clip = random_clip(random);
            long long bytes[2] = {0, 0};
            const ts::Region whole = paint(
                clip, false,
                [&] {
                    XSetFont(display, gc, font->fid);
                    XDrawString(display, target, gc, x, y, text.data(),
                                static_cast<int>(text.size()));
                },
                bytes[0]);
            const ts::Region cut = paint(
                clip, true,
                [&] { tilekit::core::draw_string(display, target, gc, font, x, y, text); },
                bytes[1]);
            EXPECT_EQ(differences(whole, cut), 0);
            whole_bytes += bytes[0];
            cut_bytes += bytes[1];
        }
        XFreeFont(display, font);
    }
    EXPECT_LT(cut_bytes, whole_bytes);
}

// Calls that cannot paint inside the clip send nothing at all, not even the NoOperation that
// closes a step.
TEST_F(ClippedDrawing, CallsOutsideTheClipSendNothing) {
    const std::vector<PixelBox> clip = {{200, 150, 260, 190}};
    const XRectangle rectangles[] = {{10, 10, 40, 40}, {60, 10, 30, 30}};
    const XSegment segments[] = {{10, 60, 90, 60}, {10, 70, 90, 75}};
    const XArc arcs[] = {{10, 90, 30, 30, 0, 360 * 64}};
    const XPoint points[] = {{10, 130}, {40, 100}, {80, 140}, {120, 110}};
    XFontStruct* font = XLoadQueryFont(display, "fixed");
    ASSERT_NE(font, nullptr);
    XSetFont(display, gc, font->fid);
    long long bytes = 0;
    paint(
        clip, true,
        [&] {
            namespace core = tilekit::core;
            core::fill_rectangle(display, target, gc, 10, 10, 100, 100);
            core::draw_rectangle(display, target, gc, 10, 10, 100, 100);
            core::fill_rectangles(display, target, gc, rectangles, 2);
            core::draw_segments(display, target, gc, segments, 2);
            core::fill_arcs(display, target, gc, arcs, 1);
            core::draw_arcs(display, target, gc, arcs, 1);
            core::draw_line(display, target, gc, 10, 140, 150, 145);
            core::draw_lines(display, target, gc, points, 4);
            core::draw_string(display, target, gc, font, 10, 30, "far from the clip");
        },
        bytes);
    EXPECT_EQ(bytes, 4) << "only the XSync's GetInputFocus";
    XFreeFont(display, font);
}

}  // namespace

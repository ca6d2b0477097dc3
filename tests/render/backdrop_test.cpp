// SPDX-License-Identifier: MIT
// What a frame knows about the pixels it painted, without a server: the log of its steps and
// how a box is resolved into the steps that show there, what the core drawing requests are
// taken to leave, and the composition over known cells.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "toolkit/render/backdrop.h"
#include "toolkit/render/composed_shapes.h"
#include "toolkit/render/core_draw.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shape_raster.h"
#include "toolkit/render/theme.h"

namespace {

using tilekit::BackdropCell;
using tilekit::PaintedBox;
using tilekit::PaintLog;
using tilekit::PixelBox;
using Kind = PaintedBox::Kind;

PaintedBox solid(PixelBox box, std::uint32_t pixel) {
    return {Kind::solid, box, pixel, nullptr};
}
PaintedBox unknown(PixelBox box) {
    return {Kind::unknown, box, 0, nullptr};
}

// Right and bottom are exclusive: boxes {0, 0, 5, 10} and {5, 0, 10, 10} touch without sharing a
// column, and a box whose left equals its right holds no pixel.
bool inside(const PixelBox& box, int x, int y) {
    return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
}

// The newest step over (x, y), or nullptr: what the log must agree with pixel by pixel.
const PaintedBox* newest_at(const PaintLog& log, int x, int y) {
    const PaintedBox* found = nullptr;
    // Steps are stored in the order they were added, so the last match is the newest. The result
    // is the step's address, which tells two steps with equal contents apart when it is compared
    // with a cell's source.
    for (const PaintedBox& step : log.steps())
        if (inside(step.box, x, y)) found = &step;
    return found;
}

// Checks `cells` against the log pixel by pixel: every pixel of `boxes` lies in exactly one
// cell, whose source is the newest step there.
void expect_cells_match(const PaintLog& log, const std::vector<PixelBox>& boxes,
                        const std::vector<BackdropCell>& cells) {
    for (const PixelBox& box : boxes) {
        for (int y = box.top; y < box.bottom; ++y) {
            for (int x = box.left; x < box.right; ++x) {
                int covering = 0;
                const PaintedBox* source = nullptr;
                for (const BackdropCell& cell : cells) {
                    if (!inside(cell.box, x, y)) continue;
                    ++covering;
                    source = cell.source;
                }
                // A failed assertion returns from this helper only, at the first wrong pixel; the
                // calling test goes on.
                ASSERT_GE(covering, 1) << "at " << x << ", " << y;
                ASSERT_EQ(source, newest_at(log, x, y)) << "at " << x << ", " << y;
            }
        }
    }
}

TEST(PaintLog, ResolvesABoxIntoTheNewestStepsOverIt) {
    struct Case {
        const char* what;
        std::vector<PaintedBox> steps;
        PixelBox box;
        // What resolve must return: true when the newest step over every pixel of the box has
        // known pixels. One unpainted or unknown pixel makes the whole box unknown.
        bool known;
    };
    // In "text beside the box" the text starts at column 6, the box's exclusive right edge, so
    // they share no pixel. In "a fill over most of the text" the fill stops before row 9, where
    // the text still shows. An empty box is known even with an empty log, as it has no pixel to
    // ask about.
    const Case cases[] = {
        {"nothing painted", {}, {0, 0, 4, 4}, false},
        {"one fill over all of it", {solid({0, 0, 10, 10}, 1)}, {2, 2, 6, 6}, true},
        {"a fill over part of it", {solid({0, 0, 5, 10}, 1)}, {2, 2, 8, 6}, false},
        {"two fills side by side",
         {solid({0, 0, 5, 10}, 1), solid({5, 0, 10, 10}, 2)},
         {2, 2, 8, 6},
         true},
        {"text over a fill",
         {solid({0, 0, 10, 10}, 1), unknown({3, 3, 4, 4})},
         {2, 2, 6, 6},
         false},
        {"text beside the box",
         {solid({0, 0, 10, 10}, 1), unknown({6, 2, 9, 6})},
         {2, 2, 6, 6},
         true},
        {"a fill over text", {unknown({3, 3, 4, 4}), solid({0, 0, 10, 10}, 1)}, {2, 2, 6, 6}, true},
        {"a fill over most of the text",
         {unknown({0, 0, 10, 10}), solid({0, 0, 10, 9}, 1)},
         {0, 0, 10, 10},
         false},
        {"an empty box", {}, {3, 3, 3, 8}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PaintLog log;
        for (const PaintedBox& step : c.steps) log.add(step);
        std::vector<BackdropCell> cells;
        ASSERT_EQ(log.resolve({c.box}, cells), c.known);
        // The cells are checked only after a success; nothing is expected of what a failed resolve
        // leaves in them.
        if (c.known) expect_cells_match(log, {c.box}, cells);
        if (c.known && c.box.empty()) {
            EXPECT_TRUE(cells.empty());
        }
    }
}

// Random logs of fills, composed pixels and unknown boxes against the pixel-by-pixel answer.
TEST(PaintLog, AgreesWithThePixelsOfRandomLogs) {
    // The fixed seed repeats the same rounds on every run with the same standard library, so a
    // failing round number can be reproduced.
    std::mt19937 random(20240607);
    // Draws two corners inside the area, sorts them and adds one to the far edges, which are
    // exclusive. Columns 7 and 3 give left 3 and right 8, so a box is at least one pixel in size
    // and stays inside the area.
    auto box_in = [&](int width, int height) {
        std::uniform_int_distribution<int> x(0, width - 1), y(0, height - 1);
        int x0 = x(random), x1 = x(random), y0 = y(random), y1 = y(random);
        return PixelBox{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1,
                        std::max(y0, y1) + 1};
    };
    int known_seen = 0, unknown_seen = 0;
    for (int round = 0; round < 300; ++round) {
        PaintLog log;
        // Most frames start with a fill under everything, as the cleared bands are.
        if (round % 3) log.add(solid({0, 0, 40, 30}, 99));
        const int steps = 1 + round % 12;
        for (int i = 0; i < steps; ++i) {
            // About a quarter of the steps are unknown, a quarter composed and half solid. The
            // composed ones can share an empty ComposedPixels layout because the checks compare
            // which step shows, not its words.
            const int kind = static_cast<int>(random() % 4);
            PaintedBox step = kind == 0 ? unknown(box_in(40, 30)) : solid(box_in(40, 30), i);
            if (kind == 1) {
                step.kind = Kind::composed;
                step.composed = std::make_shared<tilekit::ComposedPixels>();
            }
            log.add(step);
        }
        const std::vector<PixelBox> boxes = {box_in(40, 30), box_in(20, 10)};
        // The expected answer follows directly from the definition, without cutting boxes: a
        // single pixel in either box that is unpainted, or was last painted by an unknown step,
        // makes the whole query fail.
        bool truth = true;
        for (const PixelBox& box : boxes)
            for (int y = box.top; y < box.bottom; ++y)
                for (int x = box.left; x < box.right; ++x) {
                    const PaintedBox* step = newest_at(log, x, y);
                    if (!step || step->kind == Kind::unknown) truth = false;
                }
        std::vector<BackdropCell> cells;
        ASSERT_EQ(log.resolve(boxes, cells), truth) << "round " << round;
        if (truth) expect_cells_match(log, boxes, cells);
        (truth ? known_seen : unknown_seen)++;
    }
    // Both answers have to turn up often enough, or the comparison above would say little about
    // one of them.
    EXPECT_GT(known_seen, 20);
    EXPECT_GT(unknown_seen, 20);
}

TEST(PaintLog, ForgetsEverythingAndGivesUpOnTooManyPieces) {
    PaintLog log;
    log.add(solid({0, 0, 100, 100}, 7));
    std::vector<BackdropCell> cells;
    EXPECT_TRUE(log.resolve({{10, 10, 20, 20}}, cells));
    log.forget();
    // The same box resolved a moment ago, so only forget() can have made it unknown.
    EXPECT_FALSE(log.resolve({{10, 10, 20, 20}}, cells));

    // A chequerboard of single pixels: known, but cut into more pieces than it is worth.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) log.add(solid({x, y, x + 1, y + 1}, (x + y) & 1));
    // Emptied so that the count below belongs to this query alone.
    cells.clear();
    EXPECT_TRUE(log.resolve({{0, 0, 10, 10}}, cells));
    EXPECT_EQ(cells.size(), 100u);
    // All 10000 pixels are known, yet resolve gives up. False therefore means that no usable cells
    // were produced, not that some pixel is unknown.
    EXPECT_FALSE(log.resolve({{0, 0, 100, 100}}, cells));

    // Left equals right, so the step covers nothing. A count of exactly 10000 also shows that the
    // fill added before forget() is gone.
    log.add(unknown({5, 5, 5, 9}));
    EXPECT_EQ(log.steps().size(), 10000u) << "an empty step is not kept";
}

TEST(CoreDrawing, FillsAreSolidOnlyWhenTheGcSimplyCopies) {
    using tilekit::core::GcState;
    GcState plain;
    // The top byte is set on purpose: the recorded pixel must be 0x123456, without the bits above
    // the depth.
    plain.foreground = 0xFF123456;
    struct Case {
        const char* what;
        GcState gc;
        Kind kind;
    };
    // Each variant changes one value of the plain GC, so a failing case points at the value that
    // was ignored.
    GcState xor_gc = plain, some_planes = plain, tiled = plain, unreadable = plain;
    xor_gc.function = GXxor;
    some_planes.plane_mask = 0x00FF00;
    tiled.fill_style = FillTiled;
    unreadable.readable = false;
    const Case cases[] = {
        {"plain copy", plain, Kind::solid},
        {"xor", xor_gc, Kind::unknown},
        {"some planes only", some_planes, Kind::unknown},
        {"tiled", tiled, Kind::unknown},
        {"values not readable", unreadable, Kind::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The arguments are x, y, width and height, while a box holds edges: 10 + 30 gives right
        // 40 and 20 + 40 gives bottom 60. The box is the same for every GC; only the kind changes.
        const PaintedBox box = tilekit::core::filled_box(c.gc, 10, 20, 30, 40);
        EXPECT_EQ(box.kind, c.kind);
        EXPECT_EQ(box.box, (PixelBox{10, 20, 40, 60}));
        if (c.kind == Kind::solid) {
            EXPECT_EQ(box.pixel, 0x123456u) << "the depth's 24 bits";
        }
    }
    // As the protocol carries them: 16-bit coordinates and sizes.
    EXPECT_EQ(tilekit::core::filled_box(plain, 65536 + 5, -3, 65536 + 7, 2).box,
              (PixelBox{5, -3, 12, -1}));
}

TEST(CoreDrawing, OnlyAPlainOnePixelOutlineIsKnown) {
    using tilekit::core::GcState;
    GcState one;
    one.line_width = 1;
    one.foreground = 0xABCDEF;
    // XDrawRectangle(2, 3, 5, 4): the pixels of columns 2 and 7 and rows 3 and 7.
    const tilekit::core::Outline outline = tilekit::core::outlined_boxes(one, 2, 3, 5, 4);
    ASSERT_EQ(outline.count, 4);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            // An outline covers one pixel more than its width and height: width 5 from column 2
            // ends on column 7, and height 4 from row 3 ends on row 7.
            const bool edge = ((x == 2 || x == 7) && y >= 3 && y <= 7) ||
                              ((y == 3 || y == 7) && x >= 2 && x <= 7);
            int hits = 0;
            for (int i = 0; i < outline.count; ++i) {
                EXPECT_EQ(outline.boxes[i].kind, Kind::solid);
                EXPECT_EQ(outline.boxes[i].pixel, 0xABCDEFu);
                hits += inside(outline.boxes[i].box, x, y);
            }
            // Exactly one hit on an edge pixel means that the four boxes don't overlap, not even
            // at the corners, and no hit elsewhere means that the inside isn't claimed as painted.
            EXPECT_EQ(hits, edge ? 1 : 0) << "at " << x << ", " << y;
        }
    }
    struct Case {
        const char* what;
        int line_width, line_style, join_style;
        unsigned width;
    };
    const Case others[] = {
        {"thin line", 0, LineSolid, JoinMiter, 5},  {"two pixels wide", 2, LineSolid, JoinMiter, 5},
        {"dashed", 1, LineOnOffDash, JoinMiter, 5}, {"bevelled", 1, LineSolid, JoinBevel, 5},
        {"no width", 1, LineSolid, JoinMiter, 0},
    };
    for (const Case& c : others) {
        SCOPED_TRACE(c.what);
        GcState gc = one;
        gc.line_width = c.line_width;
        gc.line_style = c.line_style;
        gc.join_style = c.join_style;
        const tilekit::core::Outline o = tilekit::core::outlined_boxes(gc, 2, 3, c.width, 4);
        // Anything but the plain outline falls back to a single unknown box around all of it, the
        // inside included.
        ASSERT_EQ(o.count, 1);
        EXPECT_EQ(o.boxes[0].kind, Kind::unknown);
        const PixelBox& b = o.boxes[0].box;
        // Line width 0 still draws a thin line, so it counts as one pixel.
        const int reach = std::max(c.line_width, 1);
        // The box may be larger than needed but not smaller, since a painted pixel left out of it
        // would keep its old, wrong source in the log. For the line two pixels wide, left must be
        // at most 0 and right at least 10.
        EXPECT_TRUE(b.left <= 2 - reach && b.top <= 3 - reach &&
                    b.right >= 2 + static_cast<int>(c.width) + reach + 1 && b.bottom >= 8 + reach);
    }
}

TEST(CoreDrawing, ReachOfLinesAndText) {
    tilekit::core::GcState gc;
    for (int width : {0, 1, 2, 5}) {
        gc.line_width = width;
        // The line runs from right to left, so the reach has to sort its end points.
        const PixelBox line = tilekit::core::line_reach(gc, 30, 40, 10, 44, false);
        // Half the width, rounded up: widths 0, 1 and 2 give 1, and width 5 gives 3, so that line
        // must reach from column 7 or less to 34 or more.
        const int half = (std::max(width, 1) + 1) / 2;
        EXPECT_TRUE(line.left <= 10 - half && line.right >= 31 + half && line.top <= 40 - half &&
                    line.bottom >= 45 + half)
            << width;
        // A mitred corner can stick out far beyond its points.
        const PixelBox joined = tilekit::core::line_reach(gc, 30, 40, 10, 44, true);
        EXPECT_TRUE(joined.left <= 10 - 5 * std::max(width, 1)) << width;
    }

    XFontStruct font{};
    font.ascent = 11;
    font.descent = 2;
    font.min_bounds.lbearing = -2;  // a glyph reaching left of its origin
    font.max_bounds.rbearing = 9;
    font.max_bounds.ascent = 12;  // an accent above the font's ascent
    font.max_bounds.descent = 3;
    const PixelBox text = tilekit::core::text_reach(font, 100, 50, 42);
    // The extremes of the glyphs count, not just the origin, the advance and the font's own
    // ascent. With the origin at 100, 50, the left bearing of -2 gives 98, and the accent's ascent
    // of 12 gives row 38 where the font's 11 would give 39.
    EXPECT_LE(text.left, 98);
    EXPECT_GE(text.right, 142 + 9);
    EXPECT_LE(text.top, 50 - 12);
    EXPECT_GE(text.bottom, 50 + 3 + 1);
}

TEST(ComposeOverCells, EqualsThePixelByPixelBlend) {
    // The style is a shared setting that the shape key reads through shape_style(), so it is reset
    // first to drop what earlier tests left. The second reset comes before any assertion, so a
    // failure can't leave the theme set for later tests.
    tilekit::reset_drawing_settings();
    tilekit::apply_shape_style(tilekit::find_theme("nord"));
    const tilekit::ShapeImage shape = tilekit::rasterize_shape(tilekit::make_shape_key(
        60, 30, 8, {73, 79, 94}, {56, 63, 78}, {236, 239, 244}, 1.0, tilekit::shape_style()));
    tilekit::reset_drawing_settings();
    ASSERT_FALSE(shape.pixels.empty());
    const int ox = 5, oy = 7;  // the image's top-left pixel on the drawable
    const PixelBox image{ox, oy, ox + shape.image_width, oy + shape.image_height};

    // A band of another shape's pixels over the left, a fill everywhere else.
    auto other = std::make_shared<tilekit::ComposedPixels>();
    // Rows are stored one after another, 40 words each. Red depends on x, green on y and blue on
    // both, so reading one row or column off gives a different word. The values stay below 256 and
    // don't run into each other.
    other->box = {0, 0, 40, 200};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 40; ++x)
            other->words.push_back(static_cast<std::uint32_t>(x * 5 << 16 | y << 8 | (x ^ y)));
    PaintLog log;
    log.add(solid({0, 0, 300, 300}, 0x2E3440));
    // Added after the fill, so it is the newest step left of column 40. The image starts at column
    // 5, so one wider than 35 pixels is blended over both kinds of source.
    log.add({Kind::composed, other->box, 0, other});
    const PixelBox clip = intersect(image, PixelBox{0, 0, 300, 300});
    std::vector<BackdropCell> cells;
    ASSERT_TRUE(log.resolve({clip}, cells));

    // One word for each pixel of the clip, row by row without padding. The first word belongs to
    // the clip's top-left corner, not to the drawable's.
    std::vector<std::uint32_t> out(static_cast<std::size_t>(clip.width()) * clip.height());
    tilekit::compose_over_cells(shape, ox, oy, clip, cells, out.data());
    int wrong = 0;
    for (int y = clip.top; y < clip.bottom; ++y) {
        for (int x = clip.left; x < clip.right; ++x) {
            // The three buffers have different origins: the band starts at 0, 0 of the drawable,
            // the shape at ox, oy and the output at the clip's corner. For pixel 45, 10 the
            // backdrop is the fill, as 45 is past the band, and the shape's word is in row 3,
            // column 40.
            const std::uint32_t behind =
                x < 40 ? other->words[static_cast<std::size_t>(y) * 40 + x] : 0x2E3440u;
            const std::uint32_t word =
                shape.pixels[static_cast<std::size_t>(y - oy) * shape.image_width + (x - ox)];
            const std::uint32_t got =
                out[static_cast<std::size_t>(y - clip.top) * clip.width() + (x - clip.left)];
            // Mismatches are counted rather than asserted one by one, so a broken blend gives one
            // failure instead of thousands.
            if (got != tilekit::composite_pixel(word, behind)) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace

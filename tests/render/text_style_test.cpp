// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/options/option_test_support.h"
#include "tests/support/region_capture.h"
#include "tests/support/widget_window.h"
#include "tests/support/xvfb.h"
#include "toolkit/render/caches.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/style.h"

using option_tests::ScopedEnvironment;
using testing_support::shared_xvfb;
using testing_support::WidgetWindow;
using tilekit::Style;
using tilekit::StyleSet;

namespace {

// Builds a style that a lookup can find by name. The arc radius serves as an identity mark, since
// two styles in a table may share a name.
Style named_style(const std::string& name, int arc_radius) {
    Style style;
    style.name = name;
    style.arc_radius = arc_radius;  // tells the styles apart
    style.has_rgb = true;
    return style;
}

// A non-empty name selects the first exact match and leaves current untouched, even when current
// is out of range. With no name or no match, the current style is used. If current is out of range
// then, it is set to 0 and the first style is returned.
TEST(LookupStyle, Table) {
    struct Case {
        const char* label;
        std::vector<Style> styles;
        int current;
        std::string name;
        int expected_arc_radius;
        int current_after;
    };
    const std::vector<Style> three = {named_style("default", 1), named_style("accent", 2),
                                      named_style("accent", 3)};
    const std::vector<Style> with_unnamed = {named_style("default", 1), named_style("", 2)};
    // With current at 3 and three styles, "missing" falls back to the first style and current
    // becomes 0. With current at 7, "accent" is found by name, so the 7 stays. In the last row the
    // empty name means the current style, radius 1, not the unnamed style with radius 2.
    const Case cases[] = {
        {"named", three, 0, "accent", 2, 0},
        {"first of two equal names", three, 2, "accent", 2, 2},
        {"names compare exactly", three, 1, "Accent", 2, 1},
        {"no name: current", three, 2, "", 3, 2},
        {"unknown name: current", three, 1, "missing", 2, 1},
        {"current past the end", three, 3, "missing", 1, 0},
        {"current negative", three, -1, "", 1, 0},
        {"named lookup leaves a bad current", three, 7, "accent", 2, 7},
        {"an empty name never matches an unnamed style", with_unnamed, 0, "", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Built anew for each case because a lookup can change current.
        StyleSet set;
        set.styles = c.styles;
        set.current = c.current;
        Style found = tilekit::lookup_style(set, c.name);
        EXPECT_EQ(found.arc_radius, c.expected_arc_radius);
        EXPECT_EQ(set.current, c.current_after);
    }
}

// With no styles there is nothing to fall back to, so a default style comes back, with line width
// 1 and no font. The out-of-range current is left at 3, unlike in a set that has styles.
TEST(LookupStyle, EmptySetGivesZeroStyle) {
    StyleSet set;
    set.current = 3;
    for (const std::string name : {"", "default"}) {
        Style style = tilekit::lookup_style(set, name);
        EXPECT_EQ(style.fill_pixel, 0u);
        EXPECT_EQ(style.active_pixel, 0u);
        EXPECT_EQ(style.border_pixel, 0u);
        EXPECT_EQ(style.text_pixel, 0u);
        EXPECT_EQ(style.fill_rgb, tilekit::Rgb{});
        EXPECT_EQ(style.text_rgb, tilekit::Rgb{});
        EXPECT_FALSE(style.has_rgb);
        EXPECT_EQ(style.arc_radius, 0);
        EXPECT_EQ(style.line_width, 1);
        EXPECT_EQ(style.font, nullptr);
        EXPECT_EQ(style.name, "");
    }
    EXPECT_EQ(set.current, 3);
}

// Callers may change the style they get without affecting the set.
TEST(LookupStyle, ReturnsACopy) {
    StyleSet set;
    set.styles = {named_style("default", 6)};
    Style copy = tilekit::lookup_style(set, "default");
    copy.arc_radius = 99;
    EXPECT_EQ(set.styles[0].arc_radius, 6);
}

// Only ascent and descent are read by the height and padding rules, so a bare record will do.
struct FontMetrics {
    // Value-initialised, so the fields that are not set below are zero or null.
    XFontStruct font{};
    FontMetrics(int ascent, int descent) {
        font.ascent = ascent;
        font.descent = descent;
    }
};

// With rounding off the padding is 2. With rounding on it is 0.9 times the font height, which is
// first raised to at least 16 and limited to 40, then rounded. Height 13 gives 16 * 0.9 = 14.4, so
// 14; height 25 gives 22.5, so 23; height 60 counts as 40 and gives 36.
TEST(TextPadding, Table) {
    struct Case {
        int ascent;  // -1: no font
        int descent;
        bool theme;
        std::optional<std::string> rounded;
        int font_height;
        int padding;
    };
    const Case cases[] = {
        {-1, 0, false, std::nullopt, 0, 2},
        {11, 2, false, std::nullopt, 13, 2},
        {-1, 0, true, std::nullopt, 0, 14},  // 16 x 0.9 = 14.4
        {11, 2, true, std::nullopt, 13, 14},
        {14, 3, true, std::nullopt, 17, 15},  // 15.3
        {20, 5, true, std::nullopt, 25, 23},  // 22.5 rounds away from zero
        {16, 4, true, std::nullopt, 20, 18},
        {34, 6, true, std::nullopt, 40, 36},
        {50, 10, true, std::nullopt, 60, 36},  // basis limited to 40
        {11, 2, true, "0", 13, 2},
        {11, 2, true, "off", 13, 2},
        {11, 2, true, "OFF", 13, 14},
        {11, 2, true, "", 13, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("ascent " + std::to_string(c.ascent) + " theme " + std::to_string(c.theme) +
                     " TILEKIT_ROUNDED=" + c.rounded.value_or("(unset)"));
        ScopedEnvironment env("TILEKIT_ROUNDED", c.rounded);
        tilekit::reset_drawing_settings();
        if (c.theme) tilekit::shape_style().enabled = true;  // as a theme leaves it
        // The style keeps just a pointer to this record, so the record has to live as long as the
        // style is used.
        FontMetrics metrics(c.ascent, c.descent);
        Style style;
        style.font = c.ascent >= 0 ? &metrics.font : nullptr;
        EXPECT_EQ(tilekit::font_height(style), c.font_height);
        EXPECT_EQ(tilekit::text_padding(style), c.padding);
    }
    tilekit::reset_drawing_settings();
}

// '.' is 2 wide, 'W' 10, every other byte 5.
int uneven_width(std::string_view text) {
    int width = 0;
    for (char c : text) width += c == '.' ? 2 : c == 'W' ? 10 : 5;
    return width;
}

// Keeps the longest prefix that fits together with the dots. "abcdef" is 30 wide: in 29, "abcd..."
// takes 26 and another byte would need 31. Below 6, the width of the dots, a bare prefix is shown
// instead, which may be empty. Widths of zero or less give an empty string.
TEST(Ellipsize, WithWidthFunction) {
    struct Case {
        std::string text;
        int max_width;
        std::string expected;
    };
    const Case cases[] = {
        {"abc", 15, "abc"},  // fits exactly
        {"abc", 100, "abc"},
        {"", 10, ""},
        {"abc", 0, ""},
        {"abc", -5, ""},
        {"", 0, ""},
        {"abcdef", 5, "a"},  // "..." (6) too wide: bare prefix
        {"abcdef", 4, ""},
        {"Wab", 5, ""},             // even one byte is too wide
        {"abcdef", 29, "abcd..."},  // 26
        {"abcdef", 20, "ab..."},    // "abc..." is 21
        {"abcdef", 21, "abc..."},
        {"Wxyz", 8, "..."},  // nothing of the text fits before the dots
        {"Wxyz", 6, "..."},
        {"x.....", 12, "x..."},  // the text's own dots are removed like any byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.max_width));
        std::string shown = tilekit::ellipsize_with(uneven_width, c.text, c.max_width);
        EXPECT_EQ(shown, c.expected);
        // Even an empty result has width 0, which is more than a negative limit, so the check
        // applies to positive limits.
        if (c.max_width > 0) {
            EXPECT_LE(uneven_width(shown), c.max_width);
        }
    }
}

// The summary line's verdict stays whole at its end: the cut goes before it.
TEST(Ellipsize, KeepingTheEnd) {
    struct Case {
        std::string text;
        std::size_t kept;
        int max_width;
        std::string expected;
    };
    // The text is 45 wide and the kept "|xy" 15. In 30 the start has 15 left, enough for "a..."
    // with 11 but not for "ab..." with 16. In 21 the dots and the end fit exactly. In 20 they do
    // not, so the end is given up and the text is shortened as usual, as it also is when nothing
    // or the whole text is to be kept.
    const Case cases[] = {
        {"abcdef|xy", 3, 45, "abcdef|xy"},  // fits: nothing cut
        {"abcdef|xy", 3, 30, "a...|xy"},    // "ab..." would leave 14 for the end's 15
        {"abcdef|xy", 3, 21, "...|xy"},     // only the dots before the end
        {"abcdef|xy", 3, 20, "ab..."},      // no room for the dots too: cut at the end
        {"abcdef|xy", 0, 30, "abcd..."},    // nothing kept
        {"abcdef|xy", 9, 30, "abcd..."},    // the whole text kept cannot be
        {"abcdef|xy", 20, 30, "abcd..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " keeping " + std::to_string(c.kept) + " in " +
                     std::to_string(c.max_width));
        const std::string shown =
            tilekit::ellipsize_keeping_end(uneven_width, c.text, c.max_width, c.kept);
        EXPECT_EQ(shown, c.expected);
        EXPECT_LE(uneven_width(shown), c.max_width);
    }
}

// The text is centred in the face, but never starts left of the left padding. For a width of 100
// in 0 to 120 centring would give 10, so 14 is used; for 130 it would give -5, again replaced by
// 14.
TEST(CaptionPlacement, CentredX) {
    struct Case {
        int left, right, pad, text_width, x;
    };
    const Case cases[] = {
        {10, 130, 2, 36, 52},   // (120 - 36) / 2 = 42
        {10, 130, 2, 37, 51},   // halving truncates
        {0, 120, 14, 91, 14},   // w - 2 pad - 1: the centring rule keeps it at the padding
        {0, 120, 14, 92, 14},   // w - 2 pad: exactly between the paddings
        {0, 120, 14, 100, 14},  // crosses the right padding: kept at the left one
        {0, 120, 14, 130, 14},  // wider than the face
        {0, 120, 2, 0, 60},     // nothing to show: the middle
        {-50, 50, 2, 20, -10},  // left of the origin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + ".." + std::to_string(c.right) + " pad " +
                     std::to_string(c.pad) + " width " + std::to_string(c.text_width));
        EXPECT_EQ(tilekit::centered_text_x(c.left, c.right, c.pad, c.text_width), c.x);
    }
}

// The baseline is top + (height + ascent - descent) / 2, with the half rounded down. C++ division
// truncates toward zero, so -3 / 2 would give -1 and a baseline of 9 instead of 8. The rows with
// negative sums guard that difference.
TEST(CaptionPlacement, Baseline) {
    struct Case {
        int top, bottom, ascent, descent, baseline;
    };
    const Case cases[] = {
        {0, 34, 11, 2, 21},      // (34 + 9) / 2 = 21.5
        {100, 134, 11, 2, 121},  // the same, lower down
        {0, 13, 11, 2, 11},      // exactly the font's height
        {10, 10, 2, 5, 8},       // -3 / 2 rounds down to -2, not toward zero
        {10, 11, 0, 4, 8},       // -3 again
        {10, 10, 1, 3, 9},       // -2 / 2 = -1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.top) + ".." + std::to_string(c.bottom));
        EXPECT_EQ(tilekit::centered_baseline(c.top, c.bottom, c.ascent, c.descent), c.baseline);
    }
}

// Drawing and measuring with the server's "fixed" font (6 x 13 in xfonts-base).
class FixedFontTest : public ::testing::Test {
  protected:
    // A skip here also keeps the test body from running. The assertions at the end pin the font to
    // 6 pixels per character and a height of 13, because the widths and shortened texts in the
    // tests below are worked out from these numbers.
    void SetUp() override {
        tilekit::reset_caches();
        tilekit::reset_drawing_settings();
        testing_support::XvfbServer& server = shared_xvfb();
        if (!server.running()) GTEST_SKIP() << "no Xvfb: " << server.error();
        window = WidgetWindow::open(server, 400, 200);
        ASSERT_NE(window, nullptr);
        window->add_default_style(nullptr);
        style = window->styles.styles.at(0);
        ASSERT_NE(style.font, nullptr);
        ASSERT_EQ(tilekit::text_width(style.font, "M"), 6);
        ASSERT_EQ(tilekit::font_height(style), 13);
    }
    // This runs after a skipped SetUp as well, when window is still null; resetting a null pointer
    // does nothing.
    void TearDown() override {
        window.reset();
        tilekit::reset_caches();
        tilekit::reset_drawing_settings();
    }

    // Where the glyphs of `text` put ink when drawn with the origin at (x, y).
    testing_support::InkBox expected_ink(const std::string& text, int x, int y) const {
        testing_support::InkBox box;
        XFontStruct* font = style.font;
        int pen = x;
        // Unsigned, because a plain char above 127 could be negative and would index before the
        // start of the metrics table.
        for (unsigned char c : text) {
            // In Xlib a null per_char means that all glyphs share max_bounds. Otherwise the table
            // starts at the font's first character, so that is subtracted. There is no range
            // check, so the text must consist of characters the font has.
            const XCharStruct& m =
                font->per_char ? font->per_char[c - font->min_char_or_byte2] : font->max_bounds;
            // A glyph with an empty box, such as a space, leaves no ink but still moves the pen.
            if (m.rbearing > m.lbearing && m.ascent + m.descent > 0) {
                // The bearings and the descent mark the position just past the last pixel, so 1 is
                // taken off to get inclusive right and bottom edges.
                testing_support::InkBox glyph{true, pen + m.lbearing, y - m.ascent,
                                              pen + m.rbearing - 1, y + m.descent - 1};
                // The first glyph replaces the empty box as a whole; otherwise its initial
                // coordinates would take part in the minimum and maximum.
                if (!box.any) box = glyph;
                box.left = std::min(box.left, glyph.left);
                box.top = std::min(box.top, glyph.top);
                box.right = std::max(box.right, glyph.right);
                box.bottom = std::max(box.bottom, glyph.bottom);
            }
            pen += m.width;
        }
        return box;
    }

    // As a member it is set before SetUp runs and restored after TearDown, so rounding depends on
    // the flag each test sets.
    ScopedEnvironment rounded{"TILEKIT_ROUNDED", std::nullopt};
    std::unique_ptr<WidgetWindow> window;
    Style style;
};

TEST_F(FixedFontTest, EllipsizeWithRealMetrics) {
    struct Case {
        std::string text;
        int max_width;
        std::string expected;
    };
    // At 6 per character, 60 holds ten: seven of the text and three dots. In 17 the dots need 18
    // and do not fit, so two bare characters remain.
    const Case cases[] = {
        {"Show example data", 102, "Show example data"},  // 17 x 6, exactly
        {"Show example data", 101, "Show example ..."},   // 16 x 6 = 96
        {"Show example data", 60, "Show ex..."},
        {"Show example data", 18, "..."},
        {"Show example data", 17, "Sh"},
        {"Show example data", 5, ""},
        {"Rescan", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.max_width));
        EXPECT_EQ(tilekit::ellipsize(style, c.text, c.max_width), c.expected);
    }
    Style no_font;  // 8 per byte
    EXPECT_EQ(tilekit::ellipsize(no_font, "Rescan", 40), "Re...");
}

TEST_F(FixedFontTest, CentredCaptionPixels) {
    struct Case {
        const char* label;
        bool rounding;
        int left, top, right, bottom;
        std::string text;
        std::string shown;
    };
    // The room is the face width less both paddings. A face 60 wide leaves 56, enough for nine
    // characters. With rounding, 120 leaves 92 for fifteen, and 130 leaves 102, exactly the full
    // text.
    const Case cases[] = {
        {"short caption", false, 20, 30, 140, 64, "Stop", "Stop"},
        {"odd height", false, 20, 30, 140, 63, "Rescan", "Rescan"},
        {"too wide: shortened", false, 20, 30, 80, 64, "Show example data", "Show e..."},
        {"rounding pads 14", true, 20, 30, 140, 64, "Show example data", "Show example..."},
        {"exactly the padded width", true, 20, 30, 150, 64, "Show example data",
         "Show example data"},
    };
    const std::uint32_t white = 0xFFFFFF;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        tilekit::shape_style().enabled = c.rounding;
        window->fill(white);
        tilekit::draw_text_centered(window->display, window->window, window->gc, style, c.left,
                                    c.top, c.right, c.bottom, c.text);
        // Confirms the shortened text first, since the expected position and ink below are
        // computed from it.
        ASSERT_EQ(
            tilekit::ellipsize(style, c.text, c.right - c.left - 2 * tilekit::text_padding(style)),
            c.shown);
        int x = tilekit::centered_text_x(c.left, c.right, tilekit::text_padding(style),
                                         tilekit::text_width(style.font, c.shown));
        int y =
            tilekit::centered_baseline(c.top, c.bottom, style.font->ascent, style.font->descent);
        testing_support::InkBox want = expected_ink(c.shown, x, y);
        testing_support::Region shot =
            testing_support::capture_region(window->display, window->window, 0, 0, 400, 200);
        ASSERT_TRUE(shot.ok());
        testing_support::InkBox got = testing_support::ink_box(shot, white);
        ASSERT_TRUE(got.any);
        EXPECT_EQ(got.left, want.left);
        EXPECT_EQ(got.right, want.right);
        EXPECT_EQ(got.top, want.top);
        EXPECT_EQ(got.bottom, want.bottom);
        // Pixels are either background or the one text colour, so blended edges or other drawing
        // would fail here even within the right box.
        bool only_text_colour = true;
        for (std::uint32_t p : shot.pixels) only_text_colour &= p == white || p == 0x141414;
        EXPECT_TRUE(only_text_colour);
    }
}

TEST_F(FixedFontTest, NothingDrawnWithoutRoomTextOrFont) {
    struct Case {
        const char* label;
        bool font;
        bool rounding;
        int right;
        std::string text;
    };
    // With padding 2, a face from 20 to 24 has no room left, and one up to 29 has 5, less than a
    // glyph's 6. With rounding, 28 is used up by two paddings of 14.
    const Case cases[] = {
        {"empty text", true, false, 140, ""},
        {"no font", false, false, 140, "Stop"},
        {"face no wider than the paddings", true, false, 24, "Stop"},
        {"rounding paddings fill the face", true, true, 48, "Stop"},
        {"face narrower than one glyph", true, false, 29, "Stop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        tilekit::shape_style().enabled = c.rounding;
        window->fill(0xFFFFFF);
        Style used = style;
        if (!c.font) used.font = nullptr;
        // NextRequest gives the serial number of the next X request. It is read after the window
        // fill and compared before the capture, as both talk to the server. An unchanged number
        // shows that the call issued no request at all, which is stricter than finding no ink.
        unsigned long before = NextRequest(window->display);
        tilekit::draw_text_centered(window->display, window->window, window->gc, used, 20, 30,
                                    c.right, 64, c.text);
        EXPECT_EQ(NextRequest(window->display), before);
        testing_support::Region shot =
            testing_support::capture_region(window->display, window->window, 0, 0, 400, 200);
        ASSERT_TRUE(shot.ok());
        EXPECT_FALSE(testing_support::ink_box(shot, 0xFFFFFF).any);
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
// Labels and buttons drawn on a private X server, checked pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/widgets/widget_draw_fixture.h"
#include "toolkit/render/shapes.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/label.h"

namespace {

using tilekit::Button;
using tilekit::Label;
using tilekit::Rgb;
using widget_drawing::hex;

// Both fixtures are empty on purpose: they take the window, theme switching and pixel capture from
// WidgetDrawTest and differ in the test group name alone.
class LabelDraw : public widget_drawing::WidgetDrawTest {};
class ButtonDraw : public widget_drawing::WidgetDrawTest {};

constexpr std::uint32_t kWhite = 0xFFFFFF;

// Each case is drawn twice: once by the label, then as a plain string at the computed position on
// a wiped window. Equal captures prove the start, the baseline and the removed ampersands in one
// comparison.
TEST_F(LabelDraw, TextSitsWhereTheFormulasPutIt) {
    // The status label: (20, 44) 920 x 30. "fixed" has ascent 11 and descent 2, so the line
    // is 15 high, starts at top + 7 and has its baseline at top + 18.
    struct Case {
        const char* name;
        const char* theme;
        std::string text;
        double halign;
        std::string shown;
        int x;  // expected start of the text
    };
    // Characters of this font are 6 px wide, so "right" takes 30 px and "mid" 18. Right aligned,
    // the free width is 920 - 4 - 30 = 886, which puts the text at x 908; centred with padding 14,
    // half of 874 puts it at 471.
    const Case cases[] = {
        {"rounding off: padding 2", nullptr, "Hg|", 0.0, "Hg|", 20 + 2},
        {"rounding on: padding 14", "nord", "Hg|", 0.0, "Hg|", 20 + 14},
        {"mnemonics removed", nullptr, "&Fish && Chips&", 0.0, "Fish & Chips", 22},
        {"right aligned", nullptr, "right", 1.0, "right", 20 + 2 + (920 - 4 - 30)},
        {"centred, rounding on", "nord", "mid", 0.5, "mid", 20 + 14 + (920 - 28 - 18) / 2},
    };
    for (const Case& c : cases) {
        use_theme(c.theme);
        Label label(win->display, win->screen, win->window, win->gc, win->styles, 20, 44, 920, 30);
        label.text = c.text;
        label.halign = c.halign;
        label.draw();
        testing_support::Region drawn = capture(0, 40, 960, 40);
        // Without this check, a label that draws nothing and a failed reference string would
        // compare as equal blanks.
        EXPECT_GT(drawn.count(hex(style().text_rgb)), 0) << c.name;

        win->fill(kWhite);
        draw_string(c.x, 44 + 18, c.shown, style().text_pixel);
        EXPECT_EQ(drawn, capture(0, 40, 960, 40)) << c.name;
    }
}

TEST_F(LabelDraw, LongLineRunsOnPastTheRightEdge) {
    use_theme(nullptr);
    Label label(win->display, win->screen, win->window, win->gc, win->styles, 20, 44, 100, 30);
    label.text = std::string(40, 'W');  // 240 px in a 100 px label
    label.draw();
    // The label ends at x 120 and its text runs from 22 to 262, so text pixels from 120 on show
    // that the drawing is not clipped to the label.
    testing_support::Region beyond = capture(120, 44, 140, 30);
    EXPECT_GT(beyond.count(hex(style().text_rgb)), 0);
}

TEST_F(LabelDraw, LabelLowerThanOneLineDrawsNothing) {
    use_theme(nullptr);
    Label label(win->display, win->screen, win->window, win->gc, win->styles, 20, 44, 920, 14);
    label.text = "too low";
    testing_support::Region before = capture(0, 30, 960, 40);
    // NextRequest is the serial number of the next Xlib request, so an unchanged value proves that
    // nothing was queued at all. It has to be read after the capture, which sends requests of its
    // own.
    unsigned long request = NextRequest(win->display);
    label.draw();
    EXPECT_EQ(NextRequest(win->display), request);
    EXPECT_EQ(capture(0, 30, 960, 40), before);

    label.bottom = label.top + 15;  // exactly one line: drawn
    label.draw();
    EXPECT_GT(capture(0, 30, 960, 40).count(hex(style().text_rgb)), 0);
}

TEST_F(LabelDraw, DisabledLabelUsesItsDisabledColour) {
    // The cast gives both list elements the same type; a bare nullptr next to a string literal
    // would leave the element type undeducible.
    for (const char* theme_name : {static_cast<const char*>(nullptr), "nord"}) {
        use_theme(theme_name);
        Label label(win->display, win->screen, win->window, win->gc, win->styles, 20, 44, 920, 30);
        label.text = "disabled";
        label.enabled = false;
        // The label picks its disabled colour when it is constructed, so use_theme has to come
        // first in each round.
        Rgb expected = theme ? theme->colors[tilekit::role::muted] : Rgb{140, 140, 140};
        EXPECT_EQ(label.disabled_rgb, expected);
        label.draw();
        testing_support::Region band = capture(20, 44, 920, 30);
        EXPECT_GT(band.count(hex(expected)), 0) << theme_label(theme_name);
        // Besides the background, the disabled colour is the sole colour allowed, which rules out
        // leftover normal text and blended edges.
        EXPECT_EQ(band.count_other_than({kWhite, hex(expected)}), 0);
    }
}

TEST_F(LabelDraw, InvisibleLabelSendsNothing) {
    use_theme(nullptr);
    Label label(win->display, win->screen, win->window, win->gc, win->styles, 20, 44, 920, 30);
    label.visible = false;
    unsigned long request = NextRequest(win->display);
    label.draw();
    EXPECT_EQ(NextRequest(win->display), request);
    EXPECT_EQ(capture(20, 44, 920, 30).count(kWhite), 920 * 30);
}

// Row colour of an anti-aliased face at row `y` of a `height`-high shape.
std::uint32_t face_row_color(Rgb fill, int y, int height) {
    // The face runs from a slightly lighter top row to a slightly darker bottom row. Dividing by
    // height - 1 makes the last row exactly the bottom colour, so the height must be above 1; row
    // 17 of 34 gives t = 17 / 33, about 0.515.
    Rgb top = tilekit::lighten(fill, 0.07);
    Rgb bottom = tilekit::darken(fill, 0.05);
    double t = static_cast<double>(y) / (height - 1);
    // Rounds to the nearest step in either direction: from 100 to 90 at t = 0.515 gives 94.85, so
    // 95.
    auto channel = [&](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return hex({channel(top.red, bottom.red), channel(top.green, bottom.green),
                channel(top.blue, bottom.blue)});
}

TEST_F(ButtonDraw, PressedFaceTakesTheActiveColour) {
    // "Rescan" at (20, 578) 120 x 34; (30, 595) is face, clear of the caption and corners.
    for (const char* theme_name : {static_cast<const char*>(nullptr), "nord"}) {
        for (bool pressed : {false, true}) {
            use_theme(theme_name);
            Button button(win->display, win->screen, win->window, win->gc, win->styles, 20, 578,
                          120, 34);
            button.text = "Rescan";
            button.pressed = pressed;
            button.draw();
            Rgb face = pressed ? style().active_rgb : style().fill_rgb;
            // With a theme the face is a vertical gradient, and y 595 is row 595 - 578 = 17 of it;
            // without one the face is flat.
            std::uint32_t expected = theme ? face_row_color(face, 17, 34) : hex(face);
            EXPECT_EQ(win->pixel(30, 595), expected)
                << theme_label(theme_name) << (pressed ? " pressed" : "");
        }
    }
}

TEST_F(ButtonDraw, FocusRectangleThreePixelsInside) {
    for (const char* theme_name : {static_cast<const char*>(nullptr), "nord"}) {
        for (bool focused : {false, true}) {
            use_theme(theme_name);
            Button button(win->display, win->screen, win->window, win->gc, win->styles, 20, 578,
                          120, 34);
            button.text = "Rescan";
            button.focused = focused;
            button.draw();
            const std::uint32_t border = hex(style().border_rgb);
            const char* name = theme_label(theme_name);
            // left + 3 .. right - 3 and top + 3 .. bottom - 3, away from the caption
            const int on_rectangle[][2] = {{23, 595}, {137, 595}, {30, 581}, {30, 609}};
            for (auto [x, y] : on_rectangle) {
                // Comparing with `focused` checks both directions: the line is there with focus
                // and absent without it.
                EXPECT_EQ(win->pixel(x, y) == border, focused) << name << " " << x << "," << y;
            }
            // These two points lie one pixel further in than the rectangle, so a line thicker than
            // one pixel would fail here.
            EXPECT_NE(win->pixel(24, 595), border) << name;
            EXPECT_NE(win->pixel(30, 582), border) << name;
        }
    }
}

TEST_F(ButtonDraw, CaptionTooLongEndsInDots) {
    struct Case {
        const char* theme;
        const char* shortened;  // what fits in 60 px less the least padding on both sides
    };
    // The rounded face gives up its wider padding before the caption is cut.
    const Case cases[] = {{nullptr, "Show e..."}, {"nord", "Show e..."}};
    for (const Case& c : cases) {
        use_theme(c.theme);
        Button button(win->display, win->screen, win->window, win->gc, win->styles, 20, 578, 60,
                      34);
        // The window is wiped before each drawing so that no pixels of the previous caption
        // remain. The same button is reused, which leaves the caption as the one difference
        // between captures.
        auto draw_with = [&](const std::string& caption) {
            win->fill(kWhite);
            button.text = caption;
            button.draw();
            return capture(0, 550, 120, 80);
        };
        testing_support::Region too_long = draw_with("Show example data");
        EXPECT_EQ(too_long, draw_with(c.shortened)) << c.shortened;
        // Guards against a match that comes from both captions being left out.
        EXPECT_NE(too_long, draw_with("")) << c.shortened;
    }
}

TEST_F(ButtonDraw, DisabledCaptionIsGrey) {
    use_theme(nullptr);
    Button button(win->display, win->screen, win->window, win->gc, win->styles, 20, 578, 120, 34);
    button.text = "Rescan";
    button.enabled = false;
    button.draw();
    // The area lies well inside the face, so neither the outline nor the surroundings enter the
    // counts.
    testing_support::Region caption = capture(40, 585, 80, 20);
    EXPECT_GT(caption.count(0x8C8C8C), 0);
    EXPECT_EQ(caption.count(hex(style().text_rgb)), 0);
}

TEST_F(ButtonDraw, InvisibleButtonSendsNothing) {
    use_theme("nord");
    Button button(win->display, win->screen, win->window, win->gc, win->styles, 20, 578, 120, 34);
    button.visible = false;
    // Focus is set as well, so the request check also covers the focus rectangle.
    button.focused = true;
    unsigned long request = NextRequest(win->display);
    button.draw();
    EXPECT_EQ(NextRequest(win->display), request);
    EXPECT_EQ(capture(0, 550, 200, 80).count(kWhite), 200 * 80);
}

}  // namespace

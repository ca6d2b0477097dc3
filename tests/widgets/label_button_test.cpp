// SPDX-License-Identifier: MIT
// Label text rules and placement, and button input, without an X server.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "toolkit/options/options.h"
#include "toolkit/render/settings.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/label.h"

namespace {

using tilekit::Button;
using tilekit::Label;
using tilekit::LabelLine;
using tilekit::Rgb;
using tilekit::StyleSet;

// Rounding on as with a theme, without the theme's colours leaking into other tests.
class RoundingOn {
  public:
    // Changes process-wide state, so an instance must live as long as the rounded behaviour is
    // needed. The destructor resets the drawing settings but does not put the environment variable
    // back.
    RoundingOn() {
        unsetenv("TILEKIT_ROUNDED");
        tilekit::shape_style().enabled = true;
    }
    // Runs on an early return from a failed ASSERT too, so rounding does not stay on for the next
    // test.
    ~RoundingOn() { tilekit::reset_drawing_settings(); }
};

TEST(Mnemonics, AmpersandsAreRemovedByteByByte) {
    struct Case {
        std::string text;
        std::string shown;
    };
    // Reading goes from left to right: an ampersand is dropped and the byte after it is kept, even
    // if that byte is another ampersand. So "&&&" is one pair, which gives "&", and a lone one at
    // the end, which gives nothing; "a&&&b" is a pair followed by "&b", which gives "a&b".
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"Fish && Chips", "Fish & Chips"},
        {"&File", "File"},
        {"Sa&ve", "Save"},
        {"end&", "end"},
        {"&", ""},
        {"&&", "&"},
        {"&&&", "&"},
        {"a&&&b", "a&b"},
        {"&&&&", "&&"},
        {"&\x01x", "\x01x"},        // the byte after "&" is kept whatever it is
        {"\xff&\xfe", "\xff\xfe"},  // bytes above 126 pass through untouched
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tilekit::strip_mnemonics(c.text), c.shown) << "text: " << c.text;
    }
}

// Calls the placement function with plain numbers, so fonts and windows play no part.
TEST(LabelLine, PlacementInTheRectangle) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        int left, top, right, bottom;
        double halign, valign;
        int line_height, ascent, pad, text_width;
        LabelLine expected;
    };
    // The offset is the alignment times the free space, cut to a whole number. Centred in 201 px,
    // the free width is 201 - 4 - 100 = 97, half is 48.5, cut to 48, and the padding makes it 50.
    // With valign 1.5 the 15 spare rows give an offset of 22, and 22 + 15 is more than 30, so the
    // line does not fit. NaN counts as offset 0, and an infinite halign stops at 1 << 30 instead
    // of overflowing.
    const Case cases[] = {
        // 30 px high, ascent 11 + descent 2 + 2: y0 = top + 7, baseline top + 18
        {"left, rounding on", 20, 44, 940, 74, 0.0, 0.5, 15, 11, 14, 300, {true, 34, 62}},
        {"left, rounding off", 20, 44, 940, 74, 0.0, 0.5, 15, 11, 2, 300, {true, 22, 62}},
        {"centred", 0, 0, 200, 30, 0.5, 0.5, 15, 11, 2, 100, {true, 2 + 48, 18}},
        {"right", 0, 0, 200, 30, 1.0, 0.5, 15, 11, 2, 100, {true, 98, 18}},
        {"odd free width truncates", 0, 0, 201, 30, 0.5, 0.5, 15, 11, 2, 100, {true, 50, 18}},
        {"top", 0, 10, 200, 40, 0.5, 0.0, 15, 11, 2, 10, {true, 95, 21}},
        {"bottom", 0, 10, 200, 40, 0.5, 1.0, 15, 11, 2, 10, {true, 95, 36}},
        {"exactly one line high", 0, 0, 100, 15, 0.0, 0.5, 15, 11, 2, 10, {true, 2, 11}},
        {"one pixel too low", 0, 0, 100, 14, 0.0, 0.5, 15, 11, 2, 10, {false, 0, 0}},
        {"valign below the room", 0, 0, 100, 30, 0.0, 1.5, 15, 11, 2, 10, {false, 0, 0}},
        // wider than the label: not moved left of the padding, runs on past right
        {"too wide, right aligned", 0, 0, 100, 30, 1.0, 0.5, 15, 11, 2, 500, {true, 2, 18}},
        {"too wide, centred", 0, 0, 100, 30, 0.5, 0.5, 15, 11, 2, 500, {true, 2, 18}},
        {"no font line height", 0, 0, 100, 30, 0.0, 0.5, 14, 0, 2, 40, {true, 2, 8}},
        {"NaN alignment", 0, 0, 100, 30, nan, nan, 15, 11, 2, 40, {true, 2, 11}},
        {"infinite halign", 0, 0, 100, 30, inf, 0.5, 15, 11, 2, 40, {true, 2 + (1 << 30), 18}},
        {"infinite valign", 0, 0, 100, 30, 0.0, inf, 15, 11, 2, 40, {false, 0, 0}},
    };
    for (const Case& c : cases) {
        LabelLine line =
            tilekit::place_label_line(c.left, c.top, c.right, c.bottom, c.halign, c.valign,
                                      c.line_height, c.ascent, c.pad, c.text_width);
        EXPECT_EQ(line.fits, c.expected.fits) << c.name;
        // When the line does not fit, its position is not compared; the zeros in those rows are
        // mere filler.
        if (!c.expected.fits) continue;
        EXPECT_EQ(line.x, c.expected.x) << c.name;
        EXPECT_EQ(line.baseline, c.expected.baseline) << c.name;
    }
}

TEST(LabelConstruction, InitialFieldsAndThemeColour) {
    StyleSet styles;
    {
        // The null display and the empty style set work because constructing a label needs
        // neither; drawing this one is never attempted.
        Label label(nullptr, 0, 0, nullptr, styles, 20, 12, 920, 30);
        EXPECT_EQ(label.type_name, "GtkLabel");
        EXPECT_EQ(label.text, "Label");
        EXPECT_EQ(label.halign, 0.0);
        EXPECT_EQ(label.valign, 0.5);
        EXPECT_TRUE(label.mnemonics);
        EXPECT_EQ(label.disabled_rgb, (Rgb{140, 140, 140}));
        EXPECT_EQ(label.right, 940);
        EXPECT_EQ(label.bottom, 42);
    }
    const tilekit::Theme* nord = tilekit::find_theme("nord");
    // Has to stop the test on failure, because the theme is dereferenced below.
    ASSERT_NE(nord, nullptr);
    tilekit::set_current_theme(nord);
    Label themed(nullptr, 0, 0, nullptr, styles, 0, 0, 10, 10);
    // The theme is taken away before the colour is checked, so the label must have stored the
    // colour during construction.
    tilekit::set_current_theme(nullptr);
    EXPECT_EQ(themed.disabled_rgb, nord->colors[tilekit::role::muted]);
}

TEST(ButtonConstruction, InitialFieldsIgnoreTheTheme) {
    StyleSet styles;
    // The theme is current just while the button is constructed. Unlike a label, the button keeps
    // the fixed grey (140, 140, 140) instead of the theme's muted colour.
    tilekit::set_current_theme(tilekit::find_theme("nord"));
    Button button(nullptr, 0, 0, nullptr, styles, 20, 578, 120, 34);
    tilekit::set_current_theme(nullptr);
    EXPECT_EQ(button.type_name, "GtkButton");
    EXPECT_EQ(button.text, "Button");
    EXPECT_FALSE(button.pressed);
    EXPECT_FALSE(button.focused);
    EXPECT_EQ(button.disabled_rgb, (Rgb{140, 140, 140}));
    EXPECT_FALSE(button.on_click);
}

TEST(ButtonPresses, WhichPressesAreTaken) {
    struct Case {
        const char* name;
        bool rounding;
        bool visible;
        bool enabled;
        // Both far edges belong to the button: 20 + 120 = 140 and 578 + 34 = 612 are taken, 141 is
        // not. With rounding, the top left arc has its centre at (28, 586) and radius 8: the
        // corner (20, 578) is about 11.3 away and misses, while (28, 578) is exactly 8 away and
        // counts.
        int x, y, button;
        bool taken;
    };
    // The application's "Rescan" button: (20, 578) 120 x 34, corner radius 8 when rounded.
    const Case cases[] = {
        {"centre, button 1", false, true, true, 80, 595, 1, true},
        {"button 3", false, true, true, 80, 595, 3, false},
        {"button 2", false, true, true, 80, 595, 2, false},
        {"left edge counts", false, true, true, 20, 595, 1, true},
        {"right edge counts", false, true, true, 140, 612, 1, true},
        {"one past right", false, true, true, 141, 595, 1, false},
        {"one above top", false, true, true, 80, 577, 1, false},
        {"corner, rounding off", false, true, true, 20, 578, 1, true},
        {"corner, rounding on", true, true, true, 20, 578, 1, false},
        {"left + radius on top, rounding on", true, true, true, 28, 578, 1, true},
        {"far corner, rounding on", true, true, true, 140, 612, 1, false},
        {"invisible", false, false, true, 80, 595, 1, false},
        {"disabled", false, true, false, 80, 595, 1, false},
    };
    for (const Case& c : cases) {
        // The optional ends with each round, so a rounded case does not affect the ones after it.
        std::optional<RoundingOn> rounding;
        if (c.rounding) rounding.emplace();
        StyleSet styles;
        Button button(nullptr, 0, 0, nullptr, styles, 20, 578, 120, 34);
        button.visible = c.visible;
        button.enabled = c.enabled;
        // One flag covers the return value, the pressed look and the focus: a refused press must
        // leave no trace in the button's state.
        EXPECT_EQ(button.press(c.x, c.y, c.button), c.taken) << c.name;
        EXPECT_EQ(button.pressed, c.taken) << c.name;
        EXPECT_EQ(button.focused, c.taken) << c.name;
    }
}

// Walks one button through a series of presses and releases; each step relies on the state the
// step before it left. The click counter is checked after each release that could have run the
// callback.
TEST(ButtonReleases, ClickRunsOnceAndOnlyOverTheFace) {
    StyleSet styles;
    Button button(nullptr, 0, 0, nullptr, styles, 20, 578, 120, 34);
    int clicks = 0;
    button.on_click = [&] { ++clicks; };

    EXPECT_FALSE(button.release(80, 595, 1)) << "a release without a press is not taken";

    ASSERT_TRUE(button.press(80, 595, 1));
    EXPECT_FALSE(button.release(80, 595, 3)) << "other buttons do not end the press";
    EXPECT_TRUE(button.pressed);
    EXPECT_TRUE(button.release(80, 595, 1));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button.pressed);
    EXPECT_FALSE(button.release(80, 595, 1)) << "the second release finds nothing pressed";
    EXPECT_EQ(clicks, 1);

    // Moving off the face before letting go cancels without a callback; focus stays.
    ASSERT_TRUE(button.press(80, 595, 1));
    // The return value tells that the release ended a press, not that a click ran, so it is true
    // here although the count stays at 1.
    EXPECT_TRUE(button.release(400, 595, 1));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button.pressed);
    EXPECT_TRUE(button.focused);

    // Hidden while held: the release ends the press but runs nothing.
    ASSERT_TRUE(button.press(80, 595, 1));
    button.visible = false;
    EXPECT_TRUE(button.release(80, 595, 1));
    EXPECT_EQ(clicks, 1);
}

// A release is tested against the same rounded outline as a press. (20, 578) is inside the
// rectangle but outside the arc, so it cancels, while (28, 578) lies on the arc and clicks.
TEST(ButtonReleases, CornerOfARoundedFaceCancels) {
    RoundingOn rounding;
    StyleSet styles;
    Button button(nullptr, 0, 0, nullptr, styles, 20, 578, 120, 34);
    int clicks = 0;
    button.on_click = [&] { ++clicks; };
    ASSERT_TRUE(button.press(80, 595, 1));
    EXPECT_TRUE(button.release(20, 578, 1));
    EXPECT_EQ(clicks, 0);
    ASSERT_TRUE(button.press(80, 595, 1));
    EXPECT_TRUE(button.release(28, 578, 1));
    EXPECT_EQ(clicks, 1);
}

TEST(ButtonKeys, ReturnAndSpaceActivateOnlyWhenFocusedAndEnabled) {
    struct Case {
        const char* name;
        bool focused;
        bool enabled;
        KeySym keysym;
        bool taken;
    };
    const Case cases[] = {
        {"Return", true, true, XK_Return, true},
        {"space", true, true, XK_space, true},
        {"keypad Enter is not Return", true, true, XK_KP_Enter, false},
        {"letter", true, true, XK_a, false},
        {"Tab", true, true, XK_Tab, false},
        {"not focused", false, true, XK_Return, false},
        {"disabled", true, false, XK_Return, false},
        {"disabled space", true, false, XK_space, false},
    };
    for (const Case& c : cases) {
        StyleSet styles;
        Button button(nullptr, 0, 0, nullptr, styles, 20, 578, 120, 34);
        int clicks = 0;
        button.on_click = [&] { ++clicks; };
        // Focus is set directly, so the keys are tested without a mouse press before them.
        button.focused = c.focused;
        button.enabled = c.enabled;
        EXPECT_EQ(button.key_press(c.keysym), c.taken) << c.name;
        // The callback runs inside key_press itself, once for a key that is taken; no key release
        // is needed.
        EXPECT_EQ(clicks, c.taken ? 1 : 0) << c.name;
        EXPECT_FALSE(button.pressed) << c.name << ": keys give no pressed look";
    }
}

// Follows focus over several events: there is none at first, a press of button 3 gives none, and a
// press of button 1 gives it even if the click is then cancelled. From there on both keys click,
// one count each.
TEST(ButtonKeys, FocusComesFromAClickAndIsKept) {
    StyleSet styles;
    Button button(nullptr, 0, 0, nullptr, styles, 20, 578, 120, 34);
    int clicks = 0;
    button.on_click = [&] { ++clicks; };
    EXPECT_FALSE(button.key_press(XK_Return)) << "never clicked";
    EXPECT_FALSE(button.press(80, 595, 3)) << "button 3 gives no focus";
    EXPECT_FALSE(button.key_press(XK_Return));
    ASSERT_TRUE(button.press(80, 595, 1));
    button.release(400, 400, 1);  // cancelled, but focused from now on
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(button.key_press(XK_Return));
    EXPECT_TRUE(button.key_press(XK_space));
    EXPECT_EQ(clicks, 2);
}

// Calling an empty std::function throws, so the button has to test for one on the mouse path and
// on the key path. The events still count as taken, and the key press relies on the focus left by
// the mouse press.
TEST(ButtonCallbacks, EmptyOnClickDoesNothing) {
    StyleSet styles;
    Button button(nullptr, 0, 0, nullptr, styles, 20, 578, 120, 34);
    ASSERT_TRUE(button.press(80, 595, 1));
    EXPECT_TRUE(button.release(80, 595, 1));
    EXPECT_TRUE(button.key_press(XK_Return));
}

}  // namespace

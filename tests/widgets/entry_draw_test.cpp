// SPDX-License-Identifier: MIT
// The entry drawn on a private X server: text, caret, selection, placeholder, clipping.
#include <gtest/gtest.h>

#include <string>

#include "tests/widgets/widget_draw_fixture.h"
#include "toolkit/widgets/entry.h"

namespace {

using tilekit::Entry;
using tilekit::Rgb;
using widget_drawing::hex;

// The application's interface entry: (524, 580) 416 x 32. With "fixed" (6 px wide, ascent 11,
// descent 2) the baseline is top + (11 - 2 + 32) / 2 = 600.
constexpr int kLeft = 524;
constexpr int kTop = 580;
constexpr int kRight = 940;
constexpr int kBaseline = 600;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// The tests here either probe single pixels or capture an area and compare it with a picture put
// together by hand from draw_bare_box and draw_string. The geometry is fixed so that columns can
// be worked out: without a theme the text origin is 524 + 8 = 532, with "nord" it is 524 + 14 =
// 538.
class EntryDraw : public widget_drawing::WidgetDrawTest {
  protected:
    // Assigns the text directly instead of calling set_text, so nothing is filtered and scroll
    // keeps its initial 0. Caret and anchor both go to the end, which means no selection. The
    // entry takes its colours from the theme in its constructor, so use_theme has to run before
    // this.
    std::unique_ptr<Entry> make_entry(const std::string& text) {
        auto entry = std::make_unique<Entry>(win->display, win->screen, win->window, win->gc,
                                             win->styles, kLeft, kTop, 416, 32);
        entry->text = text;
        entry->cursor = entry->anchor = static_cast<int>(text.size());
        return entry;
    }

    // The entry's box and everything around it where a shadow or stray pixels could land.
    testing_support::Region around() { return capture(470, 560, 490, 70); }

    // What an entry with no text and no placeholder draws: the bare box.
    void draw_bare_box(std::uint32_t window_rgb) {
        win->fill(window_rgb);
        auto box = make_entry("");
        // A new entry comes with a placeholder, which would be drawn because the text is empty.
        box->placeholder.clear();
        box->draw();
    }
};

TEST_F(EntryDraw, TextStartsAtTheOriginOnTheBaseline) {
    // The cast gives both list elements the type const char*; a bare nullptr would keep the loop's
    // list from being deduced.
    for (const char* theme_name : {static_cast<const char*>(nullptr), "nord"}) {
        use_theme(theme_name);
        const int origin = kLeft + (theme ? 14 : 8);
        auto entry = make_entry("Hg|wlan0");
        entry->draw();
        testing_support::Region drawn = around();
        // Guards the comparison below: two pictures that both lack the text would also be equal.
        EXPECT_GT(drawn.count(hex(style().text_rgb)), 0) << theme_label(theme_name);

        draw_bare_box(kWhite);
        draw_string(origin, kBaseline, "Hg|wlan0", style().text_pixel);
        EXPECT_EQ(drawn, around()) << theme_label(theme_name);
    }
}

TEST_F(EntryDraw, CaretColumn) {
    for (const char* theme_name : {static_cast<const char*>(nullptr), "nord"}) {
        for (bool focused : {false, true}) {
            use_theme(theme_name);
            auto entry = make_entry("abc");
            entry->focused = focused;
            // Caret between "a" and "b", with no selection.
            entry->cursor = entry->anchor = 1;
            entry->draw();
            // origin + one 6 px character; rows 585..588 and 602..607 hold no glyph pixels
            const int caret_x = kLeft + (theme ? 14 : 8) + 6;
            const std::uint32_t caret = hex(entry->caret_rgb);
            const char* name = theme_label(theme_name);
            // Comparing with `focused` checks both directions in one line: the caret colour is
            // there with focus and absent without it.
            EXPECT_EQ(win->pixel(caret_x, kTop + 6) == caret, focused) << name;
            EXPECT_EQ(win->pixel(caret_x, kTop + 25) == caret, focused) << name;
            EXPECT_NE(win->pixel(caret_x, kTop + 4), caret) << name << ": starts at top + 5";
            // Three columns to either side must be free of the caret colour, so a block cursor
            // would fail here.
            EXPECT_NE(win->pixel(caret_x + 3, kTop + 6), caret) << name;
            EXPECT_NE(win->pixel(caret_x - 3, kTop + 6), caret) << name;
        }
    }
}

TEST_F(EntryDraw, SelectionFill) {
    struct Case {
        const char* name;
        bool focused;
        bool hide_unfocused;
        bool shown;
    };
    // The selection is hidden only when the entry is unfocused and hide_selection_unfocused is
    // set; the other three combinations show it.
    const Case cases[] = {
        {"focused", true, false, true},
        {"unfocused", false, false, true},
        {"unfocused, hidden", false, true, false},
        {"focused, hide only applies unfocused", true, true, true},
    };
    for (const Case& c : cases) {
        use_theme(nullptr);
        auto entry = make_entry("abcdef");
        entry->focused = c.focused;
        entry->hide_selection_unfocused = c.hide_unfocused;
        entry->anchor = 1;
        entry->cursor = 4;
        entry->draw();
        // from origin + 6 = 538 to origin + 24 = 556 (the caret), rows top + 4 .. bottom - 5
        const std::uint32_t selection = hex(entry->selection_rgb);
        // The probes sit on the edges of the fill: column 538 is in and 537 out, rows 584 and 607
        // are in and 583 and 608 out. On the right 558 is used, because the caret may occupy 556.
        EXPECT_EQ(win->pixel(538, kTop + 6) == selection, c.shown) << c.name;
        EXPECT_EQ(win->pixel(550, kTop + 4) == selection, c.shown) << c.name;
        EXPECT_EQ(win->pixel(550, kTop + 27) == selection, c.shown) << c.name;
        EXPECT_EQ(win->pixel(537, kTop + 6), kWhite) << c.name;
        EXPECT_EQ(win->pixel(558, kTop + 6), kWhite) << c.name;
        EXPECT_EQ(win->pixel(550, kTop + 3), kWhite) << c.name;
        EXPECT_EQ(win->pixel(550, kTop + 28), kWhite) << c.name;
    }
}

TEST_F(EntryDraw, SelectionStaysInsideTheBoxWhenScrolled) {
    // 200 characters (1200 px) selected: scrolled to the end the selection would start far
    // left of the box, and unscrolled it would run far past its right edge.
    struct Case {
        const char* name;
        int scroll;
        int first_x;  // first and last selected columns inside the box
        int last_x;
    };
    // Scrolled by 800, the selection would run from 532 - 800 = -268 to 532 + 1200 - 800 = 932, so
    // the left end is cut to 527 and the last column is 931. Unscrolled it starts at 532 and would
    // end at 1732, so the right end is cut to 936.
    const Case cases[] = {
        {"scrolled to the end", 800, kLeft + 3, 931},
        {"not scrolled", 0, kLeft + 8, kRight - 4},
    };
    for (const Case& c : cases) {
        use_theme(nullptr);
        // A colour the entry does not use makes whatever lands outside the box show up.
        win->fill(0x00FF00);
        auto entry = make_entry(std::string(200, 'x'));
        entry->focused = true;
        // When scrolled to the end, the caret would stand at column 932, just where the
        // selection's right edge is probed.
        entry->caret_on = false;
        entry->anchor = 0;
        entry->cursor = 200;
        entry->scroll = c.scroll;
        entry->draw();
        const std::uint32_t selection = hex(entry->selection_rgb);
        // the 2 px focus outline covers left - 1 and right + 0
        EXPECT_EQ(capture(400, kTop, kLeft - 1 - 400, 32).count_other_than({0x00FF00}), 0)
            << c.name << ": left of the box";
        EXPECT_EQ(capture(kRight + 1, kTop, 19, 32).count_other_than({0x00FF00}), 0)
            << c.name << ": right of the box";
        EXPECT_EQ(win->pixel(c.first_x, kTop + 6), selection) << c.name;
        EXPECT_NE(win->pixel(c.first_x - 1, kTop + 6), selection) << c.name;
        EXPECT_EQ(win->pixel(c.last_x, kTop + 6), selection) << c.name;
        EXPECT_NE(win->pixel(c.last_x + 1, kTop + 6), selection) << c.name;
    }
}

TEST_F(EntryDraw, PlaceholderInItsColour) {
    for (bool focused : {false, true}) {
        use_theme(nullptr);
        auto entry = make_entry("");
        entry->focused = focused;
        // The caret is off in both pictures, so the placeholder string is all that has to be added
        // to the reference by hand.
        entry->caret_on = false;
        entry->draw();
        testing_support::Region drawn = around();
        EXPECT_GT(drawn.count(hex(entry->placeholder_rgb)), 0);
        EXPECT_EQ(drawn.count(hex(style().text_rgb)), 0);

        auto reference = make_entry("");
        reference->placeholder.clear();
        // The same focus state gives the reference the same outline; otherwise the captures would
        // differ by more than the placeholder.
        reference->focused = focused;
        reference->caret_on = false;
        win->fill(kWhite);
        reference->draw();
        draw_string(kLeft + 8, kBaseline, "Type here...",
                    tilekit::alloc_color(win->display, win->screen, 150, 150, 150));
        EXPECT_EQ(drawn, around()) << (focused ? "focused" : "unfocused");
    }
}

TEST_F(EntryDraw, PasswordShowsStars) {
    use_theme(nullptr);
    // Each call repaints the window white first, so a longer string from the call before cannot
    // show through.
    auto draw_text = [&](const std::string& text, bool password, bool reveal) {
        win->fill(kWhite);
        auto entry = make_entry(text);
        entry->password = password;
        entry->reveal = reveal;
        entry->draw();
        return around();
    };
    testing_support::Region masked = draw_text("secret", true, false);
    EXPECT_EQ(masked, draw_text("******", false, false));
    EXPECT_EQ(draw_text("secret", true, true), draw_text("secret", false, false));
    // One star fewer must give another picture, which shows that the comparison notices the
    // length.
    EXPECT_NE(masked, draw_text("*****", false, false));
}

TEST_F(EntryDraw, ScrolledTextIsClippedByWholeCharacters) {
    // 100 characters of 6 px at scroll s: character i starts at 532 + 6 i - s. It is drawn
    // when its right edge passes left + 3 = 527 and it starts before right - 3 = 937.
    struct Case {
        int scroll;
        int first_x;  // left edge of the first character drawn
        int count;
    };
    // At scroll 200 character 32 is the first whose right edge passes 527 (532 + 198 - 200 = 530);
    // it starts at 524, and 32..99 makes 68. At 203 its right edge is exactly 527, so 33 is first,
    // at 527, leaving 67. At scroll 0 characters 0..67 start before 937.
    const Case cases[] = {
        {200, 524, 68},  // what End leaves: 600 - 400; the first one pokes out to 524
        {203, 527, 67},  // a right edge exactly at 527 is not enough
        {0, 532, 68},    // the last one drawn starts at 934 and runs past 937
    };
    const std::string text(100, 'W');
    for (const Case& c : cases) {
        use_theme(nullptr);
        win->fill(0x00FF00);
        auto entry = make_entry("");
        // Unlike make_entry's plain assignment, set_text scrolls to the caret at the end: 600 px
        // of text less 400 visible gives 200.
        entry->set_text(text);
        EXPECT_EQ(entry->scroll, 200);
        entry->scroll = c.scroll;
        entry->draw();
        testing_support::Region drawn = around();
        EXPECT_EQ(capture(470, kTop, kLeft - 470, 32).count_other_than({0x00FF00}), 0)
            << c.scroll << ": nothing left of the box";

        draw_bare_box(0x00FF00);
        draw_string(c.first_x, kBaseline, std::string(c.count, 'W'), style().text_pixel);
        EXPECT_EQ(drawn, around()) << c.scroll;
    }
}

TEST_F(EntryDraw, FocusOutlineInTheAccentColour) {
    for (const char* theme_name : {static_cast<const char*>(nullptr), "nord"}) {
        use_theme(theme_name);
        auto entry = make_entry("wlan0");
        entry->focused = true;
        entry->draw();
        const std::uint32_t accent = hex(entry->focus_rgb);
        const Rgb expected = theme ? theme->colors[tilekit::role::accent] : Rgb{60, 120, 200};
        EXPECT_EQ(entry->focus_rgb, expected);
        const char* name = theme_label(theme_name);
        // The probes keep well away from the corners, where a rounded outline would leave the
        // straight line.
        EXPECT_EQ(win->pixel(724, kTop), accent) << name << ": top line";
        // An outline of a 32 px high box passes through row top + 32, one below the last row
        // inside.
        EXPECT_EQ(win->pixel(724, kTop + 32), accent) << name << ": bottom line";
        EXPECT_EQ(win->pixel(kLeft, kTop + 16), accent) << name << ": left line";
        EXPECT_EQ(win->pixel(kRight, kTop + 16), accent) << name << ": right line";
    }
    use_theme(nullptr);
    auto entry = make_entry("wlan0");
    entry->draw();
    EXPECT_EQ(win->pixel(724, kTop), hex(style().border_rgb)) << "unfocused: the style's border";
}

TEST_F(EntryDraw, DisabledColours) {
    use_theme(nullptr);
    auto entry = make_entry("wlan0");
    entry->enabled = false;
    // Focus is set as well, to show that the disabled state wins and no caret appears.
    entry->focused = true;
    entry->draw();
    // Starts 2 px inside the box, so the border's colours are not counted.
    testing_support::Region box = capture(kLeft + 2, kTop + 2, 412, 28);
    EXPECT_GT(box.count(hex(entry->disabled_text_rgb)), 0);
    EXPECT_EQ(box.count(hex(style().text_rgb)), 0) << "no text colour and no caret";
    // Column 724 lies far right of the text, which ends at 532 + 5 * 6 = 562, so this is plain
    // background.
    EXPECT_EQ(win->pixel(kLeft + 200, kTop + 6), hex(entry->disabled_background_rgb));
}

TEST_F(EntryDraw, InvisibleEntrySendsNothing) {
    use_theme("nord");
    auto entry = make_entry("wlan0");
    entry->visible = false;
    entry->focused = true;
    // NextRequest gives the serial number of the next request. If it is unchanged after draw(),
    // nothing was queued, not even a request that leaves no visible mark.
    unsigned long request = NextRequest(win->display);
    entry->draw();
    EXPECT_EQ(NextRequest(win->display), request);
    EXPECT_EQ(around().count(kWhite), 490 * 70);
}

}  // namespace

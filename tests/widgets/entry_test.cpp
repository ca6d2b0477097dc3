// SPDX-License-Identifier: MIT
// The entry's editing, caret and scrolling rules, without an X server: no font, so every
// character is 8 pixels wide.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "toolkit/options/options.h"
#include "toolkit/render/settings.h"
#include "toolkit/widgets/entry.h"

namespace {

using tilekit::Entry;
using tilekit::Rgb;
using tilekit::StyleSet;

// The application's interface entry: (524, 580) 416 x 32.
constexpr int kLeft = 524;
constexpr int kTop = 580;

// Turns rounded shapes on for one scope. The environment variable is removed first because a value
// such as "0" would override the setting; the destructor restores the drawing settings even when
// an ASSERT leaves the test early.
class RoundingOn {
  public:
    RoundingOn() {
        unsetenv("TILEKIT_ROUNDED");
        tilekit::shape_style().enabled = true;
    }
    ~RoundingOn() { tilekit::reset_drawing_settings(); }
};

// An entry clicked once (so that it takes keys) with `text`, `anchor` and `cursor` set.
struct FocusedEntry {
    // Must stay declared before entry, whose initialiser uses it: members are built in declaration
    // order.
    StyleSet styles;
    Entry entry{nullptr, 0, 0, nullptr, styles, kLeft, kTop, 416, 32};
    int changed = 0;
    int activated = 0;

    // The press comes first because an entry ignores keys until it has been clicked. It also moves
    // the caret, so text, anchor and cursor are assigned afterwards, unchecked: the key tables
    // pass positions outside the text on purpose. The callbacks capture `this`, so a copy or a
    // moved object would count in the wrong place.
    FocusedEntry(const std::string& text, int anchor, int cursor) {
        entry.on_changed = [this] { ++changed; };
        entry.on_activate = [this] { ++activated; };
        EXPECT_TRUE(entry.press(kLeft + 20, kTop + 16, 1));
        // Ends the drag selection that the press began.
        entry.release();
        entry.text = text;
        entry.anchor = anchor;
        entry.cursor = cursor;
    }
};

TEST(EntryConstruction, InitialFields) {
    StyleSet styles;
    Entry entry(nullptr, 0, 0, nullptr, styles, kLeft, kTop, 416, 32);
    EXPECT_EQ(entry.type_name, "GtkEntry");
    EXPECT_EQ(entry.text, "Sample text");
    EXPECT_EQ(entry.placeholder, "Type here...");
    // The length of "Sample text": caret and anchor start at its end, with nothing selected.
    EXPECT_EQ(entry.cursor, 11);
    EXPECT_EQ(entry.anchor, 11);
    EXPECT_EQ(entry.scroll, 0);
    EXPECT_EQ(entry.max_length, 0);
    EXPECT_TRUE(entry.editable);
    EXPECT_FALSE(entry.password || entry.reveal || entry.digits_only || entry.focused ||
                 entry.hide_selection_unfocused || entry.select_on_click || entry.drag_selecting);
    EXPECT_EQ(entry.align, 0);
    EXPECT_EQ(entry.case_mode, 0);
    EXPECT_TRUE(entry.caret_on);
    EXPECT_EQ(entry.background_rgb, (Rgb{255, 255, 255}));
    EXPECT_EQ(entry.disabled_background_rgb, (Rgb{235, 235, 235}));
    EXPECT_EQ(entry.focus_rgb, (Rgb{60, 120, 200}));
    EXPECT_EQ(entry.selection_rgb, (Rgb{180, 205, 245}));
    EXPECT_EQ(entry.placeholder_rgb, (Rgb{150, 150, 150}));
    EXPECT_EQ(entry.disabled_text_rgb, (Rgb{140, 140, 140}));
    EXPECT_EQ(entry.caret_rgb, (Rgb{20, 20, 20}));

    // The key would insert a letter in a clicked entry; here it must be refused and leave text and
    // caret alone.
    EXPECT_FALSE(entry.key_press(XK_a, "a")) << "keys are ignored until the entry is clicked";
    EXPECT_FALSE(entry.key_press(XK_BackSpace, ""));
    EXPECT_FALSE(entry.key_press(XK_Left, ""));
    EXPECT_EQ(entry.text, "Sample text");
    EXPECT_EQ(entry.cursor, 11);
}

TEST(EntryConstruction, ColoursComeFromTheTheme) {
    namespace role = tilekit::role;
    const tilekit::Theme* nord = tilekit::find_theme("nord");
    ASSERT_NE(nord, nullptr);
    tilekit::set_current_theme(nord);
    StyleSet styles;
    Entry entry(nullptr, 0, 0, nullptr, styles, 0, 0, 100, 30);
    // The theme is cleared before the checks, so they pass only if the entry took its colours
    // while it was being constructed. It also keeps the theme from reaching later tests.
    tilekit::set_current_theme(nullptr);
    EXPECT_EQ(entry.background_rgb, nord->colors[role::background]);
    EXPECT_EQ(entry.disabled_background_rgb, nord->colors[role::surface]);
    EXPECT_EQ(entry.focus_rgb, nord->colors[role::accent]);
    EXPECT_EQ(entry.selection_rgb, nord->colors[role::selection]);
    // The placeholder and the disabled text share one theme role, although their colours without a
    // theme differ (150 and 140 grey).
    EXPECT_EQ(entry.placeholder_rgb, nord->colors[role::muted]);
    EXPECT_EQ(entry.disabled_text_rgb, nord->colors[role::muted]);
    EXPECT_EQ(entry.caret_rgb, nord->colors[role::foreground]);
}

// Options for a table row. The rows fill it by position, as in {false, 3, 0, true}, so the order
// of the fields matters; {} means no restriction and editable.
struct Flags {
    bool digits_only = false;
    // Zero or a negative number means no limit.
    int max_length = 0;
    // 1 turns letters into upper case, 2 into lower case, 0 leaves them.
    int case_mode = 0;
    bool editable = true;
};

// One key press: the state before it, the options, the key, and the state expected after it.
struct KeyCase {
    const char* name;
    std::string text;
    int anchor;
    int cursor;
    Flags flags;
    KeySym keysym;
    // May be null, which has to behave like a key that typed nothing.
    const char* typed;
    bool consumed;
    std::string text_after;
    int cursor_after;  // the anchor follows it whenever the key was consumed
    // How many times on_changed has to run, 0 or 1 in these tables.
    int changed;
};

// Each row gets its own FocusedEntry, so no state carries over. The options are set after the
// text, which means they restrict only what the key does and not the text the row starts with.
void run_key_cases(const KeyCase* begin, const KeyCase* end) {
    for (const KeyCase* c = begin; c != end; ++c) {
        FocusedEntry f(c->text, c->anchor, c->cursor);
        f.entry.digits_only = c->flags.digits_only;
        f.entry.max_length = c->flags.max_length;
        f.entry.case_mode = c->flags.case_mode;
        f.entry.editable = c->flags.editable;
        // Switched off so that the last check of the loop can see the key press turn it on again,
        // which happens even for keys that are not consumed.
        f.entry.caret_on = false;
        EXPECT_EQ(f.entry.key_press(c->keysym, c->typed), c->consumed) << c->name;
        EXPECT_EQ(f.entry.text, c->text_after) << c->name;
        EXPECT_EQ(f.entry.cursor, c->cursor_after) << c->name;
        // A key that is not consumed leaves the selection alone, so the anchor may differ from the
        // caret then and is not compared.
        if (c->consumed) {
            EXPECT_EQ(f.entry.anchor, c->cursor_after) << c->name;
        }
        EXPECT_EQ(f.changed, c->changed) << c->name;
        EXPECT_EQ(f.activated, 0) << c->name;
        EXPECT_TRUE(f.entry.caret_on) << c->name;
    }
}

// The first typed byte decides whether the key is consumed. If it is printable, the selection is
// removed, and then the bytes are filtered and inserted up to the length limit; unsuitable bytes
// after the first are just skipped.
TEST(EntryKeys, Typing) {
    const Flags digits{true, 0, 0, true};
    // The limit counts the text left after the selection is gone: "ab" has room for one more and
    // "xyz" gives "abx", while a fully selected "abc" has room for three and takes all of "xy".
    const Flags max3{false, 3, 0, true};
    // on_changed follows the consumed key, not the outcome: a letter in a digits-only entry still
    // deletes the selected "12" and counts once, and typing into a full "abc" changes nothing but
    // counts too. In the high-bytes row the string is split before "b" because b is a hex digit
    // and would be read as part of the \x7f escape.
    const KeyCase cases[] = {
        {"insert at caret", "ac", 1, 1, {}, XK_b, "b", true, "abc", 2, 1},
        {"select all then type", "abc", 0, 3, {}, XK_x, "x", true, "x", 1, 1},
        {"reversed selection replaced", "abcd", 3, 1, {}, XK_x, "x", true, "axd", 2, 1},
        {"several characters from one key", "", 0, 0, {}, XK_a, "xyz", true, "xyz", 3, 1},
        {"digits only, selection, letter", "12", 0, 2, digits, XK_a, "a", true, "", 0, 1},
        {"digits only keeps the digits", "", 0, 0, digits, XK_1, "1a2", true, "12", 2, 1},
        {"max length reached", "abc", 3, 3, max3, XK_d, "d", true, "abc", 3, 1},
        {"max length cuts a key short", "ab", 2, 2, max3, XK_x, "xyz", true, "abx", 3, 1},
        {"max length with selection", "abc", 0, 3, max3, XK_x, "xy", true, "xy", 2, 1},
        {"max length 1", "", 0, 0, {false, 1, 0, true}, XK_x, "xy", true, "x", 1, 1},
        {"upper case", "", 0, 0, {false, 0, 1, true}, XK_a, "aB1", true, "AB1", 3, 1},
        {"lower case", "", 0, 0, {false, 0, 2, true}, XK_A, "aB1", true, "ab1", 3, 1},
        {"later control characters skipped", "", 0, 0, {}, XK_a, "a\x01\tb", true, "ab", 2, 1},
        {"later high bytes skipped",
         "",
         0,
         0,
         {},
         XK_a,
         "a\xe9\x7f"
         "b",
         true,
         "ab",
         2,
         1},
        // not consumed: nothing printable was typed
        {"control character first", "ab", 1, 1, {}, XK_Tab, "\t", false, "ab", 1, 0},
        {"DEL byte", "ab", 1, 1, {}, XK_a, "\x7f", false, "ab", 1, 0},
        {"byte above 126 first", "ab", 1, 1, {}, XK_eacute, "\xe9", false, "ab", 1, 0},
        {"no characters", "ab", 1, 1, {}, XK_Shift_L, "", false, "ab", 1, 0},
        {"absent text", "ab", 1, 1, {}, XK_a, nullptr, false, "ab", 1, 0},
        {"control key keeps the selection", "ab", 0, 2, {}, XK_Escape, "\x1b", false, "ab", 2, 0},
        {"not editable", "ab", 1, 1, {false, 0, 0, false}, XK_x, "x", false, "ab", 1, 0},
    };
    run_key_cases(std::begin(cases), std::end(cases));
}

// With a selection both keys remove just the selection, whichever end the caret is on. Without
// one, BackSpace takes the character before the caret and Delete the one after it.
TEST(EntryKeys, Deleting) {
    const Flags locked{false, 0, 0, false};
    // At the start or end of the text the key is consumed but on_changed stays silent, unlike
    // typing into a full entry. Positions outside the text are brought into range first: caret 9
    // in "ab" becomes 2, so BackSpace leaves "a"; a selection 1..50 in "abcd" becomes 1..4; caret
    // -4 becomes 0, so Delete takes the "a".
    const KeyCase cases[] = {
        {"BackSpace in the middle", "abc", 2, 2, {}, XK_BackSpace, "\b", true, "ac", 1, 1},
        {"BackSpace at the end", "abc", 3, 3, {}, XK_BackSpace, "\b", true, "ab", 2, 1},
        {"BackSpace at 0", "abc", 0, 0, {}, XK_BackSpace, "\b", true, "abc", 0, 0},
        {"BackSpace with selection", "abcd", 1, 3, {}, XK_BackSpace, "\b", true, "ad", 1, 1},
        {"BackSpace selection at 0", "abcd", 2, 0, {}, XK_BackSpace, "\b", true, "cd", 0, 1},
        {"Delete in the middle", "abc", 1, 1, {}, XK_Delete, "\x7f", true, "ac", 1, 1},
        {"Delete at 0", "abc", 0, 0, {}, XK_Delete, "\x7f", true, "bc", 0, 1},
        {"Delete at the end", "abc", 3, 3, {}, XK_Delete, "\x7f", true, "abc", 3, 0},
        {"Delete with reversed selection", "abcd", 3, 1, {}, XK_Delete, "", true, "ad", 1, 1},
        {"Delete everything", "abcd", 0, 4, {}, XK_Delete, nullptr, true, "", 0, 1},
        {"BackSpace not editable", "abc", 2, 2, locked, XK_BackSpace, "\b", false, "abc", 2, 0},
        {"Delete not editable", "abc", 0, 3, locked, XK_Delete, "", false, "abc", 3, 0},
        // the owner assigned a shorter text without moving the caret
        {"caret past the end", "ab", 9, 9, {}, XK_BackSpace, "\b", true, "a", 1, 1},
        {"selection past the end", "abcd", 1, 50, {}, XK_Delete, "", true, "a", 1, 1},
        {"negative caret", "ab", -4, -4, {}, XK_Delete, "", true, "b", 0, 1},
    };
    run_key_cases(std::begin(cases), std::end(cases));
}

// With a selection, Left and Right go to its lower or upper end without a further step: 1..3 in
// "abcd" gives 1 or 3. Moving is allowed when the entry is not editable, and on_changed never runs
// in these rows.
TEST(EntryKeys, CaretMovement) {
    const Flags locked{false, 0, 0, false};
    const KeyCase cases[] = {
        {"Left", "abc", 2, 2, {}, XK_Left, "", true, "abc", 1, 0},
        {"Left at 0", "abc", 0, 0, {}, XK_Left, "", true, "abc", 0, 0},
        {"Left collapses to the lower end", "abcd", 1, 3, {}, XK_Left, "", true, "abcd", 1, 0},
        {"Left, reversed selection", "abcd", 3, 1, {}, XK_Left, "", true, "abcd", 1, 0},
        {"Right", "abc", 1, 1, {}, XK_Right, "", true, "abc", 2, 0},
        {"Right at the end", "abc", 3, 3, {}, XK_Right, "", true, "abc", 3, 0},
        {"Right collapses to the upper end", "abcd", 3, 1, {}, XK_Right, "", true, "abcd", 3, 0},
        {"Home", "abc", 3, 2, {}, XK_Home, "", true, "abc", 0, 0},
        {"End", "abc", 0, 1, {}, XK_End, "", true, "abc", 3, 0},
        {"Left when not editable", "abc", 2, 2, locked, XK_Left, "", true, "abc", 1, 0},
        {"End when not editable", "abc", 0, 0, locked, XK_End, "", true, "abc", 3, 0},
        {"Right past a shortened text", "ab", 7, 7, {}, XK_Right, "", true, "ab", 2, 0},
    };
    run_key_cases(std::begin(cases), std::end(cases));
}

TEST(EntryKeys, ReturnAndKeypadEnterActivate) {
    for (KeySym keysym : {KeySym(XK_Return), KeySym(XK_KP_Enter)}) {
        FocusedEntry f("abc", 0, 3);
        // Activation has to work in a read-only entry too.
        f.entry.editable = false;
        EXPECT_TRUE(f.entry.key_press(keysym, "\r"));
        EXPECT_EQ(f.activated, 1);
        EXPECT_EQ(f.changed, 0);
        EXPECT_EQ(f.entry.anchor, 0) << "activation keeps the selection";
        EXPECT_EQ(f.entry.cursor, 3);
    }
    FocusedEntry f("abc", 3, 3);
    // Both callbacks are emptied; Return and typing must still be consumed and do their work
    // without calling them.
    f.entry.on_activate = nullptr;
    f.entry.on_changed = nullptr;
    EXPECT_TRUE(f.entry.key_press(XK_Return, "\r")) << "an empty callback is fine";
    EXPECT_TRUE(f.entry.key_press(XK_x, "x"));
    EXPECT_EQ(f.entry.text, "abcx");
}

TEST(EntryKeys, DisabledEntryIgnoresKeys) {
    FocusedEntry f("abc", 3, 3);
    // Disabled after it was clicked, so the entry still has focus and the refusal comes from
    // `enabled` alone.
    f.entry.enabled = false;
    EXPECT_FALSE(f.entry.key_press(XK_x, "x"));
    EXPECT_FALSE(f.entry.key_press(XK_Return, "\r"));
    EXPECT_FALSE(f.entry.key_press(XK_Home, ""));
    EXPECT_EQ(f.entry.text, "abc");
    EXPECT_EQ(f.entry.cursor, 3);
    EXPECT_EQ(f.activated, 0);
}

TEST(EntryKeys, EveryByteAsTypedTextIsSafe) {
    // Whatever a key produces, only 32..126 ever enters the text.
    FocusedEntry f("", 0, 0);
    // Starts at 1 because a zero byte would end the string.
    for (int byte = 1; byte < 256; ++byte) {
        // The byte is doubled so that a printable one passes both as the first byte and as a later
        // one.
        const char typed[] = {static_cast<char>(byte), static_cast<char>(byte), 0};
        bool consumed = f.entry.key_press(XK_a, typed);
        EXPECT_EQ(consumed, byte >= 32 && byte <= 126) << byte;
    }
    // 32..126 are 95 values, each typed twice: 190 characters. The rejected bytes in between must
    // not have moved the caret either.
    ASSERT_EQ(f.entry.text.size(), 2u * 95u);
    for (unsigned char c : f.entry.text) {
        EXPECT_TRUE(c >= 32 && c <= 126) << int(c);
    }
    EXPECT_EQ(f.entry.cursor, 190);
}

TEST(EntryCaret, ClickPlacesTheCaretAtTheNearestPosition) {
    // Rounding off: origin left + 8, characters 8 px wide, text "abcd" (positions 0..4).
    struct Case {
        int x;
        int position;
    };
    // Offsets count from the origin at left + 8. At left + 12 the click is 4 px into the first
    // character, a tie that goes to 0; one pixel further gives 1. At left + 20 it is 12 px in, a
    // tie between 1 and 2. Clicks before or after the text go to its nearest end, and the column
    // left + 416 still belongs to the box.
    const Case cases[] = {
        {kLeft, 0},      {kLeft + 8, 0},  {kLeft + 11, 0},
        {kLeft + 12, 0},                   // exactly between 0 and 1: the lower position
        {kLeft + 13, 1}, {kLeft + 20, 1},  // between 1 and 2: 1
        {kLeft + 21, 2}, {kLeft + 40, 4}, {kLeft + 416, 4},
    };
    for (const Case& c : cases) {
        StyleSet styles;
        Entry entry(nullptr, 0, 0, nullptr, styles, kLeft, kTop, 416, 32);
        entry.text = "abcd";
        EXPECT_TRUE(entry.press(c.x, kTop + 16, 1)) << c.x;
        EXPECT_EQ(entry.cursor, c.position) << c.x;
        EXPECT_EQ(entry.anchor, c.position) << c.x;
        EXPECT_TRUE(entry.focused);
        EXPECT_TRUE(entry.drag_selecting);
    }
}

TEST(EntryCaret, PressesThatAreNotTaken) {
    struct Case {
        const char* name;
        bool visible;
        bool enabled;
        int x, y, button;
    };
    // Each row spoils one condition of an otherwise good press.
    const Case cases[] = {
        {"button 3", true, true, kLeft + 20, kTop + 16, 3},
        {"left of the box", true, true, kLeft - 1, kTop + 16, 1},
        {"below the box", true, true, kLeft + 20, kTop + 33, 1},
        {"invisible", false, true, kLeft + 20, kTop + 16, 1},
        {"disabled", true, false, kLeft + 20, kTop + 16, 1},
    };
    for (const Case& c : cases) {
        StyleSet styles;
        Entry entry(nullptr, 0, 0, nullptr, styles, kLeft, kTop, 416, 32);
        entry.visible = c.visible;
        entry.enabled = c.enabled;
        // Off beforehand, so the check below notices a refused press that turns it on.
        entry.caret_on = false;
        EXPECT_FALSE(entry.press(c.x, c.y, c.button)) << c.name;
        EXPECT_FALSE(entry.focused) << c.name;
        EXPECT_FALSE(entry.drag_selecting) << c.name;
        EXPECT_FALSE(entry.caret_on) << c.name;
        // 11 is the initial caret position, so a refused press has not moved it.
        EXPECT_EQ(entry.cursor, 11) << c.name;
    }
    RoundingOn rounding;
    StyleSet styles;
    Entry entry(nullptr, 0, 0, nullptr, styles, kLeft, kTop, 416, 32);
    // The point lies in the bounding rectangle but outside the rounded shape. The press on the
    // same row 16 px to the right is taken, so the hit test follows the shape and not only the
    // rectangle.
    EXPECT_FALSE(entry.press(kLeft, kTop, 1)) << "the rounded corner";
    EXPECT_TRUE(entry.press(kLeft + 16, kTop, 1));
}

TEST(EntryCaret, DragExtendsTheSelectionFromTheAnchor) {
    StyleSet styles;
    Entry entry(nullptr, 0, 0, nullptr, styles, kLeft, kTop, 416, 32);
    entry.text = "abcdef";
    ASSERT_TRUE(entry.press(kLeft + 8 + 16, kTop + 16, 1));  // position 2
    // 40 px past the origin is position 40 / 8 = 5.
    entry.drag_to(kLeft + 8 + 40);
    EXPECT_EQ(entry.anchor, 2);
    EXPECT_EQ(entry.cursor, 5);
    // A pointer far left of the box is clamped to position 0. The anchor stays at 2, so the
    // selection now runs backwards, from 2 to 0.
    entry.drag_to(kLeft - 100);
    EXPECT_EQ(entry.anchor, 2);
    EXPECT_EQ(entry.cursor, 0);
    entry.release();
    EXPECT_FALSE(entry.drag_selecting);
    // Typing replaces what the drag selected.
    EXPECT_TRUE(entry.key_press(XK_x, "x"));
    // The selection 0..2 ("ab") gives way to "x".
    EXPECT_EQ(entry.text, "xcdef");
}

TEST(EntryCaret, SelectOnClickSelectsEverything) {
    StyleSet styles;
    Entry entry(nullptr, 0, 0, nullptr, styles, kLeft, kTop, 416, 32);
    entry.select_on_click = true;
    entry.text = "wlan0";
    ASSERT_TRUE(entry.press(kLeft + 20, kTop + 16, 1));
    // The same click would otherwise put the caret at position 1; here the whole text is selected,
    // with the caret at the end.
    EXPECT_EQ(entry.anchor, 0);
    EXPECT_EQ(entry.cursor, 5);
    EXPECT_TRUE(entry.drag_selecting);
}

TEST(EntryScroll, LongTextScrollsToKeepTheCaretVisible) {
    StyleSet styles;
    Entry entry(nullptr, 0, 0, nullptr, styles, kLeft, kTop, 416, 32);
    // Only there to give the entry focus, without which key_press would refuse End.
    entry.press(kLeft + 20, kTop + 16, 1);
    entry.text = std::string(100, 'w');  // 800 px in a 400 px visible width
    entry.cursor = entry.anchor = 0;
    entry.scroll = 0;
    EXPECT_TRUE(entry.key_press(XK_End, ""));
    // The scroll is the caret's offset less the visible width, which is 416 - 2 * 8 = 400.
    EXPECT_EQ(entry.scroll, 800 - 400);
    EXPECT_EQ(entry.text_origin() + entry.prefix_width(entry.cursor) - entry.scroll,
              kLeft + 8 + 400)
        << "the caret sits at the right end of the visible width";
    // The caret goes from 800 to 792 px, which is 392 px into the view and still visible.
    EXPECT_TRUE(entry.key_press(XK_Left, ""));
    EXPECT_EQ(entry.scroll, 400) << "moving inside the view does not scroll";
    entry.cursor = entry.anchor = 10;
    entry.ensure_caret_visible();
    // 10 characters * 8 px: the scroll stops where the caret meets the left end of the view.
    EXPECT_EQ(entry.scroll, 80) << "a caret left of the view scrolls back to it";
    EXPECT_TRUE(entry.key_press(XK_Home, ""));
    EXPECT_EQ(entry.scroll, 0);

    // Typing at the end keeps scrolling with it.
    entry.set_text(std::string(50, 'w'));
    // 50 characters are exactly 400 px, so the text still fits and the old scroll must not remain.
    EXPECT_EQ(entry.scroll, 0);
    EXPECT_TRUE(entry.key_press(XK_w, "www"));
    // 53 characters are 424 px, so the view moves on by 24.
    EXPECT_EQ(entry.scroll, 53 * 8 - 400);
    // Deleting everything brings the text home.
    entry.anchor = 0;
    EXPECT_TRUE(entry.key_press(XK_BackSpace, ""));
    EXPECT_EQ(entry.scroll, 0);
}

TEST(EntryScroll, ClickOnScrolledTextAccountsForTheScroll) {
    StyleSet styles;
    Entry entry(nullptr, 0, 0, nullptr, styles, kLeft, kTop, 416, 32);
    entry.set_text(std::string(100, 'w'));
    // set_text scrolls to the caret even though this entry has not been clicked.
    ASSERT_EQ(entry.scroll, 400);
    ASSERT_TRUE(entry.press(kLeft + 8, kTop + 16, 1));
    EXPECT_EQ(entry.cursor, 50) << "the left end of the view shows position 400 / 8";
}

// set_text applies digits_only, case_mode and max_length as typing does, but keeps bytes that
// typing would reject, and it does not call on_changed.
TEST(EntrySetText, FiltersAndPlacesTheCaretAtTheEnd) {
    struct Case {
        const char* name;
        std::string input;
        Flags flags;
        std::string stored;
    };
    // The order of the steps shows in "a1b2c3d4" with limit 3: filtering first gives "1234", cut
    // to "123", whereas cutting first would leave only "1". In the last row the explicit length 6
    // carries the zero byte into the string, which a plain literal would end there.
    const Case cases[] = {
        {"plain", "wlan0", {}, "wlan0"},
        {"empty", "", {}, ""},
        {"digits only", "a1b2c3", {true, 0, 0, true}, "123"},
        {"upper case", "wlan0", {false, 0, 1, true}, "WLAN0"},
        {"lower case", "WLan0", {false, 0, 2, true}, "wlan0"},
        {"cut to max length", "abcdef", {false, 4, 0, true}, "abcd"},
        {"filtered before the cut", "a1b2c3d4", {true, 3, 0, true}, "123"},
        {"negative max length is unlimited", "abcdef", {false, -1, 0, true}, "abcdef"},
        {"no printable filter", std::string("a\tb\xe9\0c", 6), {}, std::string("a\tb\xe9\0c", 6)},
    };
    for (const Case& c : cases) {
        StyleSet styles;
        Entry entry(nullptr, 0, 0, nullptr, styles, kLeft, kTop, 416, 32);
        entry.digits_only = c.flags.digits_only;
        entry.max_length = c.flags.max_length;
        entry.case_mode = c.flags.case_mode;
        // Stale scroll and anchor values, so the checks show that set_text replaces both. None of
        // the stored texts is wider than the view, hence scroll 0.
        entry.scroll = 77;
        entry.anchor = 2;
        int changed = 0;
        entry.on_changed = [&] { ++changed; };
        entry.set_text(c.input);
        EXPECT_EQ(entry.text, c.stored) << c.name;
        EXPECT_EQ(entry.cursor, static_cast<int>(c.stored.size())) << c.name;
        EXPECT_EQ(entry.anchor, entry.cursor) << c.name;
        EXPECT_EQ(entry.scroll, 0) << c.name;
        EXPECT_EQ(changed, 0) << c.name;
    }
}

TEST(EntryLayout, InsetAndVisibleWidth) {
    struct Case {
        const char* name;
        bool rounding;
        const char* rounded_env;  // nullptr: unset
        int inset;
        int visible;
    };
    // The inset is taken from both sides: 416 - 2 * 14 = 388 and 416 - 2 * 8 = 400. The variable
    // can switch rounding off although the setting is on, and its value is case-sensitive.
    const Case cases[] = {
        {"rounding on", true, nullptr, 14, 388},
        {"rounding off", false, nullptr, 8, 400},
        {"rounded shapes switched off by 0", true, "0", 8, 400},
        {"rounded shapes switched off by off", true, "off", 8, 400},
        {"OFF in capitals leaves rounding on", true, "OFF", 14, 388},
    };
    for (const Case& c : cases) {
        tilekit::shape_style().enabled = c.rounding;
        // Set or removed for each row, so that a value from the row before does not decide this
        // one.
        if (c.rounded_env) {
            setenv("TILEKIT_ROUNDED", c.rounded_env, 1);
        } else {
            unsetenv("TILEKIT_ROUNDED");
        }
        StyleSet styles;
        Entry entry(nullptr, 0, 0, nullptr, styles, kLeft, kTop, 416, 32);
        EXPECT_EQ(entry.inner_inset(), c.inset) << c.name;
        EXPECT_EQ(entry.visible_width(), c.visible) << c.name;
        EXPECT_EQ(entry.text_origin(), kLeft + c.inset) << c.name;
    }
    // Both the variable and the settings belong to the whole process and would otherwise change
    // the inset in later tests.
    unsetenv("TILEKIT_ROUNDED");
    tilekit::reset_drawing_settings();
}

TEST(EntryLayout, AlignmentAppliesOnlyWhenTheTextFits) {
    struct Case {
        int align;
        std::string text;
        int origin;
    };
    const int base = kLeft + 8;
    // The free space is the visible width less the text: 400 - 24 = 376 for "abc". Centring adds
    // half of it, 188, and right alignment all of it. Values above 2 act like 2 and negative ones
    // like 0. Text as wide as the view or wider starts at the base, where scrolling takes over.
    const Case cases[] = {
        {0, "abc", base},
        {1, "abc", base + (400 - 24) / 2},
        {1, "abcd", base + (400 - 32) / 2},
        {2, "abc", base + 400 - 24},
        {7, "abc", base + 400 - 24},
        {-1, "abc", base},
        {1, "", base},
        {2, std::string(50, 'x'), base},  // exactly fills the width: no free space
        {2, std::string(80, 'x'), base},
    };
    for (const Case& c : cases) {
        StyleSet styles;
        Entry entry(nullptr, 0, 0, nullptr, styles, kLeft, kTop, 416, 32);
        entry.align = c.align;
        entry.text = c.text;
        EXPECT_EQ(entry.text_origin(), c.origin) << c.align << " " << c.text;
    }
}

TEST(EntryLayout, PrefixWidth) {
    StyleSet styles;
    Entry entry(nullptr, 0, 0, nullptr, styles, kLeft, kTop, 416, 32);
    entry.text = "abcde";
    // The count is clamped to the text: negative values give 0, and anything above 5 gives the
    // full 5 * 8 = 40.
    const std::pair<int, int> cases[] = {{-3, 0}, {0, 0}, {1, 8}, {5, 40}, {6, 40}, {1000, 40}};
    for (auto [n, width] : cases) EXPECT_EQ(entry.prefix_width(n), width) << n;
    entry.text = "ab";  // changed behind the entry's back: widths follow
    EXPECT_EQ(entry.prefix_width(5), 16);
}

TEST(EntryLayout, PasswordCaretFollowsTheRealText) {
    StyleSet styles;
    Entry entry(nullptr, 0, 0, nullptr, styles, kLeft, kTop, 416, 32);
    entry.password = true;
    entry.set_text("secret");
    EXPECT_EQ(entry.cursor, 6);
    // Six characters of 8 px. The caret counts the characters of the stored text, so masking must
    // not change how many there are.
    EXPECT_EQ(entry.prefix_width(entry.cursor), 48);
}

TEST(EntryRobustness, RandomInputKeepsTheEntryConsistent) {
    // A long seeded mix of clicks, drags, keys, typed bytes and option changes. After each step
    // the positions lie inside the text, the scroll is not negative, and typing (the only way
    // text enters here) has let in nothing outside 32..126 and nothing past max_length.
    const KeySym keys[] = {
        XK_Left, XK_Right,    XK_Home,   XK_End,   XK_BackSpace, XK_Delete, XK_Return, XK_a,
        XK_Tab,  XK_KP_Enter, XK_Escape, XK_space, XK_1,         XK_Up,     XK_Insert, 0};
    // The fixed seed makes every run take the same steps, so the step number printed by a failing
    // check can be reached again.
    std::mt19937 random(20240611);
    // Gives 0..n - 1 for a positive n. The plain remainder is used because the results of the
    // standard distributions differ between library implementations.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    StyleSet styles;
    Entry entry(nullptr, 0, 0, nullptr, styles, kLeft, kTop, 416, 32);
    entry.set_text("");
    for (int step = 0; step < 20000; ++step) {
        // Values 4 to 9 fall to the default, so about six steps in ten are key presses.
        switch (pick(10)) {
            case 0:
                // Columns 474..993, rows 575..619 and buttons 1..3: the range reaches past the box
                // on all sides, so refused presses are mixed in.
                entry.press(kLeft - 50 + pick(520), kTop - 5 + pick(45), 1 + pick(3));
                break;
            case 1:
                // From -500 to 1499, far beyond both edges, and also when no drag is under way.
                entry.drag_to(pick(2000) - 500);
                break;
            case 2:
                entry.release();
                break;
            case 3: {
                int option = pick(6);
                if (option == 0) entry.digits_only = !entry.digits_only;
                // -1 to 2, so a value outside the known modes is tried as well.
                if (option == 1) entry.case_mode = pick(4) - 1;
                // Two times in three the limit is lifted; otherwise it is 0..39, which can be
                // shorter than the text already there.
                if (option == 2) entry.max_length = pick(3) == 0 ? pick(40) : 0;
                if (option == 3) entry.editable = pick(5) != 0;
                if (option == 4) entry.align = pick(4) - 1;
                if (option == 5) entry.select_on_click = !entry.select_on_click;
                break;
            }
            default: {
                char typed[32];
                // At most 31 bytes, which leaves room for the terminating zero in the array.
                int length = pick(32);
                // 1..255: a zero would end the string early.
                for (int i = 0; i < length; ++i) typed[i] = static_cast<char>(1 + pick(255));
                typed[length] = 0;
                // One key in eight comes with null text. The keys include a keysym of 0 and
                // several that have no editing action.
                entry.key_press(keys[pick(std::size(keys))], pick(8) == 0 ? nullptr : typed);
                break;
            }
        }
        // Read again after each step, since the caret and anchor limits depend on the text as it
        // is now.
        const int length = static_cast<int>(entry.text.size());
        ASSERT_GE(entry.cursor, 0) << step;
        ASSERT_LE(entry.cursor, length) << step;
        ASSERT_GE(entry.anchor, 0) << step;
        ASSERT_LE(entry.anchor, length) << step;
        ASSERT_GE(entry.scroll, 0) << step;
        for (unsigned char c : entry.text) ASSERT_TRUE(c >= 32 && c <= 126) << step;
        if (entry.max_length > 0 && length > entry.max_length) {
            // a limit set after the text grew does not cut it; typing must not add to it
            const std::string before = entry.text;
            entry.key_press(XK_a, "a");
            // Not an equality: if something is selected, the typed letter replaces it and the text
            // gets shorter. This extra key changes the entry too, and the next step's checks cover
            // the state it leaves.
            ASSERT_TRUE(entry.text.size() <= before.size()) << step;
        }
    }
}

}  // namespace

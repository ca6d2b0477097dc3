// SPDX-License-Identifier: MIT
// The list's input rules and cell shortening, without an X server.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros it would trip over

#include <X11/keysym.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/options/options.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/theme.h"
#include "toolkit/widgets/list_view.h"

using tilekit::CellFit;
using tilekit::ListView;
using tilekit::Rgb;

namespace {

// Builds the list that most tests below drive, with its own counter of selection callbacks. The
// callback set up in the constructor captures this, so a fixture has to stay where it was built; a
// moved one would leave the callback pointing at the old object.
struct ListFixture {
    tilekit::StyleSet styles;  // empty: no font, so text is 8 px per byte
    std::unique_ptr<ListView> list;
    // Goes up once per on_selection_changed call, so a test can tell "notified" apart from
    // "selection is different".
    int changes = 0;

    // The application's list: (20, 330), 920 x 220, its six columns and `row_count` rows.
    explicit ListFixture(int row_count, int view_style = ListView::Report, int width = 920,
                         int height = 220) {
        // The null and zero arguments stand where a live window would be needed; the tests only
        // call input, counting and scrolling functions, so nothing is drawn.
        list = std::make_unique<ListView>(nullptr, 0, 0, nullptr, styles, 20, 330, width, height);
        list->view_style = view_style;
        // A new list already holds three sample columns and six sample rows, so both are cleared
        // before the fixture's own are added. Without this, row_count would not be the number of
        // rows.
        list->columns.clear();
        list->add_column("SAMPLE", 84);
        list->add_column("TIME (s)", 104);
        list->add_column("LEVEL dBm", 110);
        list->add_column("QUALITY", 124);
        list->add_column("LINK%", 84);
        list->add_column("BAR", 410);
        list->rows.clear();
        for (int i = 0; i < row_count; ++i)
            list->rows.push_back({std::to_string(i), std::to_string(i) + ".0", "-57", "good", "78%",
                                  "##############------"});
        // Installed last, so the count covers only what the test itself does to the list.
        list->on_selection_changed = [this] { ++changes; };
    }
};

// The current theme and the drawing settings are shared by the whole process. A new list takes
// colours from the theme, and a press depends on whether corners are rounded, so both are reset
// before and after each test to keep the results independent of test order.
class ListViewInput : public ::testing::Test {
  protected:
    void SetUp() override {
        tilekit::set_current_theme(nullptr);
        tilekit::reset_drawing_settings();
    }
    void TearDown() override {
        tilekit::set_current_theme(nullptr);
        tilekit::reset_drawing_settings();
    }
};

TEST_F(ListViewInput, InitialFields) {
    tilekit::StyleSet styles;
    ListView plain(nullptr, 0, 0, nullptr, styles, 5, 7, 300, 200);
    EXPECT_EQ(plain.type_name, "TListView");
    EXPECT_EQ(plain.text, "TListView");
    // The last four arguments are left, top, width and height, so the edges are sums: 5 + 300 =
    // 305 and 7 + 200 = 207.
    EXPECT_EQ(plain.right, 305);
    EXPECT_EQ(plain.bottom, 207);
    EXPECT_TRUE(plain.visible);
    EXPECT_TRUE(plain.enabled);
    EXPECT_FALSE(plain.focused);
    EXPECT_EQ(plain.view_style, ListView::Report);
    // An assertion that ends the test, because the checks after it index columns 0 to 2 and would
    // read past the end of a shorter vector.
    ASSERT_EQ(plain.columns.size(), 3u);
    EXPECT_EQ(plain.columns[0].title, "Name");
    EXPECT_EQ(plain.columns[0].width, 130);
    EXPECT_EQ(plain.columns[1].title, "Size");
    EXPECT_EQ(plain.columns[1].width, 70);
    EXPECT_EQ(plain.columns[2].title, "Type");
    EXPECT_EQ(plain.columns[2].width, 110);
    const std::vector<std::vector<std::string>> demo = {
        {"alpha.txt", "12 KB", "Text file"}, {"beta.png", "340 KB", "PNG image"},
        {"gamma.cpp", "8 KB", "C++ source"}, {"delta.zip", "1.2 MB", "Archive"},
        {"epsilon", "-", "Folder"},          {"zeta.dat", "96 KB", "Data file"}};
    EXPECT_EQ(plain.rows, demo);
    EXPECT_EQ(plain.selected, 0);
    EXPECT_EQ(plain.top_row, 0);
    EXPECT_EQ(plain.header_height, 20);
    EXPECT_EQ(plain.row_height, 18);
    EXPECT_EQ(plain.background_rgb, (Rgb{255, 255, 255}));
    EXPECT_EQ(plain.selection_rgb, (Rgb{180, 205, 240}));
    EXPECT_EQ(plain.grid_rgb, (Rgb{215, 215, 215}));
    EXPECT_EQ(plain.disabled_text_rgb, (Rgb{140, 140, 140}));
    EXPECT_FALSE(plain.on_selection_changed);

    // The second half repeats the construction under a theme. The theme is set before the list is
    // built because the colour fields are checked straight after construction.
    const tilekit::Theme* nord = tilekit::find_theme("nord");
    ASSERT_NE(nord, nullptr);
    tilekit::set_current_theme(nord);
    ListView themed(nullptr, 0, 0, nullptr, styles, 5, 7, 300, 200);
    EXPECT_EQ(themed.background_rgb, nord->colors[tilekit::role::background]);
    // The selection colour is the one colour here that keeps its plain value under a theme;
    // background, grid and disabled text follow the theme's roles.
    EXPECT_EQ(themed.selection_rgb, (Rgb{180, 205, 240}));
    EXPECT_EQ(themed.grid_rgb, nord->colors[tilekit::role::border]);
    EXPECT_EQ(themed.disabled_text_rgb, nord->colors[tilekit::role::muted]);
}

// Checks the two counts that scrolling and hit testing rest on. A report shows (height - header -
// 4) / row height whole rows: 196 / 18 gives 10 at height 220, 197 / 18 still gives 10, and 198 /
// 18 gives 11. Extreme headers must not wrap round: INT_MIN ends at INT_MAX, and INT_MAX gives 216
// - INT_MAX.
TEST_F(ListViewInput, DerivedCounts) {
    struct Case {
        int view_style, width, height, header_height, row_height;
        // Icon cells are 78 pixels wide, so 155 gives one per line and 156 gives two. The count
        // never drops below one in these cases, even for zero or negative widths, which keeps it
        // usable as a divisor and as a step.
        int visible_rows, cells_per_line;
    };
    // INT_MIN can serve as the marker because no row expects it as a real count; the lowest real
    // one, 216 - INT_MAX, is well above it.
    constexpr int unchecked = INT_MIN;  // the icon grid does not scroll
    const Case cases[] = {
        {ListView::Report, 920, 220, 20, 18, 10, 11},  // the application's list
        {ListView::Report, 920, 220, 40, 18, 9, 11},   // 176 / 18
        {ListView::Report, 920, 221, 20, 18, 10, 11},
        {ListView::Report, 920, 222, 20, 18, 11, 11},
        {ListView::Report, 920, 24, 20, 18, 0, 11},
        {ListView::Report, 920, 220, 20, 0, 0, 11},  // no division by zero
        {ListView::Report, 920, 220, 20, -5, 0, 11},
        {ListView::Report, 920, 220, INT_MIN, 1, INT_MAX, 11},
        {ListView::Report, 920, 220, INT_MAX, 1, -INT_MAX + 216, 11},
        {ListView::SmallRows, 920, 220, 20, 18, 10, 11},
        {ListView::LargeRows, 920, 220, 20, 18, 7, 11},
        {7, 920, 220, 20, 18, 10, 11},  // unknown styles count like SmallRows
        {ListView::IconGrid, 155, 100, 20, 18, unchecked, 1},
        {ListView::IconGrid, 156, 100, 20, 18, unchecked, 2},
        {ListView::IconGrid, 77, 100, 20, 18, unchecked, 1},
        {ListView::IconGrid, 0, 100, 20, 18, unchecked, 1},
        {ListView::IconGrid, -400, 100, 20, 18, unchecked, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "style " << c.view_style << " " << c.width << "x" << c.height << " header "
                     << c.header_height << " row " << c.row_height);
        ListFixture f(3, c.view_style, c.width, c.height);
        // Both heights are changed after construction, so the counts have to be worked out from
        // the current fields and not from values kept by the constructor.
        f.list->header_height = c.header_height;
        f.list->row_height = c.row_height;
        if (c.visible_rows != unchecked) {
            EXPECT_EQ(f.list->visible_rows(), c.visible_rows);
        }
        EXPECT_EQ(f.list->cells_per_line(), c.cells_per_line);
    }
}

// A left press inside the box is taken and gives focus even when it picks no row, as on the header
// or below the last row. The right and bottom edges count as inside: y 550 is 330 + 220, and (550
// - 352) / 18 picks row 11 although only ten rows fit. At y 350, two pixels above the first row,
// row 0 is picked.
TEST_F(ListViewInput, PressPerViewStyle) {
    struct Case {
        const char* name;
        int view_style;
        int row_count;
        int top_row;
        // Icon columns begin four pixels inside the box, at x 24. Eleven cells of 78 pixels end at
        // 24 + 858 = 882, so x 881 is still column 10 and x 882 is no cell. The point (190, 405)
        // is column 2 of the second line, 11 + 2 = 13.
        int x, y, button;
        bool taken;
        int selected;  // the list starts with selected = 5
    };
    // Rows of the report start at y 352 (330 + 20 + 2), 18 pixels each.
    const Case cases[] = {
        {"report header", ListView::Report, 12, 0, 100, 330, 1, true, 5},
        {"report header last line", ListView::Report, 12, 0, 100, 349, 1, true, 5},
        {"report first line below header", ListView::Report, 12, 0, 100, 350, 1, true, 0},
        {"report row 0 end", ListView::Report, 12, 0, 100, 369, 1, true, 0},
        {"report row 1", ListView::Report, 12, 0, 100, 370, 1, true, 1},
        {"report row 1 scrolled", ListView::Report, 12, 3, 100, 370, 1, true, 4},
        {"report bottom edge", ListView::Report, 12, 0, 100, 550, 1, true, 11},
        {"report right edge", ListView::Report, 12, 0, 940, 370, 1, true, 1},
        {"report below last row", ListView::Report, 3, 0, 100, 460, 1, true, 5},
        {"report scrolled past rows", ListView::Report, 12, 12, 100, 352, 1, true, 5},
        {"report negative top_row", ListView::Report, 12, -4, 100, 352, 1, true, 5},
        {"report huge top_row", ListView::Report, 12, INT_MAX, 100, 550, 1, true, 5},
        {"left of the box", ListView::Report, 12, 0, 19, 370, 1, false, 5},
        {"below the box", ListView::Report, 12, 0, 100, 551, 1, false, 5},
        {"right button", ListView::Report, 12, 0, 100, 370, 3, false, 5},
        {"small rows", ListView::SmallRows, 12, 0, 100, 392, 1, true, 3},
        {"small rows scrolled", ListView::SmallRows, 12, 2, 100, 391, 1, true, 4},
        {"small rows top edge", ListView::SmallRows, 12, 0, 100, 330, 1, true, 0},
        {"large rows", ListView::LargeRows, 12, 0, 100, 392, 1, true, 2},
        {"unknown style like small rows", 9, 12, 0, 100, 392, 1, true, 3},
        {"icon grid second line", ListView::IconGrid, 30, 0, 190, 405, 1, true, 13},
        {"icon grid ignores top_row", ListView::IconGrid, 30, 7, 30, 340, 1, true, 0},
        {"icon grid last column", ListView::IconGrid, 30, 0, 881, 340, 1, true, 10},
        {"icon grid beyond cells per line", ListView::IconGrid, 30, 0, 882, 340, 1, true, 5},
        {"icon grid after last cell", ListView::IconGrid, 12, 0, 190, 405, 1, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListFixture f(c.row_count, c.view_style);
        // No case picks row 5 by a hit, so finding 5 afterwards means that the press left the
        // selection alone.
        f.list->selected = 5;
        f.list->top_row = c.top_row;
        EXPECT_EQ(f.list->press(c.x, c.y, c.button), c.taken);
        // Focus goes together with the return value: a refused press must not give the list the
        // keyboard.
        EXPECT_EQ(f.list->focused, c.taken);
        EXPECT_EQ(f.list->selected, c.selected);
        // The callback runs once when a row is picked and not at all when the press is taken
        // without one.
        EXPECT_EQ(f.changes, c.selected != 5 ? 1 : 0);
        EXPECT_EQ(f.list->top_row, c.top_row) << "a click never scrolls";
    }
}

// The point used lies on row 1 and would be taken by a visible, enabled list, so only the flag
// under test can cause the refusal.
TEST_F(ListViewInput, PressRefusedWhenHiddenOrDisabled) {
    for (bool hidden : {true, false}) {
        ListFixture f(12);
        if (hidden)
            f.list->visible = false;
        else
            f.list->enabled = false;
        EXPECT_FALSE(f.list->press(100, 370, 1));
        EXPECT_FALSE(f.list->focused);
        // 0 is the selection a new list starts with; a hit at this point would have made it 1.
        EXPECT_EQ(f.list->selected, 0);
    }
}

// Focus does not depend on there being rows, but with none to pick the selection stays where it
// was and nobody is notified.
TEST_F(ListViewInput, PressOnEmptyListTakesFocus) {
    ListFixture f(0);
    EXPECT_TRUE(f.list->press(100, 370, 1));
    EXPECT_TRUE(f.list->focused);
    EXPECT_EQ(f.list->selected, 0);
    EXPECT_EQ(f.changes, 0);
}

// The corner point (20, 550) lies in the bounding rectangle but outside the rounded outline, so it
// is refused. At x 38, which is 20 + 18, the curve has ended and the bottom edge is straight, so
// the press counts.
TEST_F(ListViewInput, PressRespectsRoundedCorners) {
    tilekit::apply_shape_style(tilekit::find_theme("nord"));
    // Without rounding the refusal below could not happen, so the test stops here if the style did
    // not switch it on.
    ASSERT_TRUE(tilekit::rounding_enabled());
    // 920 x 220 gives a corner radius of 18.
    ListFixture f(12);
    EXPECT_FALSE(f.list->press(20, 550, 1));
    EXPECT_FALSE(f.list->focused);
    EXPECT_TRUE(f.list->press(38, 550, 1));
    // Twelve rows are needed for this: the bottom edge is line (550 - 352) / 18 = 11, the last of
    // them.
    EXPECT_EQ(f.list->selected, 11);

    // With the settings back to plain, the same corner point belongs to the list again.
    tilekit::reset_drawing_settings();
    ListFixture plain(12);
    EXPECT_TRUE(plain.list->press(20, 550, 1));
}

// Arrows step by one row, but Up and Down in the icon grid step by a line: 3 + 11 = 14. Steps are
// limited only in the direction of travel: Down from 100 of 20 rows lands on 19, while Up gives 99
// and Right from -5 gives -4. The view then follows, so 99 gives top row 99 - 10 + 1 = 90. Steps
// from INT_MAX and INT_MIN must not overflow.
TEST_F(ListViewInput, MoveSelection) {
    struct Case {
        const char* name;
        int view_style;
        int row_count;
        int selected, top_row;
        KeySym key;
        // Only the four plain arrow keys among these cases are handled; Return and the keypad's
        // Down are left for someone else to use.
        bool handled;
        int expect_selected, expect_top_row;
    };
    // The report shows 10 rows; the icon grid has 11 cells per line.
    const Case cases[] = {
        {"up on row 0", ListView::Report, 20, 0, 0, XK_Up, true, 0, 0},
        {"left on row 0", ListView::Report, 20, 0, 0, XK_Left, true, 0, 0},
        {"down on the last row", ListView::Report, 20, 19, 10, XK_Down, true, 19, 10},
        {"right on the last row", ListView::Report, 20, 19, 10, XK_Right, true, 19, 10},
        {"down on row 9 scrolls", ListView::Report, 512, 9, 0, XK_Down, true, 10, 1},
        {"down within the view", ListView::Report, 512, 3, 0, XK_Down, true, 4, 0},
        {"up above the view", ListView::Report, 512, 12, 12, XK_Up, true, 11, 11},
        {"left", ListView::Report, 20, 5, 0, XK_Left, true, 4, 0},
        {"right", ListView::Report, 20, 5, 0, XK_Right, true, 6, 0},
        {"return", ListView::Report, 20, 5, 0, XK_Return, false, 5, 0},
        {"keypad down", ListView::Report, 20, 5, 0, XK_KP_Down, false, 5, 0},
        {"down past the end", ListView::Report, 20, 100, 0, XK_Down, true, 19, 10},
        {"up past the end", ListView::Report, 20, 100, 0, XK_Up, true, 99, 90},
        {"down from huge", ListView::Report, 20, INT_MAX, 0, XK_Down, true, 19, 10},
        {"up from most negative", ListView::Report, 20, INT_MIN, 0, XK_Up, true, 0, 0},
        {"left from negative", ListView::Report, 20, -5, 0, XK_Left, true, 0, 0},
        {"right from negative", ListView::Report, 20, -5, 0, XK_Right, true, -4, -4},
        {"small rows scroll", ListView::SmallRows, 20, 9, 0, XK_Down, true, 10, 1},
        {"large rows scroll", ListView::LargeRows, 20, 6, 0, XK_Down, true, 7, 1},
        {"icon grid down", ListView::IconGrid, 30, 3, 0, XK_Down, true, 14, 0},
        {"icon grid up", ListView::IconGrid, 30, 14, 0, XK_Up, true, 3, 0},
        {"icon grid up to the top", ListView::IconGrid, 30, 5, 0, XK_Up, true, 0, 0},
        {"icon grid down to the end", ListView::IconGrid, 30, 25, 0, XK_Down, true, 29, 0},
        {"icon grid left", ListView::IconGrid, 30, 14, 0, XK_Left, true, 13, 0},
        {"icon grid right", ListView::IconGrid, 30, 14, 0, XK_Right, true, 15, 0},
        {"icon grid does not scroll", ListView::IconGrid, 300, 290, 7, XK_Down, true, 299, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListFixture f(c.row_count, c.view_style);
        // Set directly because keys are refused without focus, and no press comes first here.
        f.list->focused = true;
        f.list->selected = c.selected;
        f.list->top_row = c.top_row;
        EXPECT_EQ(f.list->move_selection(c.key), c.handled);
        EXPECT_EQ(f.list->selected, c.expect_selected);
        EXPECT_EQ(f.list->top_row, c.expect_top_row);
        // A handled arrow notifies once even when the selection cannot move, as with Up on row 0.
        EXPECT_EQ(f.changes, c.handled ? 1 : 0);
    }
}

// The view follows the newest rows until the user moves it; End or the bottom follows again.
TEST(ListFollow, RowsReplacedFollowOrStay) {
    // A scroll state is written as top row, selected row and whether the view follows the bottom.
    // Following puts the top at rows - visible, not below 0: 30 - 10 = 20. Staying moves the top
    // back by the dropped rows, 3 - 2 = 1, so the same entries remain in view.
    struct Case {
        const char* what;
        tilekit::ListScroll before;
        // rows is the count after the change, and dropped is how many went from the front. The
        // selection moves back by dropped and is kept between 0 and rows - 1, so 9 of 4 rows
        // becomes 3, while -1 stays -1. A visible count of 0 is treated as one row, which gives
        // top 4 for 5 rows.
        int rows, dropped, visible;
        tilekit::ListScroll after;
    };
    const Case cases[] = {
        {"following, all rows fit", {0, 0, true}, 5, 0, 10, {0, 0, true}},
        {"following, a row more than fit", {0, 0, true}, 11, 0, 10, {1, 0, true}},
        {"following, thirty rows", {20, 0, true}, 30, 0, 10, {20, 0, true}},
        {"staying, rows added", {3, 5, false}, 40, 0, 10, {3, 5, false}},
        {"staying, two dropped off the front", {3, 5, false}, 512, 2, 10, {1, 3, false}},
        {"staying, the top row dropped", {1, 7, false}, 512, 4, 10, {0, 3, false}},
        {"the selected entry dropped", {0, 1, false}, 512, 3, 10, {0, 0, false}},
        {"following while entries drop", {502, 510, true}, 512, 1, 10, {502, 509, true}},
        {"rows gone: selection on the last", {0, 9, false}, 4, 0, 10, {0, 3, false}},
        {"no rows", {0, 0, true}, 0, 0, 10, {0, 0, true}},
        {"no room for a row", {0, 0, true}, 5, 0, 0, {4, 0, true}},
        {"none selected stays none", {0, -1, true}, 30, 2, 10, {20, -1, true}},
        {"none selected, staying", {5, -1, false}, 30, 2, 10, {3, -1, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tilekit::after_rows_changed(c.before, c.rows, c.dropped, c.visible), c.after);
    }
}

TEST(ListFollow, ScrollingHomeAndEnd) {
    using tilekit::ListScroll;
    // Scrolling changes the top row and never the selection in these cases, while Home and End
    // move both. Following is then decided by where the top lands: it is true exactly when the
    // last rows are in view, so a list that fits completely keeps following even after Home.
    struct Case {
        const char* what;
        ListScroll after;
        ListScroll expected;
    };
    // With 30 rows and 10 shown, 20 is the largest top row, so this state sits at the bottom and
    // scrolling down by 3 leaves it there.
    const ListScroll following{20, 0, true};
    // Twelve rows above the bottom: 8 + 12 = 20 is just enough to start following again, and -50
    // stops at 0.
    const ListScroll middle{8, 12, false};
    const Case cases[] = {
        {"scroll up leaves the bottom",
         tilekit::scrolled_by(following, -3, 30, 10),
         {17, 0, false}},
        {"scroll down at the bottom", tilekit::scrolled_by(following, 3, 30, 10), {20, 0, true}},
        {"scroll back to the bottom", tilekit::scrolled_by(middle, 12, 30, 10), {20, 12, true}},
        {"scroll above the top", tilekit::scrolled_by(middle, -50, 30, 10), {0, 12, false}},
        {"scroll in a list that fits", tilekit::scrolled_by(middle, -1, 5, 10), {0, 12, true}},
        {"home", tilekit::scrolled_home(following, 30, 10), {0, 0, false}},
        {"home in a list that fits", tilekit::scrolled_home(middle, 5, 10), {0, 0, true}},
        {"end", tilekit::scrolled_end(middle, 30, 10), {20, 29, true}},
        {"end of no rows", tilekit::scrolled_end(middle, 0, 10), {0, 0, true}},
        {"a selection stays", tilekit::after_selection(following), {20, 0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.after, c.expected);
    }
}

// The widget's own keys, the wheel and clicks apply those rules.
TEST(ListFollow, KeysWheelAndClicksOnTheList) {
    // A page is the ten visible rows, 20 - 10 = 10, and a wheel step is three, 20 - 3 = 17.
    // Picking a row stops following even when the top row does not move, as with Down and the
    // click.
    struct Case {
        const char* what;
        KeySym key;
        int button;  // 0: the key
        tilekit::ListScroll expected;
        // Paging and the wheel leave the selection alone and must not notify; Home, End, Down and
        // a click change it and notify once.
        int notified;
    };
    // 30 rows, 10 shown, following at the bottom, row 25 selected.
    const Case cases[] = {
        {"page up", XK_Page_Up, 0, {10, 25, false}, 0},
        {"page down at the bottom", XK_Page_Down, 0, {20, 25, true}, 0},
        {"home", XK_Home, 0, {0, 0, false}, 1},
        {"end", XK_End, 0, {20, 29, true}, 1},
        {"down", XK_Down, 0, {20, 26, false}, 1},
        {"wheel up", 0, 4, {17, 25, false}, 0},
        {"wheel down at the bottom", 0, 5, {20, 25, true}, 0},
        // Row 1 of the view (header 20, rows 18) is row 21.
        {"click on a row", 0, 1, {20, 21, false}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListFixture f(30);
        f.list->focused = true;
        f.list->set_scroll_state({20, 25, true});
        if (c.button)
            EXPECT_TRUE(f.list->press(100, 330 + 20 + 2 + 18 + 5, c.button));
        else
            EXPECT_TRUE(f.list->move_selection(c.key));
        EXPECT_EQ(f.list->scroll_state(), c.expected);
        EXPECT_EQ(f.changes, c.notified);
    }

    // New rows then follow or stay.
    ListFixture f(30);
    // No scroll state was set on this list, so this also shows that a new list starts out
    // following: the top goes to 30 - 10 = 20.
    f.list->rows_replaced(0);
    EXPECT_EQ(f.list->scroll_state(), (tilekit::ListScroll{20, 0, true}));
    f.list->rows.push_back({"30"});
    f.list->rows_replaced(0);
    // The 31st row pulls the view down by one, 31 - 10 = 21.
    EXPECT_EQ(f.list->top_row, 21);
    f.list->focused = true;
    // Page Up goes from 21 to 11 and stops following, so the 32nd row must leave the top at 11.
    f.list->move_selection(XK_Page_Up);
    f.list->rows.push_back({"31"});
    f.list->rows_replaced(0);
    EXPECT_EQ(f.list->top_row, 11);
    f.list->move_selection(XK_End);
    // End selects the last of 32 rows, 31, puts the top at 32 - 10 = 22 and turns following back
    // on.
    EXPECT_EQ(f.list->scroll_state(), (tilekit::ListScroll{22, 31, true}));
}

// With no row selected the first arrow picks one in view: Down the top one, Up the bottom one.
TEST_F(ListViewInput, ArrowsWithoutASelectionPickARowInView) {
    struct Case {
        KeySym key;
        int selected;
    };
    // 30 rows, ten shown from row 20.
    ListFixture f(30);
    f.list->focused = true;
    for (const Case& c :
         {Case{XK_Down, 20}, Case{XK_Right, 20}, Case{XK_Up, 29}, Case{XK_Left, 29}}) {
        SCOPED_TRACE(c.key);
        // Every round starts from the same state, since the arrow before it has set a selection
        // and stopped following. The bottom row in view is 20 + 10 - 1 = 29.
        f.list->set_scroll_state({20, tilekit::no_selection, true});
        EXPECT_TRUE(f.list->move_selection(c.key));
        EXPECT_EQ(f.list->selected, c.selected);
        EXPECT_FALSE(f.list->following);
    }
    // A hidden list takes no key.
    f.list->set_scroll_state({20, tilekit::no_selection, true});
    f.list->visible = false;
    EXPECT_FALSE(f.list->move_selection(XK_Down));
    EXPECT_EQ(f.list->selected, tilekit::no_selection);
}

TEST(ListSelection, ContrastRatio) {
    EXPECT_NEAR(tilekit::contrast_ratio({0, 0, 0}, {255, 255, 255}), 21.0, 1e-9);
    EXPECT_NEAR(tilekit::contrast_ratio({7, 54, 66}, {7, 54, 66}), 1.0, 1e-9);
    EXPECT_NEAR(tilekit::contrast_ratio({255, 255, 255}, {0, 0, 0}), 21.0, 1e-9);
    // The light blue of the plain look on white is too close for the colour alone.
    EXPECT_LT(tilekit::contrast_ratio({180, 205, 240}, {255, 255, 255}), 3.0);
}

// Each case breaks one condition and meets the other two. A refused key returns false and touches
// nothing, so even the selection 3 of an empty list is not pulled into range.
TEST_F(ListViewInput, KeysIgnoredWithoutFocusRowsOrEnabled) {
    struct Case {
        const char* name;
        bool focused, enabled;
        int row_count;
    };
    const Case cases[] = {
        {"not focused", false, true, 20},
        {"disabled", true, false, 20},
        {"empty list", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListFixture f(c.row_count);
        f.list->focused = c.focused;
        f.list->enabled = c.enabled;
        f.list->selected = 3;
        for (KeySym key : {XK_Up, XK_Down, XK_Left, XK_Right})
            EXPECT_FALSE(f.list->move_selection(key));
        EXPECT_EQ(f.list->selected, 3);
        EXPECT_EQ(f.changes, 0);
    }
}

// Follows one list through focus, selection and scrolling: the first key is refused because
// nothing has given the list focus yet, and the click then makes the later keys work.
TEST_F(ListViewInput, ClickThenKeys) {
    ListFixture f(30);
    ASSERT_FALSE(f.list->move_selection(XK_Down));
    ASSERT_TRUE(f.list->press(100, 352 + 18 * 9, 1));  // row 9, the last one shown
    EXPECT_EQ(f.list->selected, 9);
    EXPECT_TRUE(f.list->move_selection(XK_Down));
    EXPECT_EQ(f.list->selected, 10);
    // Row 10 is one past the ten in view, so the top moves to 10 - 10 + 1 = 1.
    EXPECT_EQ(f.list->top_row, 1);
    ASSERT_TRUE(f.list->press(100, 330, 1));  // the header keeps the focus and the selection
    EXPECT_EQ(f.list->selected, 10);
    EXPECT_TRUE(f.list->move_selection(XK_Up));
    EXPECT_EQ(f.list->selected, 9);
    // The click on row 9, Down and Up each notify once; the refused key and the header press add
    // nothing.
    EXPECT_EQ(f.changes, 3);
}

// The view moves only as far as needed: a selection above it becomes the top row, and one below it
// becomes the last line, 15 - 10 + 1 = 6. With no visible rows the same sum gives 5 - 0 + 1 = 6,
// and at INT_MAX it must stop at the limit. The icon grid and unknown styles keep their top row.
TEST_F(ListViewInput, ScrollToSelection) {
    struct Case {
        const char* name;
        int view_style;
        int height;
        int selected, top_row;
        int expect_top_row;
    };
    const Case cases[] = {
        {"below the view", ListView::Report, 220, 15, 0, 6},
        {"above the view", ListView::Report, 220, 3, 5, 3},
        {"inside the view", ListView::Report, 220, 5, 0, 0},
        {"last visible line", ListView::Report, 220, 9, 0, 0},
        {"first line past the view", ListView::Report, 220, 10, 0, 1},
        {"no visible rows", ListView::Report, 24, 5, 0, 6},
        {"no visible rows, view after it", ListView::Report, 24, 5, 9, 6},
        {"no visible rows at the limit", ListView::Report, 24, INT_MAX, 0, INT_MAX},
        {"negative selection", ListView::Report, 220, -3, 4, -3},
        {"small rows", ListView::SmallRows, 220, 15, 0, 6},
        {"large rows", ListView::LargeRows, 220, 15, 0, 9},
        {"icon grid", ListView::IconGrid, 220, 15, 0, 0},
        {"unknown style", 4, 220, 15, 0, 0},
        {"unknown negative style", -1, 220, 15, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three rows are enough although selections go up to INT_MAX: the function works from
        // selected, top_row and the visible count and does not limit them by the rows present.
        ListFixture f(3, c.view_style, 920, c.height);
        f.list->selected = c.selected;
        f.list->top_row = c.top_row;
        f.list->scroll_to_selection();
        EXPECT_EQ(f.list->top_row, c.expect_top_row);
    }
}

// The same measure that a list without a font uses, so the expected texts can be worked out by
// counting bytes.
int eight_per_byte(std::string_view s) {
    return 8 * static_cast<int>(s.size());
}

// Narrow "i", wide "W", 3-pixel dots, everything else 6 pixels: a width where a cut from the
// wrong end or an off-by-one in the comparison shows.
int uneven_width(std::string_view s) {
    int width = 0;
    for (char c : s) width += c == 'i' ? 2 : c == 'W' ? 11 : c == '.' ? 3 : 6;
    return width;
}

// The rule read literally: one byte at a time from the end until the rest and ".." fit.
std::string shorten_by_bytes(int (*width_of)(std::string_view), const std::string& text, int limit,
                             CellFit fit) {
    auto fits = [&](const std::string& s) {
        int w = width_of(s);
        // at_most accepts a text exactly as wide as the limit and below does not; 48 pixels in a
        // limit of 48 tells them apart.
        return fit == CellFit::at_most ? w <= limit : w < limit;
    };
    // The whole text is tried without dots first. Empty text therefore stays empty at limit 0, but
    // becomes ".." at limit -1, where even width 0 is too wide.
    if (fits(text)) return text;
    std::string rest = text;
    while (!rest.empty()) {
        rest.pop_back();
        // Once nothing is left, the dots are returned without being measured, so they appear even
        // where they do not fit.
        if (rest.empty()) break;
        if (fits(rest + "..")) return rest + "..";
    }
    return "..";
}

// The dots take 16 pixels, so a limit of 40 leaves room for three bytes, (3 + 2) * 8 = 40, and 39
// for only two. In the 22-pixel column "-57" needs 24, and so does "-..", which leaves just the
// dots.
TEST(ShortenCell, EightPixelsPerByte) {
    struct Case {
        std::string text;
        int limit;
        CellFit fit;
        std::string shown;
    };
    const Case cases[] = {
        {"abcdef", 48, CellFit::at_most, "abcdef"},  // fits exactly
        {"abcdef", 47, CellFit::at_most, "abc.."},
        {"abcdef", 40, CellFit::at_most, "abc.."},
        {"abcdef", 39, CellFit::at_most, "ab.."},
        {"abcdef", 24, CellFit::at_most, "a.."},
        {"abcdef", 16, CellFit::at_most, ".."},
        {"abcdef", 15, CellFit::at_most, ".."},  // drawn even though it is too wide
        {"abcdef", -3, CellFit::at_most, ".."},
        {"", 0, CellFit::at_most, ""},
        {"", -1, CellFit::at_most, ".."},
        {"abcdef", 48, CellFit::below, "abc.."},  // equal width is not narrower
        {"abcdef", 49, CellFit::below, "abcdef"},
        {"12345678", 69, CellFit::below, "12345678"},
        {"123456789", 69, CellFit::below, "123456.."},
        {"epsilon", 69, CellFit::below, "epsilon"},
        // a report cell in a 30-pixel column: limit 22
        {"-57", 22, CellFit::at_most, ".."},
        {"good", 102 - 8, CellFit::at_most, "good"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + std::to_string(c.limit));
        EXPECT_EQ(tilekit::shorten_cell(eight_per_byte, c.text, c.limit, c.fit), c.shown);
    }
}

// Dropping a narrow byte saves 2 pixels while the dots cost 6, so "Wiiii" at limit 18 loses all
// four: "Wi.." is 19 wide and "W.." is 17. This is why the dots have to be measured with the rest.
TEST(ShortenCell, UnevenWidths) {
    struct Case {
        std::string text;
        int limit;
        CellFit fit;
        std::string shown;
    };
    const Case cases[] = {
        {"Wiiii", 19, CellFit::at_most, "Wiiii"},   // 11 + 8
        {"Wiiii", 18, CellFit::at_most, "W.."},     // 11 + 6
        {"Wiiiii", 20, CellFit::at_most, "Wi.."},   // 11 + 2 + 6
        {"iiiiW", 18, CellFit::at_most, "iiii.."},  // the wide byte goes first
        {"WWWW", 30, CellFit::at_most, "WW.."},    {"WWWW", 26, CellFit::below, "W.."},
        {"WWWW", 15, CellFit::below, ".."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + std::to_string(c.limit));
        EXPECT_EQ(tilekit::shorten_cell(uneven_width, c.text, c.limit, c.fit), c.shown);
    }
}

// Tries 9 texts, 143 limits, both fits and both measures, 5148 comparisons. The limits run from
// below zero, where nothing fits, to beyond the full width of the shorter texts.
TEST(ShortenCell, AgreesWithCuttingByteByByte) {
    const std::string texts[] = {"",
                                 "x",
                                 "ab",
                                 "alpha.txt",
                                 "Wide Window Wall",
                                 "iiiiiiiiiiWWWWWWWWWW",
                                 "WWWWWWWWWWiiiiiiiiii",
                                 "##############------",
                                 "\x01\x7f\xff control and high bytes"};
    for (const std::string& text : texts) {
        for (int limit = -2; limit <= 140; ++limit) {
            for (CellFit fit : {CellFit::at_most, CellFit::below}) {
                for (auto width_of : {&eight_per_byte, &uneven_width}) {
                    SCOPED_TRACE(text + " / " + std::to_string(limit));
                    EXPECT_EQ(tilekit::shorten_cell(width_of, text, limit, fit),
                              shorten_by_bytes(width_of, text, limit, fit));
                }
            }
        }
    }
}

// At 8 pixels per byte, 402 holds 50 bytes, which is 48 of text and two dots. Halving 200000 takes
// about 18 steps, so the bound of 40 leaves slack but fails at once for a cut that goes byte by
// byte.
TEST(ShortenCell, VeryLongTextStaysCheap) {
    std::string text(200000, 'm');
    int measurements = 0;
    auto width_of = [&](std::string_view s) {
        ++measurements;
        return 8 * static_cast<int>(s.size());
    };
    // Declared outside the call because the result is only a view: the buffer given for the
    // shortened text has to outlive its use in the comparison.
    std::string shown;
    std::string_view result = tilekit::shorten_cell(width_of, text, 402, CellFit::at_most, shown);
    EXPECT_EQ(result, std::string(48, 'm') + "..");
    EXPECT_LT(measurements, 40);  // one per halving, not one per removed byte
}

TEST(ShortenCell, FittingTextIsNotCopied) {
    std::string text = "fits";
    std::string shown = "old";
    std::string_view result =
        tilekit::shorten_cell(eight_per_byte, text, 100, CellFit::at_most, shown);
    // Compares addresses, not contents: an equal copy would pass a text comparison, but here the
    // view has to point into the caller's own string.
    EXPECT_EQ(result.data(), text.data());
}

}  // namespace

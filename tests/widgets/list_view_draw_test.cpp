// SPDX-License-Identifier: MIT
// The list drawn on a private X server: its pixels are read back at places computed from the
// drawing rules.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros it would trip over

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/widget_window.h"
#include "tests/support/xvfb.h"
#include "toolkit/options/options.h"
#include "toolkit/render/caches.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shape_render.h"
#include "toolkit/render/theme.h"
#include "toolkit/widgets/list_view.h"

namespace ts = testing_support;
using tilekit::ListView;
using tilekit::Rgb;

namespace {

// Also the list's own background without a theme. Tests that first fill the window with a dark
// colour rely on this to tell painted from untouched pixels.
constexpr std::uint32_t white = 0xFFFFFF;
constexpr std::uint32_t selection_grey_blue = 0xB4CDF0;  // (180, 205, 240)
constexpr std::uint32_t grid_grey = 0xD7D7D7;            // (215, 215, 215)
constexpr std::uint32_t face_grey = 0xE1E1E1;            // the default style's fill
constexpr std::uint32_t border_grey = 0x3C3C3C;          // the default style's border
constexpr std::uint32_t text_black = 0x141414;           // the default style's text
constexpr std::uint32_t disabled_grey = 0x8C8C8C;        // (140, 140, 140)

// Puts red in the highest of three bytes, the layout in which the captured pixels are compared:
// (180, 205, 240) becomes 0xB4CDF0. Channels must be 0 to 255, as a larger one would spill into
// its neighbour.
std::uint32_t packed(Rgb c) {
    return static_cast<std::uint32_t>(c.red << 16 | c.green << 8 | c.blue);
}

// A rectangle of window pixels, read with one request.
struct Capture {
    // Position of the first pixel in the drawable, and the size that was asked for; the size is
    // set even when reading failed.
    int x0 = 0, y0 = 0, width = 0, height = 0;
    // Stored row by row from the top; empty when the image could not be read.
    std::vector<std::uint32_t> pixels;

    // Takes coordinates of the drawable, not of the capture. In a capture from (0, 330) that is
    // 960 wide, (22, 370) is element 40 * 960 + 22 = 38422. There is no range check, so the point
    // must lie inside a capture that succeeded.
    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>((y - y0) * width + (x - x0))];
    }
};

Capture capture(Display* display, Drawable drawable, int x, int y, int width, int height) {
    // Waits until the server has carried out the drawing requests sent so far on this connection.
    XSync(display, False);
    Capture c{x, y, width, height, {}};
    XImage* image = XGetImage(display, drawable, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    // A failed read returns no pixels, which text_mismatches turns into -1.
    if (!image) return c;
    // Pixels go in row by row, as at() expects. The mask drops bits above the three colour bytes,
    // which would otherwise break comparisons with plain RGB values.
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            c.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row)) &
                               0xFFFFFFu);
    // Frees the image together with its pixel data; the copies in the vector remain.
    XDestroyImage(image);
    return c;
}

// The application's list at (20, 330), 920 x 220 (or taller), with its six columns and rows as
// the monitor fills them.
std::unique_ptr<ListView> app_list(ts::WidgetWindow& w, int row_count, int height = 220) {
    auto list = std::make_unique<ListView>(w.display, w.screen, w.window, w.gc, w.styles, 20, 330,
                                           920, height);
    // Colours are taken from the theme that is current now, so a test must set its theme before
    // calling this.
    if (const tilekit::Theme* theme = tilekit::current_theme()) {
        list->background_rgb = theme->colors[tilekit::role::surface];
        list->selection_rgb = theme->colors[tilekit::role::selection];
        list->grid_rgb = theme->colors[tilekit::role::border];
        list->disabled_text_rgb = theme->colors[tilekit::role::foreground];
    }
    list->columns.clear();
    // The first column starts at x 22, so the widths put the others at 106, 210, 320, 444 and 528,
    // and the last one ends at 938, the inner edge of the box. The tests use these positions as
    // plain numbers.
    list->add_column("SAMPLE", 84);
    list->add_column("TIME (s)", 104);
    list->add_column("LEVEL dBm", 110);
    list->add_column("QUALITY", 124);
    list->add_column("LINK%", 84);
    list->add_column("BAR", 410);
    list->rows.clear();
    // The first cell is the row's own index, so a row can be recognised by its text.
    for (int i = 0; i < row_count; ++i)
        list->rows.push_back({std::to_string(i), std::to_string(i) + ".0", "-57", "good", "78%",
                              "##############------"});
    list->selected = 0;
    list->top_row = 0;
    return list;
}

// Gives each test a fresh window and default drawing settings. A test adds a style first, then
// builds the list, draws it and reads pixels back; the helpers below measure text with the font of
// that style.
class ListViewDraw : public ::testing::Test {
  protected:
    void SetUp() override {
        // Clears what an earlier test in the same process may have left behind, before the new
        // window is opened.
        reset();
        ts::XvfbServer& server = ts::shared_xvfb();
        REQUIRE_XVFB(server);
        window = ts::WidgetWindow::open(server);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        window.reset();
        reset();
    }
    // Theme, drawing settings and caches are shared by the whole process, so this runs both before
    // and after each test.
    static void reset() {
        tilekit::set_current_theme(nullptr);
        tilekit::reset_drawing_settings();
        tilekit::reset_caches();
        tilekit::reset_shape_cache();
    }

    // Throws if no style has been added yet, and returns null when the style's font could not be
    // loaded.
    XFontStruct* font() const { return window->styles.styles.at(0).font; }

    // Counts the pixels of the box where "has the text colour" and "is covered by a glyph of
    // `text` drawn at (x, baseline)" disagree: 0 means exactly that text was drawn there.
    int text_mismatches(const std::string& text, int x, int baseline, std::uint32_t text_rgb,
                        int box_x, int box_y, int box_width, int box_height) {
        // The reference text is drawn with the same font into an off-screen pixmap the size of the
        // box, in white on black. Each window pixel is then compared with it, so missing glyph
        // pixels and stray ones both count. The text colour must not appear in the box for another
        // reason, such as a border.
        Display* d = window->display;
        Pixmap reference = XCreatePixmap(d, window->window, static_cast<unsigned>(box_width),
                                         static_cast<unsigned>(box_height),
                                         static_cast<unsigned>(DefaultDepth(d, window->screen)));
        GC gc = XCreateGC(d, reference, 0, nullptr);
        // A new pixmap has undefined contents, so it has to be cleared before glyphs can be told
        // from background.
        XSetForeground(d, gc, 0);
        XFillRectangle(d, reference, gc, 0, 0, static_cast<unsigned>(box_width),
                       static_cast<unsigned>(box_height));
        // Empty text leaves the reference black, so the check then means that the box holds no
        // pixel in the text colour.
        if (!text.empty()) {
            XSetForeground(d, gc, 0xFFFFFF);
            XSetFont(d, gc, font()->fid);
            // Moves window coordinates into the pixmap: text at x 27 in a box from 22 starts at 5.
            // Parts beyond the box are cut off in both pictures.
            XDrawString(d, reference, gc, x - box_x, baseline - box_y, text.data(),
                        static_cast<int>(text.size()));
        }
        Capture glyphs = capture(d, reference, 0, 0, box_width, box_height);
        Capture shown = capture(d, window->window, box_x, box_y, box_width, box_height);
        XFreeGC(d, gc);
        XFreePixmap(d, reference);
        // A failed read must not pass for a match, and -1 never equals the expected 0.
        if (glyphs.pixels.empty() || shown.pixels.empty()) return -1;
        int mismatches = 0;
        for (std::size_t i = 0; i < shown.pixels.size(); ++i)
            if ((shown.pixels[i] == text_rgb) != (glyphs.pixels[i] != 0)) ++mismatches;
        return mismatches;
    }

    // The list centres its text by these two. With an ascent of 11 and a descent of 2, report row
    // 4 has its baseline at 352 + 72 + (18 + 9) / 2 = 437.
    int ascent() const { return font()->ascent; }
    int descent() const { return font()->descent; }
    // Report rows start at y 352; row i's text sits on this baseline.
    int report_baseline(int i) const { return 352 + i * 18 + (18 + ascent() - descent()) / 2; }

    std::unique_ptr<ts::WidgetWindow> window;
};

// Row 2 is selected and covers y 388 to 405. The points are chosen in pairs just inside and just
// outside each edge, so a shift by one pixel fails.
TEST_F(ListViewDraw, ReportRowsSelectionAndSeparators) {
    window->add_default_style(nullptr);
    auto list = app_list(*window, 12);
    list->selected = 2;
    list->draw();

    // Row i covers y 352 + 18 i .. + 17; its separator lies on the next row's first line.
    Capture c = capture(window->display, window->window, 0, 330, 960, 221);
    EXPECT_EQ(c.at(900, 352 + 2 * 18 + 1), selection_grey_blue);
    EXPECT_EQ(c.at(23, 352 + 2 * 18 + 1), selection_grey_blue);
    EXPECT_EQ(c.at(936, 352 + 2 * 18 + 16), selection_grey_blue);
    // The light blue alone is too close to white: the selected row has a border in the style's
    // border colour.
    EXPECT_EQ(c.at(22, 352 + 2 * 18 + 1), border_grey);
    EXPECT_EQ(c.at(937, 352 + 2 * 18 + 16), border_grey);
    EXPECT_EQ(c.at(900, 352 + 2 * 18), border_grey);
    EXPECT_EQ(c.at(900, 352 + 2 * 18 + 17), border_grey);
    // Rows span x 22 to 937, so 938 is the first column that must stay free of the highlight.
    EXPECT_EQ(c.at(938, 352 + 2 * 18 + 1), white);
    EXPECT_EQ(c.at(900, 352 + 3 * 18 + 1), white);
    EXPECT_EQ(c.at(900, 352 + 1 * 18 + 1), white);

    // y 370 is 352 + 18, the separator between rows 0 and 1; its first and last pixels are checked
    // as well as the ones beyond them.
    EXPECT_EQ(c.at(900, 370), grid_grey);
    EXPECT_EQ(c.at(22, 370), grid_grey);
    EXPECT_EQ(c.at(937, 370), grid_grey);
    EXPECT_EQ(c.at(21, 370), white);
    EXPECT_EQ(c.at(938, 370), white) << "a one-pixel-wide line ends before its end point";
    EXPECT_EQ(c.at(900, 352 + 3 * 18), grid_grey) << "the separator under the selected row";
    // Ten rows fit: the tenth separator is drawn, an eleventh row is not.
    EXPECT_EQ(c.at(900, 352 + 10 * 18), grid_grey);
    EXPECT_EQ(c.at(900, 352 + 10 * 18 + 1), white);

    // The box outline.
    EXPECT_EQ(c.at(20, 400), border_grey);
    EXPECT_EQ(c.at(939, 400), border_grey);
    EXPECT_EQ(c.at(500, 549), border_grey);
    EXPECT_EQ(c.at(500, 330), border_grey);

    // Cells: row 4's level and bar.
    EXPECT_EQ(text_mismatches("-57", 22 + 84 + 104 + 5, report_baseline(4), text_black,
                              22 + 84 + 104, 352 + 4 * 18, 110, 18),
              0);
    // The bar column starts at 528 and its text 5 px further in, the same inset as in the other
    // cells.
    EXPECT_EQ(text_mismatches("##############------", 528 + 5, report_baseline(4), text_black, 528,
                              352 + 4 * 18, 410, 18),
              0);
}

TEST_F(ListViewDraw, StrongSelectionColourNeedsNoBorderAndFocusIsMarked) {
    window->add_default_style(nullptr);
    auto list = app_list(*window, 12);
    list->selected = 2;
    list->selection_rgb = {40, 80, 160};  // well apart from white
    list->focused = true;
    list->focus_rgb = {200, 30, 30};
    list->draw();
    Capture c = capture(window->display, window->window, 0, 330, 960, 221);
    // These points carry the border in the test above; here they show the selection colour itself,
    // (40, 80, 160).
    EXPECT_EQ(c.at(22, 352 + 2 * 18 + 1), 0x2850A0u);
    EXPECT_EQ(c.at(900, 352 + 2 * 18), 0x2850A0u);
    // The focus mark: a line just inside the border.
    EXPECT_EQ(c.at(21, 500), 0xC81E1Eu);
    EXPECT_EQ(c.at(938, 500), 0xC81E1Eu);
    EXPECT_EQ(c.at(500, 331), 0xC81E1Eu);
}

std::string shortened_by_font(XFontStruct* font, std::string text, int limit);

TEST_F(ListViewDraw, ReportHeaderPanelsAndTitles) {
    window->add_default_style(nullptr);
    auto list = app_list(*window, 3);
    list->columns[5].title =
        "BAR OF TWENTY MARKS: A TITLE THAT IS WIDER THAN ITS COLUMN AND RUNS PAST THE BOX EDGE";
    list->draw();

    // With an ascent of 11 and a descent of 2 this is 330 + 28 / 2 + 1 = 345.
    int baseline = 330 + (20 + ascent() - descent() - 1) / 2 + 1;
    // Panel of the first column: (22, 331) to (106, 350), plain rounded fill and outline.
    Capture c = capture(window->display, window->window, 0, 330, 960, 30);
    EXPECT_EQ(c.at(95, 340), face_grey);
    EXPECT_EQ(c.at(60, 331), border_grey);
    EXPECT_EQ(c.at(60, 350), border_grey);
    EXPECT_EQ(c.at(22, 340), border_grey);
    EXPECT_EQ(c.at(106, 340), border_grey);
    EXPECT_EQ(text_mismatches("SAMPLE", 27, baseline, text_black, 22, 331, 84, 20), 0);
    EXPECT_EQ(text_mismatches("QUALITY", 325, baseline, text_black, 320, 331, 124, 20), 0);

    // The last column is cut at the box's inner edge, its title shortened to fit there.
    const std::string& title = list->columns[5].title;
    int title_width = XTextWidth(font(), title.data(), static_cast<int>(title.size()));
    // Makes sure the title really would pass the inner edge at 938; otherwise the check on the
    // shortened title would prove nothing.
    ASSERT_GT(533 + title_width, 938);
    // The text starts 5 px into the column and 8 px of the width are kept free in total, which
    // leaves 402 px.
    const std::string cut = shortened_by_font(font(), title, 938 - 528 - 8);
    // The box reaches to x 959, past the list's right edge, so title pixels that spill over the
    // edge are counted too.
    EXPECT_EQ(text_mismatches(cut, 533, baseline, text_black, 528, 331, 960 - 528, 20), 0);

    // An odd header height: the title's baseline halves (21 + ascent - descent - 1).
    list->header_height = 21;
    list->draw();
    baseline = 330 + (21 + ascent() - descent() - 1) / 2 + 1;
    EXPECT_EQ(text_mismatches("SAMPLE", 27, baseline, text_black, 22, 331, 84, 21), 0);
}

// The rule as stated, measured with the font itself.
std::string shortened_by_font(XFontStruct* font, std::string text, int limit) {
    // Measures with the server font, so the expected text follows from the font in use and not
    // from a fixed character width.
    auto width = [font](const std::string& s) {
        return XTextWidth(font, s.data(), static_cast<int>(s.size()));
    };
    // Text exactly as wide as the limit is kept whole.
    if (width(text) <= limit) return text;
    // Takes off one character at a time and measures with the dots included. At 6 px per character
    // and a limit of 116, 17 characters and two dots remain, 114 px wide. When even one character
    // and the dots are too wide, the dots alone are returned, whatever their width.
    while (text.size() > 1) {
        text.pop_back();
        if (width(text + "..") <= limit) return text + "..";
    }
    return "..";
}

TEST_F(ListViewDraw, ReportCellsShortenedAndNarrowColumnsEmpty) {
    window->add_default_style(nullptr);
    auto list = app_list(*window, 3);
    list->rows[1][3] = "a reading of quite remarkable quality";
    list->draw();

    std::string expected = shortened_by_font(font(), list->rows[1][3], 124 - 8);
    // Confirms that the chosen text was really shortened, so that the pixel check exercises the
    // cut.
    ASSERT_EQ(expected.substr(expected.size() - 2), "..");
    ASSERT_LE(XTextWidth(font(), expected.data(), static_cast<int>(expected.size())), 116);
    EXPECT_EQ(
        text_mismatches(expected, 325, report_baseline(1), text_black, 320, 370, 444 - 320, 18), 0);

    // Column widths 15, 16, 8 + the text's width, and one pixel less.
    list->columns.clear();
    std::string ten = "abcdefghij";
    int ten_width = XTextWidth(font(), ten.data(), 10);
    // Less the 8 px kept free, the limits are 7, 8, exactly the text's width and one pixel less:
    // each side of the two thresholds, for the dots and for the whole text.
    for (int width : {15, 16, 8 + ten_width, 8 + ten_width - 1}) list->add_column("", width);
    for (auto& row : list->rows) row = {"12", "12", ten, ten};
    list->selected = -1;
    list->draw();

    // Left edges of the four columns, each the sum of the widths before it.
    int x0 = 22, x1 = x0 + 15, x2 = x1 + 16, x3 = x2 + 8 + ten_width;
    int y = 352 + 18, baseline = report_baseline(1);
    EXPECT_EQ(text_mismatches("", 0, 0, text_black, x0, y, 15, 18), 0) << "limit 7 shows nothing";
    EXPECT_EQ(text_mismatches("..", x1 + 5, baseline, text_black, x1, y, 16, 18), 0);
    EXPECT_EQ(text_mismatches(ten, x2 + 5, baseline, text_black, x2, y, x3 - x2, 18), 0)
        << "a cell exactly as wide as its limit is kept";
    // One pixel short is enough to shorten the text.
    EXPECT_EQ(text_mismatches(shortened_by_font(font(), ten, ten_width - 1), x3 + 5, baseline,
                              text_black, x3, y, 8 + ten_width - 1, 18),
              0);
}

TEST_F(ListViewDraw, DisabledTextColour) {
    window->add_default_style(nullptr);
    auto list = app_list(*window, 3);
    list->enabled = false;
    list->draw();

    int header_baseline = 330 + (20 + ascent() - descent() - 1) / 2 + 1;
    EXPECT_EQ(text_mismatches("SAMPLE", 27, header_baseline, disabled_grey, 22, 331, 84, 20), 0);
    EXPECT_EQ(text_mismatches("good", 325, report_baseline(2), disabled_grey, 320, 388, 124, 18),
              0);
    Capture c = capture(window->display, window->window, 20, 330, 920, 220);
    // Searches the whole list, so a header or cell that keeps the normal colour is found wherever
    // it is. ASSERT stops at the first such pixel instead of reporting thousands.
    for (std::uint32_t p : c.pixels) ASSERT_NE(p, text_black);
}

TEST_F(ListViewDraw, RowStyles) {
    window->add_default_style(nullptr);
    struct Case {
        // The pitch is the distance between row tops and the glyph a square's size. The glyph
        // offset counts from the row's top and centres the square, (20 - 14) / 2 = 3 and (30 - 22)
        // / 2 = 4. The text offset counts from the list's left edge and leaves 6 px after the
        // glyph.
        int view_style, pitch, glyph, glyph_offset, text_offset;
    };
    const Case cases[] = {
        {ListView::SmallRows, 20, 14, 3, 26},
        {ListView::LargeRows, 30, 22, 4, 34},
        {5, 20, 14, 3, 26},  // an unknown style draws like small rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view_style);
        // A dark fill makes the white checks below meaningful: the list has to paint its
        // background itself.
        window->fill(0x102030);
        auto list = app_list(*window, 0);
        list->view_style = c.view_style;
        // The second row has a cell too many for these styles and the third has none, so both
        // uneven shapes are drawn.
        list->rows = {{"alpha.txt"}, {"beta.png", "ignored"}, {}, {"delta.zip"}};
        list->selected = 1;
        list->top_row = 0;
        list->draw();

        // Without a header the first row starts 2 px below the box's top, so row 1 is at 352 for a
        // pitch of 20 and at 362 for 30.
        int y1 = 332 + c.pitch;  // the selected row
        Capture shot = capture(window->display, window->window, 0, 330, 960, 220);
        EXPECT_EQ(shot.at(900, y1 + 1), selection_grey_blue);
        EXPECT_EQ(shot.at(900, y1 + c.pitch - 2), selection_grey_blue);
        EXPECT_EQ(shot.at(900, y1), border_grey);  // the selected row's border
        EXPECT_EQ(shot.at(900, y1 + c.pitch - 1), border_grey);
        EXPECT_EQ(shot.at(900, y1 + c.pitch), white);
        EXPECT_EQ(shot.at(900, y1 - 1), white);
        // Glyph panels: rounded grey faces with an outline, no separators between rows.
        int g0 = 332 + c.glyph_offset;
        EXPECT_EQ(shot.at(26 + c.glyph / 2, g0 + c.glyph / 2), face_grey);
        EXPECT_EQ(shot.at(26 + c.glyph / 2, g0), border_grey);
        EXPECT_EQ(shot.at(26, g0 + c.glyph / 2), border_grey);
        EXPECT_EQ(shot.at(25, g0 + c.glyph / 2), white);
        EXPECT_EQ(shot.at(26 + c.glyph, g0 + c.glyph / 2), border_grey);
        EXPECT_EQ(shot.at(26 + c.glyph / 2, g0 + 2 * c.pitch + c.glyph / 2), face_grey)
            << "a row without cells still has its glyph";
        EXPECT_EQ(shot.at(26 + c.glyph / 2, g0 + 4 * c.pitch + c.glyph / 2), white)
            << "no fifth row";
        int baseline = y1 + (c.pitch + ascent() - descent()) / 2;
        // The box starts 2 px before the text, so a caption shifted to the left is noticed.
        EXPECT_EQ(text_mismatches("beta.png", 20 + c.text_offset, baseline, text_black,
                                  20 + c.text_offset - 2, y1, 300, c.pitch),
                  0);
    }
}

TEST_F(ListViewDraw, IconGrid) {
    window->add_default_style(nullptr, "7x13");  // odd widths, so that the centring rounds
    ASSERT_NE(font(), nullptr);
    auto list = app_list(*window, 0, 250);  // bottom 580: three lines of 66 fit, a fourth not
    list->view_style = ListView::IconGrid;
    // Three lines of 11 hold 33 cells, so 40 rows leave some that must not be drawn.
    for (int i = 0; i < 40; ++i) list->rows.push_back({"caption_number_" + std::to_string(i)});
    list->rows[3] = {"short"};
    list->selected = 12;  // second line, second column: cell at (102, 400)
    list->draw();

    Capture c = capture(window->display, window->window, 0, 330, 960, 250);
    // The selected cell is 74 x 62, from (102, 400) to (175, 461); these two points lie just
    // inside its border and the white ones below just outside it.
    EXPECT_EQ(c.at(103, 401), selection_grey_blue);
    EXPECT_EQ(c.at(174, 460), selection_grey_blue);
    EXPECT_EQ(c.at(102, 400), border_grey);  // the selected cell's border
    EXPECT_EQ(c.at(175, 461), border_grey);
    EXPECT_EQ(c.at(176, 430), white);
    EXPECT_EQ(c.at(140, 462), white);
    EXPECT_EQ(c.at(101, 430), white);
    EXPECT_EQ(c.at(102 + 37, 400 + 20), face_grey);
    EXPECT_EQ(c.at(102 + 37, 400 + 3), border_grey);
    EXPECT_EQ(c.at(24 + 2, 334 + 2), white) << "unselected cell";

    // Cell 32 (third line, last column) is drawn; cell 33 would end below the box.
    EXPECT_EQ(c.at(20 + 10 * 78 + 4 + 37, 330 + 2 * 66 + 4 + 20), face_grey);
    EXPECT_EQ(c.at(24 + 37, 330 + 3 * 66 + 4 + 20), white);

    std::string caption = "caption_number_12";
    std::string shown = caption;
    // The caption with its dots must stay below 69 px. At 7 px per character ten characters are 70
    // and too wide, so seven and two dots remain, 63 px.
    while (XTextWidth(font(), (shown + "..").data(), static_cast<int>(shown.size()) + 2) >= 69)
        shown.pop_back();
    shown += "..";
    int shown_width = XTextWidth(font(), shown.data(), static_cast<int>(shown.size()));
    int baseline = 400 + 40 + (22 + ascent() - descent()) / 2;
    // Centring cuts the half pixel: (74 - 63) / 2 is 5, so the caption starts at x 107.
    EXPECT_EQ(text_mismatches(shown, 102 + (74 - shown_width) / 2, baseline, text_black, 102, 440,
                              74, 22),
              0);
    int short_width = XTextWidth(font(), "short", 5);
    EXPECT_EQ(text_mismatches("short", 20 + 3 * 78 + 4 + (74 - short_width) / 2,
                              334 + 40 + (22 + ascent() - descent()) / 2, text_black,
                              20 + 3 * 78 + 4, 374, 74, 22),
              0);
}

TEST_F(ListViewDraw, OutOfRangeSelectionAndTopRow) {
    window->add_default_style(nullptr);
    struct Case {
        int selected, top_row;
        bool rows_shown;  // in the row styles and the report; the icon grid ignores top_row
    };
    // A top row outside 0 to 11 is not moved into range: the row styles then show an empty list.
    // 12 is the smallest value past the end of the 12 rows.
    const Case cases[] = {
        {INT_MIN, 0, true}, {INT_MAX, 0, true},  {-1, -1, false},
        {0, -5, false},     {0, INT_MAX, false}, {0, 12, false},
    };
    for (int view_style : {ListView::Report, ListView::SmallRows, ListView::IconGrid}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "style " << view_style << " selected "
                                              << c.selected << " top_row " << c.top_row);
            window->fill(0x102030);
            auto list = app_list(*window, 12);
            list->view_style = view_style;
            list->selected = c.selected;
            list->top_row = c.top_row;
            list->draw();
            Capture shot = capture(window->display, window->window, 20, 330, 920, 220);
            // A highlight needs a selected row that exists and is drawn. The grid does not look at
            // top_row, so its selection shows even when the other styles are empty.
            bool highlighted = c.selected >= 0 && c.selected < 12 &&
                               (view_style == ListView::IconGrid || c.rows_shown);
            bool seen = false;
            for (std::uint32_t p : shot.pixels) seen = seen || p == selection_grey_blue;
            EXPECT_EQ(seen, highlighted);
            if (view_style == ListView::Report) {
                // The separator under the first row stands for the rows as a whole: where no rows
                // are drawn, its place stays background.
                EXPECT_EQ(shot.at(900, 370), c.rows_shown ? grid_grey : white);
            }
        }
    }
}

TEST_F(ListViewDraw, ExtremeGeometryStaysInBounds) {
    window->add_default_style(nullptr);
    struct Case {
        const char* name;
        std::vector<int> widths;
        int header_height, row_height;
        const char* first_cell;  // drawn at row 0, column 0; nullptr: rows lie elsewhere
    };
    // Sizes that would overflow an int when added up, or lead to endless or backward steps, must
    // still let draw() return. Two widths of INT_MAX after the first column leave that column's
    // cell in its usual place, while a row height of zero, below zero or INT_MAX leaves the place
    // without text.
    const Case cases[] = {
        {"huge columns after the first", {84, INT_MAX, INT_MAX, 40}, 20, 18, "0"},
        {"negative and empty columns", {84, -500, 0, 30}, 20, 18, "0"},
        {"zero row height", {84, 104}, 20, 0, ""},
        {"negative row height", {84, 104}, 20, -18, ""},
        {"huge row height", {84, 104}, 20, INT_MAX, ""},
        {"negative header height", {84, 104}, -400, 18, nullptr},
        {"huge header height", {84, 104}, INT_MAX, 18, ""},
        {"most negative header height", {84, 104}, INT_MIN, 18, nullptr},
        {"most negative row height", {84, 104}, 20, INT_MIN, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->fill(0x102030);
        auto list = app_list(*window, 40);
        list->columns.clear();
        for (int width : c.widths) list->add_column("T", width);
        list->header_height = c.header_height;
        list->row_height = c.row_height;
        list->selected = -1;
        list->draw();
        // With a negative header height the rows no longer start at 352, so those cases check just
        // that drawing comes to an end.
        if (c.first_cell) {
            EXPECT_EQ(
                text_mismatches(c.first_cell, 27, report_baseline(0), text_black, 22, 352, 84, 18),
                0);
        }
    }
}

TEST_F(ListViewDraw, NoFontDrawsNoText) {
    window->add_default_style(nullptr, "-no-such-font-*");
    // Confirms that the font is missing. The text helpers would dereference it, so the test looks
    // for the text colour instead, and checks that panels and separators are still drawn.
    ASSERT_EQ(window->styles.styles.at(0).font, nullptr);
    auto list = app_list(*window, 5);
    list->draw();
    Capture c = capture(window->display, window->window, 20, 330, 920, 220);
    EXPECT_EQ(c.at(95, 340), face_grey);
    EXPECT_EQ(c.at(900, 370), grid_grey);
    for (std::uint32_t p : c.pixels) ASSERT_NE(p, text_black);
}

TEST_F(ListViewDraw, InvisibleDrawsNothing) {
    window->add_default_style(nullptr);
    window->fill(0x102030);
    for (int view_style : {ListView::Report, ListView::SmallRows, ListView::IconGrid}) {
        auto list = app_list(*window, 12);
        list->view_style = view_style;
        list->visible = false;
        // Read after the list is built and the window filled, so that just the requests of draw()
        // could change it.
        unsigned long before = NextRequest(window->display);
        list->draw();
        EXPECT_EQ(NextRequest(window->display), before);
    }
    // Takes in a margin of 10 px around the list, where a stray outline or shadow would show.
    Capture c = capture(window->display, window->window, 10, 320, 940, 240);
    for (std::uint32_t p : c.pixels) ASSERT_EQ(p, 0x102030u);
}

TEST_F(ListViewDraw, ThemedApplicationList) {
    const tilekit::Theme* nord = tilekit::find_theme("nord");
    ASSERT_NE(nord, nullptr);
    // The order matters: the theme has to be current before app_list reads its colours, and the
    // shape style applied before anything is drawn. TearDown undoes both.
    tilekit::set_current_theme(nord);
    tilekit::apply_shape_style(nord);
    ASSERT_TRUE(tilekit::rounding_enabled());
    window->fill(packed(nord->colors[tilekit::role::background]));
    window->add_default_style(nord);
    auto list = app_list(*window, 30);
    list->selected = 5;
    list->draw();

    // Far below the header panels' shadows: row 5 and the separators around it.
    int y5 = 352 + 5 * 18;
    Capture c = capture(window->display, window->window, 0, 330, 960, 220);
    EXPECT_EQ(c.at(900, y5 + 1), packed(nord->colors[tilekit::role::selection]));
    EXPECT_EQ(c.at(900, y5 + 18), packed(nord->colors[tilekit::role::border]));
    EXPECT_EQ(c.at(900, y5 + 19), packed(nord->colors[tilekit::role::surface]));
    // Inside the selected row's border, which nord draws in its foreground too; the cells keep
    // the rounded faces' text padding.
    EXPECT_EQ(text_mismatches("5", 22 + 14, report_baseline(5),
                              packed(nord->colors[tilekit::role::foreground]), 23, y5 + 1, 83, 16),
              0);
    EXPECT_EQ(c.at(22, y5 + 9), packed(nord->colors[tilekit::role::foreground]));
    // The header panel is an anti-aliased face now: its fill runs from light to dark.
    EXPECT_NE(c.at(95, 334), c.at(95, 347));
}

}  // namespace

// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/render/rgb.h"
#include "toolkit/render/style.h"
#include "toolkit/render/widget.h"

namespace tilekit {

struct Column {
    std::string title;
    int width = 0;  // pixels
};

// How a cell text must compare with its limit to be shown unshortened.
enum class CellFit {
    at_most,  // report cells: width <= limit
    below,    // icon captions: width < limit
};

// The form of `text` a cell shows: unchanged when it fits `limit`, otherwise cut from the end
// one byte at a time until the rest followed by ".." fits; ".." when nothing of it fits.
// `shown` is overwritten (its storage reused); returns a view of `text` or of `shown`.
std::string_view shorten_cell(const std::function<int(std::string_view)>& width_of,
                              std::string_view text, int limit, CellFit fit, std::string& shown);
std::string shorten_cell(const std::function<int(std::string_view)>& width_of,
                         std::string_view text, int limit, CellFit fit);

// The selection when no row is selected.
inline constexpr int no_selection = -1;

// Where a list's rows stand: the first one shown, the selected one (no_selection: none), and
// whether the view follows the newest rows as they are added.
struct ListScroll {
    int top_row = 0;
    int selected = 0;
    bool following = true;
    friend bool operator==(const ListScroll&, const ListScroll&) = default;
};

// The rows were replaced: `row_count` now, the first `dropped` of the old ones gone from the
// front. The selection stays on its row (the oldest when its own went; none stays none); a
// following view shows
// the last `visible` rows, any other keeps its rows where they are.
ListScroll after_rows_changed(ListScroll scroll, int row_count, int dropped, int visible);

// The user scrolled by `rows` (negative: towards the top); at the bottom the view follows
// again, anywhere else it stays.
ListScroll scrolled_by(ListScroll scroll, int rows, int row_count, int visible);

// Home: the first row selected and shown. End: the last row selected and shown, following.
ListScroll scrolled_home(ListScroll scroll, int row_count, int visible);
ListScroll scrolled_end(ListScroll scroll, int row_count, int visible);

// The user selected a row (click or arrow key): the view stays where it is from now on.
ListScroll after_selection(ListScroll scroll);

// How far a report cell's text keeps from the cell's left and right edges.
struct CellInset {
    int left = 5;
    int right = 3;
};

// Contrast ratio of two colours (1 to 21) by their relative luminance.
double contrast_ratio(Rgb a, Rgb b);

// A bordered box of rows of text cells in one of four view styles; one row can be selected.
class ListView : public Widget {
  public:
    enum ViewStyle : int {
        IconGrid = 0,
        SmallRows = 1,  // also how any unknown view_style draws
        LargeRows = 2,
        Report = 3,
    };

    static constexpr int small_row_pitch = 20;
    static constexpr int large_row_pitch = 30;
    static constexpr int icon_cell_width = 78;
    static constexpr int icon_cell_height = 66;
    static constexpr int icon_caption_limit = 69;  // captions must be narrower than this

    int view_style = Report;
    std::vector<Column> columns{{"Name", 130}, {"Size", 70}, {"Type", 110}};
    std::vector<std::vector<std::string>>
        rows;          // cell j belongs to column j; cell 0 is the caption
    int selected = 0;  // may lie outside the rows: nothing is highlighted then
    int top_row = 0;   // first row shown in the row styles and the report
    // The view shows the newest rows as they come (report and row styles); a click, an arrow
    // key, Home or scrolling up stops that, End or scrolling back to the bottom resumes it.
    bool following = true;
    int header_height = 20;
    int row_height = 18;  // report rows
    Rgb background_rgb;
    Rgb selection_rgb;
    Rgb grid_rgb;  // report row separators
    Rgb disabled_text_rgb;
    Rgb focus_rgb;  // theme accent, or (60, 120, 200): the mark while focused
    std::function<void()> on_selection_changed;  // may be empty

    // Colours come from current_theme(); no X request is made.
    ListView(Display* display, int screen, Window window, GC gc, StyleSet& styles, int x, int y,
             int width, int height);

    void add_column(std::string title, int width);

    // A mouse button went down at window coordinates; true when the list took it. Button 1
    // selects, the wheel (4 and 5) scrolls by wheel_rows.
    bool press(int x, int y, int button);
    static constexpr int wheel_rows = 3;

    // While shown and focused: the arrow keys move the selection (with none, Down picks the
    // first row in view and Up the last); Page Up and Page Down scroll by a page, Home and End
    // go to the first and the last row. True when the key was handled.
    bool move_selection(KeySym keysym);

    // The owner replaced `rows`, the first `dropped` of the old ones gone from the front:
    // the selection stays on its row and the view follows or stays (after_rows_changed).
    void rows_replaced(int dropped);

    // After a change of size or rows: a following view shows the last rows, any other one
    // shows no space past them.
    void keep_in_view();

    ListScroll scroll_state() const { return {top_row, selected, following}; }
    void set_scroll_state(const ListScroll& scroll);

    // Moves top_row so that `selected` is shown (row styles and report only).
    void scroll_to_selection();

    // Rows that fit in the row styles and the report; may be 0 or negative for a tiny box.
    int visible_rows() const;

    // Icon grid cells per line, at least 1.
    int cells_per_line() const;

    void draw() override;
    std::uint64_t look() const override;
    PixelBox reach() const override;
    std::uint64_t face_look() const override;
    // A report whose rows moved up or down by whole rows, or got new ones below: the rows that
    // were shown and still are move, the others are fresh.
    bool scroll(WidgetScroll& scroll) const override;
    void frame_drawn() override;

    // The inset of a report cell's text: 5 and 3 pixels in a plain list, the text padding of
    // a rounded face on both sides while shapes are rounded.
    static CellInset cell_inset(const Style& style);

  private:
    // The top of report row i of the view (0: the first shown), and a row's text baseline.
    long long row_y(long long i) const;
    long long row_baseline(long long y, int ascent, int descent) const;
    // The part of a column starting at x that lies inside the list's border.
    long long shown_column_width(long long x, int width) const;
    // The steps of draw(), one a view style, over what it works out first (list_view.cpp).
    struct Paint;
    void draw_report(const Paint& paint);
    void draw_icon_grid(const Paint& paint);
    void draw_row_styles(const Paint& paint) const;

    std::string shown_;  // reused by draw() for shortened cells

    // What a frame last showed, for scroll(): the report's rows from the first shown on.
    struct Shown {
        bool valid = false;
        std::uint64_t key = 0;  // all but the rows, the first shown and the selection
        long long first = 0;    // row number (row_origin_ + top_row) of the first row shown
        std::vector<std::vector<std::string>> rows;
        long long selected = -1;  // its row number; -1: none shown
    };
    Shown shown_now() const;
    std::uint64_t scroll_key() const;
    Shown drawn_;
    // The number of rows[0] among all rows ever given: rows_replaced counts those dropped.
    long long row_origin_ = 0;
};

}  // namespace tilekit

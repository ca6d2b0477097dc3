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
    int header_height = 20;
    int row_height = 18;  // report rows
    Rgb background_rgb;
    Rgb selection_rgb;
    Rgb grid_rgb;  // report row separators
    Rgb disabled_text_rgb;
    std::function<void()> on_selection_changed;  // may be empty

    // Colours come from current_theme(); no X request is made.
    ListView(Display* display, int screen, Window window, GC gc, StyleSet& styles, int x, int y,
             int width, int height);

    void add_column(std::string title, int width);

    // A mouse button went down at window coordinates; true when the list took it.
    bool press(int x, int y, int button);

    // Arrow keys only (XK_Up, XK_Down, XK_Left, XK_Right); true when the key was handled.
    bool move_selection(KeySym keysym);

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

  private:
    // The steps of draw(), one a view style, over what it works out first (list_view.cpp).
    struct Paint;
    void draw_report(const Paint& paint);
    void draw_icon_grid(const Paint& paint);
    void draw_row_styles(const Paint& paint) const;

    std::string shown_;  // reused by draw() for shortened cells
};

}  // namespace tilekit

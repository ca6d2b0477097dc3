// SPDX-License-Identifier: MIT
#include "toolkit/widgets/list_view.h"

#include <X11/keysym.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <utility>

#include "toolkit/render/caches.h"
#include "toolkit/render/core_draw.h"
#include "toolkit/render/look.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shapes.h"
#include "toolkit/render/theme.h"

namespace tilekit {
namespace {

// Used both while measuring prefixes and for the final text, so the width that was tested is the
// width that is shown.
constexpr std::string_view dots = "..";

// The two fits differ only at equality: a width of 70 against a limit of 70 passes at_most and
// fails below.
bool fits(int width, int limit, CellFit fit) {
    return fit == CellFit::at_most ? width <= limit : width < limit;
}

// Sizes and row numbers are worked out in long long; one beyond int saturates here instead of
// wrapping to the other sign.
int clamp_to_int(long long value) {
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Division rounding toward minus infinity, for placements that are "rounded down".
long long floor_div(long long a, long long b) {
    // C++ division truncates toward zero, so a quotient with a remainder and operands of unlike
    // sign is one too high: -3 / 2 gives -1 and becomes -2.
    long long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Xlib carries coordinates as signed and sizes as unsigned 16-bit values; what lies beyond
// them is cut off here instead of wrapping around to the other side of the window.
constexpr long long coord_min = SHRT_MIN;
constexpr long long coord_max = SHRT_MAX;

bool in_coord_range(long long v) {
    return v >= coord_min && v <= coord_max;
}

// Takes long long coordinates and brings them into X11's range before each call. Apart from
// text(), which sets its own colour, and panel(), which gets a style, the methods draw in the
// foreground the caller has set on the GC.
struct Painting {
    Display* display;
    Window window;
    GC gc;
    XFontStruct* font;
    unsigned long text_pixel;

    // Clipping a solid fill changes no pixel that can be addressed: x = -40000 with width 50000
    // becomes x = -32768 with width 42768, and the right edge stays at 10000.
    void fill(long long x, long long y, long long width, long long height) const {
        long long x0 = std::max(x, coord_min), y0 = std::max(y, coord_min);
        long long x1 = std::min(x + width, coord_max), y1 = std::min(y + height, coord_max);
        if (x1 <= x0 || y1 <= y0) return;
        core::fill_rectangle(display, window, gc, static_cast<int>(x0), static_cast<int>(y0),
                             static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0));
    }

    // The outline of a box, inside it.
    void frame(long long x, long long y, long long width, long long height) const {
        // An outline that leaves the range is dropped whole, because clipping it would draw an
        // edge where the box has none. An X rectangle outline covers one pixel more than its width
        // and height, hence the - 1 below.
        if (width < 2 || height < 2 || !in_coord_range(x) || !in_coord_range(y) ||
            !in_coord_range(x + width) || !in_coord_range(y + height))
            return;
        core::draw_rectangle(display, window, gc, static_cast<int>(x), static_cast<int>(y),
                             static_cast<unsigned>(width - 1), static_cast<unsigned>(height - 1));
    }

    // The ends may be clamped because the line stays on its row. A row out of range drops the
    // line, since clamping y would draw it somewhere else.
    void horizontal_line(long long x0, long long x1, long long y) const {
        if (!in_coord_range(y)) return;
        core::draw_line(display, window, gc, static_cast<int>(std::clamp(x0, coord_min, coord_max)),
                        static_cast<int>(y), static_cast<int>(std::clamp(x1, coord_min, coord_max)),
                        static_cast<int>(y));
    }

    void panel(const Style& style, long long left, long long top, long long right,
               long long bottom) const {
        left = std::max(left, coord_min);
        top = std::max(top, coord_min);
        right = std::min(right, coord_max);
        bottom = std::min(bottom, coord_max);
        // Tested after clamping, so it also drops a panel wholly out of range: left 40000 and
        // right 40100 become 40000 and 32767.
        if (right < left || bottom < top) return;
        draw_panel(display, window, gc, style, static_cast<int>(left), static_cast<int>(top),
                   static_cast<int>(right), static_cast<int>(bottom));
    }

    // A start out of range drops the text, as clamping it would shift the glyphs. The GC is left
    // in the text colour, so callers set the foreground again before their next fill or line.
    void text(long long x, long long baseline, std::string_view s) const {
        if (!font || s.empty() || !in_coord_range(x) || !in_coord_range(baseline)) return;
        XSetForeground(display, gc, text_pixel);
        core::draw_string(display, window, gc, font, static_cast<int>(x),
                          static_cast<int>(baseline), s.substr(0, INT_MAX));
    }
};

// Rows that can lie above the view with the last row still shown.
int last_top_row(int row_count, int visible) {
    // A view with no room counts as one row, so the last row can still be the top one. Ten rows
    // give 6 with 4 visible and 9 with 0 visible; three rows with 4 visible give 0.
    return std::max(0, row_count - std::max(visible, 1));
}

// Turns an sRGB channel into linear light: a straight segment near black and a power curve above
// it. Values outside 0 to 255 are clamped first.
double linear_channel(int channel) {
    const double c = std::clamp(channel, 0, 255) / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1.
double luminance(Rgb c) {
    return 0.2126 * linear_channel(c.red) + 0.7152 * linear_channel(c.green) +
           0.0722 * linear_channel(c.blue);
}

// Below this the selected row is not told from the others by its colour alone.
constexpr double least_selection_contrast = 3.0;

}  // namespace

// Dropped rows left from the front, so every index falls by that number. With 10 rows now, 4
// visible and 2 dropped, selected 5 becomes 3 and top_row 3 becomes 1, or 6 when the view follows
// the end.
ListScroll after_rows_changed(ListScroll scroll, int row_count, int dropped, int visible) {
    row_count = std::max(row_count, 0);
    dropped = std::max(dropped, 0);
    // No selection stays none.
    if (scroll.selected != no_selection) {
        // A selection whose own row was dropped moves to row 0. With no rows left the upper clamp
        // is skipped, as its limit would be -1.
        scroll.selected = std::max(scroll.selected - dropped, 0);
        if (row_count > 0) scroll.selected = std::min(scroll.selected, row_count - 1);
    }
    const int last_top = last_top_row(row_count, visible);
    if (scroll.following)
        scroll.top_row = last_top;
    else
        scroll.top_row = std::clamp(scroll.top_row - dropped, 0, last_top);
    return scroll;
}

// Following is worked out anew from where the view lands, so scrolling back to the end resumes it
// and scrolling away stops it. With 10 rows, 4 visible and top_row 5, moving by 3 is clamped to 6
// and sets following.
ListScroll scrolled_by(ListScroll scroll, int rows, int row_count, int visible) {
    const int last_top = last_top_row(row_count, visible);
    const long long top = static_cast<long long>(scroll.top_row) + rows;
    scroll.top_row = static_cast<int>(std::clamp<long long>(top, 0, last_top));
    scroll.following = scroll.top_row == last_top;
    return scroll;
}

ListScroll scrolled_home(ListScroll scroll, int row_count, int visible) {
    scroll.top_row = 0;
    scroll.selected = 0;
    // The top is also the end when all rows fit, so only then does the view go on following.
    scroll.following = last_top_row(row_count, visible) == 0;
    return scroll;
}

// An empty list gives selected 0 rather than -1.
ListScroll scrolled_end(ListScroll scroll, int row_count, int visible) {
    scroll.top_row = last_top_row(row_count, visible);
    scroll.selected = std::max(row_count - 1, 0);
    scroll.following = true;
    return scroll;
}

ListScroll after_selection(ListScroll scroll) {
    scroll.following = false;
    return scroll;
}

// Does not depend on the order of the colours. It runs from 1 for equal luminance to 21 for black
// on white, where it is 1.05 / 0.05.
double contrast_ratio(Rgb a, Rgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The result views either `text` or `shown`, so it lasts only as long as both are alive and until
// `shown` is written again. Passing the same buffer for cell after cell saves an allocation for
// each.
std::string_view shorten_cell(const std::function<int(std::string_view)>& width_of,
                              std::string_view text, int limit, CellFit fit, std::string& shown) {
    if (fits(width_of(text), limit, fit)) return text;
    // Widths never shrink as a text grows (glyph widths are not negative), so the longest
    // prefix whose ".." form fits is found by halving instead of one measurement per byte,
    // which keeps a very long cell from costing a frame and flooding the width cache.
    auto prefix_fits = [&](std::size_t length) {
        shown.assign(text.substr(0, length));
        shown.append(dots);
        return fits(width_of(shown), limit, fit);
    };
    std::size_t low = 0;             // fits, or is the bare ".." that is shown regardless
    std::size_t high = text.size();  // does not fit
    // With 6 pixels per byte, 10 bytes and a limit of 40, length 5 plus ".." takes 42 and fails,
    // then 2, 3 and 4 fit with 24, 30 and 36. Low ends at 4 and high at 5.
    while (high - low > 1) {
        std::size_t middle = low + (high - low) / 2;
        if (prefix_fits(middle))
            low = middle;
        else
            high = middle;
    }
    // The buffer still holds the last length tried, which may be one that failed, so the text is
    // built again from low.
    shown.assign(text.substr(0, low));
    shown.append(dots);
    return shown;
}

// Copies the result, so unlike the view from the other overload it does not depend on `text` or a
// buffer staying alive.
std::string shorten_cell(const std::function<int(std::string_view)>& width_of,
                         std::string_view text, int limit, CellFit fit) {
    std::string shown;
    return std::string(shorten_cell(width_of, text, limit, fit, shown));
}

ListView::ListView(Display* display, int screen, Window window, GC gc, StyleSet& styles, int x,
                   int y, int width, int height)
    : Widget(display, screen, window, gc, styles, x, y, width, height, "TListView", "TListView"),
      rows{{"alpha.txt", "12 KB", "Text file"}, {"beta.png", "340 KB", "PNG image"},
           {"gamma.cpp", "8 KB", "C++ source"}, {"delta.zip", "1.2 MB", "Archive"},
           {"epsilon", "-", "Folder"},          {"zeta.dat", "96 KB", "Data file"}},
      selection_rgb{180, 205, 240} {
    // Read once, here; draw() uses the stored fields. The selection colour does not come from the
    // theme, so draw() checks its contrast with the background.
    const Theme* theme = current_theme();
    background_rgb = theme ? theme->colors[role::background] : Rgb{255, 255, 255};
    grid_rgb = theme ? theme->colors[role::border] : Rgb{215, 215, 215};
    disabled_text_rgb = theme ? theme->colors[role::muted] : Rgb{140, 140, 140};
    focus_rgb = theme ? theme->colors[role::accent] : Rgb{60, 120, 200};
}

// Stores the state as given; the clamping is done by the functions that work it out.
void ListView::set_scroll_state(const ListScroll& scroll) {
    top_row = scroll.top_row;
    selected = scroll.selected;
    following = scroll.following;
}

// Call it once `rows` holds the new content, as its size sets the limits. The origin advances in
// the icon grid too, while selection and top row are left alone there.
void ListView::rows_replaced(int dropped) {
    row_origin_ += std::max(dropped, 0);
    if (view_style == IconGrid) return;
    set_scroll_state(
        after_rows_changed(scroll_state(), static_cast<int>(rows.size()), dropped, visible_rows()));
}

// With nothing dropped this only clamps the selection and top row to the present rows and view, or
// moves to the end when following.
void ListView::keep_in_view() {
    rows_replaced(0);
}

void ListView::add_column(std::string title, int width) {
    columns.push_back(Column{std::move(title), width});
}

int ListView::visible_rows() const {
    if (view_style == Report) {
        // A zero or negative row height would divide by zero; such a report shows no rows.
        if (row_height <= 0) return 0;
        // The division drops a row that is only partly visible: height 200, header 20 and row
        // height 18 give 176 / 18 = 9. A list lower than its header can give a negative count, so
        // callers use it as a loop bound or raise it with max.
        return clamp_to_int((static_cast<long long>(height()) - header_height - 4) / row_height);
    }
    int pitch = view_style == LargeRows ? large_row_pitch : small_row_pitch;
    return clamp_to_int((static_cast<long long>(height()) - 4) / pitch);
}

// At least one, because the grid's drawing and hit test divide or multiply by it even when the
// list is narrower than a cell.
int ListView::cells_per_line() const {
    return std::max(1, width() / icon_cell_width);
}

// Returns whether the press was used. The wheel (buttons 4 and 5) scrolls without touching focus
// or selection and is not used in the icon grid; a left press anywhere in an enabled list takes
// the focus, even where there is no row.
bool ListView::press(int x, int y, int button) {
    if (!visible || !hit_test(*this, x, y)) return false;
    if (enabled && (button == 4 || button == 5) && view_style != IconGrid) {
        set_scroll_state(scrolled_by(scroll_state(), button == 4 ? -wheel_rows : wheel_rows,
                                     static_cast<int>(rows.size()), visible_rows()));
        return true;
    }
    if (!enabled || button != 1) return false;
    focused = true;

    long long n;
    if (view_style == Report) {
        if (y < static_cast<long long>(top) + header_height) return true;
        if (row_height <= 0) return true;
        // Inverts row_y(). With top 0, header 20, row height 18 and top_row 3, y = 60 gives 38 /
        // 18 = 2, so row 5. The two pixels between header and first row give a small negative
        // number that truncates to 0, the first row.
        n = (static_cast<long long>(y) - top - header_height - 2) / row_height + top_row;
    } else if (view_style == IconGrid) {
        long long per_line = cells_per_line();
        long long column = (static_cast<long long>(x) - left - 4) / icon_cell_width;
        // The strip right of the last whole cell belongs to no row; without this test it would
        // count as the first cell of the next line.
        if (column >= per_line) return true;
        n = column + (static_cast<long long>(y) - top - 4) / icon_cell_height * per_line;
    } else {
        int pitch = view_style == LargeRows ? large_row_pitch : small_row_pitch;
        n = (static_cast<long long>(y) - top - 2) / pitch + top_row;
    }
    // Checked as a long long before narrowing. A press below the last row keeps the selection but
    // still counts as used.
    if (n >= 0 && n < static_cast<long long>(rows.size())) {
        selected = static_cast<int>(n);
        // Otherwise the next rows_replaced() would jump to the end, away from the row just picked.
        following = false;
        if (on_selection_changed) on_selection_changed();
    }
    return true;
}

// Returns whether the key was used. Page keys move only the view, Home and End move view and
// selection and return early, and the arrows share the steps after the switch.
bool ListView::move_selection(KeySym keysym) {
    if (!visible || !focused || !enabled || rows.empty()) return false;
    long long step = 1;
    // Up and Down move by a whole line of cells and are clamped at the ends: with five cells per
    // line, Up goes from 7 to 2 and from 2 to 0.
    if (view_style == IconGrid && (keysym == XK_Up || keysym == XK_Down)) step = cells_per_line();
    long long last = static_cast<long long>(rows.size()) - 1;
    const int count = static_cast<int>(rows.size());
    // At least one row, so the page keys still move a view too low to show a whole row.
    const int page = std::max(visible_rows(), 1);
    switch (keysym) {
        case XK_Page_Up:
        case XK_Page_Down:
            if (view_style == IconGrid) return false;
            set_scroll_state(
                scrolled_by(scroll_state(), keysym == XK_Page_Up ? -page : page, count, page));
            return true;
        case XK_Home:
        case XK_End:
            set_scroll_state(keysym == XK_Home ? scrolled_home(scroll_state(), count, page)
                                               : scrolled_end(scroll_state(), count, page));
            // The grid draws from row 0 and does not scroll, so the top row that scrolled_end()
            // worked out is discarded.
            if (view_style == IconGrid) top_row = 0;
            if (on_selection_changed) on_selection_changed();
            return true;
        case XK_Left:
        case XK_Up:
            // With nothing selected, the first arrow picks the last row in view.
            if (selected == no_selection)
                selected = clamp_to_int(std::clamp<long long>(
                    static_cast<long long>(top_row) + std::max(visible_rows(), 1) - 1, 0, last));
            else
                selected = clamp_to_int(std::max(selected - step, 0LL));
            break;
        case XK_Right:
        case XK_Down:
            // The first row in view is the counterpart of what Up picks; both are clamped to rows
            // that exist.
            if (selected == no_selection)
                selected = clamp_to_int(std::clamp<long long>(top_row, 0, last));
            else
                selected = clamp_to_int(std::min(selected + step, last));
            break;
        default:
            return false;
    }
    following = false;
    scroll_to_selection();
    // Called last, so the callback sees the new selection and the scrolled view.
    if (on_selection_changed) on_selection_changed();
    return true;
}

void ListView::scroll_to_selection() {
    if (view_style != SmallRows && view_style != LargeRows && view_style != Report) return;
    long long v = visible_rows();
    if (selected < top_row) top_row = selected;
    // Moves just far enough to make the selected row the last visible one: with 4 visible, top_row
    // 2 and selected 6, the top becomes 3.
    if (selected >= top_row + v) top_row = clamp_to_int(selected - v + 1);
}

// What every view style's drawing shares: the style, its colours and the box.
struct ListView::Paint {
    Style style;
    Painting painting;
    unsigned long selection = 0;
    unsigned long grid = 0;
    // Kept as long long so that offsets and row positions are added without overflow; Painting's
    // methods bring them into range.
    long long l = 0, t = 0, r = 0, b = 0, w = 0, h = 0;
    int ascent = 0;
    int descent = 0;
    long long row_count = 0;
    bool mark_selection = false;  // the selection colour alone is too close to the background
};

// Text in a cell keeps this far from its left and right edges: a little in a plain list, a
// rounded face's padding where the header's cells are rounded.
CellInset ListView::cell_inset(const Style& style) {
    if (!rounding_enabled()) return {5, 3};
    const int pad = std::max(5, text_padding(style));
    return {pad, pad};
}

// Here `i` counts from the top of the view, not from the first row. press() uses the same header
// height and 2 pixel gap, so the two must change together.
long long ListView::row_y(long long i) const {
    return static_cast<long long>(top) + header_height + 2 + i * row_height;
}

// Centres the font's height in the row: row height 18, ascent 10 and descent 4 give y + 12, so the
// glyphs span y + 2 to y + 16.
long long ListView::row_baseline(long long y, int ascent, int descent) const {
    return y + (static_cast<long long>(row_height) + ascent - descent) / 2;
}

// With right = 200, a column at x = 150 that is 80 wide shows 48 pixels. One that starts past the
// edge gets 0.
long long ListView::shown_column_width(long long x, int width) const {
    // A column that passes the list's inner right edge is cut there.
    return std::clamp<long long>(static_cast<long long>(right) - 2 - x, 0, std::max(width, 0));
}

// All titles and cells are shortened into the one buffer shown_, so each must be painted before
// the next is shortened.
void ListView::draw_report(const Paint& paint) {
    const Painting& painting = paint.painting;
    const Style& style = paint.style;
    const CellInset inset = cell_inset(style);
    // Built once as a std::function, since passing the lambda itself would convert it again for
    // every cell.
    std::function<int(std::string_view)> width_of = [&style](std::string_view s) {
        return text_width(style.font, s);
    };
    long long x = paint.l + 2;
    for (const Column& column : columns) {
        const long long width = shown_column_width(x, column.width);
        if (width > 0) {
            painting.panel(style, x, paint.t + 1, x + width, paint.t + header_height);
            const long long limit = width - inset.left - inset.right;
            if (limit > 0)
                painting.text(
                    x + inset.left,
                    paint.t +
                        (static_cast<long long>(header_height) + paint.ascent - paint.descent - 1) /
                            2 +
                        1,
                    shorten_cell(width_of, column.title, clamp_to_int(limit), CellFit::at_most,
                                 shown_));
        }
        // Advances by the full width, not the part shown, so columns after a cut one start past
        // the edge and get no width.
        x += column.width;
    }
    const long long visible = visible_rows();
    for (long long i = 0; i < visible; ++i) {
        const long long n = static_cast<long long>(top_row) + i;
        if (n < 0 || n >= paint.row_count) break;
        const long long y = row_y(i);
        // The selection is painted first so that the grid line and text lie on top of it.
        if (n == selected) {
            XSetForeground(display, gc, paint.selection);
            painting.fill(paint.l + 2, y, paint.w - 4, row_height);
            if (paint.mark_selection) {
                XSetForeground(display, gc, paint.style.border_pixel);
                painting.frame(paint.l + 2, y, paint.w - 4, row_height);
            }
        }
        XSetForeground(display, gc, paint.grid);
        // This is the first pixel row of the next row, so a selected row below paints over it.
        painting.horizontal_line(paint.l + 2, paint.r - 2, y + row_height);
        // Without a font the selection and grid lines are still drawn.
        if (!style.font) continue;
        const std::vector<std::string>& cells = rows[static_cast<std::size_t>(n)];
        const long long baseline = row_baseline(y, paint.ascent, paint.descent);
        // A row may have fewer or more cells than there are columns; only the pairs are drawn.
        const std::size_t count = std::min(cells.size(), columns.size());
        long long cell_x = paint.l + 2;
        for (std::size_t j = 0; j < count; ++j) {
            const long long width = shown_column_width(cell_x, columns[j].width);
            const long long limit = width - inset.left - inset.right;
            // A cell with 7 pixels or less gets no text at all, and the range test avoids
            // measuring text that would be dropped anyway.
            if (limit > 7 && in_coord_range(cell_x + inset.left))
                painting.text(cell_x + inset.left, baseline,
                              shorten_cell(width_of, cells[j], clamp_to_int(limit),
                                           CellFit::at_most, shown_));
            cell_x += columns[j].width;
        }
    }
}

void ListView::draw_icon_grid(const Paint& paint) {
    const Painting& painting = paint.painting;
    const Style& style = paint.style;
    std::function<int(std::string_view)> width_of = [&style](std::string_view s) {
        return text_width(style.font, s);
    };
    const long long per_line = cells_per_line();
    for (long long n = 0; n < paint.row_count; ++n) {
        const long long x = paint.l + (n % per_line) * icon_cell_width + 4;
        const long long y = paint.t + (n / per_line) * icon_cell_height + 4;
        // Only lines that fit whole are drawn. Later cells lie on the same line or lower, so the
        // loop can stop here.
        if (y + icon_cell_height > paint.b) break;
        if (n == selected) {
            XSetForeground(display, gc, paint.selection);
            painting.fill(x, y, 74, 62);
            if (paint.mark_selection) {
                XSetForeground(display, gc, paint.style.border_pixel);
                painting.frame(x, y, 74, 62);
            }
        }
        painting.panel(style, x + 20, y + 3, x + 54, y + 37);
        const std::vector<std::string>& cells = rows[static_cast<std::size_t>(n)];
        if (!style.font || cells.empty()) continue;
        const std::string_view caption =
            shorten_cell(width_of, cells[0], icon_caption_limit, CellFit::below, shown_);
        // Measured after shortening, so the text that is shown is what gets centred under the
        // icon.
        const long long caption_width = text_width(style.font, caption);
        painting.text(x + floor_div(74 - caption_width, 2),
                      y + 40 + floor_div(22 + paint.ascent - paint.descent, 2), caption);
    }
}

// The small and the large rows: a glyph box and the first cell.
void ListView::draw_row_styles(const Paint& paint) const {
    const Painting& painting = paint.painting;
    const bool large = view_style == LargeRows;
    const int pitch = large ? large_row_pitch : small_row_pitch;
    const int glyph = large ? 22 : 14;
    const int glyph_offset = large ? 4 : 3;
    // Leaves 6 pixels after the glyph box in both sizes: 6 + 22 + 6 = 34 and 6 + 14 + 6 = 26.
    const int text_offset = large ? 34 : 26;
    const long long visible = visible_rows();
    for (long long i = 0; i < visible; ++i) {
        const long long n = static_cast<long long>(top_row) + i;
        if (n < 0 || n >= paint.row_count) break;
        // press() finds the row from the same 2 pixel offset and pitch, so a change here needs one
        // there.
        const long long y = paint.t + 2 + i * pitch;
        if (n == selected) {
            XSetForeground(display, gc, paint.selection);
            painting.fill(paint.l + 2, y, paint.w - 4, pitch);
            if (paint.mark_selection) {
                XSetForeground(display, gc, paint.style.border_pixel);
                painting.frame(paint.l + 2, y, paint.w - 4, pitch);
            }
        }
        painting.panel(paint.style, paint.l + 6, y + glyph_offset, paint.l + 6 + glyph,
                       y + glyph_offset + glyph);
        const std::vector<std::string>& cells = rows[static_cast<std::size_t>(n)];
        if (!cells.empty())
            painting.text(paint.l + text_offset, y + (pitch + paint.ascent - paint.descent) / 2,
                          cells[0]);
    }
}

std::uint64_t ListView::look() const {
    LookHash hash;
    add_common_look(hash);
    hash.add(view_style).add(selected).add(top_row).add(header_height).add(row_height);
    hash.add(background_rgb).add(selection_rgb).add(grid_rgb).add(disabled_text_rgb);
    hash.add(focus_rgb);
    for (const Column& column : columns) hash.add(column.title).add(column.width);
    // The row styles and the report show only the rows from top_row on; the icon grid all.
    std::size_t first = 0, end = rows.size();
    // A change to rows out of view leaves the hash as it was.
    if (view_style != IconGrid) {
        const long long shown = std::max(visible_rows(), 0);
        // Both bounds are clamped to the row count, so a top_row that is negative or past the end
        // cannot index outside `rows`.
        first = static_cast<std::size_t>(std::clamp<long long>(top_row, 0, end));
        end = static_cast<std::size_t>(std::clamp<long long>(top_row + shown, 0, end));
    }
    for (std::size_t n = first; n < end; ++n) {
        // The cell count marks where a row ends; without it, {a, b}, {c} and {a}, {b, c} would
        // feed the same cells in the same order.
        hash.add(static_cast<std::uint64_t>(rows[n].size()));
        for (const std::string& cell : rows[n]) hash.add(cell);
    }
    return hash.value();
}

// Rows, selection, scroll position and grid colour are left out, so changing them does not change
// this hash.
std::uint64_t ListView::face_look() const {
    LookHash hash;
    add_face_look(hash);
    hash.add(view_style).add(header_height).add(background_rgb);
    for (const Column& column : columns) hash.add(column.title).add(column.width);
    return hash.value();
}

PixelBox ListView::reach() const {
    return grown(face_reach_margin());
}

// Paints back to front: background, outline, the view style's content, then the focus frame, which
// would otherwise be covered by rows and header.
void ListView::draw() {
    if (!visible) return;
    Paint paint{lookup_style(styles, style_name), Painting{display, window, gc, nullptr, 0}};
    const Style& style = paint.style;
    const unsigned long background = alloc_color(display, screen, background_rgb);
    paint.selection = alloc_color(display, screen, selection_rgb);
    paint.grid = alloc_color(display, screen, grid_rgb);
    paint.l = left, paint.t = top, paint.r = right, paint.b = bottom;
    paint.w = paint.r - paint.l, paint.h = paint.b - paint.t;
    paint.painting.font = style.font;
    paint.painting.text_pixel = style.text_pixel;
    if (!enabled) paint.painting.text_pixel = alloc_color(display, screen, disabled_text_rgb);

    const long long l = paint.l, t = paint.t, w = paint.w, h = paint.h;
    XSetForeground(display, gc, background);
    paint.painting.fill(l, t, w, h);
    XSetForeground(display, gc, style.border_pixel);
    XGCValues line;
    // Only this field needs a value, as the GCLineWidth mask tells XChangeGC to read no other.
    line.line_width = style.line_width;
    XChangeGC(display, gc, GCLineWidth, &line);
    if (w >= 1 && h >= 1 && in_coord_range(l) && in_coord_range(t))
        core::draw_rectangle(display, window, gc, static_cast<int>(l), static_cast<int>(t),
                             static_cast<unsigned>(std::min(w - 1, coord_max - l)),
                             static_cast<unsigned>(std::min(h - 1, coord_max - t)));

    paint.ascent = style.font ? style.font->ascent : 0;
    paint.descent = style.font ? style.font->descent : 0;
    paint.row_count = static_cast<long long>(rows.size());
    // The default selection colour on white has a ratio of about 1.6, below 3, so the selected row
    // gets a frame in the border colour as well.
    paint.mark_selection = contrast_ratio(selection_rgb, background_rgb) < least_selection_contrast;
    if (view_style == Report) {
        draw_report(paint);
    } else if (view_style == IconGrid) {
        draw_icon_grid(paint);
    } else {
        draw_row_styles(paint);
    }
    // The frame lies one pixel inside the outline; a list smaller than 6 pixels either way goes
    // without it.
    if (focused && w >= 6 && h >= 6) {
        XSetForeground(display, gc, alloc_color(display, screen, focus_rgb));
        paint.painting.frame(l + 1, t + 1, w - 2, h - 2);
    }
}

}  // namespace tilekit

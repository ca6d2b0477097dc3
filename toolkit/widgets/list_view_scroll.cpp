// SPDX-License-Identifier: MIT
// The report as a list that scrolls: what changed since a frame last drew it, when its rows
// moved by whole rows (a list that follows its newest rows) or new rows came below.
#include <algorithm>

#include "toolkit/render/caches.h"
#include "toolkit/render/core_draw.h"
#include "toolkit/render/look.h"
#include "toolkit/render/shapes.h"
#include "toolkit/widgets/list_view.h"

namespace tilekit {

std::uint64_t ListView::scroll_key() const {
    LookHash hash;
    add_common_look(hash);
    hash.add(view_style).add(header_height).add(row_height).add(visible_rows());
    hash.add(background_rgb).add(selection_rgb).add(grid_rgb).add(disabled_text_rgb);
    hash.add(focus_rgb);
    for (const Column& column : columns) hash.add(column.title).add(column.width);
    return hash.value();
}

ListView::Shown ListView::shown_now() const {
    Shown shown;
    shown.valid = visible && view_style == Report;
    shown.key = scroll_key();
    shown.first = row_origin_ + top_row;
    const long long count = static_cast<long long>(rows.size());
    for (long long i = 0; i < std::max(visible_rows(), 0); ++i) {
        const long long n = static_cast<long long>(top_row) + i;
        if (n < 0 || n >= count) break;
        shown.rows.push_back(rows[static_cast<std::size_t>(n)]);
        if (n == selected) shown.selected = row_origin_ + n;
    }
    return shown;
}

void ListView::frame_drawn() {
    drawn_ = shown_now();
}

// Row i of the view is a band of row_height pixel rows: its selection, its cells and, on its
// top row, the line under the row above it. A row keeps its pixels where it moves but for that
// top row, when it has another row above it than before; the line under the last row lies on
// the first row after the band.
bool ListView::scroll(WidgetScroll& out) const {
    out = {};
    if (!drawn_.valid || !visible || view_style != Report || row_height <= 0) return false;
    const Style style = lookup_style(styles, style_name);
    const Shown now = shown_now();
    if (now.key != drawn_.key) return false;
    // A cell's text must stay inside its row for the rows to move by themselves.
    if (style.font) {
        const long long y = row_y(0);
        const PixelBox text = core::text_reach(
            *style.font, 0,
            static_cast<int>(row_baseline(y, style.font->ascent, style.font->descent)), 0);
        if (text.top < y || text.bottom > y + row_height) return false;
    }
    const long long shift = now.first - drawn_.first;  // rows the view moved down the list
    const long long shown = std::max(visible_rows(), 0);
    if (shift <= -shown || shift >= shown) return false;
    const int inner_left = left + 1, inner_right = right - 1;
    // Rows the header's shadow falls on are not the same wherever they go.
    const long long shaded = static_cast<long long>(top) + header_height + face_shadow_depth();
    auto band = [&](long long i, long long rows_tall) {
        return PixelBox{inner_left, static_cast<int>(row_y(i)), inner_right,
                        static_cast<int>(row_y(i + rows_tall))};
    };
    // The rows of the view that keep their pixels: they move, in one block from the first to
    // the last of them; the rows between them that changed are painted again after the move.
    long long moved_first = -1, moved_end = -1;
    for (long long i = 0; i < static_cast<long long>(now.rows.size()); ++i) {
        const long long number = now.first + i;
        const long long was = i + shift;  // its row in the view before
        const bool kept =
            was >= 0 && was < static_cast<long long>(drawn_.rows.size()) &&
            (shift == 0 || (row_y(i) >= shaded && row_y(was) >= shaded)) &&
            drawn_.rows[static_cast<std::size_t>(was)] == now.rows[static_cast<std::size_t>(i)] &&
            (drawn_.selected == number) == (now.selected == number);
        if (!kept) {
            // The row and the line under it.
            PixelBox box = band(i, 1);
            ++box.bottom;
            out.fresh.push_back(box);
            continue;
        }
        if (moved_first < 0) moved_first = i;
        moved_end = i + 1;
        // The line under the row above, where it had none or has none now.
        if (shift != 0 && (i == 0) != (was == 0)) {
            const PixelBox top_row_box = band(i, 1);
            out.fresh.push_back(
                {top_row_box.left, top_row_box.top, top_row_box.right, top_row_box.top + 1});
        }
    }
    // Rows shown before and not now leave their band, and the line under them.
    for (long long i = static_cast<long long>(now.rows.size());
         i < static_cast<long long>(drawn_.rows.size()); ++i) {
        PixelBox box = band(i, 1);
        ++box.bottom;
        out.fresh.push_back(box);
    }
    if (shift != 0 && moved_first < 0) return false;  // nothing kept: all of it is new
    if (shift != 0) {
        const int dy = static_cast<int>(-shift * row_height);
        const PixelBox to = band(moved_first, moved_end - moved_first);
        out.moved.push_back({to.left, to.top - dy, to.right, to.bottom - dy});
        out.dy = dy;
        // The line under the block's last row moved along with it: where the block ends now,
        // it is drawn again.
        PixelBox under = band(moved_end, 1);
        under.bottom = under.top + 1;
        out.fresh.push_back(under);
    }
    return true;
}

}  // namespace tilekit

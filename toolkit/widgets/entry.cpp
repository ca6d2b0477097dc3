// SPDX-License-Identifier: MIT
#include "toolkit/widgets/entry.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "toolkit/render/caches.h"
#include "toolkit/render/core_draw.h"
#include "toolkit/render/look.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shapes.h"
#include "toolkit/render/theme.h"
#include "toolkit/widgets/coordinates.h"

namespace tilekit {
namespace {

// Selection and text stay inside the box's border; characters are clipped whole.
constexpr int text_inset = 3;

// The constructor copies these colours into fields, so a theme selected later does not recolour an
// existing entry.
Rgb theme_color(int theme_role, Rgb fallback) {
    const Theme* theme = current_theme();
    return theme ? theme->colors[theme_role] : fallback;
}

bool printable(unsigned char c) {
    return c >= 32 && c <= 126;
}

// Works on ASCII ranges alone, so the locale has no say and bytes above 127 pass unchanged. With
// mode 1, 'b' gives 98 - 97 + 65 = 66, which is 'B'.
int convert_case(unsigned char c, int case_mode) {
    if (case_mode == 1 && c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if (case_mode == 2 && c >= 'A' && c <= 'Z') return c - 'A' + 'a';
    return c;
}

}  // namespace

// The base class has already stored the text when cursor takes its length, and cursor is declared
// before anchor, so anchor copies a set value. Keep that declaration order.
Entry::Entry(Display* display, int screen, Window window, GC gc, StyleSet& styles, int x, int y,
             int width, int height)
    : Widget(display, screen, window, gc, styles, x, y, width, height, "GtkEntry", "Sample text"),
      cursor(static_cast<int>(text.size())),
      anchor(cursor),
      background_rgb(theme_color(role::background, {255, 255, 255})),
      disabled_background_rgb(theme_color(role::surface, {235, 235, 235})),
      focus_rgb(theme_color(role::accent, {60, 120, 200})),
      selection_rgb(theme_color(role::selection, {180, 205, 245})),
      placeholder_rgb(theme_color(role::muted, {150, 150, 150})),
      disabled_text_rgb(theme_color(role::muted, {140, 140, 140})),
      caret_rgb(theme_color(role::foreground, {20, 20, 20})) {}

// The cut comes last, so dropped characters use up none of max_length: "a1b2c3" with digits_only
// and a limit of 2 gives "12", not "1".
std::string filter_entry_text(const std::string& s, bool digits_only, int case_mode,
                              int max_length) {
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        if (digits_only && (c < '0' || c > '9')) continue;
        out.push_back(static_cast<char>(convert_case(c, case_mode)));
    }
    if (max_length > 0 && out.size() > static_cast<std::size_t>(max_length)) out.resize(max_length);
    return out;
}

// Returns int so that -1 stays distinct from every byte value. The rules apply to one byte at a
// time, so a multi-byte character is refused byte by byte.
int accept_typed_char(unsigned char c, bool digits_only, int case_mode) {
    if (!printable(c)) return -1;
    if (digits_only && (c < '0' || c > '9')) return -1;
    return convert_case(c, case_mode);
}

// Filtering comes first because the caret is placed from the length that remains. Scroll restarts
// at 0 and is then raised just enough to show the end of a long text.
void Entry::set_text(const std::string& s) {
    text = filter_entry_text(s, digits_only, case_mode, max_length);
    cursor = anchor = static_cast<int>(text.size());
    scroll = 0;
    ensure_caret_visible();
}

XFontStruct* Entry::font() {
    return lookup_style(styles, style_name).font;
}

// Entry i is the x offset of position i, so characters 5 and 7 pixels wide give {0, 5, 12}. The
// reference points at widths_, which the next measurement overwrites: fetch it again after
// changing the text or the font.
const std::vector<int>& Entry::widths(XFontStruct* font) {
    // Core fonts have no kerning: a prefix measures as the sum of its characters, so one pass
    // gives every prefix width. The table is kept until the text or the font changes, unless
    // the caches were switched off, in which case every width is measured anew.
    if (measured_ && font == measured_font_ && measured_text_ == text && caches_enabled()) {
        return widths_;
    }
    // One more entry than characters: the position after the last one needs an offset too, and an
    // empty text still has entry 0.
    widths_.resize(text.size() + 1);
    widths_[0] = 0;
    long long sum = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        sum += text_width(font, std::string_view(&text[i], 1));
        sum = std::min<long long>(sum, 1 << 30);  // keeps later sums from overflowing
        widths_[i + 1] = static_cast<int>(sum);
    }
    measured_text_ = text;
    measured_font_ = font;
    measured_ = true;
    return widths_;
}

int Entry::prefix_width(int n) {
    if (n <= 0) return 0;
    const std::vector<int>& w = widths(font());
    return w[std::min<std::size_t>(static_cast<std::size_t>(n), text.size())];
}

// With rounding the inset follows the corner radius, held to 0..40: a radius of 12 and a scale of
// 0.8 give 9.6, rounded to 10.
int Entry::inner_inset() const {
    if (!rounding_enabled()) return 8;
    const ShapeStyle& shape = shape_style();
    int basis = std::min(std::max(shape.radius_base, 0), 40);
    return static_cast<int>(std::lround(basis * shape.text_padding_scale));
}

// Zero or negative when the box is narrower than its two insets; callers must cope with that.
int Entry::visible_width() const {
    return (right - left) - 2 * inner_inset();
}

// Only spare room moves the origin. With 84 pixels visible and a text of 50, the spare 34 shift it
// by 17 when centred and by 34 when right-aligned. A text that does not fit starts at the left
// inset, which is what scroll is measured from.
int Entry::origin_with(const std::vector<int>& w) const {
    int origin = left + inner_inset();
    if (align > 0 && !text.empty()) {
        int free_width = visible_width() - w[text.size()];
        if (free_width > 0) origin += align == 1 ? free_width / 2 : free_width;
    }
    return origin;
}

int Entry::text_origin() {
    return origin_with(widths(font()));
}

// Undoes the drawing offset to get x relative to the start of the text, then takes the closest
// prefix width. With widths {0, 5, 12} and an offset of 9 the distances are 9, 4 and 3, so
// position 2 wins. An x beyond either end gives the first or last position.
int Entry::nearest_position(int x) {
    const std::vector<int>& w = widths(font());
    long long r = static_cast<long long>(x) - origin_with(w) + scroll;
    int best = 0;
    long long best_distance = std::llabs(r);
    for (std::size_t i = 1; i < w.size(); ++i) {
        long long distance = std::llabs(w[i] - r);
        if (distance < best_distance) {  // strictly: a tie keeps the lower position
            best = static_cast<int>(i);
            best_distance = distance;
        }
    }
    return best;
}

// Scrolls no further than needed: a caret at 100 with 84 pixels visible moves scroll from 0 to 16.
// The order matters in a very narrow box, where a negative visible width makes the first step
// overshoot the caret and the second brings scroll back to it.
void Entry::ensure_caret_visible() {
    int w = prefix_width(cursor);
    int visible = visible_width();
    if (w - scroll > visible) scroll = w - visible;
    if (w < scroll) scroll = w;
    if (scroll < 0) scroll = 0;
}

void Entry::clamp_positions() {
    // The owner may assign `text` directly; positions past its end would index outside it.
    int length = static_cast<int>(text.size());
    cursor = std::clamp(cursor, 0, length);
    anchor = std::clamp(anchor, 0, length);
}

bool Entry::press(int x, int y, int button) {
    if (!visible || !hit_test(*this, x, y)) return false;
    if (!enabled || button != 1) return false;
    focused = true;
    caret_on = true;
    cursor = anchor = nearest_position(x);
    // Replaces the caret placed above. The anchor is then 0, so a following drag selects from the
    // start of the text.
    if (select_on_click) {
        anchor = 0;
        cursor = static_cast<int>(text.size());
    }
    drag_selecting = true;
    ensure_caret_visible();
    return true;
}

// Clamping matters here for the anchor, which may be stale if the text was replaced during the
// drag; the cursor gets a valid position anyway. Dragging past an edge scrolls hidden text into
// view through ensure_caret_visible().
void Entry::drag_to(int x) {
    clamp_positions();
    cursor = nearest_position(x);
    ensure_caret_visible();
}

void Entry::release() {
    drag_selecting = false;
}

// Cursor 2 and anchor 5 erase bytes 2, 3 and 4 and leave the caret at 2. The anchor keeps its old
// value, so the caller must set it to the cursor afterwards, as key_press() does. Both positions
// must already be within the text.
void Entry::delete_selection() {
    int a = std::min(cursor, anchor);
    int b = std::max(cursor, anchor);
    text.erase(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
    cursor = a;
}

// Refused bytes are skipped without using up room. With max_length 5 and four characters present,
// typing "ab" inserts only "a". The cursor must not exceed the text length, or the insert throws.
void Entry::insert_typed(const char* typed) {
    std::string accepted;
    for (const char* p = typed; *p; ++p) {
        int c = accept_typed_char(static_cast<unsigned char>(*p), digits_only, case_mode);
        if (c < 0) continue;
        if (max_length > 0 &&
            text.size() + accepted.size() >= static_cast<std::size_t>(max_length)) {
            break;
        }
        accepted.push_back(static_cast<char>(c));
    }
    text.insert(static_cast<std::size_t>(cursor), accepted);
    cursor += static_cast<int>(accepted.size());
}

bool Entry::key_press(KeySym keysym, const char* typed) {
    if (!visible || !focused || !enabled) return false;
    caret_on = true;
    // Must come before the selection test and the erasing below, which rely on both positions
    // being inside the text.
    clamp_positions();
    int length = static_cast<int>(text.size());
    bool selection = cursor != anchor;
    switch (keysym) {
        case XK_Return:
        case XK_KP_Enter:
            // Returns before the shared ending, so Return leaves the selection as it is. It also
            // works in an entry that is not editable.
            if (on_activate) on_activate();
            return true;
        case XK_Left:
            // With a selection, Left goes to its lower end instead of moving one step: cursor 5
            // and anchor 2 give 2. Right mirrors this with the upper end.
            if (selection) {
                cursor = std::min(cursor, anchor);
            } else if (cursor > 0) {
                --cursor;
            }
            break;
        case XK_Right:
            if (selection) {
                cursor = std::max(cursor, anchor);
            } else if (cursor < length) {
                ++cursor;
            }
            break;
        case XK_Home:
            cursor = 0;
            break;
        case XK_End:
            cursor = length;
            break;
        default:
            // The caret keys above still work in a read-only entry; other keys are reported as not
            // consumed.
            if (!editable) return false;
            if (keysym == XK_BackSpace) {
                if (selection) {
                    delete_selection();
                } else if (cursor == 0) {
                    // Nothing to erase: the key is consumed, but on_changed is not run. Delete at
                    // the end of the text does the same.
                    return true;
                } else {
                    text.erase(static_cast<std::size_t>(cursor - 1), 1);
                    --cursor;
                }
            } else if (keysym == XK_Delete) {
                if (selection) {
                    delete_selection();
                } else if (cursor == length) {
                    return true;
                } else {
                    text.erase(static_cast<std::size_t>(cursor), 1);
                }
            } else {
                // The first byte decides, so keys that type nothing or a control character, such
                // as Tab, go back to the caller. The test precedes the deletion so that such a key
                // cannot erase the selection.
                if (!typed || !printable(static_cast<unsigned char>(typed[0]))) return false;
                // Deleting first frees room under max_length for the typed text.
                if (selection) delete_selection();
                insert_typed(typed);
            }
            // The selection is collapsed and the scroll settled before on_changed runs, so the
            // callback sees a consistent entry and may itself call set_text().
            anchor = cursor;
            ensure_caret_visible();
            if (on_changed) on_changed();
            return true;
    }
    anchor = cursor;  // caret keys collapse the selection and never count as edits
    ensure_caret_visible();
    return true;
}

// Works on copies of the style, replacing the pixel and RGB forms of a colour together so that
// they agree. Focus changes the outline's colour and sets its width to 2, whatever the style says.
void Entry::draw_face(const Style& style) {
    Style box = style;
    Rgb fill = enabled ? background_rgb : disabled_background_rgb;
    box.fill_pixel = alloc_color(display, screen, fill);
    box.fill_rgb = fill;
    box.has_rgb = true;
    fill_rounded_rect(display, window, gc, box, left, top, right, bottom);
    if (focused) {
        Style outline = style;
        outline.border_pixel = alloc_color(display, screen, focus_rgb);
        outline.border_rgb = focus_rgb;
        outline.line_width = 2;
        stroke_rounded_rect(display, window, gc, outline, left, top, right, bottom);
    } else {
        stroke_rounded_rect(display, window, gc, style, left, top, right, bottom);
    }
}

// The bar keeps 4 pixels clear above and below, so a height of 8 or less leaves nothing to fill,
// and the unsigned height would wrap below that.
void Entry::draw_selection(const std::vector<int>& w, int origin, int caret, int other_end) {
    if (caret == other_end || (!focused && hide_selection_unfocused) || height() <= 8) return;
    const int a = std::min(caret, other_end);
    const int b = std::max(caret, other_end);
    // Both ends are clipped to the inset box. With left 10, right 110, origin 18, scroll 50 and a
    // selection from 0 to 200, the ends -32 and 168 become 13 and 107, a bar of 94 pixels.
    const long long x0 =
        std::max<long long>(static_cast<long long>(origin) + w[a] - scroll, left + text_inset);
    const long long x1 =
        std::min<long long>(static_cast<long long>(origin) + w[b] - scroll, right - text_inset);
    if (x0 < x1 && fits_x11_coordinate(x0)) {
        XSetForeground(display, gc, alloc_color(display, screen, selection_rgb));
        core::fill_rectangle(display, window, gc, static_cast<int>(x0), top + 4,
                             static_cast<unsigned>(x1 - x0), static_cast<unsigned>(height() - 8));
    }
}

// Needs a font, which draw() checks before calling.
void Entry::draw_characters(const Style& style, const std::vector<int>& w, int origin) {
    XFontStruct* font = style.font;
    const int length = static_cast<int>(text.size());
    const int clip_left = left + text_inset;
    const int clip_right = right - text_inset;
    XSetForeground(display, gc,
                   enabled ? style.text_pixel : alloc_color(display, screen, disabled_text_rgb));
    // Centres the font's ascent and descent in the box: 12 and 3 in a height of 24 put the
    // baseline at top + 16, so the text spans rows 4 to 19.
    const int baseline = top + (font->ascent - font->descent + height()) / 2;
    const bool masked = password && !reveal;
    const long long shift = static_cast<long long>(origin) - scroll;
    // Widths only grow along the text, so the first character whose right edge passes
    // clip_left can be found by bisection instead of walking a long scrolled text.
    auto first =
        std::partition_point(w.begin() + 1, w.end(),
                             [&](int right_edge) { return shift + right_edge <= clip_left; }) -
        w.begin() - 1;
    for (int i = static_cast<int>(first); i < length; ++i) {
        long long xi = shift + w[i];
        // Later characters start no further left, so none of them can be visible.
        if (xi >= clip_right) break;
        if (shift + w[i + 1] <= clip_left) continue;
        const char* glyph = masked ? "*" : &text[i];
        core::draw_string(display, window, gc, font, static_cast<int>(xi), baseline,
                          std::string_view(glyph, 1));
    }
}

// Fields that only steer input, such as max_length and editable, are left out because they do not
// alter the pixels. A new field that draw() reads must be added here, or a change to it will not
// trigger a redraw.
std::uint64_t Entry::look() const {
    LookHash hash;
    add_common_look(hash);
    hash.add(placeholder).add(cursor).add(anchor).add(scroll).add(password).add(reveal);
    hash.add(align).add(hide_selection_unfocused).add(caret_on).add(rounding_enabled());
    hash.add(background_rgb).add(disabled_background_rgb).add(focus_rgb).add(selection_rgb);
    hash.add(placeholder_rgb).add(disabled_text_rgb).add(caret_rgb);
    return hash.value();
}

// The placeholder counts even while text is shown, so emptying the entry does not need a larger
// reach.
PixelBox Entry::reach() const {
    PixelBox box = grown(face_reach_margin());
    // Characters are clipped whole, so the last one shown may reach past the box by nearly
    // its width; the placeholder is drawn in one piece and may run on further.
    const Style style = lookup_style(styles, style_name);
    const int glyph = style.font ? style.font->max_bounds.width : 8;
    const long long end = static_cast<long long>(right) + glyph + 3;
    const long long placeholder_end = static_cast<long long>(left) + inner_inset() +
                                      text_width(style.font, placeholder) + glyph + 3;
    // The sums stay in long long until capped at 2^20, so a very long placeholder cannot overflow
    // the int.
    box.right = static_cast<int>(std::min<long long>(
        std::max({end, placeholder_end, static_cast<long long>(box.right)}), 1 << 20));
    return box;
}

// Later steps paint over earlier ones: face, selection, characters or placeholder, then the caret.
void Entry::draw() {
    if (!visible) return;
    Style style = lookup_style(styles, style_name);
    XFontStruct* font = style.font;
    draw_face(style);

    const std::vector<int>& w = widths(font);
    const int length = static_cast<int>(text.size());
    // Clamped into locals, since the owner may have shortened the text and both values index w;
    // the fields stay unchanged.
    const int caret = std::clamp(cursor, 0, length);
    const int other_end = std::clamp(anchor, 0, length);
    const int origin = origin_with(w);
    draw_selection(w, origin, caret, other_end);
    if (font && !text.empty()) draw_characters(style, w, origin);

    if (font && text.empty() && !placeholder.empty()) {
        XSetForeground(display, gc, alloc_color(display, screen, placeholder_rgb));
        core::draw_string(display, window, gc, font, origin,
                          top + (height() + font->ascent - font->descent) / 2, placeholder);
    }

    // The caret uses the same origin and scroll as the characters, so it stands exactly at the
    // left edge of the one it precedes.
    if (focused && enabled && caret_on) {
        long long x = static_cast<long long>(origin) + w[caret] - scroll;
        if (fits_x11_coordinate(x)) {
            XSetForeground(display, gc, alloc_color(display, screen, caret_rgb));
            core::draw_line(display, window, gc, static_cast<int>(x), top + 5, static_cast<int>(x),
                            bottom - 5);
        }
    }
}

}  // namespace tilekit

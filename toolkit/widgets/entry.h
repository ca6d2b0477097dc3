// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/render/rgb.h"
#include "toolkit/render/style.h"
#include "toolkit/render/widget.h"

namespace tilekit {

// A single-line text field. Positions are byte indices into `text`; a selection runs between
// `anchor` and `cursor`. Input rules need no X server (display may be nullptr).
struct Entry : Widget {
    std::string placeholder = "Type here...";  // shown while text is empty
    int cursor = 0;                            // caret, 0..length
    int anchor = 0;                            // no selection when equal to cursor
    int scroll = 0;                            // pixels the text is shifted left
    int max_length = 0;                        // 0 = unlimited
    bool editable = true;
    bool password = false;  // draw every character as "*"
    bool reveal = false;    // with password, draw the real characters after all
    int align = 0;          // 0 left, 1 centre, other positive values right; only when it fits
    int case_mode = 0;      // 0 keep, 1 upper-case a..z, 2 lower-case A..Z
    bool digits_only = false;
    bool hide_selection_unfocused = false;
    bool select_on_click = false;  // a click selects everything instead of placing the caret
    bool drag_selecting = false;   // a button-1 drag is extending the selection
    bool caret_on = true;
    Rgb background_rgb;                 // theme background, or (255, 255, 255)
    Rgb disabled_background_rgb;        // theme surface, or (235, 235, 235)
    Rgb focus_rgb;                      // theme accent, or (60, 120, 200)
    Rgb selection_rgb;                  // theme selection, or (180, 205, 245)
    Rgb placeholder_rgb;                // theme muted, or (150, 150, 150)
    Rgb disabled_text_rgb;              // theme muted, or (140, 140, 140)
    Rgb caret_rgb;                      // theme foreground, or (20, 20, 20)
    std::function<void()> on_changed;   // after every edit made by a key
    std::function<void()> on_activate;  // Return or keypad Enter

    Entry(Display* display, int screen, Window window, GC gc, StyleSet& styles, int x, int y,
          int width, int height);

    // Replaces the text through the digit and case filters and max_length; caret to the end.
    // Does not call on_changed.
    void set_text(const std::string& s);

    // Button 1 inside the box focuses the entry, places the caret and starts a drag.
    bool press(int x, int y, int button);
    // Moves the caret to the position nearest to x; the anchor stays.
    void drag_to(int x);
    void release();
    // While shown and focused: `text` holds what the key typed (NUL-terminated; may be empty or
    // nullptr). True when the key was consumed.
    bool key_press(KeySym keysym, const char* text);

    void ensure_caret_visible();
    int text_origin();
    // Width of the first min(n, length) characters; 0 for n <= 0.
    int prefix_width(int n);
    // Space between the box's left and right edges and the text area.
    int inner_inset() const;
    int visible_width() const;

    void draw() override;
    std::uint64_t look() const override;
    PixelBox reach() const override;

  private:
    XFontStruct* font();
    // Prefix widths of the current text with `font`, index 0..length.
    const std::vector<int>& widths(XFontStruct* font);
    int nearest_position(int x);
    int origin_with(const std::vector<int>& w) const;
    void clamp_positions();
    void delete_selection();
    void insert_typed(const char* typed);
    // The steps of draw(): the face and its outline, the selection, the visible characters.
    void draw_face(const Style& style);
    void draw_selection(const std::vector<int>& w, int origin, int caret, int other_end);
    void draw_characters(const Style& style, const std::vector<int>& w, int origin);

    std::vector<int> widths_;
    std::string measured_text_;
    XFontStruct* measured_font_ = nullptr;
    bool measured_ = false;
};

// The characters of `s` that the entry keeps: digits only when asked, case converted, cut
// to max_length when positive.
std::string filter_entry_text(const std::string& s, bool digits_only, int case_mode,
                              int max_length);

// The character after digit and case rules, or -1 when it is not accepted; bytes outside
// 32..126 are never accepted.
int accept_typed_char(unsigned char c, bool digits_only, int case_mode);

}  // namespace tilekit

// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "app/window/monitor_window.h"

namespace airplot {

// Offers a key, a mouse button or pointer motion to the widgets in their fixed order; true
// when something changed and the window must be repainted. Every other event type (Expose
// and ClientMessage belong to the loop) is dropped: false. Draws nothing.
bool dispatch_event(MonitorWindow& monitor, const XEvent& event);

// A key with the keysym, the characters it typed (NUL-terminated, may be empty) and the
// modifier state: Tab and Shift+Tab move the focus, Escape cancels a spot on the shown plan or
// else clears the focus; else the entry, the buttons, the Networks view's keys, the Plan view's
// key, the chart while focused, then the list's keys. A widget
// that is not shown takes no key.
bool dispatch_key(MonitorWindow& monitor, KeySym keysym, const char* typed, unsigned state = 0);

// The widgets that Tab visits, in order: the button row left to right, the entry, then the
// shown view's own (the chart and the list; "Scan now" and the networks table), those shown
// only. With `every_view`, every view's own too, shown or not.
std::vector<tilekit::Widget*> focus_order(MonitorWindow& monitor, bool every_view = false);

// Gives the focus to `widget` alone (nullptr: to none); the entry leaves its drag.
void focus_only(MonitorWindow& monitor, const tilekit::Widget* widget);

// Ctrl+Q, which closes the window.
bool is_quit_key(KeySym keysym, unsigned state);

bool dispatch_button_press(MonitorWindow& monitor, int x, int y, int button);
bool dispatch_button_release(MonitorWindow& monitor, int x, int y, int button);
bool dispatch_motion(MonitorWindow& monitor, int x, int y);

// The keysym and up to 31 typed characters of a key event, through XLookupString (which asks
// the event's display for its keyboard mapping).
struct TypedKey {
    KeySym keysym = NoSymbol;
    char text[32] = {};
};
TypedKey look_up_key(const XKeyEvent& event);

}  // namespace airplot

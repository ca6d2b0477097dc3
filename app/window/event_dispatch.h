// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include "app/window/monitor_window.h"

namespace airplot {

// Offers a key, a mouse button or pointer motion to the widgets in their fixed order; true
// when something changed and the window must be repainted. Every other event type (Expose
// and ClientMessage belong to the loop) is dropped: false. Draws nothing.
bool dispatch_event(MonitorWindow& monitor, const XEvent& event);

// A key with the keysym and the characters it typed (NUL-terminated, may be empty): the entry,
// the buttons, the chart while focused, then the list's arrow keys.
bool dispatch_key(MonitorWindow& monitor, KeySym keysym, const char* typed);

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

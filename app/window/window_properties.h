// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <span>
#include <string>
#include <vector>

#include "app/window/app_window.h"
#include "app/window/layout.h"
#include "toolkit/options/options.h"

namespace airplot {

inline constexpr const char* window_class_name = "airplot";
inline constexpr const char* window_class = "Airplot";  // the desktop entry's StartupWMClass

// The size hints the window manager gets: the smallest window --geometry allows (200 x 150,
// times `scale`, as the layout grows), and the window's size as the user's (from --geometry)
// or the program's own choice.
XSizeHints window_size_hints(const WindowRect& rect, bool user_size, double scale = 1.0);

// Input focus wanted, and a normal (not iconic) start.
XWMHints window_manager_hints();

// The _NET_WM_ICON value: the icon's images one after another, each width, height and then
// the ARGB pixels, as the 32-bit items of a property (longs on the client side).
std::vector<unsigned long> net_wm_icon();

// Every atom the window needs, asked for together: one round trip instead of one each.
struct WindowAtoms {
    Atom wm_protocols = 0;
    Atom wm_delete_window = 0;
    Atom net_wm_name = 0;
    Atom utf8_string = 0;
    Atom net_wm_pid = 0;
    Atom net_wm_icon = 0;
    Atom net_wm_state = 0;
    Atom net_wm_state_fullscreen = 0;
};
WindowAtoms intern_window_atoms(Display* display);

// WM_PROTOCOLS with the delete-window message as its only protocol.
void set_delete_window_protocol(Display* display, Window window, const WindowAtoms& atoms);

// Everything a desktop reads off a window before it is mapped: WM_CLASS, WM_NORMAL_HINTS,
// WM_HINTS, WM_CLIENT_MACHINE, _NET_WM_NAME (UTF-8, the same title as WM_NAME), _NET_WM_PID,
// _NET_WM_ICON, and _NET_WM_STATE_FULLSCREEN when `fullscreen`.
void set_window_properties(Display* display, Window window, const WindowAtoms& atoms,
                           const WindowRect& rect, bool user_size, bool fullscreen,
                           double scale = 1.0);

}  // namespace airplot

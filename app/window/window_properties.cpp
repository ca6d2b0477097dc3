// SPDX-License-Identifier: MIT
#include "app/window/window_properties.h"

#include <X11/Xatom.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <iterator>

#include "packaging/airplot_icon.h"

namespace airplot {
namespace {

// Describes a window to the window manager by writing X properties on it. The atoms are interned
// in one batch and handed to the setters, so intern_window_atoms has to run first. Size hints,
// manager hints and icon data are built as plain values without touching the display;
// set_window_properties then writes them along with the class, host name, title and process id.
// The delete-window protocol is written by a separate call, and no state is kept here between
// calls.
void set_cardinals(Display* display, Window window, Atom name,
                   std::span<const unsigned long> values) {
    // Format 32 makes Xlib read an array of longs, even where a long has 64 bits, and the length
    // counts items, not bytes.
    XChangeProperty(display, window, name, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()),
                    static_cast<int>(values.size()));
}

// WM_CLIENT_MACHINE: the host name, so that a manager can tell a remote client by it.
void set_client_machine(Display* display, Window window) {
    // The buffer starts zeroed and its last byte is withheld from gethostname, so a name cut to
    // fit still ends in a null.
    char host[256] = "";
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return;
    XTextProperty text;
    char* list[] = {host};
    // A zero status means the conversion failed and no property is set; on success the value is
    // allocated by Xlib and freed below.
    if (!XStringListToTextProperty(list, 1, &text)) return;
    XSetWMClientMachine(display, window, &text);
    XFree(text.value);
}

}  // namespace

WindowAtoms intern_window_atoms(Display* display) {
    // The order here must match the fields of WindowAtoms, which are filled by position at the
    // return. A name added to one needs its place in the other.
    char* names[] = {
        const_cast<char*>("WM_PROTOCOLS"),  const_cast<char*>("WM_DELETE_WINDOW"),
        const_cast<char*>("_NET_WM_NAME"),  const_cast<char*>("UTF8_STRING"),
        const_cast<char*>("_NET_WM_PID"),   const_cast<char*>("_NET_WM_ICON"),
        const_cast<char*>("_NET_WM_STATE"), const_cast<char*>("_NET_WM_STATE_FULLSCREEN")};
    Atom atoms[std::size(names)] = {};
    // False for only_if_exists: the server creates an atom it does not know yet instead of
    // returning None.
    XInternAtoms(display, names, static_cast<int>(std::size(names)), False, atoms);
    return {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5], atoms[6], atoms[7]};
}

void set_delete_window_protocol(Display* display, Window window, const WindowAtoms& atoms) {
    // What XSetWMProtocols writes, without its own request for the WM_PROTOCOLS atom.
    XChangeProperty(display, window, atoms.wm_protocols, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&atoms.wm_delete_window), 1);
}

XSizeHints window_size_hints(const WindowRect& rect, bool user_size, double scale) {
    XSizeHints hints{};
    // Only members named in the flags count. USSize marks the size as the user's request, PSize as
    // the program's choice.
    hints.flags = PMinSize | (user_size ? USSize : PSize);
    // The minimum grows with the scale, 200 x 150 becoming 250 x 188 at 1.25, while the size from
    // `rect` is passed on unscaled.
    hints.min_width = static_cast<int>(std::lround(min_window_width * scale));
    hints.min_height = static_cast<int>(std::lround(min_window_height * scale));
    hints.width = rect.width;
    hints.height = rect.height;
    return hints;
}

XWMHints window_manager_hints() {
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    return hints;
}

std::vector<unsigned long> net_wm_icon() {
    std::vector<unsigned long> icon;
    for (std::span<const unsigned long> image : {std::span<const unsigned long>(airplot_icon_16),
                                                 std::span<const unsigned long>(airplot_icon_32),
                                                 std::span<const unsigned long>(airplot_icon_48)})
        icon.insert(icon.end(), image.begin(), image.end());
    return icon;
}

void set_window_properties(Display* display, Window window, const WindowAtoms& atoms,
                           const WindowRect& rect, bool user_size, bool fullscreen, double scale) {
    XSizeHints size = window_size_hints(rect, user_size, scale);
    XSetWMNormalHints(display, window, &size);
    XWMHints manager = window_manager_hints();
    XSetWMHints(display, window, &manager);
    // The casts only satisfy Xlib's non-const members; XSetClassHint reads the strings and does
    // not change them.
    XClassHint class_hint{const_cast<char*>(window_class_name), const_cast<char*>(window_class)};
    XSetClassHint(display, window, &class_hint);
    set_client_machine(display, window);

    // Format 8 counts bytes, and the terminating null is not part of the property.
    XChangeProperty(display, window, atoms.net_wm_name, atoms.utf8_string, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(window_title),
                    static_cast<int>(std::strlen(window_title)));
    const unsigned long pid[] = {static_cast<unsigned long>(getpid())};
    set_cardinals(display, window, atoms.net_wm_pid, pid);
    // The temporary icon vector lives until this call returns, long enough for the span that views
    // it.
    set_cardinals(display, window, atoms.net_wm_icon, net_wm_icon());
    if (fullscreen) {
        // Before mapping the state is only this property; the manager reads it at the map.
        const Atom state[] = {atoms.net_wm_state_fullscreen};
        XChangeProperty(display, window, atoms.net_wm_state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(state), 1);
    }
}

}  // namespace airplot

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

Atom atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

void set_cardinals(Display* display, Window window, const char* name,
                   std::span<const unsigned long> values) {
    XChangeProperty(display, window, atom(display, name), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()),
                    static_cast<int>(values.size()));
}

// WM_CLIENT_MACHINE: the host name, so that a manager can tell a remote client by it.
void set_client_machine(Display* display, Window window) {
    char host[256] = "";
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return;
    XTextProperty text;
    char* list[] = {host};
    if (!XStringListToTextProperty(list, 1, &text)) return;
    XSetWMClientMachine(display, window, &text);
    XFree(text.value);
}

}  // namespace

XSizeHints window_size_hints(const WindowRect& rect, bool user_size, double scale) {
    XSizeHints hints{};
    hints.flags = PMinSize | (user_size ? USSize : PSize);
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

void set_window_properties(Display* display, Window window, const WindowRect& rect, bool user_size,
                           bool fullscreen, double scale) {
    XSizeHints size = window_size_hints(rect, user_size, scale);
    XSetWMNormalHints(display, window, &size);
    XWMHints manager = window_manager_hints();
    XSetWMHints(display, window, &manager);
    XClassHint class_hint{const_cast<char*>(window_class_name), const_cast<char*>(window_class)};
    XSetClassHint(display, window, &class_hint);
    set_client_machine(display, window);

    XChangeProperty(display, window, atom(display, "_NET_WM_NAME"), atom(display, "UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(window_title),
                    static_cast<int>(std::strlen(window_title)));
    const unsigned long pid[] = {static_cast<unsigned long>(getpid())};
    set_cardinals(display, window, "_NET_WM_PID", pid);
    set_cardinals(display, window, "_NET_WM_ICON", net_wm_icon());
    if (fullscreen) {
        // Before mapping the state is only this property; the manager reads it at the map.
        const Atom state[] = {atom(display, "_NET_WM_STATE_FULLSCREEN")};
        XChangeProperty(display, window, atom(display, "_NET_WM_STATE"), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(state), 1);
    }
}

}  // namespace airplot

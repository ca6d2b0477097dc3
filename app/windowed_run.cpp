#include "app/windowed_run.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace airplot {

int run_windowed() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("airplot: cannot open display\n", stderr);
        return 1;
    }
    XCloseDisplay(display);
    return 0;
}

}  // namespace airplot

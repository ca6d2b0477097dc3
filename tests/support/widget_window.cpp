// SPDX-License-Identifier: MIT
#include "tests/support/widget_window.h"

#include <X11/Xutil.h>

#include "app/window/app_window.h"
#include "tests/support/x_helpers.h"
#include "toolkit/render/caches.h"

namespace testing_support {

// Opens a window on its own connection to a test server, paints it and reads pixels back, so that
// a test can draw and then check the result. The caller of open owns the window and the connection
// through the returned pointer; add_default_style, fill and pixel then work on that same display.
std::unique_ptr<WidgetWindow> WidgetWindow::open(XvfbServer& server, int width, int height,
                                                 std::uint32_t background_rgb) {
    Display* display = open_display(server);
    if (!display) return nullptr;
    auto w = std::make_unique<WidgetWindow>();
    w->display = display;
    w->screen = DefaultScreen(display);
    w->gc = DefaultGC(display, w->screen);
    w->styles.display = display;
    w->styles.screen = w->screen;
    w->window = XCreateSimpleWindow(display, RootWindow(display, w->screen), 0, 0, width, height, 0,
                                    BlackPixel(display, w->screen), 0);
    // Events are selected before mapping, otherwise the first Expose could pass unreported and the
    // loop below would wait forever.
    XSelectInput(display, w->window, ExposureMask | StructureNotifyMask);
    XMapWindow(display, w->window);
    XEvent event;
    do {
        XNextEvent(display, &event);
    } while (event.type != Expose);
    XSelectInput(display, w->window, NoEventMask);
    w->fill(background_rgb);
    return w;
}

WidgetWindow::~WidgetWindow() {
    if (display) {
        // The window goes first, since destroying it needs the connection that is closed next.
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
}

void WidgetWindow::add_default_style(const tilekit::Theme* theme, const std::string& font_name) {
    styles.styles.push_back(airplot::make_default_style(display, screen, theme,
                                                        tilekit::load_font(display, font_name)));
    // The style just added becomes current: index 0 after the first call.
    styles.current = static_cast<int>(styles.styles.size()) - 1;
}

void WidgetWindow::fill(std::uint32_t rgb) {
    XSetForeground(
        display, gc,
        tilekit::alloc_color(display, screen, (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255));
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    XFillRectangle(display, window, gc, 0, 0, attributes.width, attributes.height);
    XSync(display, False);
}

std::uint32_t WidgetWindow::pixel(int x, int y) {
    XSync(display, False);
    return read_pixel(display, window, x, y);
}

}  // namespace testing_support

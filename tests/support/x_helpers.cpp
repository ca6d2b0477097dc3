// SPDX-License-Identifier: MIT
#include "tests/support/x_helpers.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace testing_support {
namespace {

// Helpers for tests that watch or drive X clients from outside: finding a window by title, reading
// a pixel, running xdotool and asking a window to close. What another client does shows up only
// after a while, so the window search runs inside eventually, which repeats a condition until it
// holds or the time is up.
int ignore_error(Display*, XErrorEvent*) {
    return 0;
}

// Checks the window itself before its children, so an outer window wins over an inner one of the
// same title. A failed tree query counts as not found.
Window find_named(Display* display, Window window, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        bool match = title == name;
        XFree(name);
        if (match) return window;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = find_named(display, children[i], title);
    if (children) XFree(children);
    return found;
}

}  // namespace

Window wait_for_window(Display* display, const std::string& title, double timeout_seconds) {
    Window found = 0;
    eventually(
        [&] {
            // A window listed by XQueryTree may be gone by the time its name is read (a
            // manager makes and drops windows of its own); that BadWindow is no failure of
            // the search, so errors are ignored for the walk.
            XSync(display, False);
            // The handler is shared by the whole process, hence the sync before it is swapped,
            // which lets errors of earlier requests reach the previous one.
            const XErrorHandler previous = XSetErrorHandler(ignore_error);
            found = find_named(display, DefaultRootWindow(display), title);
            // Brings in errors still under way before the previous handler returns.
            XSync(display, False);
            XSetErrorHandler(previous);
            return found != 0;
        },
        timeout_seconds);
    return found;
}

std::uint32_t read_pixel(Display* display, Drawable drawable, int x, int y) {
    XImage* image = XGetImage(display, drawable, x, y, 1, 1, AllPlanes, ZPixmap);
    // No real pixel can equal this value, because the result below is masked to 24 bits.
    if (!image) return 0xFFFFFFFFu;
    std::uint32_t pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(image);
    return pixel;
}

bool eventually(const std::function<bool()>& condition, double timeout_seconds) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(timeout_seconds));
    while (true) {
        // The condition is tested before the clock, so it runs at least once even with a timeout
        // of zero.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

ProcessResult xdotool(const std::string& display_name, const std::vector<std::string>& args) {
    ProcessSpec command;
    command.argv = {"xdotool"};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.env = {{"DISPLAY", display_name}};
    command.timeout_seconds = 10;
    return run_process(command);
}

void send_delete_window(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

}  // namespace testing_support

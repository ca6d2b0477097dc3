// SPDX-License-Identifier: MIT
#include "toolkit/render/x_error_trap.h"

#include <X11/Xproto.h>
#include <X11/Xutil.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace tilekit {
namespace {

// Xlib's error handler is one per process, while the display lock guards only its own
// connection: this mutex keeps two connections from trapping at the same time.
std::mutex trap_mutex;

// Read by the handler, which may run on another thread for another connection.
std::atomic<Display*> trapped_display{nullptr};
std::atomic<unsigned long> trapped_serial{0};
std::atomic<bool> trapped_failure{false};
std::atomic<XErrorHandler> outer_handler{nullptr};

int trap_handler(Display* display, XErrorEvent* error) {
    if (display == trapped_display.load() && error->serial == trapped_serial.load() &&
        error->request_code == X_GetImage) {
        trapped_failure.store(true);
        return 0;
    }
    // Someone else's error, passed on. Only in the instant between installing this handler and
    // recording the one it replaced is that one still unknown.
    XErrorHandler outer;
    while (!(outer = outer_handler.load())) std::this_thread::yield();
    return outer(display, error);
}

}  // namespace

XImage* get_image_or_null(Display* display, Drawable drawable, int x, int y, unsigned width,
                          unsigned height, unsigned long plane_mask, int format) {
    XLockDisplay(display);
    XImage* image = nullptr;
    bool failed = false;
    {
        std::lock_guard lock(trap_mutex);
        trapped_failure.store(false);
        trapped_serial.store(NextRequest(display));
        trapped_display.store(display);
        XErrorHandler outer = XSetErrorHandler(trap_handler);
        outer_handler.store(outer);

        // No XSync needed: the server answers in order, so the errors of every earlier request
        // have come in, and gone on to `outer`, before this one's reply or error.
        image = XGetImage(display, drawable, x, y, width, height, plane_mask, format);

        failed = trapped_failure.load();
        trapped_display.store(nullptr);
        XSetErrorHandler(outer);
    }
    XUnlockDisplay(display);
    if (failed && image) {
        XDestroyImage(image);
        image = nullptr;
    }
    return image;
}

}  // namespace tilekit

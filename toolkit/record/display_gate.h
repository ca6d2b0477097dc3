// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <functional>

namespace tilekit {

// A display connection shared between the main thread, which closes it when the window goes,
// and another thread that uses it now and then. Closing goes through the gate and every use by
// the other thread happens inside it, so a use in progress completes before the connection is
// closed and none starts afterwards.

// Marks `display` as open and shared; call before the other thread starts.
void share_display(Display* display);

// XCloseDisplay once no use is in progress; the display then counts as closed.
void close_display(Display* display);

// Runs `use` while `display` is open and shared, holding the gate; false (and `use` not run)
// once it was closed or was never shared.
bool with_open_display(Display* display, const std::function<void()>& use);

}  // namespace tilekit

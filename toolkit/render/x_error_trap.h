// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

namespace tilekit {

// XGetImage whose protocol error (a window partly off the screen, a drawable gone) is caught
// and reported as nullptr instead of ending the program. Only the error of this one request is
// caught; every other error still reaches the handler that was installed before.
XImage* get_image_or_null(Display* display, Drawable drawable, int x, int y, unsigned width,
                          unsigned height, unsigned long plane_mask, int format);

}  // namespace tilekit

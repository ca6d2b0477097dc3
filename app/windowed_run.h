#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace airplot {

// Opens the display and the window and runs until the window is closed. 0 after the close,
// 1 when the display cannot be opened ("airplot: cannot open display" on standard error).
int run_windowed();

// The bands the frame pass clears so that text which got shorter leaves nothing behind:
// under the status line, the interface entry (two pixels taller above) and the summary line.
std::vector<XRectangle> application_clear_bands();

}  // namespace airplot

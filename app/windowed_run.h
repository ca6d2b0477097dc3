#pragma once

namespace airplot {

// Opens the display named by DISPLAY and runs the window until it is closed; the exit status.
int run_windowed();

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

namespace tilekit {

// A colour as widgets and shapes use it: each channel 0..255.
struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

}  // namespace tilekit

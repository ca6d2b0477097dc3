// SPDX-License-Identifier: MIT
#pragma once

#include <cmath>

namespace tilekit {

// X protocol coordinates are 16-bit; a value outside cannot be sent without wrapping around.
inline bool fits_x11_coordinate(long long value) {
    return value >= -32768 && value <= 32767;
}

// trunc(value) toward zero. An odd alignment factor (huge, infinite, NaN) could overflow the
// conversion, so the result is kept to +-2^30, far outside anything drawable, and NaN gives 0.
inline int truncate_to_int(double value) {
    constexpr double limit = 1 << 30;
    if (std::isnan(value)) return 0;
    if (value <= -limit) return -(1 << 30);
    if (value >= limit) return 1 << 30;
    return static_cast<int>(value);
}

}  // namespace tilekit

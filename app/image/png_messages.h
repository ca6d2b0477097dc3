// SPDX-License-Identifier: MIT
#pragma once

// libpng's error and warning handlers for the reading and the writing: an error's text is kept
// and libpng jumps back to its setjmp; warnings say nothing to the user.

#include <png.h>

#include <cstdio>

namespace airplot {

struct PngMessage {
    char text[256] = "";
};

// For png_create_read_struct and png_create_write_struct, with a PngMessage as the error
// pointer.
inline void png_failed(png_structp png, png_const_charp message) {
    auto* kept = static_cast<PngMessage*>(png_get_error_ptr(png));
    std::snprintf(kept->text, sizeof kept->text, "%s", message);
    png_longjmp(png, 1);
}

inline void png_warned(png_structp, png_const_charp) {}

}  // namespace airplot

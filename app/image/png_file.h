// SPDX-License-Identifier: MIT
#pragma once

// PNG files of the program's pictures, deflated by libpng at zlib's default level (the
// window's screenshot keeps its own uncompressed encoder).

#include <cstdint>
#include <string>
#include <vector>

#include "app/image/rgb_image.h"

namespace airplot {

// The bytes of a PNG file holding `image`; empty with `reason` filled on failure (an empty
// image among them).
std::vector<std::uint8_t> encode_deflated_png(const RgbImage& image, std::string& reason);

// Encodes `image` and writes it to `path` as every whole output is written (output_file.h):
// a new file renamed into place once complete (a link there replaced, not followed), or
// straight into a character device or FIFO. On failure `error` reads "cannot write " + label +
// " " + path + ": " + the reason, and a file at `path` is as it was.
bool write_png_file(const std::string& path, const RgbImage& image, const std::string& label,
                    std::string& error);

}  // namespace airplot

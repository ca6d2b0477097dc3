// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tilekit {

// CRC-32 as PNG chunks use it (reflected 0xEDB88320, initial and final complement). Pass the
// previous result as `crc` to continue over a further piece.
std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc = 0);

// The same with tables only; crc32 falls back on it where the processor cannot fold.
std::uint32_t crc32_by_table(std::span<const std::uint8_t> data, std::uint32_t crc = 0);

// zlib's Adler-32; pass the previous result as `adler` to continue over a further piece.
std::uint32_t adler32(std::span<const std::uint8_t> data, std::uint32_t adler = 1);

// The zlib stream that stores `raw` uncompressed: header 0x78 0x01, stored deflate blocks of
// at most 65535 bytes (an empty `raw` gives one empty final block), Adler-32 of `raw`.
std::vector<std::uint8_t> zlib_stored(std::span<const std::uint8_t> raw);

// The bytes of a PNG file holding `rgb` (width x height pixels of red, green, blue, rows top
// to bottom) without compression. Empty on failure with `error` filled: a size below 1, a
// buffer of the wrong length, or an image whose data chunk would exceed PNG's chunk limit.
std::vector<std::uint8_t> encode_png(int width, int height, std::span<const std::uint8_t> rgb,
                                     std::string& error);

// Encodes the picture and makes it the whole content of `path` (write_output_whole in
// output_file.h: a new file renamed over the old one, or straight into a character device or
// FIFO). On failure `error` reads "cannot write screenshot " + path + ": " + the reason, and a
// file at `path` is as it was.
bool write_png(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb,
               std::string& error);

}  // namespace tilekit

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

// Encodes and writes the file, creating its missing parent directories first: through
// replace_file, or straight into a character device or FIFO (see screenshot_target). On
// failure `error` reads "cannot write screenshot " + path (with the reason after ": " when the
// image itself cannot be encoded) and a file at `path` is as it was.
bool write_png(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb,
               std::string& error);

enum class FileTarget {
    replace,        // nothing there, a regular file, or a link to one or to nothing
    write_through,  // a character device or FIFO, or a link to one: /dev/stdout, a named pipe
    refuse,         // anything else: a directory, a block device, a socket
};

// What is at `path` now, and so how a screenshot goes there. A link is replaced rather than
// followed unless it leads to a stream; no device node is ever replaced by a file.
FileTarget screenshot_target(const std::string& path);

// The mkstemp template of the file that replace_file writes before it takes the name `path`:
// in the same directory, "." + the name (cut to 200 bytes) + ".XXXXXX".
std::string temporary_path_template(const std::string& path);

// Writes `bytes` to a new file beside `path` with the permissions a new file gets (0666 less
// the umask), and renames it to `path` once it is complete and closed; whatever was at `path`,
// a symbolic link included, is replaced and not written through. On failure the new file is
// removed, `path` is untouched and false is returned.
bool replace_file(const std::string& path, std::span<const std::uint8_t> bytes);

// Writes `bytes` into the character device or FIFO at `path`; a FIFO without a reader fails at
// once. False when `path` is no longer such a stream or a write fails.
bool write_into_stream(const std::string& path, std::span<const std::uint8_t> bytes);

// Creates the directories leading to the file `path`, ignoring failures: shots/run1/a.png
// creates shots and shots/run1; ./out/a.png creates ./out; a.png and /a.png create nothing.
void make_parent_dirs(const std::string& path);

}  // namespace tilekit

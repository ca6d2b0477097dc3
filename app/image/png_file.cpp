// SPDX-License-Identifier: MIT
#include "app/image/png_file.h"

#include <png.h>

#include <csetjmp>
#include <new>

#include "app/image/png_messages.h"
#include "toolkit/record/output_file.h"

namespace airplot {
namespace {

// Encodes an RGB picture as a PNG in memory, then hands the finished bytes over to be written to a
// file. encode_deflated_png creates libpng's structures and write_rows drives them, while
// png_append collects the output in the vector PngWriting points to. A libpng error jumps back to
// the setjmp in write_rows, and the text in the PngWriting message becomes the caller's reason.
struct PngWriting {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<std::uint8_t>* bytes = nullptr;
    PngMessage message;
};

void png_append(png_structp png, png_bytep data, png_size_t size) {
    auto* writing = static_cast<PngWriting*>(png_get_io_ptr(png));
    // A C++ exception must not travel through libpng's C frames, so running out of memory is
    // turned into a libpng error here.
    try {
        writing->bytes->insert(writing->bytes->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        png_error(png, "not enough memory");
    }
}

// The bytes go to memory, so there is nothing to flush. With a null callback libpng would fall
// back to its own flush, which takes the io pointer for a FILE.
void png_flush_nothing(png_structp) {}

// libpng's steps between its setjmp and the calls that may jump back to it; false after an
// error.
bool write_rows(PngWriting& writing, const RgbImage& image) {
    // Set before the calls below, as an error in them jumps here; this frame must still be active
    // then.
    if (setjmp(png_jmpbuf(writing.png))) return false;
    png_set_write_fn(writing.png, &writing, png_append, png_flush_nothing);
    png_set_IHDR(writing.png, writing.info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writing.png, writing.info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(writing.png, const_cast<png_bytep>(image.at(0, y)));
    png_write_end(writing.png, nullptr);
    return true;
}

}  // namespace

std::vector<std::uint8_t> encode_deflated_png(const RgbImage& image, std::string& reason) {
    std::vector<std::uint8_t> bytes;
    // The rows are read straight from the pixels, so their size must match exactly: 4 x 2 needs 24
    // bytes.
    if (image.width < 1 || image.height < 1 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
        reason = "no picture to write";
        return bytes;
    }
    PngWriting writing;
    writing.bytes = &bytes;
    writing.png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &writing.message, png_failed, png_warned);
    if (writing.png) writing.info = png_create_info_struct(writing.png);
    bool done = false;
    if (writing.png && writing.info)
        done = write_rows(writing, image);
    else
        std::snprintf(writing.message.text, sizeof writing.message.text, "not enough memory");
    // Reached after success and failure alike, so the structures are released on both paths.
    png_destroy_write_struct(&writing.png, writing.info ? &writing.info : nullptr);
    if (!done) {
        reason = writing.message.text;
        // Drops a partly written PNG, because write_png_file takes an empty vector as the sign of
        // failure.
        bytes.clear();
    }
    return bytes;
}

bool write_png_file(const std::string& path, const RgbImage& image, const std::string& label,
                    std::string& error) {
    std::string reason;
    const std::vector<std::uint8_t> bytes = encode_deflated_png(image, reason);
    if (bytes.empty()) {
        error = "cannot write " + label + " " + path + ": " + reason;
        return false;
    }
    return tilekit::write_output_whole(path, label, bytes, error);
}

}  // namespace airplot

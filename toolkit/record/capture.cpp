// SPDX-License-Identifier: MIT
#include "toolkit/record/capture.h"

#include <X11/Xutil.h>
#include <unistd.h>

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TILEKIT_CAPTURE_SSSE3 1
#endif

#include "toolkit/record/png.h"
#include "toolkit/render/x_error_trap.h"

namespace tilekit {
namespace {

// An entirely black window costs three pauses, about 0.9 s, before capture_window gives up.
constexpr int capture_attempts = 3;
constexpr useconds_t settle_pause_microseconds = 300000;

// Zero or negative sizes give 0, which convert_pixels_32 takes as nothing to convert. The casts
// come before the multiplication, so a large product such as 30000 x 30000 x 3 is formed in size_t
// and not in int, where it would overflow.
std::size_t rgb_size(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
}

// The byte offsets of red, green and blue inside one 4-byte pixel.
template <int red, int green, int blue>
unsigned convert_row_by_bytes(const std::uint8_t* in, int width, std::uint8_t* out) {
    unsigned any = 0;
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
        out[0] = in[red];
        out[1] = in[green];
        out[2] = in[blue];
        // The fourth byte is left out of the OR: a black pixel whose unused byte is 0xFF must
        // still count as black.
        any |= unsigned{in[red]} | in[green] | in[blue];
    }
    return any;
}

// The usual case, an LSBFirst image on a little-endian machine: four pixels are read as four
// words and written as three, with no byte handled on its own.
std::uint32_t convert_row_by_words(const std::uint8_t* in, int width, std::uint8_t* out) {
    std::uint32_t any = 0;
    int x = 0;
    for (; x + 4 <= width; x += 4, in += 16, out += 12) {
        std::uint32_t p[4];
        // Copied rather than read through a cast pointer, so `in` needs no 4-byte alignment.
        std::memcpy(p, in, 16);
        any |= p[0] | p[1] | p[2] | p[3];
        // 0x00RRGGBB becomes the bytes R, G, B, 0.
        const std::uint32_t t0 = __builtin_bswap32(p[0]) >> 8;
        const std::uint32_t t1 = __builtin_bswap32(p[1]) >> 8;
        const std::uint32_t t2 = __builtin_bswap32(p[2]) >> 8;
        const std::uint32_t t3 = __builtin_bswap32(p[3]) >> 8;
        // Each t holds R in its lowest byte, then G, then B. The low word takes R0 G0 B0 R1, the
        // next one G1 B1 R2 G2 and `high` B2 R3 G3 B3. t1 << 24 keeps only R1, and t1 >> 8
        // supplies the G1 B1 it pushed out.
        const std::uint64_t low = (t0 | t1 << 24) | std::uint64_t{t1 >> 8 | t2 << 16} << 32;
        const std::uint32_t high = t2 >> 16 | t3 << 8;
        std::memcpy(out, &low, 8);
        std::memcpy(out + 8, &high, 4);
    }
    // The mask drops the unused top bytes gathered in `any`. `in` and `out` have moved along with
    // x, so the 0 to 3 pixels left go on from there: a width of 10 leaves 2 for the byte loop.
    return (any & 0xFFFFFFu) | convert_row_by_bytes<2, 1, 0>(in, width - x, out);
}

#ifdef TILEKIT_CAPTURE_SSSE3
// Four pixels at a time by one byte shuffle. The 16-byte store runs 4 bytes past the 12 it
// fills (the next store overwrites them), so it needs the room of six pixels in the row.
__attribute__((target("ssse3"))) std::uint32_t convert_row_by_shuffle(const std::uint8_t* in,
                                                                      int width,
                                                                      std::uint8_t* out) {
    // Each entry is the source byte for that output position: 2, 1, 0 turns the first pixel's B,
    // G, R into R, G, B. An entry of -1 stores a zero.
    const __m128i to_rgb = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    __m128i any = _mm_setzero_si128();
    int x = 0;
    // Six pixels left means 18 bytes of room for the 16-byte store; five would give only 15, and
    // in the last row the store would run past the buffer. A width of 9 takes one round here and
    // leaves 5 pixels to convert_row_by_words.
    for (; x + 6 <= width; x += 4, in += 16, out += 12) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        any = _mm_or_si128(any, pixels);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(pixels, to_rgb));
    }
    any = _mm_and_si128(any, _mm_set1_epi32(0x00FFFFFF));
    // Each zero byte compares equal and sets one of 16 mask bits, so 0xFFFF means that no colour
    // byte was set.
    const bool drawn = _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF;
    return (drawn ? 1u : 0u) | convert_row_by_words(in, width - x, out);
}

// The processor is asked once and the answer kept. convert_row_by_shuffle may run only after a
// true here, since its instructions are illegal on a processor without SSSE3.
bool has_ssse3() {
    static const bool supported = __builtin_cpu_supports("ssse3");
    return supported;
}
#endif

std::uint32_t convert_row_little_endian(const std::uint8_t* in, int width, std::uint8_t* out) {
#ifdef TILEKIT_CAPTURE_SSSE3
    if (has_ssse3()) return convert_row_by_shuffle(in, width, out);
#endif
    return convert_row_by_words(in, width, out);
}

}  // namespace

// `data` must hold `height` rows of `bytes_per_line` bytes, each with at least width x 4 bytes of
// pixels; convert_image checks the row length before calling.
bool convert_pixels_32(const std::uint8_t* data, int width, int height, int bytes_per_line,
                       PixelByteOrder order, std::vector<std::uint8_t>& rgb) {
    rgb.resize(rgb_size(width, height));  // every byte is written below
    if (rgb.empty()) return false;
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
    unsigned any = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = data + static_cast<std::size_t>(y) * bytes_per_line;
        std::uint8_t* out = rgb.data() + y * row_bytes;
        // MSBFirst pixels start with the unused byte, hence offsets 1, 2, 3. The word and shuffle
        // routines rely on a little-endian machine, so others take the byte loop for LSBFirst too.
        if (order == PixelByteOrder::msb_first)
            any |= convert_row_by_bytes<1, 2, 3>(in, width, out);
        else if constexpr (std::endian::native == std::endian::little)
            any |= convert_row_little_endian(in, width, out);
        else
            any |= convert_row_by_bytes<2, 1, 0>(in, width, out);
    }
    return any != 0;
}

bool convert_image_by_get_pixel(XImage* image, std::vector<std::uint8_t>& rgb) {
    rgb.assign(rgb_size(image->width, image->height), 0);
    unsigned long any = 0;
    std::uint8_t* out = rgb.data();
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x, out += 3) {
            // XGetPixel already allows for the image's byte order, bits per pixel and xoffset, so
            // the shifts work on the pixel value and need no order argument.
            const unsigned long pixel = XGetPixel(image, x, y);
            out[0] = static_cast<std::uint8_t>(pixel >> 16);
            out[1] = static_cast<std::uint8_t>(pixel >> 8);
            out[2] = static_cast<std::uint8_t>(pixel);
            any |= pixel & 0xFFFFFFul;
        }
    }
    return any != 0;
}

bool convert_image(XImage* image, std::vector<std::uint8_t>& rgb) {
    // The row length test keeps the direct reads inside each row: an xoffset of 2 and a width of
    // 100 need 408 bytes. An image that fails any test goes through XGetPixel.
    if (image->format == ZPixmap && image->bits_per_pixel == 32 && image->data &&
        image->bytes_per_line >= (image->xoffset + image->width) * 4) {
        const PixelByteOrder order =
            image->byte_order == LSBFirst ? PixelByteOrder::lsb_first : PixelByteOrder::msb_first;
        // Moving the start by xoffset pixels shifts every row alike, because the distance between
        // rows stays bytes_per_line.
        return convert_pixels_32(
            reinterpret_cast<const std::uint8_t*>(image->data) + image->xoffset * 4, image->width,
            image->height, image->bytes_per_line, order, rgb);
    }
    return convert_image_by_get_pixel(image, rgb);
}

bool capture_window(Display* display, Window window, int fallback_width, int fallback_height,
                    const std::string& path, std::string& error) {
    int width = fallback_width;
    int height = fallback_height;
    XWindowAttributes attributes;
    // The size is read once, before the retries, so each read and the PNG use the same width and
    // height.
    if (XGetWindowAttributes(display, window, &attributes)) {
        width = attributes.width;
        height = attributes.height;
    }

    std::vector<std::uint8_t> rgb;
    bool drawn = false;
    for (int attempt = 0; attempt < capture_attempts && !drawn; ++attempt) {
        // Everything sent so far, the other threads' drawing included, is on the screen now.
        XSync(display, False);
        usleep(settle_pause_microseconds);
        XImage* image = nullptr;
        if (width > 0 && height > 0)
            image = get_image_or_null(display, window, 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), AllPlanes, ZPixmap);
        // A failed read, or a size that is not positive, ends the capture at once; only a black
        // picture is tried again.
        if (!image) {
            error = "XGetImage failed";
            return false;
        }
        drawn = convert_image(image, rgb);
        // `rgb` holds its own copy of the pixels, so each attempt can free its image before the
        // next.
        XDestroyImage(image);
    }
    if (!drawn) {
        error = "screenshot is solid black after retries";
        return false;
    }
    return write_png(path, width, height, rgb, error);
}

}  // namespace tilekit

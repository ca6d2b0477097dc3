#include "toolkit/record/capture.h"

#include <X11/Xutil.h>
#include <unistd.h>

#include "toolkit/record/png.h"
#include "toolkit/render/x_error_trap.h"

namespace tilekit {
namespace {

constexpr int capture_attempts = 3;
constexpr useconds_t settle_pause_microseconds = 300000;

std::size_t rgb_size(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
}

// The byte offsets of red, green and blue inside one 4-byte pixel.
template <int red, int green, int blue>
bool convert_rows(const std::uint8_t* data, int width, int height, int bytes_per_line,
                  std::uint8_t* out) {
    unsigned any = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = data + static_cast<std::size_t>(y) * bytes_per_line;
        for (int x = 0; x < width; ++x, in += 4, out += 3) {
            out[0] = in[red];
            out[1] = in[green];
            out[2] = in[blue];
            any |= unsigned{in[red]} | in[green] | in[blue];
        }
    }
    return any != 0;
}

}  // namespace

bool convert_pixels_32(const std::uint8_t* data, int width, int height, int bytes_per_line,
                       PixelByteOrder order, std::vector<std::uint8_t>& rgb) {
    rgb.assign(rgb_size(width, height), 0);
    if (rgb.empty()) return false;
    if (order == PixelByteOrder::lsb_first)
        return convert_rows<2, 1, 0>(data, width, height, bytes_per_line, rgb.data());
    return convert_rows<1, 2, 3>(data, width, height, bytes_per_line, rgb.data());
}

bool convert_image_by_get_pixel(XImage* image, std::vector<std::uint8_t>& rgb) {
    rgb.assign(rgb_size(image->width, image->height), 0);
    unsigned long any = 0;
    std::uint8_t* out = rgb.data();
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x, out += 3) {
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
    if (image->format == ZPixmap && image->bits_per_pixel == 32 && image->data &&
        image->bytes_per_line >= (image->xoffset + image->width) * 4) {
        const PixelByteOrder order =
            image->byte_order == LSBFirst ? PixelByteOrder::lsb_first : PixelByteOrder::msb_first;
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
        if (!image) {
            error = "XGetImage failed";
            return false;
        }
        drawn = convert_image(image, rgb);
        XDestroyImage(image);
    }
    if (!drawn) {
        error = "screenshot is solid black after retries";
        return false;
    }
    return write_png(path, width, height, rgb, error);
}

}  // namespace tilekit

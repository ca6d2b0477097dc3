#include "toolkit/render/shape_render.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "toolkit/render/settings.h"
#include "toolkit/render/shape_raster.h"
#include "toolkit/render/x_error_trap.h"

namespace tilekit {
namespace {

constexpr std::size_t shape_cache_limit = 1024;

// Our words are 0x00RRGGBB in host order; on the usual little-endian host that is LSBFirst.
constexpr int host_byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;

using ShapeCache = std::unordered_map<ShapeKey, ShapeImage, ShapeKeyHash>;

ShapeCache& shape_cache() {
    static ShapeCache cache;
    return cache;
}

const ShapeImage* cached_shape(const ShapeKey& key) {
    ShapeCache& cache = shape_cache();
    auto found = cache.find(key);
    if (found != cache.end()) return &found->second;
    ShapeImage image = rasterize_shape(key);
    if (image.pixels.empty()) return nullptr;
    if (cache.size() > shape_cache_limit) cache.clear();
    return &cache.emplace(key, std::move(image)).first->second;
}

// The composite's output, kept from call to call: a panel-sized allocation per pointer motion
// would cost more than the blend itself.
std::uint32_t* result_buffer(std::size_t words) {
    static std::unique_ptr<std::uint32_t[]> buffer;
    static std::size_t capacity = 0;
    if (words > capacity) {
        buffer.reset(new std::uint32_t[words]);
        capacity = words;
    }
    return buffer.get();
}

bool put_words(Display* display, Drawable drawable, GC gc, std::uint32_t* words, int width,
               int height, int x, int y) {
    int screen = DefaultScreen(display);
    XImage* image =
        XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                     ZPixmap, 0, reinterpret_cast<char*>(words), width, height, 32, 0);
    if (!image) return false;
    // A server whose deep pixmaps are packed 24-bit cannot take our 32-bit words.
    bool fits = image->bits_per_pixel == 32;
    if (fits) {
        image->byte_order = host_byte_order;
        XPutImage(display, drawable, gc, image, 0, 0, x, y, width, height);
    }
    image->data = nullptr;  // the words are not Xlib's to free
    XDestroyImage(image);
    return fits;
}

}  // namespace

bool render_rounded_shape(Display* display, Drawable drawable, GC gc, int left, int top, int right,
                          int bottom, int radius, Rgb top_rgb, Rgb bottom_rgb, Rgb border_rgb,
                          double shadow_factor) {
    const long long width = static_cast<long long>(right) - left;
    const long long height = static_cast<long long>(bottom) - top;
    if (width <= 2 || height <= 2) return false;
    if (width > max_shape_image_side || height > max_shape_image_side) return false;
    const int screen = DefaultScreen(display);
    if (DefaultVisual(display, screen)->c_class != TrueColor) return false;
    if (DefaultDepth(display, screen) < 24) return false;

    const ShapeKey key =
        make_shape_key(static_cast<int>(width), static_cast<int>(height), radius, top_rgb,
                       bottom_rgb, border_rgb, shadow_factor, shape_style());
    const ShapeImage* shape = cached_shape(key);
    if (!shape) return false;

    Window root;
    int drawable_x, drawable_y;
    unsigned drawable_width, drawable_height, border, depth;
    if (!XGetGeometry(display, drawable, &root, &drawable_x, &drawable_y, &drawable_width,
                      &drawable_height, &border, &depth))
        return false;

    const long long origin_x = static_cast<long long>(left) - shape->margin;
    const long long origin_y = static_cast<long long>(top) - shape->margin;
    const long long x0 = std::max(origin_x, 0LL);
    const long long y0 = std::max(origin_y, 0LL);
    const long long x1 = std::min<long long>(drawable_width, origin_x + shape->image_width);
    const long long y1 = std::min<long long>(drawable_height, origin_y + shape->image_height);
    if (x1 <= x0 || y1 <= y0) return true;
    // X sizes are 16-bit and the image is at most 32767 wide, so all of these fit an int.
    const int clip_width = static_cast<int>(x1 - x0), clip_height = static_cast<int>(y1 - y0);

    XImage* window =
        get_image_or_null(display, drawable, static_cast<int>(x0), static_cast<int>(y0), clip_width,
                          clip_height, AllPlanes, ZPixmap);
    if (!window) {
        // The pixels behind cannot be read (the window is partly off the screen, for one):
        // assume the backdrop colour instead.
        std::vector<std::uint32_t> words = rasterize_opaque(key);
        if (words.empty()) return false;
        return put_words(display, drawable, gc, words.data(), shape->image_width,
                         shape->image_height, static_cast<int>(origin_x),
                         static_cast<int>(origin_y));
    }
    std::uint32_t* out = result_buffer(static_cast<std::size_t>(clip_width) * clip_height);
    composite_shape_over(*shape, static_cast<int>(x0 - origin_x), static_cast<int>(y0 - origin_y),
                         window, out);
    XDestroyImage(window);
    return put_words(display, drawable, gc, out, clip_width, clip_height, static_cast<int>(x0),
                     static_cast<int>(y0));
}

void composite_shape_over(const ShapeImage& shape, int src_x, int src_y, XImage* window,
                          std::uint32_t* out) {
    const int width = window->width, height = window->height;
    const bool direct = window->bits_per_pixel == 32 && window->byte_order == host_byte_order;
    for (int r = 0; r < height; ++r) {
        const std::uint32_t* src =
            shape.pixels.data() + static_cast<std::size_t>(src_y + r) * shape.image_width + src_x;
        std::uint32_t* dst = out + static_cast<std::size_t>(r) * width;
        if (direct) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                window->data + static_cast<std::size_t>(r) * window->bytes_per_line);
            composite_row(src, row, dst, width);
            continue;
        }
        for (int c = 0; c < width; ++c) {
            std::uint32_t word = src[c];
            if (word >> 24 == 255) {
                dst[c] = word & 0xFFFFFFu;
                continue;
            }
            auto pixel = static_cast<std::uint32_t>(XGetPixel(window, c, r));
            dst[c] = composite_pixel(word, pixel);
        }
    }
}

std::size_t shape_cache_size() {
    return shape_cache().size();
}

void reset_shape_cache() {
    shape_cache().clear();
}

}  // namespace tilekit

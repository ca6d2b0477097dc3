#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

namespace render_tests {

// A region of a drawable read back in one request, as 0xRRGGBB (24-bit TrueColor server).
struct Snapshot {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;

    bool ok() const { return !rgb.empty(); }
    // Pixel at drawable coordinates (x, y).
    std::uint32_t at(int x, int y) const { return rgb[(y - top) * width + (x - left)]; }
};

inline Snapshot snapshot(Display* display, Drawable drawable, int left, int top, int width,
                         int height) {
    XSync(display, False);
    Snapshot shot{left, top, width, height, {}};
    XImage* image = XGetImage(display, drawable, left, top, width, height, AllPlanes, ZPixmap);
    if (!image) return shot;
    shot.rgb.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            shot.rgb[y * width + x] = static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    XDestroyImage(image);
    return shot;
}

// Bounding box (edges inclusive) of the pixels that differ from `background`.
struct InkBox {
    bool any = false;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

inline InkBox ink_box(const Snapshot& shot, std::uint32_t background) {
    InkBox box;
    for (int y = shot.top; y < shot.top + shot.height; ++y) {
        for (int x = shot.left; x < shot.left + shot.width; ++x) {
            if (shot.at(x, y) == background) continue;
            if (!box.any) box = {true, x, y, x, y};
            if (x < box.left) box.left = x;
            if (x > box.right) box.right = x;
            if (y < box.top) box.top = y;
            if (y > box.bottom) box.bottom = y;
        }
    }
    return box;
}

}  // namespace render_tests

#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

namespace testing_support {

// The pixels of one rectangle of a drawable, 0xRRGGBB, rows top to bottom (after an XSync).
struct Region {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool ok() const { return !pixels.empty(); }
    std::uint32_t at(int window_x, int window_y) const {
        return pixels[static_cast<std::size_t>(window_y - y) * width + (window_x - x)];
    }
    int count(std::uint32_t rgb) const;
    // Pixels that are none of `colors`.
    int count_other_than(const std::vector<std::uint32_t>& colors) const;

    friend bool operator==(const Region&, const Region&) = default;
};

// Bounding box (edges inclusive) of the pixels that differ from a background colour.
struct InkBox {
    bool any = false;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

InkBox ink_box(const Region& region, std::uint32_t background);

Region capture_region(Display* display, Drawable drawable, int x, int y, int width, int height);

}  // namespace testing_support

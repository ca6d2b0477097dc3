// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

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

// The top-left `width` x `height` of `window` once the program `pid` that draws it is at
// rest: the same picture three times in a row, 200 ms apart, each taken while the program
// waits for input. A program held up in the middle of a frame can keep still for longer than
// that, but it is not waiting for input then. Gives up after 20 s with the last picture.
Region settled_picture(Display* display, Window window, pid_t pid, int width, int height);

}  // namespace testing_support

// SPDX-License-Identifier: MIT
#include "tests/support/region_capture.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <thread>

#include "tests/support/process.h"
#include "toolkit/render/x_error_trap.h"

namespace testing_support {

int Region::count(std::uint32_t rgb) const {
    return static_cast<int>(std::count(pixels.begin(), pixels.end(), rgb));
}

int Region::count_other_than(const std::vector<std::uint32_t>& colors) const {
    return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [&](std::uint32_t p) {
        return std::find(colors.begin(), colors.end(), p) == colors.end();
    }));
}

InkBox ink_box(const Region& region, std::uint32_t background) {
    InkBox box;
    for (int y = region.y; y < region.y + region.height; ++y) {
        for (int x = region.x; x < region.x + region.width; ++x) {
            if (region.at(x, y) == background) continue;
            if (!box.any) box = {true, x, y, x, y};
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

Region capture_region(Display* display, Drawable drawable, int x, int y, int width, int height) {
    XSync(display, False);
    Region region{x, y, width, height, {}};
    // A window that a window manager resizes meanwhile can be smaller than the picture asked
    // for: that is no picture (empty), not the end of the test binary.
    XImage* image =
        tilekit::get_image_or_null(display, drawable, x, y, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return region;
    region.pixels.resize(static_cast<std::size_t>(width) * height);
    std::uint32_t* out = region.pixels.data();
    // 32-bit pixels in this machine's byte order are the words of the image's rows, as they
    // are; anything else goes pixel by pixel through Xlib.
    const bool words =
        image->bits_per_pixel == 32 &&
        image->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
    for (int row = 0; row < height; ++row, out += width) {
        if (words) {
            std::memcpy(out, image->data + static_cast<std::size_t>(row) * image->bytes_per_line,
                        static_cast<std::size_t>(width) * sizeof(std::uint32_t));
            for (int column = 0; column < width; ++column) out[column] &= 0xFFFFFFu;
        } else {
            for (int column = 0; column < width; ++column)
                out[column] = static_cast<std::uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFFu;
        }
    }
    XDestroyImage(image);
    return region;
}

Region settled_picture(Display* display, Window window, pid_t pid, int width, int height) {
    Region last;
    int same = 0;  // pictures in a row, equal and each taken at rest
    for (int round = 0; round < 100 && same < 3; ++round) {
        if (round > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // At rest before and after the picture: no frame ran while it was taken.
        const bool resting_before = waiting_in_select(pid);
        Region now = capture_region(display, window, 0, 0, width, height);
        const bool resting = resting_before && waiting_in_select(pid) && now.ok();
        if (!resting)
            same = 0;
        else
            same = same > 0 && now == last ? same + 1 : 1;
        last = std::move(now);
    }
    return last;
}

}  // namespace testing_support

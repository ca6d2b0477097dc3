#include "tests/support/region_capture.h"

#include <X11/Xutil.h>

#include <algorithm>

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
    XImage* image = XGetImage(display, drawable, x, y, width, height, AllPlanes, ZPixmap);
    if (!image) return region;
    region.pixels.reserve(static_cast<std::size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            region.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row)) &
                                    0xFFFFFFu);
        }
    }
    XDestroyImage(image);
    return region;
}

}  // namespace testing_support

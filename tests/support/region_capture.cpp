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

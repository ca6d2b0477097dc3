// SPDX-License-Identifier: MIT
#include "app/window/screen_density.h"

#include <X11/Xresource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/window/app_window.h"

namespace airplot {
namespace {

// Turns the screen's density into a layout scale and a list of core fonts to match it.
// display_scale reads the server's resources and screen size and passes them through screen_dpi
// and density_scale. listed_fixed_sizes asks the server for the bitmap sizes on offer, from which
// font_names_for_scale picks one by way of nearest_font_size. The arithmetic is kept apart from
// the Xlib calls and nothing is stored between calls.
constexpr const char* fixed_font_pattern = "-misc-fixed-medium-r-normal--";
constexpr int listed_font_limit = 500;

}  // namespace

double screen_dpi(const char* xft_dpi, int width_pixels, int width_millimetres) {
    if (xft_dpi) {
        char* end = nullptr;
        const double value = std::strtod(xft_dpi, &end);
        // strtod also accepts "inf" and "nan", hence the finite check. Trailing text is tolerated:
        // "120x" gives 120.
        if (end != xft_dpi && std::isfinite(value) && value > 0.0) return value;
    }
    // 25.4 mm to the inch: 1920 pixels over 508 mm give 96 dpi.
    if (width_pixels > 0 && width_millimetres > 0) return width_pixels * 25.4 / width_millimetres;
    return reference_dpi;
}

double density_scale(double dpi) {
    if (!std::isfinite(dpi) || dpi <= reference_dpi) return 1.0;
    // 120 dpi is 1.25 times the reference and stays 1.25, while 100 dpi gives 4.17 quarters,
    // rounded to 4, so 1.0.
    return std::max(1.0, std::round(dpi / reference_dpi * 4.0) / 4.0);
}

int nearest_font_size(const std::vector<int>& available, int wanted) {
    int best = 0;
    int smallest = 0;
    for (int size : available) {
        if (size <= 0) continue;
        if (size <= wanted) best = std::max(best, size);
        if (smallest == 0 || size < smallest) smallest = size;
    }
    // For 20 wanted, {13, 18, 24} gives 18 and {24, 36} gives 24.
    if (best > 0) return best;
    return smallest > 0 ? smallest : wanted;
}

std::vector<int> font_pixel_sizes(const std::vector<std::string>& names) {
    std::vector<int> sizes;
    for (const std::string& name : names) {
        // The pixel size is the seventh field: after the seventh '-'.
        std::size_t at = 0;
        int dashes = 0;
        while (at < name.size() && dashes < 7) {
            if (name[at] == '-') ++dashes;
            ++at;
        }
        if (dashes < 7) continue;
        // atoi stops at the '-' that ends the field; a size of 0 or a wildcard yields 0 and is
        // left out below.
        const int size = std::atoi(name.c_str() + at);
        if (size > 0 && std::find(sizes.begin(), sizes.end(), size) == sizes.end())
            sizes.push_back(size);
    }
    return sizes;
}

std::vector<std::string> font_names_for_scale(double scale, const std::vector<int>& available) {
    std::vector<std::string> names;
    if (scale > 1.0) {
        // A scale of 1.5 asks for 13 * 1.5 = 19.5, rounded to 20 pixels.
        const int wanted = static_cast<int>(std::lround(reference_font_pixels * scale));
        names.push_back(std::string(fixed_font_pattern) +
                        std::to_string(nearest_font_size(available, wanted)) + "-*");
    }
    // The default names stay behind the scaled one as fallbacks.
    names.insert(names.end(), default_font_names.begin(), default_font_names.end());
    return names;
}

double display_scale(Display* display, int screen) {
    std::string xft_dpi;
    bool have_xft_dpi = false;
    if (const char* resources = XResourceManagerString(display)) {
        XrmInitialize();
        if (XrmDatabase database = XrmGetStringDatabase(resources)) {
            char* type = nullptr;
            XrmValue value{};
            if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
                // The value points into the database, so it is copied before the database is
                // destroyed.
                xft_dpi.assign(value.addr, strnlen(value.addr, value.size));
                have_xft_dpi = true;
            }
            XrmDestroyDatabase(database);
        }
    }
    return density_scale(screen_dpi(have_xft_dpi ? xft_dpi.c_str() : nullptr,
                                    DisplayWidth(display, screen),
                                    DisplayWidthMM(display, screen)));
}

std::vector<int> listed_fixed_sizes(Display* display) {
    int count = 0;
    const std::string pattern = std::string(fixed_font_pattern) + "*";
    char** listed = XListFonts(display, pattern.c_str(), listed_font_limit, &count);
    std::vector<std::string> names;
    // The names belong to the list, so they are copied before it is freed; a null list leaves no
    // sizes.
    for (int i = 0; listed && i < count; ++i) names.emplace_back(listed[i]);
    if (listed) XFreeFontNames(listed);
    return font_pixel_sizes(names);
}

}  // namespace airplot

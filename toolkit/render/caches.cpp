// SPDX-License-Identifier: MIT
#include "toolkit/render/caches.h"

#include <bit>

#include "toolkit/render/backdrop.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace tilekit {
namespace {

enum class CacheSwitch { undecided, on, off };

// Displays are ordered by address; std::less gives pointers a total order.
struct ColorKey {
    Display* display;
    int screen;
    int color;  // red x 65536 + green x 256 + blue
};

struct ColorKeyLess {
    bool operator()(const ColorKey& a, const ColorKey& b) const {
        if (a.display != b.display) return std::less<Display*>()(a.display, b.display);
        return std::tie(a.screen, a.color) < std::tie(b.screen, b.color);
    }
};

struct FontKeyLess {
    bool operator()(const std::pair<Display*, std::string>& a,
                    const std::pair<Display*, std::string>& b) const {
        if (a.first != b.first) return std::less<Display*>()(a.first, b.first);
        return a.second < b.second;  // std::string compares bytes as unsigned chars
    }
};

// Past this many entries the width cache is emptied before the next insert.
constexpr std::size_t text_width_cache_limit = 8192;

CacheSwitch cache_switch = CacheSwitch::undecided;
std::map<ColorKey, unsigned long, ColorKeyLess> color_cache;
std::map<std::pair<Display*, std::string>, XFontStruct*, FontKeyLess> font_cache;
std::unordered_map<std::string, int> text_width_cache;

// Decided once, by whichever operation runs first, even one that then needs no cache.
bool caching_on() {
    if (cache_switch == CacheSwitch::undecided) {
        const char* value = std::getenv("TILEKIT_NO_CACHE");
        bool off = value && (std::strcmp(value, "1") == 0 || std::strcmp(value, "on") == 0);
        cache_switch = off ? CacheSwitch::off : CacheSwitch::on;
    }
    return cache_switch == CacheSwitch::on;
}

// The name as the server is asked for it. For a name that ends in "-*" Xlib reads its whole
// locale database first, about a millisecond at start-up, to try the locale's charset in place
// of that '*'; this toolkit draws 8-bit text in the charset the name asks for, so "-?*", which
// matches the same fonts (no font's name ends in '-'), asks the server without that detour.
std::string server_font_name(const std::string& name) {
    if (name.size() < 2 || name.compare(name.size() - 2, 2, "-*") != 0) return name;
    return name.substr(0, name.size() - 1) + "?*";
}

int measure(XFontStruct* font, std::string_view text) {
    return XTextWidth(font, text.data(), static_cast<int>(text.size()));
}

}  // namespace

namespace {

// The channel's top bits placed in `mask`, which must be one run of bits_per_rgb ones.
bool place_channel(unsigned long mask, int bits_per_rgb, unsigned short value,
                   unsigned long& pixel) {
    if (!mask || bits_per_rgb <= 0 || bits_per_rgb > 16) return false;
    const int shift = std::countr_zero(mask);
    if (std::popcount(mask) != bits_per_rgb || std::popcount(mask >> shift) != bits_per_rgb ||
        ((mask >> shift) & ((mask >> shift) + 1)) != 0)
        return false;
    pixel |= static_cast<unsigned long>(value >> (16 - bits_per_rgb)) << shift;
    return true;
}

}  // namespace

bool true_color_pixel(const Visual* visual, unsigned short red, unsigned short green,
                      unsigned short blue, unsigned long& pixel) {
    if (!visual || visual->c_class != TrueColor) return false;
    unsigned long value = 0;
    if (!place_channel(visual->red_mask, visual->bits_per_rgb, red, value) ||
        !place_channel(visual->green_mask, visual->bits_per_rgb, green, value) ||
        !place_channel(visual->blue_mask, visual->bits_per_rgb, blue, value))
        return false;
    pixel = value;
    return true;
}

unsigned long alloc_color(Display* display, int screen, int red, int green, int blue) {
    bool cached = caching_on();
    ColorKey key{display, screen, red * 65536 + green * 256 + blue};
    if (cached) {
        auto found = color_cache.find(key);
        if (found != color_cache.end()) return found->second;
    }
    XColor color{};
    color.red = static_cast<unsigned short>(red * 256);
    color.green = static_cast<unsigned short>(green * 256);
    color.blue = static_cast<unsigned short>(blue * 256);
    color.flags = DoRed | DoGreen | DoBlue;
    // A TrueColor visual gives every colour without asking: no round trip.
    unsigned long computed = 0;
    if (true_color_pixel(DefaultVisual(display, screen), color.red, color.green, color.blue,
                         computed)) {
        if (cached) color_cache[key] = computed;
        return computed;
    }
    const unsigned long first_request = NextRequest(display);
    const Status allocated = XAllocColor(display, DefaultColormap(display, screen), &color);
    account_no_drawing(display, first_request);
    if (!allocated) return BlackPixel(display, screen);
    if (cached) color_cache[key] = color.pixel;
    return color.pixel;
}

unsigned long alloc_color(Display* display, int screen, Rgb color) {
    return alloc_color(display, screen, color.red, color.green, color.blue);
}

XFontStruct* load_font(Display* display, const std::string& name) {
    bool cached = caching_on();
    if (name.empty()) return nullptr;
    if (cached) {
        auto found = font_cache.find({display, name});
        if (found != font_cache.end()) return found->second;
    }
    const unsigned long first_request = NextRequest(display);
    XFontStruct* font = XLoadQueryFont(display, server_font_name(name).c_str());
    account_no_drawing(display, first_request);
    if (!font) return nullptr;
    if (cached) font_cache[{display, name}] = font;
    return font;
}

int text_width(XFontStruct* font, std::string_view text) {
    bool cached = caching_on();
    if (!font) return 8 * static_cast<int>(text.size());
    if (!cached) return measure(font, text);
    std::string key = std::to_string(font->fid);
    key.push_back('\0');
    key.append(text);
    auto found = text_width_cache.find(key);
    if (found != text_width_cache.end()) return found->second;
    int width = measure(font, text);
    if (text_width_cache.size() > text_width_cache_limit) text_width_cache.clear();
    text_width_cache.emplace(std::move(key), width);
    return width;
}

bool caches_enabled() {
    return caching_on();
}

std::size_t color_cache_size() {
    return color_cache.size();
}
std::size_t font_cache_size() {
    return font_cache.size();
}
std::size_t text_width_cache_size() {
    return text_width_cache.size();
}

void reset_caches() {
    color_cache.clear();
    font_cache.clear();
    text_width_cache.clear();
    cache_switch = CacheSwitch::undecided;
}

}  // namespace tilekit

// SPDX-License-Identifier: MIT
#include "toolkit/render/composed_shapes.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace tilekit {
namespace {

constexpr int host_byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;

// One backdrop cell as far as the composition depends on it.
struct CellKey {
    PixelBox box;
    PaintedBox::Kind kind = PaintedBox::Kind::unknown;
    std::uint32_t pixel = 0;
    std::uint64_t composed_id = 0;

    friend bool operator==(const CellKey&, const CellKey&) = default;
};

struct ComposedKey {
    Display* display = nullptr;
    ShapeKey shape;
    PixelBox clip;
    std::vector<CellKey> cells;

    friend bool operator==(const ComposedKey&, const ComposedKey&) = default;
};

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

std::uint64_t mix_box(std::uint64_t h, const PixelBox& box) {
    h = mix(h, static_cast<std::uint32_t>(box.left) |
                   std::uint64_t{static_cast<std::uint32_t>(box.top)} << 32);
    return mix(h, static_cast<std::uint32_t>(box.right) |
                      std::uint64_t{static_cast<std::uint32_t>(box.bottom)} << 32);
}

struct ComposedKeyHash {
    std::size_t operator()(const ComposedKey& key) const {
        std::uint64_t h = ShapeKeyHash()(key.shape);
        h = mix(h, reinterpret_cast<std::uintptr_t>(key.display));
        h = mix_box(h, key.clip);
        for (const CellKey& cell : key.cells) {
            h = mix_box(h, cell.box);
            h = mix(h, static_cast<std::uint64_t>(cell.kind) << 32 | cell.pixel);
            h = mix(h, cell.composed_id);
        }
        h ^= h >> 31;
        h *= 0xbf58476d1ce4e5b9ULL;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

struct ComposedEntry {
    Pixmap pixmap = 0;
    std::shared_ptr<const ComposedPixels> pixels;
};

// A display the cache has pixmaps on: the GC it copies them with, and the hook that forgets
// them when the display closes (the server frees them then, and a later connection may reuse
// both the Display address and the resource ids).
struct CacheDisplay {
    Display* display = nullptr;
    GC copy_gc = nullptr;
    GC put_gc = nullptr;  // never clipped: it fills the compositions' own pixmaps
    bool clipped = false;
};

std::unordered_map<ComposedKey, ComposedEntry, ComposedKeyHash> cache;
std::size_t cached_pixels = 0;
std::vector<CacheDisplay> displays;
ComposedKey scratch_key;

void drop_display(Display* display, bool free_resources) {
    for (auto it = cache.begin(); it != cache.end();) {
        if (it->first.display != display) {
            ++it;
            continue;
        }
        if (free_resources) XFreePixmap(display, it->second.pixmap);
        cached_pixels -= it->second.pixels->words.size();
        it = cache.erase(it);
    }
}

// Xlib calls this while it frees a closing display, after its connection has gone: the
// server has freed the pixmaps and the GC then, so they are only forgotten.
int forget_closed_display(XExtData* data) {
    auto* display = reinterpret_cast<Display*>(data->private_data);
    drop_display(display, false);
    std::erase_if(displays, [&](const CacheDisplay& d) { return d.display == display; });
    return 0;
}

// The copying GC for `display`: plain copy on all planes, and no GraphicsExpose or NoExpose
// events, which a copy from a pixmap would otherwise send back every time.
GC copy_gc(Display* display, Drawable drawable) {
    for (const CacheDisplay& d : displays)
        if (d.display == display) return d.copy_gc;
    // A number of our own for the display's extension data, which Xlib frees at its close.
    XExtCodes* codes = XAddExtension(display);
    auto* data = static_cast<XExtData*>(std::calloc(1, sizeof(XExtData)));
    if (!codes || !data) {
        std::free(data);
        return nullptr;
    }
    data->number = codes->extension;
    data->free_private = forget_closed_display;
    data->private_data = reinterpret_cast<XPointer>(display);
    XEDataObject object;
    object.display = display;
    XAddToExtensionList(XEHeadOfExtensionList(object), data);
    XGCValues values{};
    values.graphics_exposures = False;
    GC gc = XCreateGC(display, drawable, GCGraphicsExposures, &values);
    GC put = XCreateGC(display, drawable, GCGraphicsExposures, &values);
    displays.push_back({display, gc, put, false});
    return gc;
}

GC put_gc(Display* display) {
    for (const CacheDisplay& d : displays)
        if (d.display == display) return d.put_gc;
    return nullptr;
}

void empty_cache() {
    for (auto& [key, entry] : cache) XFreePixmap(key.display, entry.pixmap);
    cache.clear();
    cached_pixels = 0;
}

void fill_key(ComposedKey& key, Display* display, const ShapeImage& shape, const PixelBox& clip,
              const std::vector<BackdropCell>& cells) {
    key.display = display;
    key.shape = shape.key;
    key.clip = clip;
    key.cells.clear();
    for (const BackdropCell& cell : cells) {
        CellKey k;
        k.box = cell.box;
        k.kind = cell.source->kind;
        if (k.kind == PaintedBox::Kind::solid) k.pixel = cell.source->pixel;
        if (k.kind == PaintedBox::Kind::composed) k.composed_id = cell.source->composed->id;
        key.cells.push_back(k);
    }
}

// Narrower than this, a run of one colour costs more as a fill than as image bytes.
constexpr int min_fill_run = 64;

// The longest run of equal words in a row: [left, right), empty when shorter than
// min_fill_run.
std::pair<int, int> longest_run(const std::uint32_t* row, int width) {
    int best_left = 0, best_right = 0;
    for (int x = 0; x < width;) {
        int end = x + 1;
        while (end < width && row[end] == row[x]) ++end;
        if (end - x > best_right - best_left) best_left = x, best_right = end;
        x = end;
    }
    if (best_right - best_left < min_fill_run) return {0, 0};
    return {best_left, best_right};
}

// Puts the words into `pixmap`, each long run of one colour in a row (a face's flat middle)
// as a fill instead of image bytes: rows whose runs share their columns go together, the
// parts left and right of the run as one image each.
void put_in_runs(Display* display, Pixmap pixmap, GC gc, XImage* image,
                 const ComposedPixels& pixels) {
    const int width = pixels.box.width(), height = pixels.box.height();
    auto row = [&](int y) { return pixels.words.data() + static_cast<std::size_t>(y) * width; };
    for (int y = 0; y < height;) {
        const std::pair<int, int> run = longest_run(row(y), width);
        int end = y + 1;
        while (end < height && longest_run(row(end), width) == run) ++end;
        const auto rows = static_cast<unsigned>(end - y);
        if (run.second == 0) {
            XPutImage(display, pixmap, gc, image, 0, y, 0, y, static_cast<unsigned>(width), rows);
            y = end;
            continue;
        }
        if (run.first > 0)
            XPutImage(display, pixmap, gc, image, 0, y, 0, y, static_cast<unsigned>(run.first),
                      rows);
        if (run.second < width)
            XPutImage(display, pixmap, gc, image, run.second, y, run.second, y,
                      static_cast<unsigned>(width - run.second), rows);
        for (int top = y; top < end;) {
            const std::uint32_t color = row(top)[run.first];
            int bottom = top + 1;
            while (bottom < end && row(bottom)[run.first] == color) ++bottom;
            XSetForeground(display, gc, color);
            XFillRectangle(display, pixmap, gc, run.first, top,
                           static_cast<unsigned>(run.second - run.first),
                           static_cast<unsigned>(bottom - top));
            top = bottom;
        }
        y = end;
    }
}

// Creates the pixmap holding `pixels`; 0 when the server's deep images do not take our 32-bit
// words.
Pixmap make_pixmap(Display* display, Drawable drawable, GC gc, const ComposedPixels& pixels) {
    const int screen = DefaultScreen(display);
    const int width = pixels.box.width(), height = pixels.box.height();
    auto* data = reinterpret_cast<char*>(const_cast<std::uint32_t*>(pixels.words.data()));
    XImage* image =
        XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                     ZPixmap, 0, data, width, height, 32, 0);
    if (!image) return 0;
    Pixmap pixmap = 0;
    if (image->bits_per_pixel == 32) {
        image->byte_order = host_byte_order;
        pixmap = XCreatePixmap(display, drawable, width, height, DefaultDepth(display, screen));
        put_in_runs(display, pixmap, gc, image, pixels);
    }
    image->data = nullptr;  // the words are not Xlib's to free
    XDestroyImage(image);
    return pixmap;
}

}  // namespace

void compose_over_cells(const ShapeImage& shape, int origin_x, int origin_y, const PixelBox& clip,
                        const std::vector<BackdropCell>& cells, std::uint32_t* out) {
    const int width = clip.width();
    auto shape_row = [&](int y, int x) {
        return shape.pixels.data() + static_cast<std::size_t>(y - origin_y) * shape.image_width +
               (x - origin_x);
    };
    auto out_row = [&](int y, int x) {
        return out + static_cast<std::size_t>(y - clip.top) * width + (x - clip.left);
    };
    for (int y = clip.top; y < clip.bottom; ++y) {
        const std::uint32_t* src = shape_row(y, clip.left);
        std::uint32_t* dst = out_row(y, clip.left);
        for (int i = 0; i < width; ++i) dst[i] = src[i] & 0xFFFFFFu;
    }
    std::vector<std::uint32_t> flat;
    for (const BackdropCell& cell : cells) {
        const PixelBox box = intersect(cell.box, clip);
        if (box.empty()) continue;
        const PaintedBox& source = *cell.source;
        if (source.kind == PaintedBox::Kind::solid) flat.assign(box.width(), source.pixel);
        for (int y = box.top; y < box.bottom; ++y) {
            const std::uint32_t* behind = flat.data();
            if (source.kind == PaintedBox::Kind::composed) {
                const ComposedPixels& c = *source.composed;
                behind = c.words.data() + static_cast<std::size_t>(y - c.box.top) * c.box.width() +
                         (box.left - c.box.left);
            }
            composite_row(shape_row(y, box.left), behind, out_row(y, box.left), box.width());
        }
    }
}

namespace {

// The kept composition of these arguments, made when there is none; null when the display
// cannot take the image.
const ComposedEntry* kept_composition(Display* display, Drawable drawable, const ShapeImage& shape,
                                      int origin_x, int origin_y, const PixelBox& clip,
                                      const std::vector<BackdropCell>& cells) {
    fill_key(scratch_key, display, shape, clip, cells);
    auto found = cache.find(scratch_key);
    if (found != cache.end()) return &found->second;
    auto pixels = std::make_shared<ComposedPixels>();
    pixels->id = next_composed_id();
    pixels->box = clip;
    pixels->words.resize(static_cast<std::size_t>(clip.width()) * clip.height());
    compose_over_cells(shape, origin_x, origin_y, clip, cells, pixels->words.data());
    const Pixmap pixmap = make_pixmap(display, drawable, put_gc(display), *pixels);
    if (!pixmap) return nullptr;
    if (cache.size() >= composed_shape_limit ||
        cached_pixels + pixels->words.size() > composed_pixel_limit)
        empty_cache();
    cached_pixels += pixels->words.size();
    return &cache.emplace(scratch_key, ComposedEntry{pixmap, std::move(pixels)}).first->second;
}

}  // namespace

Pixmap composed_shape_pixmap(Display* display, Drawable drawable, const ShapeImage& shape,
                             int origin_x, int origin_y, const PixelBox& clip,
                             const std::vector<BackdropCell>& cells) {
    if (!copy_gc(display, drawable)) return 0;
    const ComposedEntry* entry =
        kept_composition(display, drawable, shape, origin_x, origin_y, clip, cells);
    return entry ? entry->pixmap : 0;
}

std::shared_ptr<const ComposedPixels> put_composed_shape(Display* display, Drawable drawable,
                                                         const ShapeImage& shape, int origin_x,
                                                         int origin_y, const PixelBox& clip,
                                                         const std::vector<BackdropCell>& cells) {
    GC gc = copy_gc(display, drawable);
    if (!gc) return nullptr;
    const ComposedEntry* entry =
        kept_composition(display, drawable, shape, origin_x, origin_y, clip, cells);
    if (!entry) return nullptr;
    XCopyArea(display, entry->pixmap, drawable, gc, 0, 0, clip.width(), clip.height(), clip.left,
              clip.top);
    return entry->pixels;
}

void clip_composed_copies(Display* display, Drawable drawable, const std::vector<PixelBox>& boxes) {
    GC gc = copy_gc(display, drawable);
    if (!gc) return;
    bool& clipped = std::find_if(displays.begin(), displays.end(), [&](const CacheDisplay& d) {
                        return d.display == display;
                    })->clipped;
    if (boxes.empty()) {
        if (clipped) XSetClipMask(display, gc, None);
        clipped = false;
        return;
    }
    clipped = true;
    std::vector<XRectangle> rectangles;
    rectangles.reserve(boxes.size());
    for (const PixelBox& box : boxes)
        rectangles.push_back({static_cast<short>(box.left), static_cast<short>(box.top),
                              static_cast<unsigned short>(box.width()),
                              static_cast<unsigned short>(box.height())});
    XSetClipRectangles(display, gc, 0, 0, rectangles.data(), static_cast<int>(rectangles.size()),
                       Unsorted);
}

GC composed_copy_gc(Display* display, Drawable drawable) {
    return copy_gc(display, drawable);
}

GC quiet_copy_gc(Display* display, Drawable drawable) {
    if (!copy_gc(display, drawable)) return nullptr;
    return put_gc(display);
}

std::size_t composed_shape_count() {
    return cache.size();
}

void reset_composed_shapes() {
    empty_cache();
}

}  // namespace tilekit

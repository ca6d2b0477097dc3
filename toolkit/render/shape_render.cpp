// SPDX-License-Identifier: MIT
#include "toolkit/render/shape_render.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "toolkit/render/backdrop.h"
#include "toolkit/render/composed_shapes.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shape_raster.h"
#include "toolkit/render/x_error_trap.h"

namespace tilekit {
namespace {

constexpr std::size_t shape_cache_limit = 1024;

// Our words are 0x00RRGGBB in host order; on the usual little-endian host that is LSBFirst.
constexpr int host_byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;

// A rectangle of image pixels, right and bottom exclusive.
struct ImageRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool empty() const { return right <= left || bottom <= top; }
    long long area() const {
        return empty() ? 0 : static_cast<long long>(right - left) * (bottom - top);
    }
};

ImageRect intersect(const ImageRect& a, const ImageRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// A cached shape with what spares a repaint most of its image traffic: the fully opaque block
// in its middle, whose pixels need nothing from the window behind, and within it the columns
// where every row is a single colour, which the server can fill without an image.
struct FlatRows {
    int top = 0;
    int bottom = 0;
    std::uint32_t color = 0;  // 0x00RRGGBB
};

struct CachedShape {
    ShapeImage image;
    ImageRect visible;  // bounds of the pixels that are not wholly transparent
    // Boxes within `visible` that hold every pixel not wholly opaque: all that the shape needs
    // from what lies behind it.
    std::vector<ImageRect> translucent;
    ImageRect core;
    ImageRect flat;               // inside core; empty when too narrow to be worth it
    std::vector<FlatRows> fills;  // the rows of `flat`, equal neighbours merged
    // Above and below `flat`, between the rounded corners: rows that hold one colour each
    // across narrower columns (empty when none). `cap_fills` are their rows.
    ImageRect top_cap;
    ImageRect bottom_cap;
    std::vector<FlatRows> cap_fills;
};

std::uint32_t word_at(const ShapeImage& image, int x, int y) {
    return image.pixels[static_cast<std::size_t>(y) * image.image_width + x];
}

bool opaque(const ShapeImage& image, int x, int y) {
    return word_at(image, x, y) >> 24 == 255;
}

// Outside these bounds the image is wholly transparent: it leaves the window as it is, so
// those pixels are neither read back nor written.
ImageRect visible_bounds(const ShapeImage& image) {
    ImageRect bounds{image.image_width, image.image_height, 0, 0};
    for (int y = 0; y < image.image_height; ++y) {
        for (int x = 0; x < image.image_width; ++x) {
            if (word_at(image, x, y) >> 24 == 0) continue;
            bounds.left = std::min(bounds.left, x);
            bounds.right = std::max(bounds.right, x + 1);
            bounds.top = std::min(bounds.top, y);
            bounds.bottom = y + 1;
        }
    }
    return bounds.empty() ? ImageRect{} : bounds;
}

// The opaque run through the middle of the centre row, grown up and down over every row that
// is opaque across the same columns.
ImageRect opaque_core(const ShapeImage& image) {
    const int cx = image.image_width / 2, cy = image.image_height / 2;
    if (image.pixels.empty() || !opaque(image, cx, cy)) return {};
    ImageRect core{cx, cy, cx + 1, cy + 1};
    while (core.left > 0 && opaque(image, core.left - 1, cy)) --core.left;
    while (core.right < image.image_width && opaque(image, core.right, cy)) ++core.right;
    auto row_opaque = [&](int y) {
        for (int x = core.left; x < core.right; ++x)
            if (!opaque(image, x, y)) return false;
        return true;
    };
    while (core.top > 0 && row_opaque(core.top - 1)) --core.top;
    while (core.bottom < image.image_height && row_opaque(core.bottom)) ++core.bottom;
    return core;
}

// The rows of `visible`, each with the run of opaque pixels through the centre column (empty
// when that pixel is not opaque), grouped into runs of rows without such a run, with the
// widest one and with any other; a group keeps only the columns opaque in all its rows. What
// lies left and right of those columns, and every row of a group without them, is translucent.
std::vector<ImageRect> translucent_cover(const ShapeImage& image, const ImageRect& visible) {
    std::vector<ImageRect> cover;
    if (visible.empty()) return cover;
    const int cx = std::clamp(image.image_width / 2, visible.left, visible.right - 1);
    struct Span {
        int left = 0, right = 0;  // empty when equal
    };
    std::vector<Span> spans(static_cast<std::size_t>(visible.bottom - visible.top));
    int widest = 0;
    for (int y = visible.top; y < visible.bottom; ++y) {
        Span& span = spans[static_cast<std::size_t>(y - visible.top)];
        if (!opaque(image, cx, y)) continue;
        span = {cx, cx + 1};
        while (span.left > visible.left && opaque(image, span.left - 1, y)) --span.left;
        while (span.right < visible.right && opaque(image, span.right, y)) ++span.right;
        widest = std::max(widest, span.right - span.left);
    }
    enum Kind { none, full, partial };
    auto kind_of = [&](const Span& span) {
        const int width = span.right - span.left;
        return width == 0 ? none : width == widest ? full : partial;
    };
    for (int top = visible.top; top < visible.bottom;) {
        const Kind kind = kind_of(spans[static_cast<std::size_t>(top - visible.top)]);
        Span kept{visible.left, visible.right};
        int bottom = top;
        for (; bottom < visible.bottom; ++bottom) {
            const Span& span = spans[static_cast<std::size_t>(bottom - visible.top)];
            if (kind_of(span) != kind) break;
            kept = {std::max(kept.left, span.left), std::min(kept.right, span.right)};
        }
        if (kind == none || kept.right <= kept.left) {
            cover.push_back({visible.left, top, visible.right, bottom});
        } else {
            cover.push_back({visible.left, top, kept.left, bottom});
            cover.push_back({kept.right, top, visible.right, bottom});
        }
        top = bottom;
    }
    std::erase_if(cover, [](const ImageRect& r) { return r.empty(); });
    return cover;
}

// Narrower than this, filling rows costs more requests than the image bytes it saves.
constexpr int min_flat_width = 32;

// The columns of `core` around its centre where each row holds one colour (the gradient
// between the border columns), and those rows.
ImageRect flat_block(const ShapeImage& image, const ImageRect& core, std::vector<FlatRows>& fills) {
    if (core.empty()) return {};
    const int cx = (core.left + core.right) / 2;
    int left = core.left, right = core.right;
    for (int y = core.top; y < core.bottom; ++y) {
        const std::uint32_t color = word_at(image, cx, y);
        int l = cx, r = cx + 1;
        while (l > left && word_at(image, l - 1, y) == color) --l;
        while (r < right && word_at(image, r, y) == color) ++r;
        left = l;
        right = r;
    }
    if (right - left < min_flat_width) return {};
    for (int y = core.top; y < core.bottom; ++y) {
        const std::uint32_t color = word_at(image, cx, y) & 0xFFFFFFu;
        if (!fills.empty() && fills.back().color == color) {
            fills.back().bottom = y + 1;
        } else {
            fills.push_back({y, y + 1, color});
        }
    }
    return {left, core.top, right, core.bottom};
}

// The rows next to `flat`, going up (step -1) or down (1), that are opaque and one colour
// across the columns between the rounded corners, with their colours added to `fills`.
ImageRect flat_cap(const ShapeImage& image, const ImageRect& flat, int step,
                   std::vector<FlatRows>& fills) {
    const ShapeKey& key = image.key;
    const int left = std::max(flat.left, image.margin + key.radius + 1);
    const int right = std::min(flat.right, image.margin + key.width - key.radius - 1);
    if (flat.empty() || right - left < min_flat_width) return {};
    auto flat_row = [&](int y) {
        if (y < 0 || y >= image.image_height) return false;
        const std::uint32_t color = word_at(image, left, y);
        if (color >> 24 != 255) return false;
        for (int x = left; x < right; ++x)
            if (word_at(image, x, y) != color) return false;
        return true;
    };
    int first = step < 0 ? flat.top : flat.bottom - 1;  // the row beyond which it grows
    while (flat_row(first + step)) first += step;
    const ImageRect cap = step < 0 ? ImageRect{left, first, right, flat.top}
                                   : ImageRect{left, flat.bottom, right, first + 1};
    for (int y = cap.top; y < cap.bottom; ++y) {
        const std::uint32_t color = word_at(image, left, y) & 0xFFFFFFu;
        if (!fills.empty() && fills.back().color == color && fills.back().bottom == y)
            fills.back().bottom = y + 1;
        else
            fills.push_back({y, y + 1, color});
    }
    return cap.empty() ? ImageRect{} : cap;
}

using ShapeCache = std::unordered_map<ShapeKey, CachedShape, ShapeKeyHash>;

ShapeCache& shape_cache() {
    static ShapeCache cache;
    return cache;
}

const CachedShape* cached_shape(const ShapeKey& key) {
    ShapeCache& cache = shape_cache();
    auto found = cache.find(key);
    if (found != cache.end()) return &found->second;
    CachedShape entry;
    entry.image = rasterize_shape(key);
    if (entry.image.pixels.empty()) return nullptr;
    entry.visible = visible_bounds(entry.image);
    entry.translucent = translucent_cover(entry.image, entry.visible);
    entry.core = opaque_core(entry.image);
    entry.flat = flat_block(entry.image, entry.core, entry.fills);
    entry.top_cap = flat_cap(entry.image, entry.flat, -1, entry.cap_fills);
    entry.bottom_cap = flat_cap(entry.image, entry.flat, 1, entry.cap_fills);
    if (cache.size() > shape_cache_limit) cache.clear();
    return &cache.emplace(key, std::move(entry)).first->second;
}

// A read-back larger than this, most of it behind the opaque core, is made of the bands
// around the core instead: the server answers a few small images far faster than one large
// one, and the core's pixels would be thrown away.
constexpr long long banded_read_back_pixels = 1 << 16;

// The shape over `window`, an image read back at (src_x, src_y) of the shape image, into `out`
// whose rows are `out_stride` words apart.
void composite_into(const ShapeImage& shape, int src_x, int src_y, XImage* window,
                    std::uint32_t* out, std::size_t out_stride);

// Up to four rectangles that cover `outer` less `inner` (which lies inside it).
std::vector<ImageRect> around(const ImageRect& outer, const ImageRect& inner) {
    std::vector<ImageRect> parts = {
        {outer.left, outer.top, outer.right, inner.top},
        {outer.left, inner.bottom, outer.right, outer.bottom},
        {outer.left, inner.top, inner.left, inner.bottom},
        {inner.right, inner.top, outer.right, inner.bottom},
    };
    std::erase_if(parts, [](const ImageRect& r) { return r.empty(); });
    return parts;
}

// Composes `clip` (image coordinates; the image's origin lies at drawable position origin)
// into `out` from the bands around `core`, each read back by itself, and the core copied
// straight from the shape except for `flat`, which is filled instead. False when a read-back
// fails.
bool composite_banded(Display* display, Drawable drawable, const ShapeImage& shape,
                      const ImageRect& clip, const ImageRect& core, const ImageRect& flat,
                      long long origin_x, long long origin_y, std::uint32_t* out) {
    const std::size_t stride = static_cast<std::size_t>(clip.right - clip.left);
    for (const ImageRect& band : around(clip, core)) {
        XImage* window = get_image_or_null(
            display, drawable, static_cast<int>(origin_x + band.left),
            static_cast<int>(origin_y + band.top), static_cast<unsigned>(band.right - band.left),
            static_cast<unsigned>(band.bottom - band.top), AllPlanes, ZPixmap);
        if (!window) return false;
        composite_into(
            shape, band.left, band.top, window,
            out + static_cast<std::size_t>(band.top - clip.top) * stride + (band.left - clip.left),
            stride);
        XDestroyImage(window);
    }
    for (int y = core.top; y < core.bottom; ++y) {
        const std::uint32_t* src =
            shape.pixels.data() + static_cast<std::size_t>(y) * shape.image_width;
        std::uint32_t* dst = out + static_cast<std::size_t>(y - clip.top) * stride - clip.left;
        for (int x = core.left; x < core.right; ++x) {
            if (x == flat.left && flat.right > flat.left) x = flat.right;  // filled, not sent
            if (x < core.right) dst[x] = src[x] & 0xFFFFFFu;
        }
    }
    return true;
}

// Fills the rows of `flat` (image coordinates) that `cached` holds, each in its colour. The
// GC's foreground is put back afterwards.
void fill_flat_rows(Display* display, Drawable drawable, GC gc, const CachedShape& cached,
                    const ImageRect& flat, long long origin_x, long long origin_y) {
    XGCValues saved;
    const bool restore = XGetGCValues(display, gc, GCForeground, &saved);
    for (const FlatRows& rows : cached.fills) {
        const int top = std::max(rows.top, flat.top), bottom = std::min(rows.bottom, flat.bottom);
        if (bottom <= top) continue;
        XSetForeground(display, gc, rows.color);
        XFillRectangle(display, drawable, gc, static_cast<int>(origin_x + flat.left),
                       static_cast<int>(origin_y + top),
                       static_cast<unsigned>(flat.right - flat.left),
                       static_cast<unsigned>(bottom - top));
    }
    if (restore) XSetForeground(display, gc, saved.foreground);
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

// Puts the parts `regions` (positions within the words) of a width x height block of words
// whose top-left corner goes to (x, y).
bool put_regions(Display* display, Drawable drawable, GC gc, std::uint32_t* words, int width,
                 int height, int x, int y, const std::vector<ImageRect>& regions) {
    int screen = DefaultScreen(display);
    XImage* image =
        XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                     ZPixmap, 0, reinterpret_cast<char*>(words), width, height, 32, 0);
    if (!image) return false;
    // A server whose deep pixmaps are packed 24-bit cannot take our 32-bit words.
    bool fits = image->bits_per_pixel == 32;
    if (fits) {
        image->byte_order = host_byte_order;
        for (const ImageRect& r : regions)
            XPutImage(display, drawable, gc, image, r.left, r.top, x + r.left, y + r.top,
                      static_cast<unsigned>(r.right - r.left),
                      static_cast<unsigned>(r.bottom - r.top));
    }
    image->data = nullptr;  // the words are not Xlib's to free
    XDestroyImage(image);
    return fits;
}

bool put_words(Display* display, Drawable drawable, GC gc, std::uint32_t* words, int width,
               int height, int x, int y) {
    return put_regions(display, drawable, gc, words, width, height, x, y, {{0, 0, width, height}});
}

// Where a shape's image lands on a drawable: its top-left pixel at (origin_x, origin_y), and
// the part of it inside the drawable that is not wholly transparent, in image coordinates.
struct Placement {
    long long origin_x = 0;
    long long origin_y = 0;
    ImageRect clip;
};

Placement place(const CachedShape& cached, int left, int top, long long drawable_width,
                long long drawable_height) {
    const ShapeImage& shape = cached.image;
    Placement p;
    p.origin_x = static_cast<long long>(left) - shape.margin;
    p.origin_y = static_cast<long long>(top) - shape.margin;
    const long long x0 = std::max(p.origin_x, 0LL);
    const long long y0 = std::max(p.origin_y, 0LL);
    const long long x1 = std::min(drawable_width, p.origin_x + shape.image_width);
    const long long y1 = std::min(drawable_height, p.origin_y + shape.image_height);
    if (x1 <= x0 || y1 <= y0) return p;
    // X sizes are 16-bit and the image is at most 32767 wide, so all of these fit an int.
    p.clip = intersect({static_cast<int>(x0 - p.origin_x), static_cast<int>(y0 - p.origin_y),
                        static_cast<int>(x1 - p.origin_x), static_cast<int>(y1 - p.origin_y)},
                       cached.visible);
    return p;
}

// The drawable pixels of `rect`, given in image coordinates.
PixelBox on_drawable(const Placement& p, const ImageRect& rect) {
    return {static_cast<int>(p.origin_x + rect.left), static_cast<int>(p.origin_y + rect.top),
            static_cast<int>(p.origin_x + rect.right), static_cast<int>(p.origin_y + rect.bottom)};
}

// Composes the shape over the pixels read back from the drawable and puts the result there.
// `filled_rows` tells whether the last request was a row fill, which Xlib may extend.
bool compose_over_read_back(Display* display, Drawable drawable, GC gc, const CachedShape& cached,
                            const Placement& p, bool& filled_rows) {
    filled_rows = false;
    const ShapeImage* shape = &cached.image;
    const ImageRect& clip = p.clip;
    const int clip_width = clip.right - clip.left, clip_height = clip.bottom - clip.top;
    const PixelBox target = on_drawable(p, clip);

    std::uint32_t* out = result_buffer(static_cast<std::size_t>(clip_width) * clip_height);
    const ImageRect core = intersect(clip, cached.core);
    const bool banded = clip.area() > banded_read_back_pixels && 2 * core.area() > clip.area();
    XImage* window = nullptr;
    bool read_back = false;
    // The single-coloured rows of a banded core are filled rather than sent as image.
    const ImageRect flat = banded ? intersect(core, cached.flat) : ImageRect{};
    if (banded) {
        read_back = composite_banded(display, drawable, *shape, clip, core, flat, p.origin_x,
                                     p.origin_y, out);
    } else {
        window = get_image_or_null(display, drawable, target.left, target.top, clip_width,
                                   clip_height, AllPlanes, ZPixmap);
        read_back = window != nullptr;
    }
    if (!read_back) {
        // The pixels behind cannot be read (the window is partly off the screen, for one):
        // assume the backdrop colour instead.
        std::vector<std::uint32_t> words = rasterize_opaque(shape->key);
        if (words.empty()) return false;
        return put_words(display, drawable, gc, words.data(), shape->image_width,
                         shape->image_height, static_cast<int>(p.origin_x),
                         static_cast<int>(p.origin_y));
    }
    if (window) {
        composite_shape_over(*shape, clip.left, clip.top, window, out);
        XDestroyImage(window);
    }
    if (flat.empty())
        return put_words(display, drawable, gc, out, clip_width, clip_height, target.left,
                         target.top);
    std::vector<ImageRect> parts = around(clip, flat);
    for (ImageRect& part : parts)
        part = {part.left - clip.left, part.top - clip.top, part.right - clip.left,
                part.bottom - clip.top};
    if (!put_regions(display, drawable, gc, out, clip_width, clip_height, target.left, target.top,
                     parts))
        return false;
    fill_flat_rows(display, drawable, gc, cached, flat, p.origin_x, p.origin_y);
    filled_rows = true;
    return true;
}

// The known pixels behind every translucent part of the placed shape inside `part` (on the
// drawable); false when any of them is unknown.
bool known_backdrop(const CachedShape& cached, const Placement& p, const FrameBackdrop& frame,
                    const PixelBox& part, std::vector<BackdropCell>& cells) {
    static std::vector<PixelBox> boxes;  // reused: a frame resolves a dozen shapes
    const PaintLog& log = frame.log;
    boxes.clear();
    for (const ImageRect& rect : cached.translucent) {
        const PixelBox box = intersect(on_drawable(p, intersect(rect, p.clip)), part);
        if (box.empty()) continue;
        if (frame.clip.empty()) {
            boxes.push_back(box);
            continue;
        }
        // Pixels the frame does not draw need nothing behind them.
        for (const PixelBox& drawn : frame.clip) {
            const PixelBox inside = intersect(box, drawn);
            if (!inside.empty()) boxes.push_back(inside);
        }
    }
    cells.clear();
    return log.resolve(boxes, cells);
}

// Up to four boxes that cover `outer` less `inner` (which lies inside it).
std::vector<PixelBox> boxes_around(const PixelBox& outer, const PixelBox& inner) {
    std::vector<PixelBox> parts = {
        {outer.left, outer.top, outer.right, inner.top},
        {outer.left, inner.bottom, outer.right, outer.bottom},
        {outer.left, inner.top, inner.left, inner.bottom},
        {inner.right, inner.top, outer.right, inner.bottom},
    };
    std::erase_if(parts, [](const PixelBox& box) { return box.empty(); });
    return parts;
}

// `part` (on the drawable) cut into what lies in the shape's flat rows, the middle and its
// caps, and the rest.
void split_flat(const CachedShape& cached, const Placement& p, const PixelBox& part,
                std::vector<PixelBox>& flat_parts, std::vector<PixelBox>& rest) {
    const ImageRect blocks[] = {cached.top_cap, cached.flat, cached.bottom_cap};
    int top = part.top;  // what is left of the part starts here
    for (const ImageRect& block : blocks) {
        if (block.empty()) continue;
        const PixelBox on = on_drawable(p, block);
        if (on.top > top) {
            const PixelBox above{part.left, top, part.right, std::min(on.top, part.bottom)};
            if (!above.empty()) rest.push_back(above);
        }
        const PixelBox slice{part.left, std::max(top, on.top), part.right,
                             std::min(part.bottom, on.bottom)};
        if (slice.empty()) {
            top = std::max(top, on.bottom);
            continue;
        }
        const PixelBox middle = intersect(slice, on);
        if (middle.empty()) {
            rest.push_back(slice);
        } else {
            flat_parts.push_back(middle);
            for (const PixelBox& side : boxes_around(slice, middle)) rest.push_back(side);
        }
        top = slice.bottom;
    }
    if (top < part.bottom) rest.push_back({part.left, top, part.right, part.bottom});
}

// The shape's middle column through its flat rows and their caps, on the drawable: a tile of
// their colours, one pixel wide.
PixelBox flat_column(const CachedShape& cached, const Placement& p) {
    PixelBox column;
    for (const ImageRect& block : {cached.top_cap, cached.flat, cached.bottom_cap})
        if (!block.empty()) column = bounding(column, on_drawable(p, block));
    const int x = static_cast<int>(p.origin_x) + cached.image.image_width / 2;
    return {x, column.top, x + 1, column.bottom};
}

// Fills `parts` (on the drawable, inside the shape's flat rows) in the colours of their rows,
// in one request, tiled with the shape's middle column, and tells the frame what they hold. The
// GC's fill style is put back; false when the column cannot be had.
bool fill_flat_parts(Display* display, Drawable drawable, GC gc, const CachedShape& cached,
                     const Placement& p, const std::vector<PixelBox>& parts, FrameBackdrop& frame) {
    if (parts.empty()) return true;
    const PixelBox column = flat_column(cached, p);
    const Pixmap tile =
        composed_shape_pixmap(display, drawable, cached.image, static_cast<int>(p.origin_x),
                              static_cast<int>(p.origin_y), column, {});
    if (!tile) return false;
    std::vector<XRectangle> rectangles;
    for (const PixelBox& part : parts)
        rectangles.push_back({static_cast<short>(part.left), static_cast<short>(part.top),
                              static_cast<unsigned short>(part.width()),
                              static_cast<unsigned short>(part.height())});
    XGCValues saved;
    const bool restore = XGetGCValues(display, gc, GCFillStyle, &saved);
    XGCValues tiled;
    tiled.fill_style = FillTiled;
    tiled.tile = tile;
    tiled.ts_x_origin = column.left;
    tiled.ts_y_origin = column.top;
    XChangeGC(display, gc, GCFillStyle | GCTile | GCTileStipXOrigin | GCTileStipYOrigin, &tiled);
    XFillRectangles(display, drawable, gc, rectangles.data(), static_cast<int>(rectangles.size()));
    XSetFillStyle(display, gc, restore ? saved.fill_style : FillSolid);
    std::vector<FlatRows> all_rows = cached.fills;
    all_rows.insert(all_rows.end(), cached.cap_fills.begin(), cached.cap_fills.end());
    for (const FlatRows& rows : all_rows) {
        const int top = static_cast<int>(p.origin_y + rows.top);
        const int bottom = static_cast<int>(p.origin_y + rows.bottom);
        for (const PixelBox& part : parts) {
            const PixelBox band = intersect(part, {part.left, top, part.right, bottom});
            if (!band.empty())
                record_painted(frame, {PaintedBox::Kind::solid, band, rows.color, nullptr});
        }
    }
    return true;
}

// Whether this part of this shape was drawn in one of the last frames; it is noted for the next.
bool met_again(const CachedShape& cached, const PixelBox& part) {
    constexpr std::size_t remembered = 16;
    static std::vector<std::pair<const CachedShape*, PixelBox>> recent;  // oldest first
    const auto found = std::find_if(recent.begin(), recent.end(), [&](const auto& seen) {
        return seen.first == &cached && seen.second == part;
    });
    if (found != recent.end()) return true;
    if (recent.size() == remembered) recent.erase(recent.begin());
    recent.emplace_back(&cached, part);
    return false;
}

// More parts than this go as one composition of their bounds.
constexpr std::size_t composed_parts = 32;

// A GC that puts images as they are; the composed shapes are copied with a GC of their own,
// which gives the same pixels only then.
bool copies_plainly(Display* display, GC gc) {
    XGCValues values;
    if (!XGetGCValues(display, gc, GCFunction | GCPlaneMask, &values)) return false;
    return values.function == GXcopy && (values.plane_mask & 0xFFFFFFu) == 0xFFFFFFu;
}

// The shape as one step of the frame painted on `drawable`, whose size is known: composed on
// the client where the frame knows every pixel behind it, else over the pixels read back.
bool render_in_frame(Display* display, Drawable drawable, GC gc, const CachedShape& cached,
                     int left, int top, FrameBackdrop& frame) {
    catch_up(frame, NextRequest(display));
    const Placement p = place(cached, left, top, frame.width, frame.height);

    if (p.clip.empty()) return true;
    // Only the parts the frame draws are composed, each by itself (the same parts come again
    // and again, and find their compositions kept); the copies are clipped to them as well.
    const PixelBox whole = on_drawable(p, p.clip);
    std::vector<PixelBox> parts;
    if (frame.clip.empty()) parts.push_back(whole);
    for (const PixelBox& box : frame.clip) {
        const PixelBox part = intersect(whole, box);
        if (!part.empty()) parts.push_back(part);
    }
    if (parts.empty()) {
        catch_up(frame, NextRequest(display));
        return true;
    }
    if (parts.size() > composed_parts) {
        PixelBox all;
        for (const PixelBox& part : parts) all = bounding(all, part);
        parts = {all};
    }
    // Where a frame draws only some parts, the shape's flat middle in a part met for the first
    // time is filled row by row: parts that change from frame to frame would each be a new
    // composition. A part that comes again is composed whole, and then copied from the kept
    // composition, which costs the server less than the tiled fill.
    std::vector<PixelBox> flat_parts, composed;
    for (const PixelBox& part : parts) {
        if (frame.clip.empty() || met_again(cached, part))
            composed.push_back(part);
        else
            split_flat(cached, p, part, flat_parts, composed);
    }
    static std::vector<BackdropCell> cells;  // reused: a frame resolves a dozen shapes
    bool known = backdrop_knowledge_switch() && copies_plainly(display, gc);
    for (std::size_t i = 0; known && i < composed.size(); ++i)
        known = known_backdrop(cached, p, frame, composed[i], cells);
    if (known && !fill_flat_parts(display, drawable, gc, cached, p, flat_parts, frame)) {
        // No tile: the flat parts are composed as well.
        composed.insert(composed.end(), flat_parts.begin(), flat_parts.end());
        flat_parts.clear();
    }
    if (known) {
        for (const PixelBox& part : composed) {
            // Resolved again: the parts recorded before it moved the frame's steps, which the
            // cells point at (the parts do not meet, so the cells are the same).
            known_backdrop(cached, p, frame, part, cells);
            std::shared_ptr<const ComposedPixels> pixels =
                put_composed_shape(display, drawable, cached.image, static_cast<int>(p.origin_x),
                                   static_cast<int>(p.origin_y), part, cells);
            if (!pixels) {
                close_step(frame, false);
                return false;
            }
            record_painted(frame, {PaintedBox::Kind::composed, part, 0, std::move(pixels)});
        }
        close_step(frame, composed.empty() && !flat_parts.empty());
        return true;
    }
    bool filled_rows = false;
    const bool drawn = compose_over_read_back(display, drawable, gc, cached, p, filled_rows);
    close_step(frame, filled_rows);
    // The image may also have gone out whole, unclipped, composed onto the backdrop colour.
    const ShapeImage& shape = cached.image;
    if (drawn)
        record_painted(frame,
                       {PaintedBox::Kind::unknown,
                        on_drawable(p, {0, 0, shape.image_width, shape.image_height}), 0, nullptr});
    return drawn;
}

// The shape outside any frame: over the pixels read back from a drawable of unknown size.
bool render_alone(Display* display, Drawable drawable, GC gc, const CachedShape& cached, int left,
                  int top, bool& filled_rows) {
    filled_rows = false;
    Window root;
    int drawable_x, drawable_y;
    unsigned drawable_width, drawable_height, border, depth;
    if (!XGetGeometry(display, drawable, &root, &drawable_x, &drawable_y, &drawable_width,
                      &drawable_height, &border, &depth))
        return false;
    const Placement p = place(cached, left, top, drawable_width, drawable_height);
    if (p.clip.empty()) return true;
    return compose_over_read_back(display, drawable, gc, cached, p, filled_rows);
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
    const CachedShape* cached = cached_shape(key);
    if (!cached) return false;

    if (FrameBackdrop* frame = frame_backdrop(display, drawable))
        return render_in_frame(display, drawable, gc, *cached, left, top, *frame);
    // A frame painted elsewhere on the display: these requests do not touch its drawable.
    FrameBackdrop* elsewhere = frame_backdrop_on(display);
    const unsigned long first_request = NextRequest(display);
    bool filled_rows = false;
    const bool drawn = render_alone(display, drawable, gc, *cached, left, top, filled_rows);
    if (elsewhere) account_step(*elsewhere, first_request, filled_rows);
    return drawn;
}

void composite_shape_over(const ShapeImage& shape, int src_x, int src_y, XImage* window,
                          std::uint32_t* out) {
    composite_into(shape, src_x, src_y, window, out, static_cast<std::size_t>(window->width));
}

namespace {

void composite_into(const ShapeImage& shape, int src_x, int src_y, XImage* window,
                    std::uint32_t* out, std::size_t out_stride) {
    const int width = window->width, height = window->height;
    const bool direct = window->bits_per_pixel == 32 && window->byte_order == host_byte_order;
    for (int r = 0; r < height; ++r) {
        const std::uint32_t* src =
            shape.pixels.data() + static_cast<std::size_t>(src_y + r) * shape.image_width + src_x;
        std::uint32_t* dst = out + static_cast<std::size_t>(r) * out_stride;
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

}  // namespace

std::size_t shape_cache_size() {
    return shape_cache().size();
}

void reset_shape_cache() {
    shape_cache().clear();
    reset_composed_shapes();
}

}  // namespace tilekit

// SPDX-License-Identifier: MIT
// Floor plans as users have them: every kind of PNG (grey, palette, alpha, transparency
// chunks, 1 to 16 bits, interlaced) and JPEG (colour, grey, progressive, CMYK), each made here
// by libpng or libjpeg and decoded back; the size limit; and files that are not plans, cut
// short or damaged, which are errors and never a crash.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>  // before jpeglib.h

#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/image/floor_plan.h"
#include "tests/support/files.h"

namespace {

namespace ts = testing_support;
using airplot::RgbImage;
using Bytes = std::vector<std::uint8_t>;

// The test picture: an "F" on a ground, 7 x 5, so that a flip or a shift shows.
constexpr int kWidth = 7, kHeight = 5;
// Encodes small pictures in memory with libpng and libjpeg, decodes them as floor plans and
// compares the resulting RGB pixels with the colours that went in. The same in_f test picks the
// colour when a picture is drawn and when it is checked, so the expected image needs no copy of
// its own. A Samples function supplies the values, make_png or make_jpeg turns them into file
// bytes, and rgb_at packs a decoded pixel for comparison. Other tests alter those bytes or the
// limits and expect an error text together with an emptied plan. The last one sends the bytes
// through real files and a pipe.
bool in_f(int x, int y) {
    return (x == 1 && y >= 0) || (y == 0 && x >= 1 && x <= 5) || (y == 2 && x >= 1 && x <= 4);
}

// A picture's samples: `channels` values (0 .. 2^depth - 1) per pixel.
using Samples = std::function<std::vector<int>(int x, int y)>;

// libpng calls this for successive pieces of the file, so it appends. The io pointer is the Bytes
// that make_png registered with png_set_write_fn.
void png_write_bytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// The two transparency fields belong to different colour types: palette_alpha goes with a palette,
// transparent with grey or RGB. Both end up in the same tRNS chunk, so a kind sets at most one of
// them.
struct PngKind {
    int colour_type;
    int depth;
    bool interlaced = false;
    std::vector<png_color> palette = {};
    // It may be shorter than the palette, and entries without a value are opaque: {0} makes just
    // entry 0 transparent.
    std::vector<png_byte> palette_alpha = {};      // tRNS of a palette
    // The members are index, red, green, blue and grey in that order, so {0, 0, 0, 0, 50} names
    // grey 50 and {0, 0, 0, 255, 0} names blue.
    std::optional<png_color_16> transparent = {};  // tRNS of grey or RGB
};

// A palette pixel is one sample, the index of its entry, although it stands for three colour
// values. The default branch serves RGB with alpha.
int channels_of(int colour_type) {
    switch (colour_type) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE:
            return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        default:
            return 4;
    }
}

// A PNG file written by libpng from `samples`, packed at the kind's depth.
Bytes make_png(const PngKind& kind, int width, int height, const Samples& samples) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to here. ADD_FAILURE is used because the fatal
    // ASSERT macros need a function returning void; the empty result then fails to decode in the
    // caller.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng could not write the fixture";
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, png_write_bytes, nullptr);
    // The header is set first because the palette and transparency calls below depend on its
    // colour type and depth.
    png_set_IHDR(png, info, width, height, kind.depth, kind.colour_type,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!kind.palette.empty())
        png_set_PLTE(png, info, kind.palette.data(), static_cast<int>(kind.palette.size()));
    if (!kind.palette_alpha.empty())
        png_set_tRNS(png, info, kind.palette_alpha.data(),
                     static_cast<int>(kind.palette_alpha.size()), nullptr);
    if (kind.transparent) {
        png_color_16 colour = *kind.transparent;
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    // This writes the chunks that precede the pixels, so a palette or transparency set after it
    // would come too late for the file.
    png_write_info(png, info);
    const int channels = channels_of(kind.colour_type);
    std::vector<Bytes> rows;
    for (int y = 0; y < height; ++y) {
        // A row takes whole bytes, rounded up: 7 pixels at 1 bit need 1 byte, at 2 bits 14 bits or
        // 2 bytes, at 4 bits 28 bits or 4 bytes. The bytes start at zero, which the |= below
        // relies on.
        Bytes row((static_cast<std::size_t>(width) * channels * kind.depth + 7) / 8);
        // The position in bits within this row. It starts over for each row, since PNG rows begin
        // on a byte boundary.
        std::size_t bit = 0;
        for (int x = 0; x < width; ++x)
            for (const int value : samples(x, y)) {
                if (kind.depth == 16) {
                    // PNG stores 16-bit samples with the high byte first.
                    row[bit / 8] = static_cast<std::uint8_t>(value >> 8);
                    row[bit / 8 + 1] = static_cast<std::uint8_t>(value);
                } else {
                    // The leftmost pixel takes the highest bits. At depth 2 the second pixel has
                    // bit = 2 and is shifted by 8 - 2 - 2 = 4, into bits 5 and 4. At depth 8 the
                    // shift is 0.
                    row[bit / 8] |= static_cast<std::uint8_t>(value << (8 - kind.depth - bit % 8));
                }
                bit += static_cast<std::size_t>(kind.depth);
            }
        rows.push_back(std::move(row));
    }
    // All rows are kept and handed over together because interlaced writing goes through the
    // picture in several passes. The pointers stay valid as long as rows is left unchanged.
    std::vector<png_bytep> pointers;
    for (Bytes& row : rows) pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The component count must match the colour space: 3 for RGB, 1 for grey, 4 for CMYK. It is also
// how many values per pixel make_jpeg takes from its samples.
struct JpegKind {
    J_COLOR_SPACE space;
    int components;
    bool progressive = false;
};

// A JPEG file written by libjpeg at quality 95 from 8-bit `samples`.
Bytes make_jpeg(const JpegKind& kind, int width, int height, const Samples& samples) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler has to be in place before jpeg_create_compress, which already reports its
    // own errors through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself and may replace it as the file grows.
    // The pointer and size are final after jpeg_finish_compress, and the memory is then the
    // caller's to free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = kind.components;
    info.in_color_space = kind.space;
    // The defaults depend on the input colour space, so that is set above. They also overwrite the
    // quality and the scan layout, so both of those calls must follow.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    if (kind.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    Bytes row(static_cast<std::size_t>(width) * kind.components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::vector<int> values = samples(x, y);
            // The sample function must return at least this many values; further ones would be
            // ignored.
            for (int c = 0; c < kind.components; ++c)
                row[static_cast<std::size_t>(x * kind.components + c)] =
                    static_cast<std::uint8_t>(values[static_cast<std::size_t>(c)]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The copy has to be made before the free. jpeg_destroy_compress releases libjpeg's own memory
    // but not this buffer.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Packs the three bytes as 0xRRGGBB, so that expectations can be written as hex colours and a
// mismatch shows the whole pixel.
std::uint32_t rgb_at(const RgbImage& image, int x, int y) {
    const std::uint8_t* p = image.at(x, y);
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

// `f` where the F is, `ground` elsewhere: the samples of one kind.
Samples f_on(std::vector<int> f, std::vector<int> ground) {
    // Both vectors are captured by value, because the function is stored in a case table and runs
    // long after the arguments of this call are gone.
    return [=](int x, int y) { return in_f(x, y) ? f : ground; };
}

TEST(FloorPlan, EveryKindOfPng) {
    // The indexes matter to the cases below: entry 0 is blue and entry 1 red, so f_on({1}, {0})
    // draws a red F on blue.
    const std::vector<png_color> red_blue = {{0, 0, 255}, {255, 0, 0}};
    const std::vector<png_color> red_blue_green = {{0, 0, 255}, {255, 0, 0}, {0, 255, 0}};
    struct Case {
        const char* what;
        PngKind kind;
        Samples samples;
        std::uint32_t f, ground;
    };
    // Low depths are stretched to 0 .. 255: 2 of 3 becomes 170 (0xaa), 5 of 15 becomes 85 (0x55).
    // The 16-bit samples repeat their high byte, as in 0x1212, so cutting and scaling give the
    // same 0x12. Alpha is blended over white: black at 128 leaves 255 - 128 = 127, or 0x7f, and a
    // fully transparent pixel is white whatever its colour.
    const Case cases[] = {
        {"RGB", {PNG_COLOR_TYPE_RGB, 8}, f_on({255, 0, 0}, {0, 0, 255}), 0xff0000, 0x0000ff},
        {"RGB, 16 bits",
         {PNG_COLOR_TYPE_RGB, 16},
         f_on({0xffff, 0x8080, 0}, {0, 0x1212, 0xfefe}),
         0xff8000,
         0x0012fe},
        {"RGBA: transparent over white, half over white",
         {PNG_COLOR_TYPE_RGB_ALPHA, 8},
         f_on({255, 0, 0, 255}, {0, 0, 0, 128}),
         0xff0000,
         0x7f7f7f},
        {"RGBA, 16 bits",
         {PNG_COLOR_TYPE_RGB_ALPHA, 16},
         f_on({0, 0xffff, 0, 0xffff}, {0x3333, 0, 0, 0}),
         0x00ff00,
         0xffffff},
        {"grey", {PNG_COLOR_TYPE_GRAY, 8}, f_on({200}, {50}), 0xc8c8c8, 0x323232},
        {"grey, 1 bit", {PNG_COLOR_TYPE_GRAY, 1}, f_on({0}, {1}), 0x000000, 0xffffff},
        {"grey, 2 bits", {PNG_COLOR_TYPE_GRAY, 2}, f_on({2}, {1}), 0xaaaaaa, 0x555555},
        {"grey, 4 bits", {PNG_COLOR_TYPE_GRAY, 4}, f_on({15}, {5}), 0xffffff, 0x555555},
        {"grey, 16 bits", {PNG_COLOR_TYPE_GRAY, 16}, f_on({0x4040}, {0xffff}), 0x404040, 0xffffff},
        {"grey and alpha",
         {PNG_COLOR_TYPE_GRAY_ALPHA, 8},
         f_on({0, 255}, {0, 0}),
         0x000000,
         0xffffff},
        {"grey and alpha, 16 bits",
         {PNG_COLOR_TYPE_GRAY_ALPHA, 16},
         f_on({0x8080, 0xffff}, {0, 0}),
         0x808080,
         0xffffff},
        {"grey with a transparent value",
         {PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, png_color_16{0, 0, 0, 0, 50}},
         f_on({200}, {50}),
         0xc8c8c8,
         0xffffff},
        {"RGB with a transparent colour",
         {PNG_COLOR_TYPE_RGB, 8, false, {}, {}, png_color_16{0, 0, 0, 255, 0}},
         f_on({255, 0, 0}, {0, 0, 255}),
         0xff0000,
         0xffffff},
        {"palette",
         {PNG_COLOR_TYPE_PALETTE, 8, false, red_blue},
         f_on({1}, {0}),
         0xff0000,
         0x0000ff},
        {"palette, 1 bit",
         {PNG_COLOR_TYPE_PALETTE, 1, false, red_blue},
         f_on({1}, {0}),
         0xff0000,
         0x0000ff},
        {"palette, 2 bits, transparent entry",
         {PNG_COLOR_TYPE_PALETTE, 2, false, red_blue_green, {0}},
         f_on({2}, {0}),
         0x00ff00,
         0xffffff},
        {"palette, 4 bits",
         {PNG_COLOR_TYPE_PALETTE, 4, false, red_blue_green},
         f_on({2}, {1}),
         0x00ff00,
         0xff0000},
        {"interlaced RGB",
         {PNG_COLOR_TYPE_RGB, 8, true},
         f_on({255, 0, 0}, {0, 0, 255}),
         0xff0000,
         0x0000ff},
        {"interlaced RGBA, 16 bits",
         {PNG_COLOR_TYPE_RGB_ALPHA, 16, true},
         f_on({0xffff, 0, 0, 0xffff}, {0, 0, 0, 0}),
         0xff0000,
         0xffffff},
        {"interlaced palette, 1 bit",
         {PNG_COLOR_TYPE_PALETTE, 1, true, red_blue},
         f_on({1}, {0}),
         0xff0000,
         0x0000ff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = make_png(c.kind, kWidth, kHeight, c.samples);
        RgbImage plan;
        std::string error;
        ASSERT_TRUE(airplot::decode_floor_plan(file, "f.png", plan, error)) << error;
        // The size checks are fatal because the loops below read pixels at positions that exist
        // only if the size is right.
        ASSERT_EQ(plan.width, kWidth);
        ASSERT_EQ(plan.height, kHeight);
        // Three bytes per pixel with no padding between rows: 7 * 5 * 3 = 105.
        ASSERT_EQ(plan.pixels.size(), std::size_t(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                EXPECT_EQ(rgb_at(plan, x, y), in_f(x, y) ? c.f : c.ground) << x << "," << y;
    }
}

TEST(FloorPlan, InterlacedPicturesOfEverySize) {
    // From 1 x 1 (six of the seven passes empty) to sizes that fill every pass unevenly.
    for (const auto& [width, height] :
         {std::pair{1, 1}, {2, 1}, {1, 3}, {3, 2}, {9, 9}, {17, 11}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        // No two pixels of these pictures share a colour: red runs to 16 * 13 = 208 without
        // wrapping, and green wraps at y = 9 to 5, a value no other row has. A pixel put in the
        // wrong place by any pass therefore shows.
        auto colour = [](int x, int y) { return std::vector<int>{x * 13 % 256, y * 29 % 256, 7}; };
        const Bytes file = make_png({PNG_COLOR_TYPE_RGB, 8, true}, width, height, colour);
        RgbImage plan;
        std::string error;
        ASSERT_TRUE(airplot::decode_floor_plan(file, "i.png", plan, error)) << error;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                EXPECT_EQ(rgb_at(plan, x, y),
                          std::uint32_t(x * 13 % 256) << 16 | std::uint32_t(y * 29 % 256) << 8 | 7);
    }
}

TEST(FloorPlan, EveryKindOfJpeg) {
    // The F in 8 x 8 blocks, so that the blocks' middles keep their colours through JPEG.
    constexpr int block = 8;
    // Dividing by the block size enlarges the F eightfold, to a picture of 56 x 40.
    auto blocks = [](std::vector<int> f, std::vector<int> ground) {
        return [=](int x, int y) { return in_f(x / block, y / block) ? f : ground; };
    };
    struct Case {
        const char* what;
        JpegKind kind;
        Samples samples;
        std::uint32_t f, ground;
    };
    const Case cases[] = {
        {"colour", {JCS_RGB, 3}, blocks({255, 0, 0}, {0, 0, 255}), 0xff0000, 0x0000ff},
        {"progressive",
         {JCS_RGB, 3, true},
         blocks({20, 200, 20}, {240, 240, 240}),
         0x14c814,
         0xf0f0f0},
        {"grey", {JCS_GRAYSCALE, 1}, blocks({30}, {220}), 0x1e1e1e, 0xdcdcdc},
        // Adobe's CMYK, inks inverted: red is no cyan and no black.
        {"CMYK", {JCS_CMYK, 4}, blocks({255, 0, 0, 255}, {0, 0, 255, 255}), 0xff0000, 0x0000ff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = make_jpeg(c.kind, kWidth * block, kHeight * block, c.samples);
        RgbImage plan;
        std::string error;
        ASSERT_TRUE(airplot::decode_floor_plan(file, "f.jpg", plan, error)) << error;
        ASSERT_EQ(plan.width, kWidth * block);
        ASSERT_EQ(plan.height, kHeight * block);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // The offset of 4 picks the middle of a block, away from the edges where JPEG lets
                // neighbouring colours bleed.
                const std::uint32_t got = rgb_at(plan, x * block + 4, y * block + 4);
                const std::uint32_t want = in_f(x, y) ? c.f : c.ground;
                // JPEG is lossy, so each channel may be off by 12. The packed values can't be
                // compared with a tolerance, as a difference of 1 in red is already 65536.
                for (const int shift : {16, 8, 0})
                    EXPECT_NEAR(int(got >> shift & 0xff), int(want >> shift & 0xff), 12)
                        << x << "," << y;
            }
    }
}

// The limit holds for each side separately: 8193 x 1 has few pixels and is refused for its width
// alone. The message gives the real size, so the header has been read, and no pixels are left in
// the plan.
TEST(FloorPlan, LargerThanTheLimitIsRefusedBeforeItsPixels) {
    auto white = [](int, int) { return std::vector<int>{255, 255, 255}; };
    struct Case {
        const char* what;
        Bytes file;
        int max_side;
        const char* error;
    };
    const Case cases[] = {
        {"a wide PNG", make_png({PNG_COLOR_TYPE_RGB, 8}, 8193, 1, white), 8192,
         "floor plan big is 8193 x 1; at most 8192 x 8192"},
        {"a tall JPEG", make_jpeg({JCS_RGB, 3}, 8, 8200, white), 8192,
         "floor plan big is 8 x 8200; at most 8192 x 8192"},
        {"a lower limit", make_png({PNG_COLOR_TYPE_RGB, 8}, 17, 2, white), 16,
         "floor plan big is 17 x 2; at most 16 x 16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RgbImage plan;
        std::string error;
        airplot::FloorPlanLimits limits;
        // Just this limit is changed; the others keep their defaults.
        limits.max_side = c.max_side;
        EXPECT_FALSE(airplot::decode_floor_plan(c.file, "big", plan, error, limits));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(plan.pixels.empty());
    }
    // At the limit itself it is read.
    RgbImage plan;
    std::string error;
    // The limit is inclusive: 16 pixels wide passes with the same limit of 16 that refused 17
    // above.
    EXPECT_TRUE(airplot::decode_floor_plan(make_png({PNG_COLOR_TYPE_RGB, 8}, 16, 2, white), "edge",
                                           plan, error, {16, 0}))
        << error;
}

TEST(FloorPlan, SpareRowsAreReservedBelowThePicture) {
    const Bytes file =
        make_png({PNG_COLOR_TYPE_RGB, 8}, kWidth, kHeight, f_on({255, 0, 0}, {0, 0, 255}));
    RgbImage plan;
    std::string error;
    ASSERT_TRUE(airplot::decode_floor_plan(file, "f.png", plan, error, {8192, 10}));
    EXPECT_EQ(plan.pixels.size(), std::size_t(kWidth) * kHeight * 3);
    // The second limit asks for 10 spare rows: the size stays at 105 bytes while the capacity is
    // at least 7 * 15 * 3 = 315. Rows can then be appended without moving the pixels. The check is
    // a lower bound because a vector may reserve more.
    EXPECT_GE(plan.pixels.capacity(), std::size_t(kWidth) * (kHeight + 10) * 3);
}

// `file` with its bytes from `at` on replaced by `with` (or cut there when `with` is empty).
Bytes damaged(Bytes file, std::size_t at, const Bytes& with) {
    if (with.empty()) {
        file.resize(at);
        return file;
    }
    for (std::size_t i = 0; i < with.size() && at + i < file.size(); ++i) file[at + i] = with[i];
    return file;
}

TEST(FloorPlan, FilesThatAreNoPlanOrAreDamaged) {
    // The largest values are 23 * 9 = 207, 19 * 11 = 209 and 42 * 5 = 210, so each fits a byte.
    // The changing colours leave more compressed data to cut into than a plain picture would.
    auto gradient = [](int x, int y) { return std::vector<int>{x * 9, y * 11, (x + y) * 5}; };
    const Bytes png = make_png({PNG_COLOR_TYPE_RGB, 8}, 24, 20, gradient);
    const Bytes jpeg = make_jpeg({JCS_RGB, 3}, 24, 20, gradient);
    const Bytes progressive = make_jpeg({JCS_RGB, 3, true}, 24, 20, gradient);
    struct Case {
        const char* what;
        Bytes file;
        const char* reason;  // empty: any of libpng's or libjpeg's
    };
    // The PNG offsets follow from its layout: 8 bytes of signature, 8 of chunk length and type,
    // then the width at 16, the height at 20 and the bit depth at 24. With no palette or
    // transparency chunk the pixel data starts at 41, so 50 lies inside it. The final chunk is 12
    // bytes long, so dropping 20 also removes the end of the pixel data.
    const Case cases[] = {
        {"empty", {}, "empty file"},
        {"text", {'p', 'l', 'a', 'c', 'e', ',', 'x'}, "not a PNG or JPEG file"},
        {"a GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "not a PNG or JPEG file"},
        {"a PNG signature alone", damaged(png, 8, {}), "the file ends early"},
        {"a PNG cut in its header", damaged(png, 20, {}), "the file ends early"},
        {"a PNG cut in its pixels", damaged(png, png.size() / 2, {}), ""},
        {"a PNG without its last bytes", damaged(png, png.size() - 20, {}), ""},
        {"a PNG with a damaged header", damaged(png, 16, {0xff, 0xff, 0xff, 0xff}), ""},
        {"a PNG with a bit depth of 3", damaged(png, 24, {3}), ""},
        {"a PNG with damaged pixels", damaged(png, 50, {0xde, 0xad, 0xbe, 0xef}), ""},
        {"a JPEG start alone", damaged(jpeg, 3, {}), ""},
        {"a JPEG cut in its pixels", damaged(jpeg, jpeg.size() - 40, {}),
         "Premature end of JPEG file"},
        {"a progressive JPEG cut short", damaged(progressive, progressive.size() / 2, {}),
         "Premature end of JPEG file"},
        {"a JPEG with a damaged frame header", damaged(jpeg, 160, {0xff, 0xc0, 0xff, 0xff}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RgbImage plan;
        plan.width = 1;  // what was there is not left behind
        std::string error;
        EXPECT_FALSE(airplot::decode_floor_plan(c.file, "bad", plan, error));
        const std::string prefix = "cannot read floor plan bad: ";
        EXPECT_EQ(error.substr(0, prefix.size()), prefix) << error;
        // Even where the wording is left to the library, some reason must follow the prefix.
        EXPECT_GT(error.size(), prefix.size());
        if (*c.reason) {
            EXPECT_EQ(error.substr(prefix.size()), c.reason);
        }
        // Width and pixels are both checked, so a failed decode must clear the plan and not merely
        // leave it alone.
        EXPECT_EQ(plan.width, 0);
        EXPECT_TRUE(plan.pixels.empty());
    }
}

TEST(FloorPlan, ReadFromFilesAndStreams) {
    ts::TempDir dir;
    const Bytes png =
        make_png({PNG_COLOR_TYPE_RGB, 8}, kWidth, kHeight, f_on({255, 0, 0}, {0, 0, 255}));
    const Bytes jpeg =
        make_jpeg({JCS_GRAYSCALE, 1}, 16, 8, [](int, int) { return std::vector<int>{128}; });
    // Building the string from iterators keeps the zero bytes, at which a C string would end.
    ts::write_file(dir.file("f.png"), std::string(png.begin(), png.end()));
    ts::write_file(dir.file("plan.jpg.png"), std::string(jpeg.begin(), jpeg.end()));
    RgbImage plan;
    std::string error;
    ASSERT_TRUE(airplot::read_floor_plan(dir.file("f.png"), plan, error)) << error;
    // (1, 4) is the foot of the F's stem and (6, 4) is ground, so a picture upside down or
    // mirrored would fail here.
    EXPECT_EQ(rgb_at(plan, 1, 4), 0xff0000u);
    EXPECT_EQ(rgb_at(plan, 6, 4), 0x0000ffu);
    // The bytes tell the kind, not the name.
    ASSERT_TRUE(airplot::read_floor_plan(dir.file("plan.jpg.png"), plan, error)) << error;
    // The plan still held the 7 x 5 picture, so this also shows that a new read replaces the old
    // one.
    EXPECT_EQ(plan.width, 16);
    EXPECT_NEAR(int(plan.at(3, 3)[0]), 128, 2);

    // A pipe (as a shell's process substitution gives) is read as a stream, without seeking
    // back over the bytes that told its kind.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The writer has its own thread because a pipe holds a limited amount: writing everything
    // before reading could block for good with a larger file.
    std::thread writer([&] {
        for (std::size_t done = 0; done < png.size();) {
            // write may accept fewer bytes than offered, so the loop carries on from what was
            // taken.
            const ssize_t n = write(ends[1], png.data() + done, png.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        // The reader sees the end of the file once the writing end is closed; without this it
        // would go on waiting for more.
        close(ends[1]);
    });
    // The result is kept and asserted after the join, because a failed ASSERT returns at once and
    // destroying a thread that is still joinable ends the program.
    const bool read =
        airplot::read_floor_plan("/proc/self/fd/" + std::to_string(ends[0]), plan, error);
    writer.join();
    // This end stays open until the writer has finished, so a reader that gives up early doesn't
    // leave the writer with a broken pipe signal.
    close(ends[0]);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(rgb_at(plan, 5, 0), 0xff0000u);

    struct Case {
        std::string path;
        std::string reason;
    };
    // The reasons are the system's own error texts. The last path treats the regular file f.png as
    // a directory.
    const Case cases[] = {
        {dir.file("missing.png"), "No such file or directory"},
        {dir.path(), "Is a directory"},
        {dir.file("f.png/inside"), "Not a directory"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(airplot::read_floor_plan(c.path, plan, error));
        // The error string is reused from case to case, so the exact comparison also shows that
        // each failure replaces the earlier text.
        EXPECT_EQ(error, "cannot read floor plan " + c.path + ": " + c.reason);
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
// gtest before Xlib, whose None macro would break gtest's own None.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/xvfb.h"
#include "toolkit/record/capture.h"

namespace tk = tilekit;
namespace ts = testing_support;
using Bytes = std::vector<std::uint8_t>;

namespace {

// ---- conversion of fetched pixels, without a server

// A client-side image over `data`, as XGetImage would hand it back.
XImage image_over(Bytes& data, int width, int height, int bits_per_pixel, int bytes_per_line,
                  int byte_order, int depth = 24) {
    XImage image{};
    image.width = width;
    image.height = height;
    image.format = ZPixmap;
    // The image only borrows `data`: the vector must outlive the image and must not be resized, or
    // the pointer dangles. The tests rely on this sharing, changing bytes in the vector and
    // converting the same image again.
    image.data = reinterpret_cast<char*>(data.data());
    image.byte_order = byte_order;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = byte_order;
    image.bitmap_pad = 32;
    image.depth = depth;
    image.bytes_per_line = bytes_per_line;
    image.bits_per_pixel = bits_per_pixel;
    // These masks stay the same whatever `depth` says. Tests of other layouts hand their own masks
    // to the conversion instead of reading them from the image.
    image.red_mask = 0xFF0000;
    image.green_mask = 0x00FF00;
    image.blue_mask = 0x0000FF;
    // XInitImage checks the layout and installs the functions that XGetPixel and XPutPixel call
    // through, chosen from the fields above. It therefore has to come last, and without it those
    // macros would call through null pointers.
    EXPECT_NE(XInitImage(&image), 0);
    return image;
}

// Writes the pixel value `pixel` at (x, y) of a 32-bit image in the given byte order.
void put_pixel_32(Bytes& data, int bytes_per_line, int x, int y, std::uint32_t pixel,
                  tk::PixelByteOrder order) {
    std::uint8_t* p = data.data() + y * bytes_per_line + x * 4;
    for (int i = 0; i < 4; ++i) {
        // For the pixel 0x00010000 the shifts run 0, 8, 16, 24 in lsb_first order and store 00 00
        // 01 00; in msb_first order they run 24, 16, 8, 0 and store 00 01 00 00.
        const int shift = order == tk::PixelByteOrder::lsb_first ? 8 * i : 8 * (3 - i);
        p[i] = static_cast<std::uint8_t>(pixel >> shift);
    }
}

TEST(CaptureConversionTest, ASingleChannelOfASinglePixelAtOneCountsAsDrawn) {
    // A row is 28 bytes, 20 of pixels and 8 of padding, so a conversion that steps by the width
    // instead of the row length misses the cases in rows 1 and 2.
    const int width = 5, height = 3, bytes_per_line = width * 4 + 8;
    struct Case {
        int x, y;
        std::uint32_t pixel;
        bool drawn;
    } cases[] = {
        {0, 0, 0x010000, true},    {0, 0, 0x000100, true}, {0, 0, 0x000001, true},
        {4, 2, 0x010000, true},    {4, 2, 0x000001, true}, {2, 1, 0x000100, true},
        {3, 1, 0x01000000, false},  // only the unused top byte
        {0, 0, 0x000000, false},
    };
    for (tk::PixelByteOrder order :
         {tk::PixelByteOrder::lsb_first, tk::PixelByteOrder::msb_first}) {
        for (const Case& c : cases) {
            // A fresh zeroed buffer for each case leaves exactly one pixel that can be non-zero,
            // so the returned flag depends on that pixel alone.
            Bytes data(bytes_per_line * height, 0);
            put_pixel_32(data, bytes_per_line, c.x, c.y, c.pixel, order);
            Bytes rgb;
            const bool drawn =
                tk::convert_pixels_32(data.data(), width, height, bytes_per_line, order, rgb);
            SCOPED_TRACE(testing::Message()
                         << "pixel " << std::hex << c.pixel << std::dec << " at " << c.x << ","
                         << c.y << " order " << static_cast<int>(order));
            EXPECT_EQ(drawn, c.drawn);
            ASSERT_EQ(rgb.size(), std::size_t{width * height * 3});
            // The output has no padding: three bytes a pixel, red first. Pixel (4, 2) is number 2
            // * 5 + 4 = 14 and starts at byte 42 of 45, the last one in the buffer.
            const std::size_t at = (c.y * width + c.x) * 3;
            EXPECT_EQ(rgb[at], (c.pixel >> 16) & 0xFF);
            EXPECT_EQ(rgb[at + 1], (c.pixel >> 8) & 0xFF);
            EXPECT_EQ(rgb[at + 2], c.pixel & 0xFF);
        }
    }
}

TEST(CaptureConversionTest, RowPaddingIsNeitherCopiedNorCountedAsDrawn) {
    const int width = 3, height = 2, bytes_per_line = 20;  // 8 bytes of padding a row
    Bytes data(bytes_per_line * height, 0);
    // Only bytes 12 to 19 of each row are set; the pixels themselves stay zero. A conversion that
    // read past the third pixel would report a drawn window or put 0xFF in the output.
    for (int y = 0; y < height; ++y)
        for (int i = width * 4; i < bytes_per_line; ++i) data[y * bytes_per_line + i] = 0xFF;
    Bytes rgb;
    EXPECT_FALSE(tk::convert_pixels_32(data.data(), width, height, bytes_per_line,
                                       tk::PixelByteOrder::lsb_first, rgb));
    EXPECT_EQ(rgb, Bytes(width * height * 3, 0));
}

// Every row width from 1 to 13 pixels, so that each way a row can end after the pixels that
// are converted in groups is met, with and without row padding, in both byte orders.
TEST(CaptureConversionTest, DirectConversionMatchesTheXGetPixelLoop) {
    // The fixed seed produces the same bytes on each run, so a mismatch can be reproduced.
    std::mt19937 engine(7);
    const int height = 3;
    for (int byte_order : {LSBFirst, MSBFirst}) {
        for (int width = 1; width <= 13; ++width) {
            for (int padding : {0, 8}) {
                SCOPED_TRACE(testing::Message() << width << " wide, padding " << padding
                                                << ", byte order " << byte_order);
                const int bytes_per_line = width * 4 + padding;
                const auto order = byte_order == LSBFirst ? tk::PixelByteOrder::lsb_first
                                                          : tk::PixelByteOrder::msb_first;
                Bytes data(bytes_per_line * height);
                // The random bytes also land in the unused byte and in the padding, so a
                // conversion that let either into its output would differ from the XGetPixel loop.
                for (auto& b : data) b = static_cast<std::uint8_t>(engine());
                XImage image = image_over(data, width, height, 32, bytes_per_line, byte_order);
                Bytes direct, by_pixel;
                EXPECT_TRUE(tk::convert_image(&image, direct));
                EXPECT_TRUE(tk::convert_image_by_get_pixel(&image, by_pixel));
                EXPECT_EQ(direct, by_pixel);

                // Nothing but the unused byte and the padding set: black.
                std::fill(data.begin(), data.end(), 0xFF);
                // Over the 0xFF fill this clears the three colour bytes of each pixel and leaves
                // the fourth, wherever the byte order puts it. The fill keeps the vector's size,
                // so `image` still points at valid bytes.
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        put_pixel_32(data, bytes_per_line, x, y, 0xFF000000u, order);
                // `direct` still holds the random picture from the first conversion, so the
                // comparison with zeros also shows that the old contents are replaced rather than
                // kept or appended to.
                EXPECT_FALSE(tk::convert_image(&image, direct));
                EXPECT_EQ(direct, Bytes(width * height * 3, 0));

                // Blue at 1 in the very last pixel, after all the grouped ones.
                put_pixel_32(data, bytes_per_line, width - 1, height - 1, 0xFF000001u, order);
                EXPECT_TRUE(tk::convert_image(&image, direct));
                EXPECT_EQ(direct.back(), 1);
            }
        }
    }
}

TEST(CaptureConversionTest, ImagesOtherThanThirtyTwoBitsGoThroughXGetPixel) {
    // 24 bits a pixel, packed: three bytes, blue first in LSBFirst order.
    const int width = 3, height = 2, bytes_per_line = 12;
    Bytes data(bytes_per_line * height, 0);
    const std::uint32_t pixels[] = {0x102030, 0x000001, 0xA0B0C0, 0, 0x7F0000, 0x00FF00};
    for (int i = 0; i < width * height; ++i) {
        // Rows are 12 bytes for 9 bytes of pixels, so the row and the column are placed
        // separately: pixel 4 is row 1, column 1 and starts at byte 12 + 3 = 15.
        std::uint8_t* p = data.data() + (i / width) * bytes_per_line + (i % width) * 3;
        p[0] = pixels[i] & 0xFF;
        p[1] = (pixels[i] >> 8) & 0xFF;
        p[2] = (pixels[i] >> 16) & 0xFF;
    }
    XImage image = image_over(data, width, height, 24, bytes_per_line, LSBFirst);
    Bytes rgb;
    EXPECT_TRUE(tk::convert_image(&image, rgb));
    Bytes expected;
    for (std::uint32_t p : pixels)
        expected.insert(expected.end(),
                        {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                         static_cast<std::uint8_t>(p)});
    EXPECT_EQ(rgb, expected);
}

// ---- conversion by the visual's masks and by colormap, without a server

constexpr std::uint32_t kInk = 0xC82010;    // the "F"
// Both colours have three different, non-zero channels, so swapped or dropped channels show up in
// the comparisons.
constexpr std::uint32_t kPaper = 0x1030A0;  // around it

// An "F" of `kInk` on `kPaper` in the window's top-left 40 x 50 pixels: a stem at 8..15, a top
// bar at rows 6..13 and a shorter middle bar at rows 22..27; paper everywhere else.
bool in_f(int x, int y) {
    // These bounds have to match the rectangles that `draw_f` and the depth test fill: x 8, y 6, 8
    // wide and 38 high covers columns 8 to 15 and rows 6 to 43. Change them together.
    const bool stem = x >= 8 && x < 16 && y >= 6 && y < 44;
    const bool top = x >= 8 && x < 34 && y >= 6 && y < 14;
    const bool middle = x >= 8 && x < 26 && y >= 22 && y < 28;
    return stem || top || middle;
}

TEST(CaptureConversionTest, FieldsScaleToBytesWithBothEndsExact) {
    for (int bits : {1, 2, 5, 6, 8, 10, 12, 16}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        const unsigned long largest = (1ul << bits) - 1;
        EXPECT_EQ(tk::scale_to_byte(0, largest), 0);
        EXPECT_EQ(tk::scale_to_byte(largest, largest), 255);
        // Starting below 0 lets the first value, which scales to 0, pass the order check.
        int previous = -1;
        for (unsigned long value = 0; value <= largest; ++value) {
            // For example 16 of 31 is 131.6 in bytes, so only 132 lies within half a step. Cutting
            // the fraction off instead of rounding would give 131 and fail the check.
            const int byte = tk::scale_to_byte(value, largest);
            EXPECT_GE(byte, previous) << value;  // never darker for a larger value
            // The nearest byte: at most half a step off the exact share of 255.
            EXPECT_LE(std::abs(byte - 255.0 * value / largest), 0.5) << value;
            previous = byte;
        }
    }
    EXPECT_EQ(tk::scale_to_byte(0x12, 0), 0) << "a channel the visual does not have";
}

// `depth` is the number of bits the masks cover, `bits_per_pixel` the room a pixel takes in a row.
// They differ for 15, 24 and 30 bits, where the spare bits belong to no channel.
struct MaskCase {
    const char* what;
    tk::ChannelMasks masks;
    int depth, bits_per_pixel;
};

// The last entry has red in the lowest bits, which catches code that takes the highest field for
// red. The 30-bit entry has fields wider than a byte, so it has to be scaled down rather than up.
const MaskCase mask_cases[] = {
    {"15 bits", {0x7C00, 0x03E0, 0x001F}, 15, 16},
    {"16 bits", {0xF800, 0x07E0, 0x001F}, 16, 16},
    {"24 bits", {0xFF0000, 0x00FF00, 0x0000FF}, 24, 32},
    {"30 bits", {0x3FF00000, 0x000FFC00, 0x000003FF}, 30, 32},
    {"BGR 16 bits", {0x001F, 0x07E0, 0xF800}, 16, 16},
};

// The pixel value that holds `rgb` (0xRRGGBB) at `masks`, each byte scaled to its field.
unsigned long pixel_for(std::uint32_t rgb, const tk::ChannelMasks& masks) {
    auto field = [](unsigned byte, unsigned long mask) {
        // The number of trailing zeros is the field's position, so the mask must be non-zero and
        // its bits adjacent. For 0xF800 the shift is 11 and `largest` 31; the byte 200 becomes
        // (200 * 31 + 127) / 255 = 24, placed as 0xC000.
        const int shift = std::countr_zero(mask);
        const unsigned long largest = mask >> shift;
        return ((byte * largest + 127) / 255) << shift;
    };
    return field(rgb >> 16 & 0xFF, masks.red) | field(rgb >> 8 & 0xFF, masks.green) |
           field(rgb & 0xFF, masks.blue);
}

// An "F" of ink on paper, written pixel by pixel into a client-side image of each layout and
// byte order: white must stay white, and every colour within one step of its field.
TEST(CaptureConversionTest, MasksOfEveryTrueColorDepthGiveTheColoursBack) {
    const int width = 40, height = 50;
    const std::uint32_t colours[] = {0xFFFFFF, kInk, kPaper};
    for (const MaskCase& c : mask_cases) {
        for (int byte_order : {LSBFirst, MSBFirst}) {
            SCOPED_TRACE(testing::Message() << c.what << ", byte order " << byte_order);
            // The 4 extra bytes give each row padding while keeping its length a multiple of 4, as
            // the 32-bit `bitmap_pad` needs: 84 bytes at 16 bits a pixel, 164 at 32.
            const int bytes_per_line = width * c.bits_per_pixel / 8 + 4;
            Bytes data(bytes_per_line * height, 0);
            XImage image = image_over(data, width, height, c.bits_per_pixel, bytes_per_line,
                                      byte_order, c.depth);
            // Rows 0 to 2 are white. The "F" starts at row 6, so the two never overlap, and the
            // first pixel can be checked for exact white below.
            auto colour_at = [&](int x, int y) { return colours[in_f(x, y) ? 1 : y < 3 ? 0 : 2]; };
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    XPutPixel(&image, x, y, pixel_for(colour_at(x, y), c.masks));

            Bytes rgb;
            ASSERT_TRUE(tk::convert_image_by_masks(&image, c.masks, rgb));
            ASSERT_EQ(rgb.size(), std::size_t{width * height * 3});
            const tk::PixelLayout layout = tk::pixel_layout(c.masks);
            // One step of a field in bytes, rounded down: 8 for 5 bits, 4 for 6 bits, 1 for 8
            // bits. For 10 bits it is 255 / 1023 = 0, so the 30-bit layout has to return the bytes
            // exactly.
            const int steps[3] = {static_cast<int>(255 / layout.red.largest),
                                  static_cast<int>(255 / layout.green.largest),
                                  static_cast<int>(255 / layout.blue.largest)};
            int wrong = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const std::uint32_t want = colour_at(x, y);
                    const std::uint8_t* got = rgb.data() + (y * width + x) * 3;
                    for (int i = 0; i < 3; ++i) {
                        const int expected = (want >> (16 - 8 * i)) & 0xFF;
                        // The count goes up for each channel that is off, because the increment
                        // runs only after a mismatch, but only the first five are printed. The
                        // check after the loops reports the full number.
                        if (std::abs(got[i] - expected) > steps[i] && ++wrong <= 5)
                            ADD_FAILURE() << "pixel " << x << "," << y << " channel " << i << " is "
                                          << int(got[i]) << ", not " << expected;
                    }
                }
            }
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(rgb[0], 255);  // white, exactly
            EXPECT_EQ(rgb[1], 255);
            EXPECT_EQ(rgb[2], 255);

            // Black everywhere but the smallest step of blue in the last pixel.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) XPutPixel(&image, x, y, 0);
            EXPECT_FALSE(tk::convert_image_by_masks(&image, c.masks, rgb));
            EXPECT_EQ(rgb, Bytes(rgb.size(), 0));
            // With 10-bit blue, 1 and 2 are below half a byte step and scale to 0, so the search
            // ends at 3. With 5 bits, 1 already scales to 8. Starting from a fixed 1 would leave
            // the 30-bit image black.
            unsigned long faintest = 1;  // the smallest field value that is not black
            while (tk::scale_to_byte(faintest, layout.blue.largest) == 0) ++faintest;
            XPutPixel(&image, width - 1, height - 1, faintest << layout.blue.shift);
            EXPECT_TRUE(tk::convert_image_by_masks(&image, c.masks, rgb));
            EXPECT_GT(rgb.back(), 0);
        }
    }
}

// A Visual built by hand, with no server behind it: class, masks and colormap size are set and the
// other fields stay zero. Colormap classes leave `masks` at its default.
Visual visual_of_class(int visual_class, const tk::ChannelMasks& masks = {}, int entries = 256) {
    Visual visual{};
    visual.c_class = visual_class;
    visual.red_mask = masks.red;
    visual.green_mask = masks.green;
    visual.blue_mask = masks.blue;
    visual.map_entries = entries;
    return visual;
}

// The fast path for the usual layout and the general one agree on any pixels.
TEST(CaptureConversionTest, TrueColorVisualsConvertByTheirMasksWithoutTheServer) {
    std::mt19937 engine(11);
    const int width = 9, height = 4;
    for (const MaskCase& c : mask_cases) {
        SCOPED_TRACE(c.what);
        // Rounds the row up to a multiple of 4 bytes: 9 pixels of 16 bits take 18 bytes and get
        // 20, while 9 of 32 bits take 36 and stay at 36.
        const int bytes_per_line = (width * c.bits_per_pixel / 8 + 3) / 4 * 4;
        Bytes data(bytes_per_line * height);
        for (auto& b : data) b = static_cast<std::uint8_t>(engine());
        XImage image =
            image_over(data, width, height, c.bits_per_pixel, bytes_per_line, LSBFirst, c.depth);
        for (int visual_class : {TrueColor, DirectColor}) {
            const Visual visual = visual_of_class(visual_class, c.masks);
            Bytes by_visual, by_masks;
            // With a null display and no colormap there is nothing to ask a server with, so the
            // colours can come only from the visual's masks. DirectColor is expected to be treated
            // just like TrueColor here.
            tk::convert_image_for_visual(nullptr, &image, &visual, None, by_visual);
            tk::convert_image_by_masks(&image, c.masks, by_masks);
            EXPECT_EQ(by_visual, by_masks);
        }
    }
}

TEST(CaptureConversionTest, ColormapTableGivesEachPixelValueItsColour) {
    const int width = 4, height = 2;
    Bytes data(width * height);
    XImage image = image_over(data, width, height, 8, width, LSBFirst, 8);
    const unsigned long pixels[] = {3, 200, 3, 7, 7, 7, 0, 3};
    for (int i = 0; i < width * height; ++i) XPutPixel(&image, i % width, i / width, pixels[i]);

    // Each value comes once and in ascending order, however often and wherever it occurs in the
    // image: 3 and 7 are there three times each.
    EXPECT_EQ(tk::distinct_pixels(&image), (std::vector<unsigned long>{0, 3, 7, 200}));
    const std::vector<tk::PixelColour> table = {
        {0, 0, 0, 0}, {3, 0xFF, 0xFF, 0xFF}, {7, 0x10, 0x30, 0xA0}};  // no entry for 200
    // Pixel 1 holds 200, which the table lacks. It has to come out black without failing the
    // conversion, which still returns true because other pixels have colour.
    Bytes rgb;
    EXPECT_TRUE(tk::convert_image_by_table(&image, table, rgb));
    const Bytes expected = {0xFF, 0xFF, 0xFF, 0,    0,    0,    0xFF, 0xFF, 0xFF, 0x10, 0x30, 0xA0,
                            0x10, 0x30, 0xA0, 0x10, 0x30, 0xA0, 0,    0,    0,    0xFF, 0xFF, 0xFF};
    EXPECT_EQ(rgb, expected);

    // Without a colormap nothing can be known: black, which the capture retries and reports.
    const Visual pseudo = visual_of_class(PseudoColor);
    EXPECT_FALSE(tk::convert_image_for_visual(nullptr, &image, &pseudo, None, rgb));
    EXPECT_EQ(rgb, Bytes(rgb.size(), 0));
}

// ---- capture from a real server

class CaptureTest : public ::testing::Test {
  protected:
    // Xlib needs this before its other calls if several threads are to use it.
    // `WindowDrawnBetweenAttemptsIsCaptured` draws from a second thread while the capture runs in
    // the first.
    static void SetUpTestSuite() { XInitThreads(); }

    void SetUp() override {
        ts::XvfbServer& server = ts::shared_xvfb(24);
        if (!server.running()) GTEST_SKIP() << "no Xvfb: " << server.error();
        display_ = ts::open_display(server);
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        // gtest calls TearDown even when SetUp skipped the test or failed, and then there may be
        // no display to close.
        if (!display_) return;
        for (Window w : windows_) XDestroyWindow(display_, w);
        XCloseDisplay(display_);
    }

    // A window filled with `rgb`; mapped and exposed when `map` is set.
    Window make_window(int x, int y, int width, int height, std::uint32_t rgb, bool map = true) {
        const int screen = DefaultScreen(display_);
        Window w = XCreateSimpleWindow(display_, RootWindow(display_, screen), x, y, width, height,
                                       0, 0, rgb);
        windows_.push_back(w);
        if (map) {
            // Exposure events have to be selected before the window is mapped. Otherwise the event
            // could be sent before the client asked for it, and XWindowEvent would wait forever.
            XSelectInput(display_, w, ExposureMask);
            XMapWindow(display_, w);
            XEvent event;
            XWindowEvent(display_, w, ExposureMask, &event);
            XSelectInput(display_, w, NoEventMask);
        }
        // Filled only after the Expose event, since drawing into a window that is not yet viewable
        // is lost. For an unmapped window the call therefore changes nothing on screen.
        fill(display_, w, 0, 0, width, height, rgb);
        return w;
    }

    // Static, and given its display, so that the painter thread can draw over its own connection
    // instead of sharing `display_`.
    static void fill(Display* d, Window w, int x, int y, int width, int height, std::uint32_t rgb) {
        GC gc = DefaultGC(d, DefaultScreen(d));
        XSetForeground(d, gc, rgb);  // a 24-bit TrueColor server: the pixel is the colour
        XFillRectangle(d, w, gc, x, y, width, height);
        // Waits until the server has carried out the drawing, so that a read over another
        // connection sees it after this returns.
        XSync(d, False);
    }

    void draw_f(Window w) {
        fill(display_, w, 8, 6, 8, 38, kInk);
        fill(display_, w, 8, 6, 26, 8, kInk);
        fill(display_, w, 8, 22, 18, 6, kInk);
    }

    bool capture(Window w, const std::string& path, std::string& error) {
        return tk::capture_window(display_, w, 0, 0, path, error);
    }

    Display* display_ = nullptr;
    std::vector<Window> windows_;
    ts::TempDir dir_;
};

TEST_F(CaptureTest, DrawnWindowGivesAPngOfItsCurrentSizeAndColours) {
    Window w = make_window(0, 0, 200, 150, kPaper);
    // The size at the moment of capture counts, not the one the window was created with.
    XResizeWindow(display_, w, 321, 123);
    fill(display_, w, 0, 0, 321, 123, kPaper);
    draw_f(w);

    const std::string path = dir_.file("shot.png");
    std::string error;
    ASSERT_TRUE(capture(w, path, error)) << error;
    EXPECT_EQ(error, "");
    const ts::DecodedPng png = ts::decode_png_file(path);
    ASSERT_TRUE(png.ok) << png.error;
    ASSERT_EQ(png.width, 321);
    ASSERT_EQ(png.height, 123);
    int wrong = 0;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x)
            if (png.pixel(x, y) != (in_f(x, y) ? kInk : kPaper) && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << png.pixel(x, y);
    EXPECT_EQ(wrong, 0);
}

TEST_F(CaptureTest, AllBlackWindowFailsAfterThreeAttemptsAndWritesNothing) {
    Window w = make_window(0, 0, 64, 48, 0x000000);
    const std::string path = dir_.file("black.png");
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(capture(w, path, error));
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(error, "screenshot is solid black after retries");
    // Only a lower bound is checked, as a busy machine may take longer. Fewer pauses would end
    // earlier: two take about 0.6 s.
    EXPECT_GE(took, 0.9);  // three pauses of 300 ms
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(CaptureTest, WindowDrawnBetweenAttemptsIsCaptured) {
    Window w = make_window(0, 0, 64, 48, 0x000000);
    ts::XvfbServer& server = ts::shared_xvfb(24);
    // Another client draws while the capture pauses before its second read.
    std::thread painter([&] {
        Display* other = ts::open_display(server);
        if (!other) return;
        // With pauses of 300 ms, the second one runs from about 300 to 600 ms after the start.
        // Drawing at 450 ms leaves some 150 ms to spare on either side.
        std::this_thread::sleep_for(std::chrono::milliseconds(450));
        fill(other, w, 10, 10, 5, 5, 0x000100);  // the faintest green
        XCloseDisplay(other);
    });
    const std::string path = dir_.file("late.png");
    std::string error;
    const bool written = capture(w, path, error);
    // Joined before the first ASSERT, which returns from the test on failure: destroying a thread
    // that is still joinable would end the whole program.
    painter.join();
    ASSERT_TRUE(written) << error;
    const ts::DecodedPng png = ts::decode_png_file(path);
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.pixel(12, 12), 0x000100u);
    EXPECT_EQ(png.pixel(0, 0), 0u);
}

TEST_F(CaptureTest, UnwritablePathGivesTheWriteError) {
    Window w = make_window(0, 0, 32, 32, kPaper);
    ts::write_file(dir_.file("plain"), "x");
    std::filesystem::create_directory(dir_.file("folder"));
    // The first path uses a regular file as a folder, the second names a folder as the file. Both
    // fail for root too, which a file without write permission would not.
    const struct {
        std::string path, reason;
    } cases[] = {{dir_.file("plain") + "/shot.png", "Not a directory"},
                 {dir_.file("folder"), "Is a directory"}};
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(capture(w, c.path, error)) << c.path;
        EXPECT_EQ(error, "cannot write screenshot " + c.path + ": " + c.reason);
    }
    EXPECT_EQ(ts::read_file(dir_.file("plain")), "x");
    EXPECT_TRUE(std::filesystem::is_directory(dir_.file("folder")));
}

TEST_F(CaptureTest, RefusedReadBackIsAnErrorNotTheEndOfTheProgram) {
    // XGetImage answers both cases with a BadMatch error, because the pixels asked for must be
    // viewable and on the screen. Xlib's default error handler exits the program, so the capture
    // has to catch the error itself. The second window is 120 wide and starts 40 before the edge,
    // leaving 80 columns outside.
    const int screen_width = DisplayWidth(display_, DefaultScreen(display_));
    struct Case {
        const char* what;
        int x;
        bool map;
    } cases[] = {
        {"an unmapped window", 0, false},
        {"a window partly off the screen", screen_width - 40, true},
    };
    for (const Case& c : cases) {
        Window w = make_window(c.x, 0, 120, 80, kPaper, c.map);
        const std::string path = dir_.file("refused.png");
        std::string error;
        EXPECT_FALSE(capture(w, path, error)) << c.what;
        EXPECT_EQ(error, "XGetImage failed") << c.what;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
    }
    // The connection is still good for the next capture.
    Window good = make_window(0, 0, 40, 50, kPaper);
    draw_f(good);
    std::string error;
    EXPECT_TRUE(capture(good, dir_.file("after.png"), error)) << error;
}

}  // namespace

namespace {

// The screenshot of a window on a server of another depth: the colours it shows, to within
// the steps that depth has.
class CaptureDepthTest : public ::testing::TestWithParam<int> {};

// What one step of each channel is worth in bytes on `visual`.
int channel_step(const Visual* visual) {
    if (visual->c_class == TrueColor || visual->c_class == DirectColor) {
        const tk::PixelLayout layout =
            tk::pixel_layout({visual->red_mask, visual->green_mask, visual->blue_mask});
        // The channel with the fewest levels sets the tolerance for all three. At 16 bits that is
        // 31 levels, and 255 / 31 rounded up gives 9; at 30 bits it is 1.
        const unsigned long narrowest =
            std::min({layout.red.largest, layout.green.largest, layout.blue.largest});
        return static_cast<int>((255 + narrowest - 1) / narrowest);
    }
    // The same division rounded up for a colormap visual, whose largest channel value is
    // 2^bits_per_rgb - 1: 8 bits give 509 / 255 = 1, 6 bits give 317 / 63 = 5.
    return (255 + (1 << visual->bits_per_rgb) - 2) / ((1 << visual->bits_per_rgb) - 1);
}

unsigned long allocate(Display* display, std::uint32_t rgb) {
    XColor colour{};
    // X colours have 16 bits a channel. Multiplying by 257 repeats the byte, 0xC8 becoming 0xC8C8,
    // so that 0xFF reaches the full 0xFFFF and white stays white.
    colour.red = static_cast<unsigned short>((rgb >> 16 & 0xFF) * 257);
    colour.green = static_cast<unsigned short>((rgb >> 8 & 0xFF) * 257);
    colour.blue = static_cast<unsigned short>((rgb & 0xFF) * 257);
    XAllocColor(display, DefaultColormap(display, DefaultScreen(display)), &colour);
    // The server has filled in the pixel value of the closest colour it can give, which on a
    // colormap visual has no fixed relation to `rgb`. That is why the drawing below cannot use the
    // colour itself as the pixel.
    return colour.pixel;
}

TEST_P(CaptureDepthTest, ColoursComeOutAsTheWindowShowsThem) {
    const int depth = GetParam();
    ts::XvfbServer& server = ts::shared_xvfb(depth);
    REQUIRE_XVFB(server);
    Display* display = ts::open_display(server);
    ASSERT_NE(display, nullptr);
    const int screen = DefaultScreen(display);
    const Visual* visual = DefaultVisual(display, screen);
    const int step = channel_step(visual);

    const std::uint32_t white = 0xFFFFFF;
    Window w = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 60, 50, 0, 0,
                                   allocate(display, kPaper));
    XSelectInput(display, w, ExposureMask);
    XMapWindow(display, w);
    XEvent event;
    XWindowEvent(display, w, ExposureMask, &event);
    GC gc = XCreateGC(display, w, 0, nullptr);
    XSetForeground(display, gc, allocate(display, kPaper));
    XFillRectangle(display, w, gc, 0, 0, 60, 50);
    XSetForeground(display, gc, allocate(display, kInk));
    XFillRectangle(display, w, gc, 8, 6, 8, 38);
    XFillRectangle(display, w, gc, 8, 6, 26, 8);
    XFillRectangle(display, w, gc, 8, 22, 18, 6);
    XSetForeground(display, gc, allocate(display, white));
    // The white band covers columns 40 to 59, clear of the "F", whose top bar ends at column 33.
    XFillRectangle(display, w, gc, 40, 0, 20, 50);
    XSync(display, False);

    ts::TempDir dir;
    const std::string path = dir.file("depth.png");
    std::string error;
    ASSERT_TRUE(tk::capture_window(display, w, 0, 0, path, error)) << error;
    const ts::DecodedPng png = ts::decode_png_file(path);
    ASSERT_TRUE(png.ok) << png.error;
    // White must be exact on each depth, without the tolerance that the loop below allows, since a
    // full field scales to 255 whatever its width.
    EXPECT_EQ(png.pixel(50, 25), white) << std::hex << png.pixel(50, 25);
    int wrong = 0;
    for (int y = 0; y < png.height; ++y) {
        for (int x = 0; x < png.width; ++x) {
            const std::uint32_t want = x >= 40 ? white : in_f(x, y) ? kInk : kPaper;
            const std::uint32_t got = png.pixel(x, y);
            // The channels are compared one by one, as a difference of the packed values would let
            // a small error in red look larger than a big one in blue.
            for (int shift : {16, 8, 0}) {
                const int difference =
                    std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF));
                if (difference > step && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got
                                  << ", not " << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "one step is " << step;

    // Black is black on every depth, whatever pixel value the server gives it.
    XSetWindowBackground(display, w, BlackPixel(display, screen));
    // Setting the background repaints nothing by itself. Clearing the window fills it with the new
    // colour and so removes the "F" and the white band.
    XClearWindow(display, w);
    XSync(display, False);
    EXPECT_FALSE(tk::capture_window(display, w, 0, 0, dir.file("black.png"), error));
    EXPECT_EQ(error, "screenshot is solid black after retries");
    XFreeGC(display, gc);
    XDestroyWindow(display, w);
    XCloseDisplay(display);
}

INSTANTIATE_TEST_SUITE_P(Depths, CaptureDepthTest, testing::Values(8, 15, 16, 24, 30),
                         [](const testing::TestParamInfo<int>& info) {
                             // gtest allows only letters, digits and underscores in these names,
                             // and they must differ from each other; depth 8 becomes "8_bits".
                             return std::to_string(info.param) + "_bits";
                         });

}  // namespace

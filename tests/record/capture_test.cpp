// SPDX-License-Identifier: MIT
// gtest before Xlib, whose None macro would break gtest's own None.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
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
                  int byte_order) {
    XImage image{};
    image.width = width;
    image.height = height;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(data.data());
    image.byte_order = byte_order;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = byte_order;
    image.bitmap_pad = 32;
    image.depth = 24;
    image.bytes_per_line = bytes_per_line;
    image.bits_per_pixel = bits_per_pixel;
    image.red_mask = 0xFF0000;
    image.green_mask = 0x00FF00;
    image.blue_mask = 0x0000FF;
    EXPECT_NE(XInitImage(&image), 0);
    return image;
}

// Writes the pixel value `pixel` at (x, y) of a 32-bit image in the given byte order.
void put_pixel_32(Bytes& data, int bytes_per_line, int x, int y, std::uint32_t pixel,
                  tk::PixelByteOrder order) {
    std::uint8_t* p = data.data() + y * bytes_per_line + x * 4;
    for (int i = 0; i < 4; ++i) {
        const int shift = order == tk::PixelByteOrder::lsb_first ? 8 * i : 8 * (3 - i);
        p[i] = static_cast<std::uint8_t>(pixel >> shift);
    }
}

TEST(CaptureConversionTest, ASingleChannelOfASinglePixelAtOneCountsAsDrawn) {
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
                for (auto& b : data) b = static_cast<std::uint8_t>(engine());
                XImage image = image_over(data, width, height, 32, bytes_per_line, byte_order);
                Bytes direct, by_pixel;
                EXPECT_TRUE(tk::convert_image(&image, direct));
                EXPECT_TRUE(tk::convert_image_by_get_pixel(&image, by_pixel));
                EXPECT_EQ(direct, by_pixel);

                // Nothing but the unused byte and the padding set: black.
                std::fill(data.begin(), data.end(), 0xFF);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        put_pixel_32(data, bytes_per_line, x, y, 0xFF000000u, order);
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

// ---- capture from a real server

constexpr std::uint32_t kInk = 0xC82010;    // the "F"
constexpr std::uint32_t kPaper = 0x1030A0;  // around it

// An "F" of `kInk` on `kPaper` in the window's top-left 40 x 50 pixels: a stem at 8..15, a top
// bar at rows 6..13 and a shorter middle bar at rows 22..27; paper everywhere else.
bool in_f(int x, int y) {
    const bool stem = x >= 8 && x < 16 && y >= 6 && y < 44;
    const bool top = x >= 8 && x < 34 && y >= 6 && y < 14;
    const bool middle = x >= 8 && x < 26 && y >= 22 && y < 28;
    return stem || top || middle;
}

class CaptureTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { XInitThreads(); }

    void SetUp() override {
        ts::XvfbServer& server = ts::shared_xvfb(24);
        if (!server.running()) GTEST_SKIP() << "no Xvfb: " << server.error();
        display_ = ts::open_display(server);
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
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
            XSelectInput(display_, w, ExposureMask);
            XMapWindow(display_, w);
            XEvent event;
            XWindowEvent(display_, w, ExposureMask, &event);
            XSelectInput(display_, w, NoEventMask);
        }
        fill(display_, w, 0, 0, width, height, rgb);
        return w;
    }

    static void fill(Display* d, Window w, int x, int y, int width, int height, std::uint32_t rgb) {
        GC gc = DefaultGC(d, DefaultScreen(d));
        XSetForeground(d, gc, rgb);  // a 24-bit TrueColor server: the pixel is the colour
        XFillRectangle(d, w, gc, x, y, width, height);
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
        std::this_thread::sleep_for(std::chrono::milliseconds(450));
        fill(other, w, 10, 10, 5, 5, 0x000100);  // the faintest green
        XCloseDisplay(other);
    });
    const std::string path = dir_.file("late.png");
    std::string error;
    const bool written = capture(w, path, error);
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
    for (const std::string& path : {dir_.file("plain") + "/shot.png", dir_.file("folder")}) {
        std::string error;
        EXPECT_FALSE(capture(w, path, error)) << path;
        EXPECT_EQ(error, "cannot write screenshot " + path);
    }
    EXPECT_EQ(ts::read_file(dir_.file("plain")), "x");
    EXPECT_TRUE(std::filesystem::is_directory(dir_.file("folder")));
}

TEST_F(CaptureTest, RefusedReadBackIsAnErrorNotTheEndOfTheProgram) {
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

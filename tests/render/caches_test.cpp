// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/options/option_test_support.h"
#include "tests/support/xvfb.h"
#include "toolkit/render/caches.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using option_tests::ScopedEnvironment;
using testing_support::open_display;
using testing_support::shared_xvfb;

namespace {

// Requests issued on the connection while `action` ran, read from its request serial.
unsigned long requests_during(Display* display, const std::function<void()>& action) {
    unsigned long before = NextRequest(display);
    action();
    return NextRequest(display) - before;
}

class CachesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tilekit::reset_caches();
        display = open_display(shared_xvfb());
    }
    void TearDown() override {
        tilekit::reset_caches();
        for (Display* d : {display, other}) {
            if (d) XCloseDisplay(d);
        }
    }

    ScopedEnvironment caching_default{"TILEKIT_NO_CACHE", std::nullopt};
    Display* display = nullptr;
    Display* other = nullptr;  // a second connection where a test needs one
};

#define REQUIRE_DISPLAY()                                \
    do {                                                 \
        REQUIRE_XVFB(shared_xvfb());                     \
        ASSERT_NE(display, nullptr) << "cannot connect"; \
    } while (0)

// On the TrueColor visual of the test server a colour is worked out from the visual's masks:
// no request, hit or miss, and the pixel the server's own allocation gives.
TEST_F(CachesTest, ColourHitsMakeNoRequest) {
    REQUIRE_DISPLAY();
    int screen = DefaultScreen(display);
    ASSERT_EQ(DefaultVisual(display, screen)->c_class, TrueColor);
    unsigned long pixel = 0;
    EXPECT_EQ(
        requests_during(display, [&] { pixel = tilekit::alloc_color(display, screen, 1, 2, 3); }),
        0u);
    EXPECT_EQ(pixel, 0x010203u);  // 24-bit TrueColor: the channels land unchanged
    EXPECT_EQ(
        requests_during(display,
                        [&] { EXPECT_EQ(tilekit::alloc_color(display, screen, 1, 2, 3), pixel); }),
        0u);

    // The key keeps the channels apart: the same values in another order are another colour.
    EXPECT_EQ(
        requests_during(
            display, [&] { EXPECT_EQ(tilekit::alloc_color(display, screen, 3, 2, 1), 0x030201u); }),
        0u);
    EXPECT_EQ(tilekit::alloc_color(display, screen, 255, 255, 255), 0xFFFFFFu);
    EXPECT_EQ(tilekit::color_cache_size(), 3u);

    // Another connection has its own pixels.
    other = open_display(shared_xvfb());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(tilekit::alloc_color(other, screen, 1, 2, 3), 0x010203u);
    EXPECT_EQ(tilekit::color_cache_size(), 4u);
}

TEST_F(CachesTest, TrueColorPixelsAreWhatTheServerAllocates) {
    REQUIRE_DISPLAY();
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    ASSERT_EQ(visual->c_class, TrueColor);
    // Every 8-bit level scaled both ways the program scales it (x 256 and x 257), and 16-bit
    // values around each step.
    std::vector<unsigned short> values;
    for (int v = 0; v < 256; ++v) {
        values.push_back(static_cast<unsigned short>(v * 256));
        values.push_back(static_cast<unsigned short>(v * 257));
        values.push_back(static_cast<unsigned short>(v * 256 + 255));
        values.push_back(static_cast<unsigned short>(v * 256 + 127));
    }
    int mismatches = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        XColor color{};
        color.red = values[i];
        color.green = values[(i * 7 + 3) % values.size()];
        color.blue = values[(i * 13 + 5) % values.size()];
        color.flags = DoRed | DoGreen | DoBlue;
        ASSERT_TRUE(XAllocColor(display, DefaultColormap(display, screen), &color));
        unsigned long computed = 0;
        ASSERT_TRUE(tilekit::true_color_pixel(visual, values[i],
                                              values[(i * 7 + 3) % values.size()],
                                              values[(i * 13 + 5) % values.size()], computed));
        if (computed != color.pixel && mismatches++ < 5)
            ADD_FAILURE() << std::hex << "channels " << values[i] << ": computed " << computed
                          << ", server " << color.pixel;
    }
    EXPECT_EQ(mismatches, 0);

    // Not TrueColor, or masks the rule does not cover: the server must be asked.
    Visual other = *visual;
    other.c_class = PseudoColor;
    unsigned long pixel = 0;
    EXPECT_FALSE(tilekit::true_color_pixel(&other, 0, 0, 0, pixel));
    other = *visual;
    other.red_mask = 0xF0F000;
    EXPECT_FALSE(tilekit::true_color_pixel(&other, 0, 0, 0, pixel));
    EXPECT_FALSE(tilekit::true_color_pixel(nullptr, 0, 0, 0, pixel));
}

TEST_F(CachesTest, FontHitsMakeNoRequest) {
    REQUIRE_DISPLAY();
    XFontStruct* font = nullptr;
    EXPECT_GE(requests_during(display, [&] { font = tilekit::load_font(display, "fixed"); }), 1u);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(
        requests_during(display, [&] { EXPECT_EQ(tilekit::load_font(display, "fixed"), font); }),
        0u);
    EXPECT_EQ(tilekit::font_cache_size(), 1u);

    EXPECT_EQ(
        requests_during(display, [&] { EXPECT_EQ(tilekit::load_font(display, ""), nullptr); }), 0u);

    // A name the server does not know is asked for again every time.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_GE(requests_during(
                      display,
                      [&] { EXPECT_EQ(tilekit::load_font(display, "-no-such-font-*"), nullptr); }),
                  1u);
    }
    EXPECT_EQ(tilekit::font_cache_size(), 1u);

    other = open_display(shared_xvfb());
    ASSERT_NE(other, nullptr);
    XFontStruct* other_font = tilekit::load_font(other, "fixed");
    ASSERT_NE(other_font, nullptr);
    EXPECT_NE(other_font, font);
    EXPECT_EQ(tilekit::font_cache_size(), 2u);
}

// The server's name of a loaded font, from its FONT property.
std::string font_name(Display* display, XFontStruct* font) {
    unsigned long atom = 0;
    if (!font || !XGetFontProperty(font, XA_FONT, &atom)) return "";
    char* name = XGetAtomName(display, atom);
    const std::string copy = name ? name : "";
    if (name) XFree(name);
    return copy;
}

// A pattern ending in "-*" is asked for without Xlib's locale detour, and gets the font that
// Xlib's own XLoadQueryFont of the pattern gets, or none where that gets none.
TEST_F(CachesTest, PatternsGetTheFontsXlibGetsForThem) {
    REQUIRE_DISPLAY();
    for (const char* name :
         {"-misc-fixed-medium-r-normal--13-*", "-misc-fixed-medium-r-normal--20-*",
          "-misc-fixed-bold-r-normal--*", "-*-fixed-*", "-misc-fixed-medium-r-normal--99-*", "-*",
          "fixed", "*"}) {
        SCOPED_TRACE(name);
        XFontStruct* expected = XLoadQueryFont(display, name);
        XFontStruct* loaded = tilekit::load_font(display, name);
        EXPECT_EQ(loaded != nullptr, expected != nullptr);
        EXPECT_EQ(font_name(display, loaded), font_name(display, expected));
        if (expected) XFreeFont(display, expected);
    }
}

TEST_F(CachesTest, NoCacheSwitch) {
    REQUIRE_DISPLAY();
    struct Case {
        std::optional<std::string> value;
        bool caching;
    };
    const Case cases[] = {
        {std::nullopt, true}, {"1", false}, {"on", false}, {"true", true}, {"0", true},
        {"ON", true},         {"", true},   {"off", true}, {"1 ", true},   {"yes", true},
    };
    int screen = DefaultScreen(display);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        tilekit::reset_caches();
        ScopedEnvironment env("TILEKIT_NO_CACHE", c.value);

        tilekit::alloc_color(display, screen, 40, 50, 60);
        EXPECT_EQ(tilekit::alloc_color(display, screen, 40, 50, 60), 0x28323Cu);
        EXPECT_EQ(tilekit::color_cache_size(), c.caching ? 1u : 0u);

        XFontStruct* first = tilekit::load_font(display, "fixed");
        XFontStruct* second = nullptr;
        unsigned long repeat =
            requests_during(display, [&] { second = tilekit::load_font(display, "fixed"); });
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(repeat > 0, !c.caching);
        EXPECT_EQ(first == second, c.caching);
        EXPECT_EQ(tilekit::font_cache_size(), c.caching ? 1u : 0u);

        EXPECT_EQ(tilekit::text_width(second, "Rescan"), 36);
        EXPECT_EQ(tilekit::text_width(second, "Rescan"), 36);
        EXPECT_EQ(tilekit::text_width_cache_size(), c.caching ? 1u : 0u);
        EXPECT_EQ(tilekit::caches_enabled(), c.caching);
    }
}

TEST_F(CachesTest, SwitchDecidedByTheFirstCallOnly) {
    REQUIRE_DISPLAY();
    {
        ScopedEnvironment env("TILEKIT_NO_CACHE", "1");
        // A call that needs no cache at all still decides.
        EXPECT_EQ(tilekit::text_width(nullptr, "abc"), 24);
    }
    tilekit::load_font(display, "fixed");
    EXPECT_GE(requests_during(display, [&] { tilekit::load_font(display, "fixed"); }), 1u);
    EXPECT_FALSE(tilekit::caches_enabled());

    tilekit::reset_caches();  // forgets the decision; the variable is now unset
    tilekit::load_font(display, "fixed");
    EXPECT_EQ(requests_during(display, [&] { tilekit::load_font(display, "fixed"); }), 0u);
    ScopedEnvironment env("TILEKIT_NO_CACHE", "on");
    EXPECT_TRUE(tilekit::caches_enabled());
}

TEST_F(CachesTest, WidthWithoutFontIsEightPerByte) {
    EXPECT_EQ(tilekit::text_width(nullptr, ""), 0);
    EXPECT_EQ(tilekit::text_width(nullptr, "Stop"), 32);
    EXPECT_EQ(tilekit::text_width(nullptr, std::string("a\0b", 3)), 24);
    EXPECT_EQ(tilekit::text_width_cache_size(), 0u);
}

TEST_F(CachesTest, TwoFontsMeasuringOneTextAreTwoEntries) {
    REQUIRE_DISPLAY();
    XFontStruct* narrow = tilekit::load_font(display, "fixed");
    XFontStruct* wide = tilekit::load_font(display, "10x20");
    ASSERT_NE(narrow, nullptr);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(tilekit::text_width(narrow, "Stop"), 24);
    EXPECT_EQ(tilekit::text_width(wide, "Stop"), 40);
    EXPECT_EQ(tilekit::text_width_cache_size(), 2u);
    EXPECT_EQ(tilekit::text_width(narrow, "Stop"), 24);
    EXPECT_EQ(tilekit::text_width(wide, "Stop"), 40);
    EXPECT_EQ(tilekit::text_width_cache_size(), 2u);
}

TEST_F(CachesTest, TextWidthKeyKeepsBytesAfterZero) {
    REQUIRE_DISPLAY();
    XFontStruct* font = tilekit::load_font(display, "fixed");
    ASSERT_NE(font, nullptr);
    // Texts that differ only after an embedded zero byte are different texts.
    EXPECT_EQ(tilekit::text_width(font, std::string("ab\0c", 4)), 24);
    EXPECT_EQ(tilekit::text_width(font, std::string("ab\0cd", 5)), 30);
    EXPECT_EQ(tilekit::text_width(font, "ab"), 12);
    EXPECT_EQ(tilekit::text_width_cache_size(), 3u);
}

TEST_F(CachesTest, TextWidthCacheEmptiedPastItsLimit) {
    REQUIRE_DISPLAY();
    XFontStruct* font = tilekit::load_font(display, "fixed");
    ASSERT_NE(font, nullptr);
    for (int i = 1; i <= 8193; ++i) tilekit::text_width(font, std::to_string(i));
    EXPECT_EQ(tilekit::text_width_cache_size(), 8193u);
    // A hit inserts nothing, so the full map stays as it is.
    EXPECT_EQ(tilekit::text_width(font, "8193"), 24);
    EXPECT_EQ(tilekit::text_width_cache_size(), 8193u);

    EXPECT_EQ(tilekit::text_width(font, "8194x"), 30);
    EXPECT_EQ(tilekit::text_width_cache_size(), 1u);
    EXPECT_EQ(tilekit::text_width(font, "8194x"), 30);
    EXPECT_EQ(tilekit::text_width_cache_size(), 1u);
    EXPECT_EQ(tilekit::text_width(font, "1"), 6);
    EXPECT_EQ(tilekit::text_width_cache_size(), 2u);
}

// On a TrueColor screen every colour can be allocated, so the failure is shown on an 8-bit
// PseudoColor screen whose colormap has been filled with private cells.
TEST_F(CachesTest, FailedColourIsBlackAndNotStored) {
    testing_support::XvfbServer& server = shared_xvfb(8);
    REQUIRE_XVFB(server);
    other = open_display(server);
    ASSERT_NE(other, nullptr);
    int screen = DefaultScreen(other);
    ASSERT_EQ(DefaultVisual(other, screen)->c_class, PseudoColor);
    Colormap colormap = DefaultColormap(other, screen);

    std::vector<unsigned long> cells;
    unsigned long cell;
    while (XAllocColorCells(other, colormap, False, nullptr, 0, &cell, 1)) cells.push_back(cell);
    ASSERT_FALSE(cells.empty());

    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        unsigned long pixel = 0;
        EXPECT_GE(requests_during(
                      other, [&] { pixel = tilekit::alloc_color(other, screen, 200, 10, 10); }),
                  1u);
        EXPECT_EQ(pixel, BlackPixel(other, screen));
        EXPECT_EQ(tilekit::color_cache_size(), 0u);
    }

    XFreeColors(other, colormap, &cells.back(), 1, 0);
    unsigned long pixel = tilekit::alloc_color(other, screen, 200, 10, 10);
    EXPECT_EQ(pixel, cells.back());
    EXPECT_EQ(tilekit::color_cache_size(), 1u);
    EXPECT_EQ(
        requests_during(
            other, [&] { EXPECT_EQ(tilekit::alloc_color(other, screen, 200, 10, 10), pixel); }),
        0u);

    // The cell holds the colour asked for (the server keeps 8 bits of each channel).
    XColor stored{};
    stored.pixel = pixel;
    XQueryColor(other, colormap, &stored);
    EXPECT_EQ(stored.red >> 8, 200);
    EXPECT_EQ(stored.green >> 8, 10);
    EXPECT_EQ(stored.blue >> 8, 10);
}

}  // namespace

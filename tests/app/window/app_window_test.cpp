// SPDX-License-Identifier: MIT
// The parts of the window set-up that need no server.
#include <gtest/gtest.h>

#include <cmath>

#include "app/window/app_window.h"
#include "app/window/window_properties.h"

namespace {

using airplot::WindowRect;
using tilekit::Rgb;

// With no geometry the rectangle is 960 x 680 at 20, 20. A given geometry replaces the size but
// keeps that offset, and it is not cut down to the screen: 7680 x 4320 stays as it is on 1280 x
// 1024. Fullscreen wins over geometry, starts at 0, 0 and is two pixels short of the screen each
// way, so 1920 x 1080 gives 1918 x 1078.
TEST(WindowRect, FollowsGeometryAndFullscreen) {
    struct Case {
        const char* what;
        int width, height;
        bool fullscreen;
        int screen_width, screen_height;
        WindowRect expected;
    };
    const Case cases[] = {
        {"no geometry", 0, 0, false, 1920, 1080, {20, 20, 960, 680}},
        {"geometry", 200, 150, false, 1920, 1080, {20, 20, 200, 150}},
        {"geometry larger than the screen", 7680, 4320, false, 1280, 1024, {20, 20, 7680, 4320}},
        {"fullscreen", 0, 0, true, 1920, 1080, {0, 0, 1918, 1078}},
        {"fullscreen ignores geometry", 200, 150, true, 1280, 1024, {0, 0, 1278, 1022}},
    };
    for (const Case& c : cases) {
        tilekit::CommonOptions options;
        options.width = c.width;
        options.height = c.height;
        options.fullscreen = c.fullscreen;
        EXPECT_EQ(airplot::window_rect(options, c.screen_width, c.screen_height), c.expected)
            << c.what;
    }
}

// At a high density the first window fits 90% of the screen, its layout scaled with it; the
// size hints ask for 200 x 150 times the scale at least.
TEST(WindowRect, TheFirstSizeAtAHighDensityFitsTheScreen) {
    struct Case {
        const char* what;
        int width;  // --geometry's, 0 without
        bool fullscreen;
        double density;
        int screen_width, screen_height;
        double scale;
        WindowRect rect;
    };
    // Without geometry the scale is the density, capped by the tighter of the two 90% ratios and
    // then raised to at least 1. On 1600 x 1000 the limits are 1440 / 960 = 1.5 and 900 / 680 =
    // 1.3235, so height decides and the width becomes 960 * 1.3235 = 1270.6, rounded to 1271. On
    // 800 x 600 the ratios are 0.75 and 0.79, hence 1. Geometry and fullscreen keep the full
    // density, even where the window is larger than the screen.
    const Case cases[] = {
        {"room for the doubled window", 0, false, 2.0, 2400, 1800, 2.0, {20, 20, 1920, 1360}},
        {"a 1600 x 1000 screen", 0, false, 2.0, 1600, 1000, 900.0 / 680, {20, 20, 1271, 900}},
        {"a wide short screen", 0, false, 1.5, 3000, 800, 720.0 / 680, {20, 20, 1016, 720}},
        {"never below 1", 0, false, 2.0, 800, 600, 1.0, {20, 20, 960, 680}},
        {"at 96 dpi the classic size", 0, false, 1.0, 800, 600, 1.0, {20, 20, 960, 680}},
        {"--geometry gives the size", 2000, false, 2.0, 1600, 1000, 2.0, {20, 20, 2000, 1500}},
        {"fullscreen", 0, true, 2.0, 1600, 1000, 2.0, {0, 0, 1598, 998}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tilekit::CommonOptions options;
        options.width = c.width;
        // A width of 0 gives a height of 0 too, which keeps the row a "no geometry" case; 2000
        // gives 1500.
        options.height = c.width * 3 / 4;
        options.fullscreen = c.fullscreen;
        const double scale =
            airplot::first_window_scale(options, c.screen_width, c.screen_height, c.density);
        EXPECT_NEAR(scale, c.scale, 1e-9);
        // The computed scale is passed on, not the table's, so the rectangle and the hints are
        // checked against what the first call really returns.
        const WindowRect rect =
            airplot::window_rect(options, c.screen_width, c.screen_height, scale);
        EXPECT_EQ(rect, c.rect);
        const XSizeHints hints = airplot::window_size_hints(rect, c.width != 0, scale);
        // The minimum is rounded to the nearest pixel: at 900 / 680 it is 265 x 199. It is the
        // same whether or not a geometry was given.
        EXPECT_EQ(hints.min_width, std::lround(200 * scale));
        EXPECT_EQ(hints.min_height, std::lround(150 * scale));
    }
}

TEST(ColorChannel, ScalesEightBitsToSixteen) {
    // Each value is multiplied by 257, which repeats the byte in both halves, so 255 reaches the
    // full 65535. A plain shift by eight bits would stop at 65280.
    const std::pair<int, unsigned short> cases[] = {
        {0, 0}, {1, 257}, {0x2e, 0x2e2e}, {128, 0x8080}, {255, 65535}};
    for (auto [in, out] : cases) EXPECT_EQ(airplot::color_channel_16(in), out) << in;
}

// A null theme is valid input and selects the fixed greys. With a theme, the active fill comes
// from the border role, while border and text both come from foreground.
TEST(DefaultStyleColors, ThemeRolesOrFixedGreys) {
    airplot::DefaultStyleColors plain = airplot::default_style_colors(nullptr);
    EXPECT_EQ(plain.fill, (Rgb{225, 225, 225}));
    EXPECT_EQ(plain.active, (Rgb{120, 120, 120}));
    EXPECT_EQ(plain.border, (Rgb{60, 60, 60}));
    EXPECT_EQ(plain.text, (Rgb{20, 20, 20}));

    // Every role a distinct colour, so that a role mix-up shows.
    tilekit::Theme theme{"t", "T", "d", 1, {}};
    for (int i = 0; i < 18; ++i) theme.colors[i] = Rgb{i, 100 + i, 200 + i};
    airplot::DefaultStyleColors themed = airplot::default_style_colors(&theme);
    EXPECT_EQ(themed.fill, theme.colors[tilekit::role::surface]);
    EXPECT_EQ(themed.active, theme.colors[tilekit::role::border]);
    EXPECT_EQ(themed.border, theme.colors[tilekit::role::foreground]);
    EXPECT_EQ(themed.text, theme.colors[tilekit::role::foreground]);
}

// The expected text spells out the default list, so a change to those names or their order has to
// be made here as well. A single name gets no separator.
TEST(FontFailureLine, NamesEveryFontTriedInOrder) {
    EXPECT_EQ(airplot::font_failure_line(
                  {airplot::default_font_names.begin(), airplot::default_font_names.end()}),
              "Failed to load any font (tried: -misc-fixed-medium-r-normal--13-*, fixed, "
              "helvetica)\n");
    EXPECT_EQ(airplot::font_failure_line({"a"}), "Failed to load any font (tried: a)\n");
}

// A result of 0 can mean either a match at the front or no match, even in an empty set, so callers
// can't index with it unchecked. The wanted name sits at 1 and 2 here to tell a first match from
// both the fallback and a last match. Case matters.
TEST(StyleIndex, FirstStyleOfThatNameElseZero) {
    auto named = [](const char* name) {
        tilekit::Style s;
        s.name = name;
        return s;
    };
    tilekit::StyleSet set;
    EXPECT_EQ(airplot::style_index(set, "default"), 0);
    set.styles = {named("other"), named("default"), named("default")};
    EXPECT_EQ(airplot::style_index(set, "default"), 1);
    EXPECT_EQ(airplot::style_index(set, "Default"), 0);
}

TEST(DeleteWindow, OnlyTheClientMessageCarryingTheAtom) {
    const Atom delete_atom = 301;
    struct Case {
        const char* what;
        int type;
        long first_item;
        bool expected;
    };
    const Case cases[] = {
        {"delete-window message", ClientMessage, 301, true},
        {"another client message", ClientMessage, 302, false},
        {"the atom in another event", KeyPress, 301, false},
    };
    for (const Case& c : cases) {
        // XEvent is a union, so the first data item can be filled in for the KeyPress row too. Its
        // bytes then hold the matching atom, and only the check of the event type can reject it.
        XEvent event{};
        event.xclient.format = 8;  // neither the message type nor the format is examined
        event.xclient.data.l[0] = c.first_item;
        event.type = c.type;
        EXPECT_EQ(airplot::is_delete_window(event, delete_atom), c.expected) << c.what;
    }
}

}  // namespace

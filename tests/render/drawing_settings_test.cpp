// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "tests/options/option_test_support.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/theme.h"

using option_tests::ScopedEnvironment;
using tilekit::Rgb;

namespace {

// Each row resets the settings while its own value is in the environment, so the mode is worked
// out afresh every time. The match is exact: only "immediate" and "dirty" pick their modes, while
// "Dirty", "dirty " with a trailing space, an empty value and an unset variable end up as
// retained.
TEST(RenderMode, EnvironmentDefault) {
    struct Case {
        std::optional<std::string> variable;
        int mode;
    };
    const Case cases[] = {
        {std::nullopt, tilekit::render_retained}, {"immediate", tilekit::render_immediate},
        {"dirty", tilekit::render_dirty},         {"retained", tilekit::render_retained},
        {"prerender", tilekit::render_retained},  {"Dirty", tilekit::render_retained},
        {"IMMEDIATE", tilekit::render_retained},  {"dirty ", tilekit::render_retained},
        {"", tilekit::render_retained},           {"fast", tilekit::render_retained},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable.value_or("(unset)"));
        // Set before the reset and the query below, because the variable is read when the mode is
        // first asked for.
        ScopedEnvironment env("TILEKIT_RENDER_MODE", c.variable);
        tilekit::reset_drawing_settings();
        EXPECT_EQ(tilekit::render_mode(), c.mode);
        // Holds for every row, so even the value "prerender" leaves this switch off.
        EXPECT_FALSE(tilekit::prerender_switch());
    }
}

TEST(RenderMode, VariableReadOnlyAtFirstQuery) {
    tilekit::reset_drawing_settings();
    {
        ScopedEnvironment env("TILEKIT_RENDER_MODE", "immediate");
        EXPECT_EQ(tilekit::render_mode(), tilekit::render_immediate);
    }
    // The value changes with no reset in between, so the mode found by the first query must stay.
    ScopedEnvironment env("TILEKIT_RENDER_MODE", "dirty");
    EXPECT_EQ(tilekit::render_mode(), tilekit::render_immediate);

    // render_mode() returns a reference to the stored mode, so assigning to it replaces what the
    // environment gave.
    tilekit::render_mode() = tilekit::render_retained;  // what the parser does
    EXPECT_EQ(tilekit::render_mode(), tilekit::render_retained);
}

TEST(RenderMode, ConcurrentFirstQueriesAgree) {
    ScopedEnvironment env("TILEKIT_RENDER_MODE", "dirty");
    tilekit::reset_drawing_settings();
    // The threads record the address and not the value, to show that all of them got the same
    // object. Each thread writes only its own element, and the array is read after the joins.
    int* seen[4] = {};
    std::thread threads[4];
    for (int i = 0; i < 4; ++i)
        threads[i] = std::thread([&seen, i] { seen[i] = &tilekit::render_mode(); });
    for (std::thread& t : threads) t.join();
    for (int* p : seen) {
        EXPECT_EQ(p, seen[0]);
        EXPECT_EQ(*p, tilekit::render_dirty);
    }
}

TEST(ShapeStyle, InitialValues) {
    tilekit::reset_drawing_settings();
    const tilekit::ShapeStyle& s = tilekit::shape_style();
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.radius_base, 16);
    EXPECT_EQ(s.radius_limit, 40);
    EXPECT_EQ(s.large_scale, 1.1);
    EXPECT_EQ(s.small_scale, 0.5);
    EXPECT_EQ(s.text_padding_scale, 0.9);
    EXPECT_EQ(s.border_width, 1);
    EXPECT_EQ(s.shadow_offset, 6);
    EXPECT_EQ(s.shadow_blur, 16);
    EXPECT_EQ(s.shadow_alpha, 0.45);
    EXPECT_EQ(s.lighten, 0.07);
    EXPECT_EQ(s.darken, 0.05);
    EXPECT_EQ(s.backdrop_rgb, (Rgb{13, 17, 23}));
}

TEST(ShapeStyle, ApplyForThemeAndSwitch) {
    struct Case {
        const char* theme;  // nullptr: no theme
        std::optional<std::string> rounded;
        bool enabled;
        double shadow_alpha;
        Rgb backdrop;
    };
    const Rgb initial{13, 17, 23};
    // Without a theme even "1" enables nothing. With one, only "0" and "off" switch the style off,
    // so "OFF", "00" and the empty string leave it on. A style switched off keeps its initial
    // values: github-light with "off" stays at alpha 0.45 and does not get its 0.18.
    const Case cases[] = {
        {nullptr, std::nullopt, false, 0.45, initial},
        {nullptr, "1", false, 0.45, initial},
        {"nord", std::nullopt, true, 0.45, {0x2e, 0x34, 0x40}},
        {"gruvbox-dark", "", true, 0.45, {0x28, 0x28, 0x28}},
        {"github-light", std::nullopt, true, 0.18, {0xff, 0xff, 0xff}},
        {"solarized-light", "on", true, 0.18, {0xfd, 0xf6, 0xe3}},
        {"catppuccin-latte", "OFF", true, 0.18, {0xef, 0xf1, 0xf5}},
        {"nord", "0", false, 0.45, initial},
        {"github-light", "off", false, 0.45, initial},
        {"nord", "00", true, 0.45, {0x2e, 0x34, 0x40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.theme ? c.theme : "(none)") +
                     " TILEKIT_ROUNDED=" + c.rounded.value_or("(unset)"));
        ScopedEnvironment env("TILEKIT_ROUNDED", c.rounded);
        tilekit::reset_drawing_settings();
        const tilekit::Theme* theme = c.theme ? tilekit::find_theme(c.theme) : nullptr;
        // A misspelt theme name would give a null pointer and silently turn the row into a case
        // without a theme.
        ASSERT_EQ(theme == nullptr, c.theme == nullptr);
        tilekit::apply_shape_style(theme);
        const tilekit::ShapeStyle& s = tilekit::shape_style();
        EXPECT_EQ(s.enabled, c.enabled);
        EXPECT_EQ(s.shadow_alpha, c.shadow_alpha);
        EXPECT_EQ(s.backdrop_rgb, c.backdrop);
        EXPECT_EQ(tilekit::rounding_enabled(), c.enabled);
    }
}

TEST(ShapeStyle, ApplyRewritesFixedValuesOnlyWithTheme) {
    ScopedEnvironment env("TILEKIT_ROUNDED", std::nullopt);
    tilekit::reset_drawing_settings();
    // 99 differs from the initial 16, so it shows whether a call rewrote the field: a null theme
    // leaves it, a real theme puts 16 back.
    tilekit::shape_style().radius_base = 99;
    tilekit::apply_shape_style(nullptr);
    EXPECT_EQ(tilekit::shape_style().radius_base, 99);
    tilekit::apply_shape_style(tilekit::find_theme("dracula"));
    EXPECT_EQ(tilekit::shape_style().radius_base, 16);
    EXPECT_TRUE(tilekit::shape_style().enabled);
}

TEST(ShapeStyle, RoundingEnabledRereadsVariable) {
    ScopedEnvironment unset("TILEKIT_ROUNDED", std::nullopt);
    tilekit::reset_drawing_settings();
    EXPECT_FALSE(tilekit::rounding_enabled());
    // Applied while the variable is unset, so that the style itself is enabled. From here on only
    // rounding_enabled() may change its answer.
    tilekit::apply_shape_style(tilekit::find_theme("one-dark"));
    ASSERT_TRUE(tilekit::rounding_enabled());

    struct Case {
        std::optional<std::string> rounded;
        bool enabled;
    };
    const Case cases[] = {
        {"0", false}, {"off", false}, {"OFF", true},        {"Off", true}, {"", true},
        {"1", true},  {"no", true},   {std::nullopt, true}, {" 0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rounded.value_or("(unset)"));
        ScopedEnvironment env("TILEKIT_ROUNDED", c.rounded);
        // The variable is consulted again on each call with no reset or new apply, and the stored
        // flag checked below stays true even when the answer is false.
        EXPECT_EQ(tilekit::rounding_enabled(), c.enabled);
        EXPECT_TRUE(tilekit::shape_style().enabled);
    }
}

}  // namespace

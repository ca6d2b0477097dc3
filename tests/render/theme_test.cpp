// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "tests/options/option_test_support.h"
#include "toolkit/render/theme.h"

using tilekit::Rgb;
using tilekit::Theme;
using tilekit::theme_table;
namespace role = tilekit::role;

// Position counts here as well as content: entry i of the expected rows is compared with entry i
// of the table. Adding, removing or moving a theme therefore means editing this list at the same
// place, and also the indices in the lookup test below, which point into the same order.
TEST(ThemeTable, NamesDescriptionsAndDarkFlagsInOrder) {
    struct Row {
        const char* name;
        const char* title;
        const char* description;
        int dark;
    };
    const Row expected[] = {
        {"github-dark", "GitHub Dark",
         "GitHub Primer dark; most-installed VS Code color theme family.", 1},
        {"one-dark", "One Dark", "Atom One Dark blue-grey dark theme.", 1},
        {"dracula", "Dracula", "Dark purple-grey with candy-bright pink, purple, green and cyan.",
         1},
        {"monokai", "Monokai", "Sublime-era olive-black with hot pink, lime and orange.", 1},
        {"tokyo-night", "Tokyo Night",
         "Deep blue-black city-night palette with neon blue and violet.", 1},
        {"catppuccin-mocha", "Catppuccin Mocha", "Soothing pastel dark flavour of Catppuccin.", 1},
        {"nord", "Nord", "Arctic north-bluish polar-night and frost palette.", 1},
        {"solarized-dark", "Solarized Dark", "CIELAB-designed low-contrast teal-on-navy classic.",
         1},
        {"gruvbox-dark", "Gruvbox Dark", "Warm retro-groove browns, cream, mustard and orange.", 1},
        {"github-light", "GitHub Light", "GitHub Primer light; familiar white and blue-grey.", 0},
        {"catppuccin-latte", "Catppuccin Latte", "Pastel light flavour of Catppuccin.", 0},
        {"solarized-light", "Solarized Light",
         "Ink-on-cream Solarized counterpart sharing the accent set.", 0},
    };
    // A fatal check, because the loop takes its bound from the expected rows: with a shorter table
    // it would read past the table's end.
    ASSERT_EQ(theme_table().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Theme& theme = theme_table()[i];
        // The checks in the loop are written in terms of i, so the trace adds the theme's name to
        // each failure message.
        SCOPED_TRACE(expected[i].name);
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(theme.name, expected[i].name);
        EXPECT_STREQ(theme.title, expected[i].title);
        EXPECT_STREQ(theme.description, expected[i].description);
        EXPECT_EQ(theme.dark, expected[i].dark);
    }
}

// Samples from every row, and from both colour tables, including the columns where
// neighbouring themes differ by one digit.
TEST(ThemeTable, ColoursByRole) {
    struct Sample {
        const char* theme;
        // Used directly as the subscript into the theme's colors.
        int role;
        Rgb color;
    };
    const Sample samples[] = {
        {"github-dark", role::background, {0x0d, 0x11, 0x17}},
        {"github-dark", role::extra, {0xf7, 0x78, 0xba}},
        {"one-dark", role::muted, {0x82, 0x89, 0x97}},
        {"one-dark", role::orange, {0xd1, 0x9a, 0x66}},
        {"dracula", role::surface, {0x34, 0x37, 0x46}},
        {"dracula", role::selection, {0x44, 0x47, 0x5a}},
        {"dracula", role::border, {0x44, 0x47, 0x5a}},
        {"monokai", role::border, {0x75, 0x71, 0x5e}},
        {"monokai", role::violet, {0xae, 0x81, 0xff}},
        {"tokyo-night", role::accent, {0x7a, 0xa2, 0xf7}},
        {"tokyo-night", role::cyan, {0x7d, 0xcf, 0xff}},
        {"catppuccin-mocha", role::foreground, {0xcd, 0xd6, 0xf4}},
        {"catppuccin-mocha", role::blue, {0x89, 0xb4, 0xfa}},
        {"nord", role::background, {0x2e, 0x34, 0x40}},
        {"nord", role::red2, {0xbf, 0x61, 0x6a}},
        {"solarized-dark", role::selection, {0x07, 0x36, 0x42}},
        {"solarized-dark", role::green, {0x85, 0x99, 0x00}},
        {"gruvbox-dark", role::muted, {0xbd, 0xae, 0x93}},
        {"gruvbox-dark", role::yellow2, {0xfa, 0xbd, 0x2f}},
        {"github-light", role::background, {0xff, 0xff, 0xff}},
        {"github-light", role::foreground, {0x1f, 0x23, 0x28}},
        {"github-light", role::yellow, {0x9a, 0x67, 0x00}},
        {"catppuccin-latte", role::accent, {0x88, 0x39, 0xef}},
        {"catppuccin-latte", role::blue, {0x1e, 0x66, 0xf5}},
        {"catppuccin-latte", role::green2, {0x2f, 0x8a, 0x20}},
        {"solarized-light", role::background, {0xfd, 0xf6, 0xe3}},
        {"solarized-light", role::green, {0x6b, 0x7f, 0x00}},
        {"solarized-light", role::extra, {0xd3, 0x36, 0x82}},
    };
    for (const Sample& sample : samples) {
        // Themes are fetched by name, not by position, so reordering the table leaves these
        // samples valid.
        const Theme* theme = tilekit::find_theme(sample.theme);
        // Must be fatal, since the next line dereferences the pointer. One unknown name ends the
        // test with the later samples unchecked, whereas a wrong colour below lets the loop go on.
        ASSERT_NE(theme, nullptr) << sample.theme;
        const Rgb& got = theme->colors[sample.role];
        EXPECT_EQ(got, sample.color) << sample.theme << " role " << sample.role << ": got "
                                     << got.red << "," << got.green << "," << got.blue;
    }
}

TEST(FindTheme, ExactCaseSensitiveWholeName) {
    struct Case {
        const char* name;
        int index;  // -1: none
    };
    // The misses each differ from a real name in one way: letter case, a cut-off end, a space
    // after or before, an added suffix, nothing at all, or the title "GitHub Dark" in place of the
    // name "github-dark". Index 11 is the last of the twelve rows.
    const Case cases[] = {
        {"github-dark", 0},    {"one-dark", 1}, {"solarized-light", 11}, {"gruvbox-dark", 8},
        {"GitHub-Dark", -1},   {"github", -1},  {"github-dark ", -1},    {" github-dark", -1},
        {"github-dark-x", -1}, {"", -1},        {"GitHub Dark", -1},     {"NORD", -1},
    };
    for (const Case& c : cases) {
        const Theme* found = tilekit::find_theme(c.name);
        // The sign is tested first so that -1 is never used as a subscript. A hit is compared by
        // address: the lookup has to return the table's own entry, and an equal copy would fail.
        if (c.index < 0)
            EXPECT_EQ(found, nullptr) << '"' << c.name << '"';
        else
            EXPECT_EQ(found, &theme_table()[c.index]) << c.name;
    }
}

TEST(FindTheme, NameWithEmbeddedNulIsNotTruncated) {
    using namespace std::string_literals;
    // The s suffix keeps the literal's full length of six characters: "nord", a NUL and "x". As a
    // plain C string it would end at the NUL and become "nord", which is a real theme. The octal
    // escape stops at \0 because x is not an octal digit.
    EXPECT_EQ(tilekit::find_theme("nord\0x"s), nullptr);
}

TEST(ThemeList, ExactText) {
    option_tests::CapturedStream out;
    // The list is written to the capture's file first and read back as text afterwards. The
    // comparison covers the whole output, so a changed space or line break fails too.
    tilekit::print_theme_list(out.file());
    EXPECT_EQ(out.text(), option_tests::expected_theme_list);
}

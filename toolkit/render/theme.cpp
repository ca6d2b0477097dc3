// SPDX-License-Identifier: MIT
#include "toolkit/render/theme.h"

#include <cstdint>

namespace tilekit {
namespace {

// Eighteen 0xRRGGBB values in role order.
template <typename... Hex>
constexpr std::array<Rgb, 18> colors(Hex... hex) {
    // Without this check a short list would compile, since an array fills its missing elements
    // with default values; a forgotten colour would then shift the later ones into wrong roles
    // unnoticed.
    static_assert(sizeof...(hex) == 18, "a theme has 18 colours");
    // The pack expands in argument order, which keeps the role order. 0x2f81f7 becomes red 47,
    // green 129, blue 247. The int casts are needed because braces reject a narrowing conversion
    // from uint32_t.
    return {Rgb{int((std::uint32_t(hex) >> 16) & 0xff), int((std::uint32_t(hex) >> 8) & 0xff),
                int(std::uint32_t(hex) & 0xff)}...};
}

// The first string of an entry is the key find_theme compares, so keys have to stay distinct: a
// repeated one would never be found. The number before the colours is 1 for a dark theme and 0 for
// a light one. Row order is also the order of the printed list. The count is part of the type, so
// adding a theme means changing it here and in theme_table.
constexpr std::array<Theme, 12> themes{{
    {"github-dark", "GitHub Dark", "GitHub Primer dark; most-installed VS Code color theme family.",
     1,
     colors(0x0d1117, 0xe6edf3, 0x161b22, 0x2f81f7, 0x1f6feb, 0x30363d, 0x8b949e, 0x3fb950,
            0xd29922, 0xf85149, 0x2f81f7, 0x3fb950, 0xd29922, 0xf85149, 0xbc8cff, 0x39c5cf,
            0xdb6d28, 0xf778ba)},
    {"one-dark", "One Dark", "Atom One Dark blue-grey dark theme.", 1,
     colors(0x282c34, 0xabb2bf, 0x21252b, 0x61afef, 0x3e4451, 0x4b5263, 0x828997, 0x98c379,
            0xe5c07b, 0xe06c75, 0x61afef, 0x98c379, 0xe5c07b, 0xe06c75, 0xc678dd, 0x56b6c2,
            0xd19a66, 0xabb2bf)},
    {"dracula", "Dracula", "Dark purple-grey with candy-bright pink, purple, green and cyan.", 1,
     colors(0x282a36, 0xf8f8f2, 0x343746, 0xbd93f9, 0x44475a, 0x44475a, 0x6272a4, 0x50fa7b,
            0xf1fa8c, 0xff5555, 0xbd93f9, 0x50fa7b, 0xf1fa8c, 0xff5555, 0xff79c6, 0x8be9fd,
            0xffb86c, 0xf8f8f2)},
    {"monokai", "Monokai", "Sublime-era olive-black with hot pink, lime and orange.", 1,
     colors(0x272822, 0xf8f8f2, 0x3e3d31, 0x66d9ef, 0x49483e, 0x75715e, 0xa59f85, 0xa6e22e,
            0xe6db74, 0xf92672, 0x66d9ef, 0xa6e22e, 0xe6db74, 0xf92672, 0xae81ff, 0xa1efe4,
            0xfd971f, 0xf8f8f2)},
    {"tokyo-night", "Tokyo Night", "Deep blue-black city-night palette with neon blue and violet.",
     1,
     colors(0x1a1b26, 0xc0caf5, 0x24283b, 0x7aa2f7, 0x292e42, 0x3b4261, 0x9aa5ce, 0x9ece6a,
            0xe0af68, 0xf7768e, 0x7aa2f7, 0x9ece6a, 0xe0af68, 0xf7768e, 0xbb9af7, 0x7dcfff,
            0xff9e64, 0x73daca)},
    {"catppuccin-mocha", "Catppuccin Mocha", "Soothing pastel dark flavour of Catppuccin.", 1,
     colors(0x1e1e2e, 0xcdd6f4, 0x313244, 0xcba6f7, 0x45475a, 0x585b70, 0xa6adc8, 0xa6e3a1,
            0xf9e2af, 0xf38ba8, 0x89b4fa, 0xa6e3a1, 0xf9e2af, 0xf38ba8, 0xcba6f7, 0x94e2d5,
            0xfab387, 0xf5c2e7)},
    {"nord", "Nord", "Arctic north-bluish polar-night and frost palette.", 1,
     colors(0x2e3440, 0xeceff4, 0x3b4252, 0x88c0d0, 0x434c5e, 0x4c566a, 0xd8dee9, 0xa3be8c,
            0xebcb8b, 0xbf616a, 0x88c0d0, 0xa3be8c, 0xebcb8b, 0xbf616a, 0xb48ead, 0x8fbcbb,
            0xd08770, 0x81a1c1)},
    {"solarized-dark", "Solarized Dark", "CIELAB-designed low-contrast teal-on-navy classic.", 1,
     colors(0x002b36, 0x93a1a1, 0x073642, 0x268bd2, 0x073642, 0x586e75, 0x839496, 0x859900,
            0xb58900, 0xdc322f, 0x268bd2, 0x859900, 0xb58900, 0xdc322f, 0x6c71c4, 0x2aa198,
            0xcb4b16, 0xd33682)},
    {"gruvbox-dark", "Gruvbox Dark", "Warm retro-groove browns, cream, mustard and orange.", 1,
     colors(0x282828, 0xebdbb2, 0x3c3836, 0x83a598, 0x504945, 0x665c54, 0xbdae93, 0xb8bb26,
            0xfabd2f, 0xfb4934, 0x83a598, 0xb8bb26, 0xfabd2f, 0xfb4934, 0xd3869b, 0x8ec07c,
            0xfe8019, 0xebdbb2)},
    {"github-light", "GitHub Light", "GitHub Primer light; familiar white and blue-grey.", 0,
     colors(0xffffff, 0x1f2328, 0xf6f8fa, 0x0969da, 0xddf4ff, 0xd0d7de, 0x59636e, 0x1a7f37,
            0x9a6700, 0xcf222e, 0x0969da, 0x1a7f37, 0x9a6700, 0xcf222e, 0x8250df, 0x1b7c83,
            0xbc4c00, 0xbf3989)},
    {"catppuccin-latte", "Catppuccin Latte", "Pastel light flavour of Catppuccin.", 0,
     colors(0xeff1f5, 0x4c4f69, 0xe6e9ef, 0x8839ef, 0xccd0da, 0xbcc0cc, 0x5c5f77, 0x2f8a20,
            0xdf8e1d, 0xd20f39, 0x1e66f5, 0x2f8a20, 0xdf8e1d, 0xd20f39, 0x8839ef, 0x179299,
            0xfe640b, 0xea76cb)},
    {"solarized-light", "Solarized Light",
     "Ink-on-cream Solarized counterpart sharing the accent set.", 0,
     colors(0xfdf6e3, 0x586e75, 0xeee8d5, 0x268bd2, 0xeee8d5, 0x93a1a1, 0x657b83, 0x6b7f00,
            0xb58900, 0xdc322f, 0x268bd2, 0x6b7f00, 0xb58900, 0xdc322f, 0x6c71c4, 0x2aa198,
            0xcb4b16, 0xd33682)},
}};

// Null until set_current_theme is called. It refers to a theme without owning it.
const Theme* current_theme_value = nullptr;

}  // namespace

// Returns the table itself, not a copy, so references and pointers into it stay valid while the
// program runs.
const std::array<Theme, 12>& theme_table() {
    return themes;
}

// Compares whole keys, case included: "nord" is found, "Nord" is not, as the display name is not
// searched. The result points into the constant table and must not be freed.
const Theme* find_theme(std::string_view name) {
    for (const Theme& theme : themes)
        if (name == theme.name) return &theme;
    // An unknown or empty name ends here, so callers have to test for null before using the
    // result.
    return nullptr;
}

// Names are padded to 20 columns to line up the descriptions; the longest key now has 16
// characters. A key over 20 would push its own row to the right but not be cut. The stream stays
// open for the caller.
void print_theme_list(std::FILE* out) {
    std::fputs("Available themes (--theme <name> or TILEKIT_THEME=<name>):\n", out);
    for (const Theme& theme : themes)
        std::fprintf(out, "  %-20s %s (%s)\n", theme.name, theme.description,
                     theme.dark ? "dark" : "light");
}

// Can be null, before a theme is set or after null was set.
const Theme* current_theme() {
    return current_theme_value;
}

// Stores only the pointer, so the theme has to outlive its use; entries from find_theme or
// theme_table do. Null clears the choice. Nothing is redrawn or recomputed here.
void set_current_theme(const Theme* theme) {
    current_theme_value = theme;
}

}  // namespace tilekit

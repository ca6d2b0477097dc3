// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdio>
#include <string_view>

#include "toolkit/render/rgb.h"

namespace tilekit {

// Index of a colour in Theme::colors. Roles 7 to 17 are carried but unused here.
namespace role {
enum : int {
    background = 0,
    foreground = 1,
    surface = 2,
    accent = 3,
    selection = 4,
    border = 5,
    muted = 6,
    green = 7,
    yellow = 8,
    red = 9,
    blue = 10,
    green2 = 11,
    yellow2 = 12,
    red2 = 13,
    violet = 14,
    cyan = 15,
    orange = 16,
    extra = 17,
};
}  // namespace role

struct Theme {
    const char* name;
    const char* title;
    const char* description;
    unsigned char dark;  // 1 dark, 0 light
    std::array<Rgb, 18> colors;
};

// The twelve built-in themes in lookup and listing order; never modified.
const std::array<Theme, 12>& theme_table();

// The entry whose name equals `name` byte for byte, or nullptr.
const Theme* find_theme(std::string_view name);

// Header line and one line per theme.
void print_theme_list(std::FILE* out);

// The selected theme or nullptr; widget constructors read it for their colours.
const Theme* current_theme();
void set_current_theme(const Theme* theme);

}  // namespace tilekit

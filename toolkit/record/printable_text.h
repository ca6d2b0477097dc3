// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tilekit {

// Text from outside (a file's content, a place, an SSID, an interface name, an environment
// value) as it may reach a terminal, a window or a message: every control character (C0, DEL
// and the C1 range U+0080 to U+009F) and every byte that is not part of well-formed UTF-8
// (overlong forms, surrogates and code points past U+10FFFF included) written as \xHH, for
// example ESC as \x1b and C1 CSI as \xc2\x9b; the rest as it is.
std::string printable_text(std::string_view text);

// How much of a file's content a message quotes, in characters.
inline constexpr std::size_t excerpt_characters = 80;

// printable_text of the first `limit` characters of `text` (a character escaped counts as
// one), followed by "..." when more was cut off.
std::string printable_excerpt(std::string_view text, std::size_t limit = excerpt_characters);

// The number of characters printable_text(text) shows: one for each character kept, four for
// each byte escaped.
std::size_t printable_length(std::string_view text);

// printable_text of the longest start of `text` that shows in at most `width` characters:
// never cut inside an escape or inside a character.
std::string printable_cut(std::string_view text, std::size_t width);

// printable_cut padded with spaces to exactly `width` characters: a table's column.
std::string printable_column(std::string_view text, std::size_t width);

}  // namespace tilekit

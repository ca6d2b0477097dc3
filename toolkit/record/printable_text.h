// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tilekit {

// Text from outside (a file's content, an interface name) as it may reach a terminal, a window
// or a message: every control character (C0, DEL and the C1 range of UTF-8) and every byte that
// is not part of valid UTF-8 written as \xHH, for example ESC as \x1b; the rest as it is.
std::string printable_text(std::string_view text);

// How much of a file's content a message quotes, in characters.
inline constexpr std::size_t excerpt_characters = 80;

// printable_text of the first `limit` UTF-8 characters of `text`, followed by "..." when more
// was cut off.
std::string printable_excerpt(std::string_view text, std::size_t limit = excerpt_characters);

// The number of characters of `text`: each valid UTF-8 sequence, and each byte outside one.
std::size_t utf8_length(std::string_view text);

// The first `count` UTF-8 characters of `text`, never ending inside one.
std::string_view utf8_prefix(std::string_view text, std::size_t count);

}  // namespace tilekit

// SPDX-License-Identifier: MIT
#include "toolkit/record/printable_text.h"

namespace tilekit {
namespace {

bool is_control(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

bool continues_sequence(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

}  // namespace

std::string printable_text(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (!is_control(byte)) {
            shown += c;
            continue;
        }
        shown += "\\x";
        shown += hex[byte >> 4];
        shown += hex[byte & 0x0F];
    }
    return shown;
}

std::string printable_excerpt(std::string_view text, std::size_t limit) {
    const std::string_view kept = utf8_prefix(text, limit);
    std::string shown = printable_text(kept);
    if (kept.size() < text.size()) shown += "...";
    return shown;
}

std::size_t utf8_length(std::string_view text) {
    std::size_t characters = 0;
    for (const char c : text) characters += !continues_sequence(static_cast<unsigned char>(c));
    return characters;
}

std::string_view utf8_prefix(std::string_view text, std::size_t count) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (continues_sequence(static_cast<unsigned char>(text[i]))) continue;
        if (characters == count) return text.substr(0, i);
        ++characters;
    }
    return text;
}

}  // namespace tilekit

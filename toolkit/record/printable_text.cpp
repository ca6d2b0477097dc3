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

// The length of the UTF-8 sequence at `text[i]`: 1 to 4 bytes, or 0 when no valid sequence
// starts there (a stray continuation byte, a lead byte without its continuations).
std::size_t sequence_length(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    if (lead < 0x80)
        return 1;
    else if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k)
        if (!continues_sequence(static_cast<unsigned char>(text[i + k]))) return 0;
    return length;
}

// One character's bytes: a valid sequence, or a single byte that is none.
std::size_t character_length(std::string_view text, std::size_t i) {
    const std::size_t length = sequence_length(text, i);
    return length ? length : 1;
}

void append_escaped(std::string& shown, unsigned char byte) {
    static constexpr char hex[] = "0123456789abcdef";
    shown += "\\x";
    shown += hex[byte >> 4];
    shown += hex[byte & 0x0F];
}

}  // namespace

std::string printable_text(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequence_length(text, i);
        const auto lead = static_cast<unsigned char>(text[i]);
        // C1 controls (U+0080 to U+009F) act on terminals as C0 ones do.
        const bool c1 =
            length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (length == 0 || c1 || (length == 1 && is_control(lead))) {
            append_escaped(shown, lead);
            ++i;
            continue;
        }
        shown.append(text.substr(i, length));
        i += length;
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
    for (std::size_t i = 0; i < text.size(); i += character_length(text, i)) ++characters;
    return characters;
}

std::string_view utf8_prefix(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t characters = 0; i < text.size() && characters < count; ++characters)
        i += character_length(text, i);
    return text.substr(0, i);
}

}  // namespace tilekit

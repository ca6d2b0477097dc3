// SPDX-License-Identifier: MIT
#include "toolkit/record/printable_text.h"

namespace tilekit {
namespace {

// What printable_text makes of the character at text[i]: its bytes, kept or each escaped.
struct Character {
    std::size_t length = 1;
    bool escaped = false;
    // An escaped byte shows as the four characters \xHH, so a two-byte C1 control takes 8, while a
    // kept character counts as 1 however many bytes it has.
    std::size_t width() const { return escaped ? 4 * length : 1; }
};

// False past the end of the text, so a sequence cut short there counts as malformed and is never
// read beyond the view.
bool in_range(std::string_view text, std::size_t i, unsigned char low, unsigned char high) {
    if (i >= text.size()) return false;
    const auto byte = static_cast<unsigned char>(text[i]);
    return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 sequence at text[i] (RFC 3629's table: no overlong form,
// no surrogate, nothing past U+10FFFF), or 0 when none starts there.
std::size_t sequence_length(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) return 1;
    // The second byte's range depends on the lead; the bytes after it are 80..BF.
    unsigned char low = 0x80, high = 0xBF;
    std::size_t length = 0;
    // Bytes 80 to C1 and F5 to FF reach the final else: they are continuation bytes, leads of
    // overlong two-byte forms, or leads past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 9F BF would be U+07FF, which fits in two bytes; ED A0 80 would be the surrogate
        // U+D800.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 8F BF BF would be U+FFFF, which fits in three bytes; F4 90 80 80 would be U+110000.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (!in_range(text, i + 1, low, high)) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (!in_range(text, i + k, 0x80, 0xBF)) return 0;
    return length;
}

// Needs i < text.size(). A malformed start gives up one byte only, so the bytes after it are
// examined afresh: E2 82 41 becomes \xe2\x82A, and the A is not swallowed.
Character character_at(std::string_view text, std::size_t i) {
    const std::size_t length = sequence_length(text, i);
    const auto lead = static_cast<unsigned char>(text[i]);
    if (length == 0) return {1, true};
    if (length == 1) return {1, lead < 0x20 || lead == 0x7f};
    // C1 controls (U+0080 to U+009F) act on terminals as C0 ones do.
    if (lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) return {2, true};
    return {length, false};
}

void append_shown(std::string& shown, std::string_view bytes, bool escaped) {
    static constexpr char hex[] = "0123456789abcdef";
    if (!escaped) {
        shown.append(bytes);
        return;
    }
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        shown += "\\x";
        shown += hex[byte >> 4];
        shown += hex[byte & 0x0F];
    }
}

}  // namespace

std::string printable_text(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Character c = character_at(text, i);
        append_shown(shown, text.substr(i, c.length), c.escaped);
        i += c.length;
    }
    return shown;
}

std::string printable_excerpt(std::string_view text, std::size_t limit) {
    std::string shown;
    std::size_t i = 0;
    // The limit counts characters of the source, not of the result: 80 control bytes show as 320
    // characters, and the "..." comes on top.
    for (std::size_t characters = 0; i < text.size() && characters < limit; ++characters) {
        const Character c = character_at(text, i);
        append_shown(shown, text.substr(i, c.length), c.escaped);
        i += c.length;
    }
    if (i < text.size()) shown += "...";
    return shown;
}

std::size_t printable_length(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Character c = character_at(text, i);
        width += c.width();
        i += c.length;
    }
    return width;
}

std::string printable_cut(std::string_view text, std::size_t width) {
    std::string shown;
    std::size_t used = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Character c = character_at(text, i);
        // Tested before appending: with width 5, "ab" followed by ESC stops at "ab", since 2 + 4
        // exceeds 5.
        if (used + c.width() > width) break;
        append_shown(shown, text.substr(i, c.length), c.escaped);
        used += c.width();
        i += c.length;
    }
    return shown;
}

std::string printable_column(std::string_view text, std::size_t width) {
    std::string column = printable_cut(text, width);
    // The cut text is plain printable output, so measuring it again counts an escape's four
    // characters as they stand. It never exceeds `width`, so the unsigned subtraction cannot wrap.
    column.append(width - printable_length(column), ' ');
    return column;
}

}  // namespace tilekit

// SPDX-License-Identifier: MIT
#include "toolkit/record/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tk = tilekit;

namespace {

TEST(PrintableText, ControlCharactersEscapedEverythingElseKept) {
    struct Case {
        std::string text, shown;
    };
    const Case cases[] = {
        {"wlan0", "wlan0"},
        {"", ""},
        {"a\x1b[2Jb", "a\\x1b[2Jb"},
        {"\a\t\r\n", "\\x07\\x09\\x0d\\x0a"},
        {std::string(1, '\0') + "\x7f", "\\x00\\x7f"},
        {"caf\xc3\xa9 \xe2\x96\x86", "caf\xc3\xa9 \xe2\x96\x86"},  // UTF-8 as it is
        {"back\\slash", "back\\slash"},
        {"\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"},                     // C1 CSI
        {"\x9b\xa2\xff", "\\x9b\\xa2\\xff"},  // bytes outside UTF-8
        {"\xe2\x96", "\\xe2\\x96"},           // a sequence cut short
        // An OSC sequence that would set the terminal's title, ended by BEL and by ST.
        {"\x1b]0;owned\a", "\\x1b]0;owned\\x07"},
        {"\x1b]2;t\x1b\\", "\\x1b]2;t\\x1b\\"},
        {"\xc2\x9d"
         "0;t\xc2\x9c",
         "\\xc2\\x9d0;t\\xc2\\x9c"},                 // C1 OSC and ST
        {"\xc2\xa0\xc2\x9f", "\xc2\xa0\\xc2\\x9f"},  // U+00A0 kept, U+009F is C1
        // Forms that decoders have been fooled by: overlong encodings of '/' and of NUL, a
        // surrogate, a code point past U+10FFFF, a lead byte that can never start one.
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xe0\x80\x80", "\\xe0\\x80\\x80"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"\xf8\x88\x80\x80\x80", "\\xf8\\x88\\x80\\x80\\x80"},
        // The largest of each length is kept.
        {"\xdf\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf", "\xdf\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf"},
    };
    for (const Case& c : cases) EXPECT_EQ(tk::printable_text(c.text), c.shown) << c.shown;
}

TEST(PrintableText, ExcerptsCutByCharactersNeverInsideOne) {
    EXPECT_EQ(tk::printable_excerpt(std::string(80, 'a')), std::string(80, 'a'));
    EXPECT_EQ(tk::printable_excerpt(std::string(81, 'a')), std::string(80, 'a') + "...");
    // 79 letters and a two-byte character make 80 characters in 81 bytes: nothing is cut.
    const std::string accented = std::string(79, 'a') + "\xc3\xa9";
    EXPECT_EQ(tk::printable_excerpt(accented), accented);
    EXPECT_EQ(tk::printable_excerpt(accented + "b"), accented + "...");
    EXPECT_EQ(tk::printable_excerpt("\x1b\x1b\x1b", 2), "\\x1b\\x1b...");
    // Bytes outside UTF-8 count one character each, so the excerpt stays bounded.
    EXPECT_EQ(tk::printable_excerpt(std::string(1000, '\xa2'), 2), "\\xa2\\xa2...");
}

// Columns of a table: cut by the characters they show, never inside an escape or a
// character, and padded to the width.
TEST(PrintableText, ColumnsCutAndPaddedByCharacters) {
    struct Case {
        std::string text;
        std::size_t width;
        std::string column;
    };
    const Case cases[] = {
        {"hall", 6, "hall  "},
        {"kitchen", 4, "kitc"},
        {"k\xc3\xbc\x63he \xe2\x96\x86!", 7,
         "k\xc3\xbc\x63he \xe2\x96\x86"},  // 7 characters, 11 bytes
        {"k\xc3\xbc\x63he", 8, "k\xc3\xbc\x63he   "},
        // An escape is four characters and goes whole or not at all.
        {"ab\x1b", 5, "ab   "},
        {"ab\x1b", 6, "ab\\x1b"},
        {"ab\x1b"
         "c",
         7,
         "ab\\x1b"
         "c"},
        {"\xc2\x9b", 7, "       "},  // C1 CSI: one character, two escapes
        {"\xc2\x9b", 8, "\\xc2\\x9b"},
        {"", 3, "   "},
        {"abc", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tk::printable_text(c.text));
        EXPECT_EQ(tk::printable_column(c.text, c.width), c.column);
        const std::string cut = tk::printable_cut(c.text, c.width);
        EXPECT_EQ(c.column.substr(0, cut.size()), cut);
        EXPECT_EQ(c.column.find_first_not_of(' ', cut.size()), std::string::npos);
    }
    EXPECT_EQ(tk::printable_length("a\x1b\xc3\xa9\xff"), 1u + 4u + 1u + 4u);
    EXPECT_EQ(tk::printable_length(tk::printable_text("a\x1b\xc3\xa9\xff")), 10u);
}

}  // namespace

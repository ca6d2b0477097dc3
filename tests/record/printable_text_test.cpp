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

TEST(PrintableText, Utf8LengthAndPrefix) {
    const std::string text = "k\xc3\xbc\x63he \xe2\x96\x86!";  // "küche ▆!"
    EXPECT_EQ(tk::utf8_length(text), 8u);
    EXPECT_EQ(tk::utf8_prefix(text, 2), "k\xc3\xbc");
    EXPECT_EQ(tk::utf8_prefix(text, 6), "k\xc3\xbc\x63he ");
    EXPECT_EQ(tk::utf8_prefix(text, 7), "k\xc3\xbc\x63he \xe2\x96\x86");
    EXPECT_EQ(tk::utf8_prefix(text, 100), text);
    EXPECT_EQ(tk::utf8_prefix(text, 0), "");
}

}  // namespace

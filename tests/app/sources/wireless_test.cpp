// SPDX-License-Identifier: MIT
// Reading the wireless table: row parsing, the file around it, and the state's history.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "app/sources/wireless.h"
#include "tests/support/files.h"

namespace ts = testing_support;
using airplot::parse_wireless_row;
using airplot::read_wireless;
using airplot::RunState;
using airplot::Sample;

namespace {

// What a failed read must leave as it was.
Sample untouched_sample() {
    Sample sample;
    // No successful case below expects any of these three values, so a write made before a failure
    // shows up in the checks.
    sample.interface = "untouched";
    sample.link = 1;
    sample.level = 2;
    return sample;
}

// Both lines end in a line feed so that rows can be appended directly. Some cases cut this text:
// up to the first line feed for a lone header line, or without its last character for a file that
// stops mid-line.
const std::string header =
    "Inter-| sta-|   Quality        |   Discarded packets               | Missed | WE\n"
    " face | tus | link level noise |  nwid  crypt   frag  retry   misc | beacon | 22\n";

// Both periods are set, the form for freshly updated values, and the noise is fixed at -256. Other
// spellings of a row are written out by hand in the cases.
std::string row(const std::string& name, int link, int level) {
    return "  " + name + ": 0000   " + std::to_string(link) + ".  " + std::to_string(level) +
           ".  -256        0      0      0      0      0        0\n";
}

struct RowCase {
    // Also the generated test's name, so it must be unique within its table and hold only letters,
    // digits and underscores, or GoogleTest refuses it.
    const char* what;
    std::string text;
    // When false, the three fields after it are not compared; such cases fill them with an empty
    // name and zeros.
    bool parsed;
    std::string interface;
    int link;
    int level;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would be shown as raw bytes.
void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.what;
}

class WirelessRow : public testing::TestWithParam<RowCase> {};

TEST_P(WirelessRow, Parses) {
    const RowCase& c = GetParam();
    Sample sample = untouched_sample();
    // An assertion rather than an expectation: which fields to compare below depends on the result
    // being the wanted one.
    ASSERT_EQ(parse_wireless_row(c.text.c_str(), sample), c.parsed) << c.text;
    if (c.parsed) {
        EXPECT_EQ(sample.interface, c.interface);
        EXPECT_EQ(sample.link, c.link);
        EXPECT_EQ(sample.level, c.level);
    } else {
        // Only the name is checked after a failed row. That link and level also survive a failure
        // is checked for read_wireless, in the table test.
        EXPECT_EQ(sample.interface, "untouched");
    }
}

// The longest name a row may have. One more byte makes the row fail instead of shortening the
// name, unlike store_interface_name, which cuts.
const std::string name63(63, 'n');

// Noise has to be present although no case compares it. Numbers that do not fit an int fail the
// row and are not clamped. Levels from -256 to -193 have 256 added, so -251 becomes 5 and -193
// becomes 63, while -192 and -257 stay as printed. INT_MIN is spelled -2147483647 - 1 because
// 2147483648 is not an int literal.
INSTANTIATE_TEST_SUITE_P(
    Rows, WirelessRow,
    testing::Values(
        RowCase{"kernel_row", " wlan0: 0000   54.  -56.  -256        0      0      0      0", true,
                "wlan0", 54, -56},
        RowCase{"no_leading_blank", "wlan0: 0000 54. -56. -256", true, "wlan0", 54, -56},
        RowCase{"tabs", "\twlan0:\t0000\t54.\t-56.\t-256", true, "wlan0", 54, -56},
        // The kernel prints the status in hexadecimal; letters must not end the row.
        RowCase{"hex_status", "  wlan0: 00a0   54.  -56.  -256  0 0", true, "wlan0", 54, -56},
        RowCase{"hex_status_upper", "  wlan0: 0F0F   54.  -56.  -256", true, "wlan0", 54, -56},
        // A blank instead of the period: the value was not updated since the last read.
        RowCase{"link_not_updated", "  wlan0: 0000   54   -56.  -256", true, "wlan0", 54, -56},
        RowCase{"level_not_updated", "  wlan0: 0000   54.  -56   -256", true, "wlan0", 54, -56},
        RowCase{"nothing_updated", "  wlan0: 0000   54   -56   -256 ", true, "wlan0", 54, -56},
        RowCase{"no_blank_after_period", "wlan0: 0 54.-56.-256", true, "wlan0", 54, -56},
        RowCase{"zero_link", "  wlp3s0: 0000    0.  -110.  -256", true, "wlp3s0", 0, -110},
        RowCase{"name_of_63_bytes", name63 + ": 0 54. -56. -256", true, name63, 54, -56},
        RowCase{"name_of_64_bytes", name63 + "n: 0 54. -56. -256", false, "", 0, 0},
        RowCase{"noise_missing", "  wlan0: 0000   54.  -56.", false, "", 0, 0},
        RowCase{"noise_and_level_missing", "  wlan0: 0000   54.", false, "", 0, 0},
        RowCase{"other_mark_after_link", "  wlan0: 0000   54x  -56.  -256", false, "", 0, 0},
        RowCase{"no_colon", "  wlan0 0000   54.  -56.  -256", false, "", 0, 0},
        RowCase{"empty_name", "  : 0000   54.  -56.  -256", false, "", 0, 0},
        RowCase{"status_missing", "  wlan0:", false, "", 0, 0},
        RowCase{"link_beyond_int", "wlan0: 0 99999999999. -56. -256", false, "", 0, 0},
        RowCase{"level_beyond_int", "wlan0: 0 54. -2147483649. -256", false, "", 0, 0},
        RowCase{"level_at_int_min", "wlan0: 0 54. -2147483648. -256", true, "wlan0", 54,
                -2147483647 - 1},
        RowCase{"empty", "", false, "", 0, 0}, RowCase{"blanks", "   \t ", false, "", 0, 0},
        // The kernel prints the level's unsigned byte minus 256: 0 dBm and up wrap round.
        RowCase{"zero_dbm_wrapped", "wlan0: 0 70. -256. -256", true, "wlan0", 70, 0},
        RowCase{"plus_five_wrapped", "wlan0: 0 70. -251. -256", true, "wlan0", 70, 5},
        RowCase{"highest_wrapped", "wlan0: 0 70. -193. -256", true, "wlan0", 70, 63},
        RowCase{"lowest_real", "wlan0: 0 0. -192. -256", true, "wlan0", 0, -192},
        RowCase{"minus_120_as_is", "wlan0: 0 0. -120. -256", true, "wlan0", 0, -120},
        RowCase{"below_any_byte", "wlan0: 0 0. -257. -256", true, "wlan0", 0, -257}),
    [](const testing::TestParamInfo<RowCase>& info) { return std::string(info.param.what); });

struct TableCase {
    const char* what;
    std::string content;
    // Empty takes the first row that parses; otherwise the whole name has to match, case included.
    std::string wanted;
    // Either 0 for a reading or -1 for none; it also selects which checks run.
    int result;
    std::string interface;
    int level;
};

void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.what;
}

class WirelessTable : public testing::TestWithParam<TableCase> {};

TEST_P(WirelessTable, Reads) {
    const TableCase& c = GetParam();
    ts::TempDir dir;
    ts::write_file(dir.file("wireless"), c.content);
    Sample sample = untouched_sample();
    ASSERT_EQ(read_wireless(c.wanted, sample, dir.file("wireless")), c.result);
    if (c.result == 0) {
        EXPECT_EQ(sample.interface, c.interface);
        EXPECT_EQ(sample.level, c.level);
    } else {
        // All three fields must survive, also when a row parsed but had the wrong name: with
        // "WLAN0" wanted, the good wlan0 row is passed over and must leave no trace in the sample.
        EXPECT_EQ(sample.interface, "untouched");
        EXPECT_EQ(sample.link, 1);
        EXPECT_EQ(sample.level, 2);
    }
}

// More than one fill of a 512-byte line buffer: 511 bytes fit, and the other 89 come with the next
// fill, still as part of the same line.
const std::string junk_600(600, 'x');
// Exactly what a 512-byte line buffer holds, so that a row right after it would start a chunk.
const std::string junk_511(511, 'x');

// The first two lines are skipped by position, whatever they hold. Strings with a NUL byte are
// given their length (29, 33 and 4 bytes), since construction from a plain literal would stop at
// the NUL. In nul_in_name the first row therefore reads as just "  wl", fails, and the wlan1 row
// is taken.
INSTANTIATE_TEST_SUITE_P(
    Tables, WirelessTable,
    testing::Values(
        TableCase{"empty", "", "", -1, "", 0},
        TableCase{"one_header_line", header.substr(0, header.find('\n') + 1), "", -1, "", 0},
        TableCase{"headers_only", header, "", -1, "", 0},
        TableCase{"headers_without_final_newline", header.substr(0, header.size() - 1), "", -1, "",
                  0},
        // Rows in place of the headers are headers all the same.
        TableCase{"rows_as_headers", row("wlan0", 54, -56) + row("wlan1", 40, -70), "", -1, "", 0},
        TableCase{"one_row", header + row("wlan0", 54, -56), "", 0, "wlan0", -56},
        TableCase{"row_without_final_newline", header + "wlan0: 0000 54. -56. -256", "", 0, "wlan0",
                  -56},
        TableCase{"auto_takes_first", header + row("wlan0", 54, -56) + row("wlan1", 40, -70), "", 0,
                  "wlan0", -56},
        TableCase{"wanted_second", header + row("wlan0", 54, -56) + row("wlan1", 40, -70), "wlan1",
                  0, "wlan1", -70},
        TableCase{"wanted_is_whole_name", header + row("wlan0", 54, -56), "wlan", -1, "", 0},
        TableCase{"wanted_is_case_sensitive", header + row("wlan0", 54, -56), "WLAN0", -1, "", 0},
        TableCase{"wanted_longer_than_name", header + row("wlan0", 54, -56), "wlan00", -1, "", 0},
        TableCase{"first_match_wins",
                  header + row("wlan1", 10, -80) + row("wlan0", 54, -56) + row("wlan1", 40, -70),
                  "wlan1", 0, "wlan1", -80},
        TableCase{"unparsable_rows_skipped",
                  header + "garbage\n\n  wlan9: 0000   54.  -56.\n" + row("wlan0", 54, -56), "", 0,
                  "wlan0", -56},
        TableCase{"only_unparsable_rows", header + "  wlan0: 0000   54.  -56.\n:::\n", "", -1, "",
                  0},
        TableCase{"hex_status_row", header + "  wlan0: 00a0   54.  -56.  -256  0 0 0 0 0 0\n",
                  "wlan0", 0, "wlan0", -56},
        TableCase{"not_updated_row", header + "  wlan0: 0000   54   -56   -256  0 0 0 0 0 0\n", "",
                  0, "wlan0", -56},
        TableCase{"crlf_lines", "a\r\nb\r\n  wlan0: 0000   54.  -56.  -256\r\n", "", 0, "wlan0",
                  -56},
        // The tail of an overlong line is not a row of its own.
        TableCase{"long_line_tail_is_not_a_row", header + junk_511 + "wlan9: 0000 54. -56. -256\n",
                  "", -1, "", 0},
        TableCase{"long_header_line", junk_600 + "\n" + junk_600 + "\n" + row("wlan0", 54, -56), "",
                  0, "wlan0", -56},
        TableCase{"row_with_long_tail", header + "  wlan0: 0000 54. -56. -256 " + junk_600 + "\n",
                  "", 0, "wlan0", -56},
        TableCase{"row_after_long_line", header + junk_600 + "\n" + row("wlan1", 40, -70), "", 0,
                  "wlan1", -70},
        // A NUL byte ends what the row says but not the line.
        TableCase{
            "nul_in_name",
            header + std::string("  wl\0an0: 0000 54. -56. -256\n", 29) + row("wlan1", 40, -70), "",
            0, "wlan1", -70},
        TableCase{"nul_after_noise",
                  header + std::string("  wlan0: 0000 54. -56. -256\0junk\n", 33), "", 0, "wlan0",
                  -56},
        TableCase{"nul_in_header",
                  std::string("\0\0\0\n", 4) + header.substr(header.find('\n') + 1) +
                      row("wlan0", 54, -56),
                  "", 0, "wlan0", -56}),
    [](const testing::TestParamInfo<TableCase>& info) { return std::string(info.param.what); });

TEST(WirelessFile, MissingOrNotAFileGivesMinusOne) {
    ts::TempDir dir;
    Sample sample = untouched_sample();
    EXPECT_EQ(read_wireless("", sample, dir.file("absent")), -1);
    // On Linux a directory can be opened for reading and only the read itself fails, so this is a
    // different failure from the absent file.
    EXPECT_EQ(read_wireless("", sample, dir.path()), -1);
    EXPECT_EQ(sample.interface, "untouched");
}

// The file is rewritten between calls, so a kept handle or cached text would give the old values.
// The last read finds no row and has to leave the second reading in place. Link is compared here
// because the table cases above do not cover it.
TEST(WirelessFile, ReadsTheTableAgainOnEveryCall) {
    ts::TempDir dir;
    Sample sample;
    ts::write_file(dir.file("wireless"), header + row("wlan0", 54, -56));
    ASSERT_EQ(read_wireless("", sample, dir.file("wireless")), 0);
    ts::write_file(dir.file("wireless"), header + row("wlan0", 30, -77));
    ASSERT_EQ(read_wireless("", sample, dir.file("wireless")), 0);
    EXPECT_EQ(sample.link, 30);
    EXPECT_EQ(sample.level, -77);
    ts::write_file(dir.file("wireless"), header);
    EXPECT_EQ(read_wireless("", sample, dir.file("wireless")), -1);
    EXPECT_EQ(sample.level, -77);
}

// Random bytes, lines and near-rows: every result is a clean -1 or a bounded reading.
TEST(WirelessFile, SurvivesGarbage) {
    // A fixed seed makes every run produce the same 300 files, so a failure can be repeated.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        // Unsigned arithmetic wraps at 32 bits, which is well defined. The low bits of such a
        // generator repeat after short cycles, so the lowest eight are dropped before callers take
        // remainders.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // Fragments of real rows, so that near-rows come up far more often than from random bytes
    // alone. One number is beyond int and one piece is longer than a 512-byte buffer.
    const std::string pieces[] = {
        ":", " ",     ".",           "\n", "\0",   "-",    "0",   "9",
        "a", "wlan0", "99999999999", "\t", "\xff", "00a0", "54.", std::string(700, 'z')};
    ts::TempDir dir;
    for (int round = 0; round < 300; ++round) {
        // Odd rounds begin with real headers, so what follows stands where rows are read. In even
        // rounds the first two random lines are taken as the headers.
        std::string content = round % 2 ? header : "";
        int count = static_cast<int>(next() % 60);
        for (int i = 0; i < count; ++i) {
            if (next() % 4 == 0)
                content += static_cast<char>(next() & 0xff);
            else
                content += pieces[next() % std::size(pieces)];
        }
        ts::write_file(dir.file("wireless"), content);
        Sample sample;
        // A name is wanted in every third round. Together with the alternating header this gives
        // all four combinations within six rounds.
        int result = read_wireless(round % 3 ? "" : "wlan0", sample, dir.file("wireless"));
        ASSERT_TRUE(result == 0 || result == -1);
        if (result == 0) {
            // Random text may form a valid row by chance, so success is allowed; only the limits
            // on the name are then checked.
            EXPECT_FALSE(sample.interface.empty());
            EXPECT_LE(sample.interface.size(), airplot::max_interface_name);
        }
    }
}

// The count is set to 700 against 512 history entries, so it is a number of its own and not the
// size of the history. The missed count goes back to 0 along with them, while name, link and live
// state stay.
TEST(RunState, ResetHistoryEmptiesTheHistoryAndCountOnly) {
    RunState state;
    state.history.assign(512, airplot::reading_entry(-60, 50));
    state.sample_count = 700;
    state.missed = 3;
    airplot::store_interface_name(state, "wlan0");
    state.link = 55;
    state.live = true;
    airplot::reset_history(state);
    EXPECT_TRUE(state.history.empty());
    EXPECT_EQ(state.sample_count, 0);
    EXPECT_EQ(state.missed, 0);
    EXPECT_EQ(state.interface_name, "wlan0");
    EXPECT_EQ(state.link, 55);
    EXPECT_TRUE(state.live);
}

TEST(RunState, StoredInterfaceNameIsCutTo63Bytes) {
    RunState state;
    airplot::store_interface_name(state, std::string(100, 'w'));
    EXPECT_EQ(state.interface_name, std::string(63, 'w'));
    // Storing a short name after a long one shows that nothing of the earlier 63 bytes is left
    // behind.
    airplot::store_interface_name(state, "eth9");
    EXPECT_EQ(state.interface_name, "eth9");
}

}  // namespace

// SPDX-License-Identifier: MIT
// Console rows, the sparkline and the self-test, byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/core/console_rows.h"

using airplot::format_sample_row;
using airplot::RunState;

namespace {

// Everything written to a FILE* by `write`.
template <typename Write>
std::string captured(Write write) {
    std::FILE* file = std::tmpfile();
    write(file);
    std::fflush(file);
    std::string text;
    // C requires a flush or a repositioning between writing to a stream and reading from it, and
    // the reading has to start at the first byte.
    std::rewind(file);
    // `c` is an int, so that EOF stays distinct from each possible byte.
    for (int c; (c = std::getc(file)) != EOF;) text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

// Sets or removes an environment variable for one scope and puts the earlier state back at its
// end, so that the cases of a loop and later tests do not see each other's values.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        // Copies the old value into a string, because the setenv or unsetenv that follows may
        // invalidate the pointer getenv returned.
        if (const char* old = getenv(name)) old_ = old;
        // No value removes the variable, while an empty string sets it to empty. The self-test
        // cases use both.
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        // A variable that did not exist before is removed again, not left behind as an empty one.
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    // Just the pointer is kept, so the name must outlive the object. The tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Readings of `levels` at one link; kGap in the list stands for a gap.
constexpr int kGap = 1 << 30;
std::vector<airplot::HistoryEntry> entries(const std::vector<int>& levels, int link = 55) {
    std::vector<airplot::HistoryEntry> history;
    for (int level : levels)
        history.push_back(level == kGap ? airplot::gap_entry()
                                        : airplot::reading_entry(level, link));
    return history;
}

// The expected glyphs fit eight bands of 7.5 dB between -90 and -30, where a level exactly on an
// edge belongs to the lower band. -60 is 30 dB above -90, which is exactly 4 bands, and stays at
// glyph 3; -55 is 4.67 bands up and gets glyph 4. Levels outside the range get the first or last
// glyph.
TEST(Sparkline, GlyphBands) {
    struct Case {
        int level;
        int glyph;
    } cases[] = {
        {-120, 0}, {-91, 0}, {-90, 0}, {-83, 0}, {-82, 1}, {-60, 3}, {-55, 4}, {-52, 5}, {-45, 5},
        {-38, 6},  {-74, 2}, {-61, 3}, {-71, 2}, {-31, 7}, {-30, 7}, {-20, 7}, {0, 7},
    };
    for (const Case& c : cases) EXPECT_EQ(airplot::sparkline_glyph(c.level), c.glyph) << c.level;
}

// The glyphs are the blocks U+2581 to U+2588, three bytes each in UTF-8. Gaps are kept one for
// one, also at the end: two readings and three gaps give five characters.
TEST(Sparkline, OneUtf8BlockPerReadingAndABlankPerGap) {
    struct Case {
        std::vector<int> levels;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{-90}, "\xe2\x96\x81"},
        {{-30}, "\xe2\x96\x88"},
        {{-90, -82, -74, -60, -55, -45, -38, -30}, "▁▂▃▄▅▆▇█"},
        {{-30, -90, -45}, "█▁▆"},
        {{kGap}, " "},
        {{-30, kGap, kGap, -45, kGap}, "█  ▆ "},
    };
    for (const Case& c : cases) EXPECT_EQ(airplot::sparkline(entries(c.levels)), c.text);
}

// The bar has 20 cells for the 60 dB from -90 to -30, so 3 dB each, rounded down: -45 fills 15,
// and -61 fills 9 of 9.67. Names are padded to 8 characters, levels to 4 and percentages to 3, and
// longer values are printed in full.
TEST(SampleRow, Format) {
    struct Case {
        long number;
        std::string name;
        int level;
        int link_percentage;
        // Feeds the sparkline alone, while bar and word come from `level`. Row 1 shows this with a
        // full bar for -20 beside the lowest block for -120.
        std::vector<int> history;
        const char* row;
    } cases[] = {
        {0,
         "wlan0",
         -45,
         78,
         {-45},
         "[0] wlan0     -45 dBm excellent link  78% |###############-----| ▆\n"},
        {7,
         "wlp3s0ab",
         -61,
         100,
         {-45, -61},
         "[7] wlp3s0ab  -61 dBm fair      link 100% |#########-----------| ▆▄\n"},
        // A control character in the name is shown escaped, never sent to the terminal.
        {5,
         "w\x1b",
         -45,
         78,
         {-45},
         "[5] w\\x1b     -45 dBm excellent link  78% |###############-----| ▆\n"},
        // A name longer than its field is printed whole and pushes the rest right.
        {3,
         "wlx0011223",
         -71,
         0,
         {-71},
         "[3] wlx0011223  -71 dBm weak      link   0% |######--------------| ▃\n"},
        {512,
         "wlan0",
         -30,
         -7,
         {-30, -20},
         "[512] wlan0     -30 dBm excellent link  -7% |####################| ██\n"},
        {1,
         "wlan0",
         -20,
         78,
         {-120},
         "[1] wlan0     -20 dBm excellent link  78% |####################| ▁\n"},
        {2,
         "wlan0",
         -90,
         78,
         {-90},
         "[2] wlan0     -90 dBm weak      link  78% |--------------------| ▁\n"},
        {4,
         "wlan0",
         -120,
         78,
         {-120},
         "[4] wlan0    -120 dBm weak      link  78% |--------------------| ▁\n"},
        {5, "", -5, 78, {}, "[5]            -5 dBm excellent link  78% |####################| \n"},
        // Padded by characters, not bytes.
        {7,
         "wl\xc3\xa4n0",
         -60,
         78,
         {},
         "[7] wl\xc3\xa4n0     -60 dBm good      link  78% |##########----------| \n"},
        {9,
         "wlan0",
         -48,
         85,
         {-56, kGap, kGap, -48},
         "[9] wlan0     -48 dBm excellent link  85% |##############------| ▅  ▆\n"},
        {6,
         "wlan0",
         -1000,
         1000,
         {},
         "[6] wlan0    -1000 dBm weak      link 1000% |--------------------| \n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            format_sample_row(c.number, c.name, c.level, c.link_percentage, entries(c.history)),
            c.row);
}

// The percentage is the link value out of 70, rounded down: 55 gives 78. Number, name and
// sparkline come from the state, level and link from the reading that is passed in.
TEST(SampleRow, PrintedFromStateAndFlushed) {
    RunState state;
    state.history = entries({-45, -52, -60});
    state.sample_count = 2;
    airplot::store_interface_name(state, "wlan0");
    state.link = 0;  // the row takes the reading's own link

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Without this, a row that was never flushed would leave read() waiting forever instead of
    // failing the test.
    ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    // The stream takes over fds[1], so fclose closes that end and only fds[0] is closed by hand.
    std::FILE* out = fdopen(fds[1], "w");
    ASSERT_NE(out, nullptr);
    airplot::print_sample_row(state, airplot::reading_entry(-60, 55), out);
    // Readable while the stream is still open: the row was flushed, not left in a buffer.
    char buffer[256];
    ssize_t got = read(fds[0], buffer, sizeof buffer);
    std::fclose(out);
    close(fds[0]);
    // Checked before the conversion below, because a -1 from read() would become a huge size.
    ASSERT_GT(got, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)),
              "[2] wlan0     -60 dBm good      link  78% |##########----------| ▆▆▄\n");
}

// The reading passed in is at -30 but is not part of the history. It fills the bar, yet adds no
// high block to the sparkline, which stays at the 512 stored entries.
TEST(SampleRow, FullHistoryShowsTheStoredEntriesOnly) {
    RunState state;
    state.history = entries(std::vector<int>(512, -90));
    state.sample_count = 512;
    airplot::store_interface_name(state, "wlan0");
    std::string row = captured([&](std::FILE* f) {
        airplot::print_sample_row(state, airplot::reading_entry(-30, 70), f);
    });
    std::string sparkline;
    for (int i = 0; i < 512; ++i) sparkline += "▁";
    EXPECT_EQ(row, "[512] wlan0     -30 dBm excellent link 100% |####################| " +
                       sparkline + "\n");
}

// What print_sample_row writes to a terminal `columns` wide (0: one that tells no width), read
// back from the other end of a pseudo-terminal in raw mode.
std::string printed_on_terminal(const RunState& state, const airplot::HistoryEntry& reading,
                                unsigned short columns) {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    // Access has to be granted and unlocked before the other end can be opened.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        // Not an ASSERT macro, because those return without a value and this function returns a
        // string.
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    termios mode{};
    tcgetattr(terminal, &mode);
    // Raw mode switches off output processing, which could turn each line break into a carriage
    // return and a line break, so the bytes read back are the bytes written.
    cfmakeraw(&mode);
    tcsetattr(terminal, TCSANOW, &mode);
    winsize size{};
    size.ws_col = columns;
    size.ws_row = 24;
    // The width has to be in place before the row is printed, since it decides how much of the
    // sparkline is kept.
    ioctl(terminal, TIOCSWINSZ, &size);
    std::FILE* out = fdopen(terminal, "w");
    airplot::print_sample_row(state, reading, out);
    // Flushes and closes the terminal end. The read loop below can then drain what was written and
    // stops when read() reports an end or an error, where it would wait for more if this end were
    // still open.
    std::fclose(out);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    close(master);
    return text;
}

TEST(SampleRow, OnATerminalTheSparklineKeepsTheNewestThatFit) {
    // Levels that give every glyph in turn, so that a wrong end of the history shows.
    std::vector<int> levels;
    // Each fifth entry is a gap, and the others step through -90, -82 and so on up to -34: entry 3
    // is at -66, entry 4 is a gap, entry 7 is at -34.
    for (int i = 0; i < 300; ++i) levels.push_back(i % 5 == 4 ? kGap : -90 + (i % 8) * 8);
    RunState state;
    state.history = entries(levels);
    airplot::store_interface_name(state, "wlan0");
    const airplot::HistoryEntry reading = airplot::reading_entry(-60, 55);
    struct Case {
        const char* what;
        long number;
        unsigned short columns;  // 0: the terminal tells none
        std::optional<std::string> columns_variable;
        // What remains of the width after the fixed text: 80 - 65 = 15. The number 10000 has four
        // digits more than 2, which leaves 11. At 40 columns nothing remains, and the fixed text
        // is still printed whole with its 65.
        std::size_t glyphs;
        int width;  // the columns the row is cut to
    };
    // "[2] wlan0     -60 dBm good      link  78% |##########----------| " is 65 columns.
    const Case cases[] = {
        {"80 columns", 2, 80, std::nullopt, 15, 80},
        {"a longer number takes room", 10000, 80, std::nullopt, 11, 80},
        {"a wide terminal shows the whole history", 2, 400, std::nullopt, 300, 365},
        {"too narrow for any glyph", 2, 40, std::nullopt, 0, 65},
        {"the width wins over COLUMNS", 2, 70, "120", 5, 70},
        {"no width: COLUMNS", 2, 0, "100", 35, 100},
        {"no width and COLUMNS not a number: 80", 2, 0, "wide", 15, 80},
        {"no width and COLUMNS 0: 80", 2, 0, "0", 15, 80},
        {"no width and no COLUMNS: 80", 2, 0, std::nullopt, 15, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedVariable variable("COLUMNS", c.columns_variable);
        state.sample_count = c.number;
        // The last `glyphs` entries, because the oldest ones are dropped when the row is too long.
        // format_sample_row itself does not cut, so it gives the expected row for exactly these.
        const std::vector<airplot::HistoryEntry> newest(
            state.history.end() - static_cast<long>(c.glyphs), state.history.end());
        const std::string row = printed_on_terminal(state, reading, c.columns);
        EXPECT_EQ(row, format_sample_row(c.number, "wlan0", -60, 78, newest));
        EXPECT_EQ(airplot::text_columns(row), c.width);
    }
    // Not a terminal: the whole history, whatever COLUMNS says.
    ScopedVariable variable("COLUMNS", "20");
    state.sample_count = 2;
    EXPECT_EQ(captured([&](std::FILE* f) { airplot::print_sample_row(state, reading, f); }),
              format_sample_row(2, "wlan0", -60, 78, state.history));
}

TEST(SampleRow, EndsWithTheEchoFiguresOfItsReading) {
    using airplot::TargetSecond;
    struct Case {
        const char* what;
        // Requests sent, requests lost and the round-trip time in ms: {5, 1, 18.35} prints as 18.4
        // ms 20%. A missing time shows as "--", and so does the share when nothing was sent, which
        // would otherwise divide by 0. One lost of 6 is rounded to 17%.
        std::optional<TargetSecond> gateway, internet;
        const char* end;
    };
    const Case cases[] = {
        {"not pinged", std::nullopt, std::nullopt, "| \u2584\n"},
        {"both", TargetSecond{5, 0, 3.24}, TargetSecond{5, 1, 18.35},
         "gw 3.2 ms 0% net 18.4 ms 20%\n"},
        {"the host alone, every request lost", std::nullopt, TargetSecond{5, 5, std::nullopt},
         "| \u2584 net -- ms 100%\n"},
        {"no request in the second yet", TargetSecond{0, 0, std::nullopt}, std::nullopt,
         "| \u2584 gw -- ms --%\n"},
        {"a share that is not a fifth", TargetSecond{6, 1, 0.05}, std::nullopt,
         "| \u2584 gw 0.1 ms 17%\n"},
    };
    RunState state;
    airplot::store_interface_name(state, "wlan0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        airplot::HistoryEntry reading = airplot::reading_entry(-60, 55);
        reading.ping = {c.gateway, c.internet};
        state.history = {reading};
        const std::string row =
            captured([&](std::FILE* f) { airplot::print_sample_row(state, reading, f); });
        EXPECT_TRUE(row.ends_with(c.end)) << row;
        // rfind with position 0 can match only at the start, so this checks that the figures leave
        // the front of the row unchanged.
        EXPECT_EQ(row.rfind("[0] wlan0     -60 dBm good      link  78% |", 0), 0u) << row;
    }
    // On a terminal the figures keep their room and the sparkline gives way.
    std::vector<int> levels(100, -60);
    state.history = entries(levels);
    airplot::HistoryEntry reading = airplot::reading_entry(-60, 55);
    // " gw 3.2 ms 0%" takes 13 columns. With the 65 of the fixed text that makes 78, so just 2 of
    // the 100 blocks fit into 80.
    reading.ping.gateway = TargetSecond{5, 0, 3.2};
    const std::string row = printed_on_terminal(state, reading, 80);
    EXPECT_TRUE(row.ends_with(" gw 3.2 ms 0%\n")) << row;
    EXPECT_EQ(airplot::text_columns(row), 80);
}

// A line break does not count, and a block of three bytes or an é of two counts as one column. The
// width checks on terminal rows rely on both.
TEST(SampleRow, TextColumnsCountCharacters) {
    EXPECT_EQ(airplot::text_columns(""), 0);
    EXPECT_EQ(airplot::text_columns("[0] wlan0\n"), 9);
    EXPECT_EQ(airplot::text_columns("▁▂ █\n"), 4);
    EXPECT_EQ(airplot::text_columns("café"), 4);
}

const char* const selftest_rows =
    "|###############-----| ▆\n"
    "|############--------| ▆▆\n"
    "|##############------| ▆▆▆\n"
    "|##########----------| ▆▆▆▄\n"
    "|###########---------| ▆▆▆▄▅\n";

// Builds the expected self-test output for any interface name. The name is padded to 8 characters,
// or left whole when longer, as the row format does; everything after it is the same for each
// name.
std::string selftest_output(const std::string& name) {
    std::string field = name.size() < 8 ? name + std::string(8 - name.size(), ' ') : name;
    // Padded by hand to the widths of the row's fields, 9 for the words and 4 for the levels.
    const char* words[] = {"excellent", "good     ", "excellent", "good     ", "good     "};
    const char* levels[] = {" -45", " -52", " -48", " -60", " -55"};
    std::string rows = selftest_rows;
    std::string text;
    for (int k = 0; k < 5; ++k) {
        std::string bar_and_sparkline = rows.substr(0, rows.find('\n') + 1);
        // Drops the line just taken, so that the next round finds its own at the start of `rows`.
        rows.erase(0, bar_and_sparkline.size());
        text += std::string("[") + std::to_string(k) + "] " + field + " " + levels[k] + " dBm " +
                words[k] + " link  78% " + bar_and_sparkline;
    }
    return text + "selftest: ok (5 mock samples)\n";
}

TEST(Selftest, ExampleRowsForTheInterfaceVariable) {
    // Holds the helper against a text written out in full, so a mistake in selftest_output cannot
    // hide behind its own result in the cases below.
    EXPECT_EQ(selftest_output("wlan0"),
              "[0] wlan0     -45 dBm excellent link  78% |###############-----| ▆\n"
              "[1] wlan0     -52 dBm good      link  78% |############--------| ▆▆\n"
              "[2] wlan0     -48 dBm excellent link  78% |##############------| ▆▆▆\n"
              "[3] wlan0     -60 dBm good      link  78% |##########----------| ▆▆▆▄\n"
              "[4] wlan0     -55 dBm good      link  78% |###########---------| ▆▆▆▄▅\n"
              "selftest: ok (5 mock samples)\n");
    // An unset and an empty AIRPLOT_IFACE both fall back to wlan0. The 10 characters of wlx0011223
    // exceed the name field and check the unpadded form.
    struct Case {
        std::optional<std::string> variable;
        std::string shown;
    } cases[] = {
        {std::nullopt, "wlan0"},
        {"", "wlan0"},
        {"eth9", "eth9"},
        {"wlx0011223", "wlx0011223"},
    };
    for (const Case& c : cases) {
        ScopedVariable variable("AIRPLOT_IFACE", c.variable);
        EXPECT_EQ(captured([](std::FILE* f) { airplot::run_selftest(f); }),
                  selftest_output(c.shown))
            << c.shown;
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
// Derived values of the history: quality words, link percentages, bars, statistics, trend and
// the summary line.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "app/core/signal_stats.h"

using airplot::RunState;

namespace {

// Compares the values worked out from a run's reading history with literal expected results.
// Tables of levels go through state_with, or state_with_gaps when seconds without a reading
// matter, and become a RunState whose history, name, link and sample count agree. The functions
// under test then read that state, while the single-level ones take a plain number. Tests that
// need an inconsistent state, such as a count larger than the history, change the fields after the
// helper returns.
RunState state_with(const std::vector<int>& levels, const std::string& name = "wlan0",
                    int link = 55) {
    RunState state;
    for (int level : levels) state.history.push_back(airplot::reading_entry(level, link));
    // Going through store_interface_name, not a plain assignment, gives a test name the same
    // handling as a stored one; the control character case in Lines depends on this path.
    airplot::store_interface_name(state, name);
    state.link = link;
    state.sample_count = static_cast<long>(state.history.size());
    return state;
}

// A history described with nullopt for each gap.
RunState state_with_gaps(const std::vector<std::optional<int>>& levels, int link = 55) {
    // Starting from no levels sets the name and link but leaves sample_count at 0, so the count
    // has to be taken again after the loop.
    RunState state = state_with({}, "wlan0", link);
    for (const std::optional<int>& level : levels)
        state.history.push_back(level ? airplot::reading_entry(*level, link)
                                      : airplot::gap_entry());
    // Gaps count as samples here: {gap, -60, -62} gives 3.
    state.sample_count = static_cast<long>(state.history.size());
    return state;
}

// Neighbouring levels pin each bound from both sides: -50 is still excellent and -51 is good, -60
// good and -61 fair, -70 fair and -71 weak. The int extremes fall into the outer words.
TEST(QualityWord, BoundsBelongToTheBetterWord) {
    struct Case {
        int level;
        const char* word;
    } cases[] = {
        {0, "excellent"}, {-30, "excellent"}, {-50, "excellent"},     {-51, "good"},
        {-60, "good"},    {-61, "fair"},      {-70, "fair"},          {-71, "weak"},
        {-120, "weak"},   {INT_MIN, "weak"},  {INT_MAX, "excellent"},
    };
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    for (const Case& c : cases) EXPECT_STREQ(airplot::quality_word(c.level), c.word) << c.level;
}

// The percentage is link * 100 / 70 cut towards zero: 55 gives 78.57, so 78, and -5 gives -7.14,
// so -7. Above 70 it stays at 100, but there is no floor at 0. INT_MIN would come to about
// -3067833783, which no int holds, so the result stops at INT_MIN; -1503238553 gives
// -2147483647.14 and lands just inside the range.
TEST(LinkPercent, OutOfSeventyTruncatedAndCapped) {
    struct Case {
        int link;
        int percent;
    } cases[] = {
        {0, 0},
        {1, 1},
        {55, 78},
        {69, 98},
        {70, 100},
        {71, 100},
        {-5, -7},
        {-70, -100},
        {-700, -1000},
        // Values from a garbage row must not overflow on the way.
        {INT_MAX, 100},
        {INT_MIN, INT_MIN},
        {-1503238553, INT_MIN + 1},
    };
    for (const Case& c : cases) EXPECT_EQ(airplot::link_percent(c.link), c.percent) << c.link;
}

// Twenty marks span -90 to -30, so one mark stands for 3 dB and a partly reached mark is not
// drawn: -45 is 45 / 3 = 15 marks, -61 is 29 / 3 = 9, and -88 is 2 / 3 = 0. Levels beyond either
// end are held to 0 or 20.
TEST(Bar, FillTextAndClamping) {
    struct Case {
        int level;
        int fill;
        const char* text;
    } cases[] = {
        {-30, 20, "####################"},    {-20, 20, "####################"},
        {-45, 15, "###############-----"},    {-60, 10, "##########----------"},
        {-61, 9, "#########-----------"},     {-87, 1, "#-------------------"},
        {-88, 0, "--------------------"},     {-90, 0, "--------------------"},
        {-120, 0, "--------------------"},    {INT_MAX, 20, "####################"},
        {INT_MIN, 0, "--------------------"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(airplot::bar_fill(c.level), c.fill) << c.level;
        EXPECT_EQ(airplot::bar_text(c.level), c.text) << c.level;
    }
}

// A shorter bar shows the same share of its marks, rounded; a full or an empty one stays so.
TEST(Bar, ShorterBarsKeepTheShare) {
    struct Case {
        int level;
        int width;
        const char* text;
    } cases[] = {
        {-45, 10, "########--"},  // 15 of 20: 7.5 marks of 10, rounded up
        {-60, 5, "###--"},        // 10 of 20: 2.5 of 5
        {-87, 5, "-----"},        // 1 of 20: 0.25 of 5
        {-30, 5, "#####"},       {-90, 8, "--------"}, {-45, 0, ""},
    };
    // Level -45 appears at widths 10 and 0, so in a failure the expected text tells the two apart.
    for (const Case& c : cases) EXPECT_EQ(airplot::bar_text(c.level, c.width), c.text) << c.level;
}

// An empty history gives zeros. The ten levels add up to -510, hence -51.0, and {-70, -71} shows
// that the average keeps its fraction.
TEST(SignalStats, MinMaxAverage) {
    struct Case {
        std::vector<int> levels;
        int min;
        int max;
        double avg;
    } cases[] = {
        {{}, 0, 0, 0.0},
        {{-45}, -45, -45, -45.0},
        {{-45, -52, -48, -60, -55, -47, -50, -58, -44, -51}, -60, -44, -51.0},
        {{-70, -71}, -71, -70, -70.5},
        {{10, -10}, -10, 10, 0.0},
        // Large garbage levels must not overflow the sum.
        {{INT_MAX, INT_MAX, INT_MAX}, INT_MAX, INT_MAX, static_cast<double>(INT_MAX)},
        {{INT_MIN, INT_MIN}, INT_MIN, INT_MIN, static_cast<double>(INT_MIN)},
    };
    for (const Case& c : cases) {
        airplot::SignalStats stats = airplot::signal_stats(state_with(c.levels));
        EXPECT_EQ(stats.min, c.min);
        EXPECT_EQ(stats.max, c.max);
        EXPECT_DOUBLE_EQ(stats.avg, c.avg);
    }
}

// The slope is last minus first, divided by the steps between them: -70 to -75 over two steps is
// -2.5. It has to pass 1.0 in size to count, so the ten levels, -6 / 9, are flat. Fewer than two
// levels are flat as well. INT_MIN to INT_MAX is a difference too large for an int.
TEST(TrendWord, SlopeOfFirstAndLastLevel) {
    struct Case {
        std::vector<int> levels;
        const char* word;
    } cases[] = {
        {{}, "flat"},
        {{-45}, "flat"},
        {{-80, -70}, "rising"},
        {{-70, -71, -72}, "flat"},     // slope exactly -1.0
        {{-72, -71, -70}, "flat"},     // slope exactly 1.0
        {{-70, -72, -75}, "falling"},  // -2.5
        {{-50, -90, -50}, "flat"},     // only the ends count
        {{-45, -52, -48, -60, -55, -47, -50, -58, -44, -51}, "flat"},
        {{INT_MIN, INT_MAX}, "rising"},
        {{INT_MAX, INT_MIN}, "falling"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(airplot::trend_word(state_with(c.levels)), c.word) << c.levels.size();
}

// The level, quality word and link come from the newest entry, the rest from the whole history.
// For {-90, -80, -71} the average is -241 / 3, printed as -80.3, and the slope 19 / 2 is rising.
TEST(SummaryText, Lines) {
    struct Case {
        const char* what;
        RunState state;
        std::string text;
    } cases[] = {
        {"no samples", state_with({}), "(no samples yet)"},
        {"example data", state_with({-45, -52, -48, -60, -55, -47, -50, -58, -44, -51}),
         "wlan0: -51 dBm (good), link 78% | min -60 / max -44 / avg -51.0 dBm | trend: flat"},
        {"single level", state_with({-45}, "eth9", 70),
         "eth9: -45 dBm (excellent), link 100% | min -45 / max -45 / avg -45.0 dBm | trend: flat"},
        {"rising weak", state_with({-90, -80, -71}, "wlp3s0", -5),
         "wlp3s0: -71 dBm (weak), link -7% | min -90 / max -71 / avg -80.3 dBm | trend: rising"},
        {"control character in the name", state_with({-45}, "we,t\x1b", 70),
         "we,t\\x1b: -45 dBm (excellent), link 100% | min -45 / max -45 / avg -45.0 dBm | "
         "trend: flat"},
    };
    for (const Case& c : cases) EXPECT_EQ(airplot::summary_text(c.state), c.text) << c.what;
}

TEST(SummaryText, QuotesTheNewestReadingWithItsOwnLink) {
    RunState state = state_with({-60, -60}, "wlan0", 70);
    state.history.push_back(airplot::reading_entry(-45, 35));
    // The average must divide by the three stored entries, -165 / 3 = -55.0, and not by this
    // count.
    state.sample_count = 900;  // older readings dropped off the front
    state.link = 0;            // the state's link plays no part
    EXPECT_EQ(airplot::summary_text(state),
              "wlan0: -45 dBm (excellent), link 50% | min -60 / max -45 / avg -55.0 dBm | "
              "trend: rising");
}

// Dividing by the full history length would show here: {gap, -60, -62} has slope -2 / 1 and is
// falling, while counting the leading gap as a step would make it -2 / 2 and flat. The statistics
// still hold when the newest entry is a gap, even though the summary then leaves them out.
TEST(Gaps, StatisticsTrendAndSummaryUseRealReadingsOnly) {
    struct Case {
        const char* what;
        std::vector<std::optional<int>> levels;
        int min, max;
        double avg;
        const char* trend;
        std::string summary;
    };
    const std::nullopt_t gap = std::nullopt;
    const Case cases[] = {
        {"gap in the middle",
         {-80, gap, gap, -70},
         -80,
         -70,
         -75.0,
         "rising",
         "wlan0: -70 dBm (fair), link 78% | min -80 / max -70 / avg -75.0 dBm | trend: rising"},
        {"a gap at the start",
         {gap, -60, -62},
         -62,
         -60,
         -61.0,
         "falling",
         "wlan0: -62 dBm (fair), link 78% | min -62 / max -60 / avg -61.0 dBm | trend: falling"},
        // While the newest entries are gaps the summary says so, with the last level.
        {"gaps at both ends",
         {gap, -60, -62, gap},
         -62,
         -60,
         -61.0,
         "falling",
         "wlan0: no signal for 1 s (last -62 dBm)"},
        {"one reading among gaps",
         {gap, -45, gap, gap, gap},
         -45,
         -45,
         -45.0,
         "flat",
         "wlan0: no signal for 3 s (last -45 dBm)"},
        {"only gaps", {gap, gap}, 0, 0, 0.0, "flat", "wlan0: no signal for 2 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The helper leaves missed alone, so the seconds in the summary are the gaps at the end of
        // the history: {gap, -45, gap, gap, gap} gives 3.
        const RunState state = state_with_gaps(c.levels);
        const airplot::SignalStats stats = airplot::signal_stats(state);
        EXPECT_EQ(stats.min, c.min);
        EXPECT_EQ(stats.max, c.max);
        EXPECT_DOUBLE_EQ(stats.avg, c.avg);
        EXPECT_STREQ(airplot::trend_word(state), c.trend);
        EXPECT_EQ(airplot::summary_text(state), c.summary);
    }
}

TEST(SummaryText, AGapAsLongAsTheOutageAndUnderItsLabel) {
    // An outage longer than the stored history: the run's count of missed readings.
    RunState state = state_with({-42});
    // Unlike the helpers' push_back, store_entry limits the history; the 512 s expected below is
    // what remains of the 600 gaps. The -42 has been pushed out by then, so neither text can name
    // a last level.
    for (int i = 0; i < 600; ++i) airplot::store_entry(state, airplot::gap_entry());
    state.missed = 600;
    EXPECT_EQ(airplot::summary_text(state), "wlan0: no signal for 600 s");
    state.missed = 0;  // the run counts none: the gaps at the end of the history
    EXPECT_EQ(airplot::summary_text(state), "wlan0: no signal for 512 s");
    // The next reading brings the live form back, labelled as asked.
    airplot::store_entry(state, airplot::reading_entry(-47, 70));
    // One reading among the remaining gaps sets minimum, maximum and average alone and leaves the
    // trend flat. The label replaces the interface name.
    EXPECT_EQ(airplot::summary_text(state, "example"),
              "example: -47 dBm (excellent), link 100% | min -47 / max -47 / avg -47.0 dBm | "
              "trend: flat");
}

TEST(SummaryText, CutAt511Characters) {
    RunState state = state_with({-45});
    state.interface_name.assign(600, 'w');  // longer than any stored name can be
    std::string text = airplot::summary_text(state);
    EXPECT_EQ(text, std::string(511, 'w'));
    // The rest of the line takes 81 characters, so 450 + 81 = 531 is cut by 20 and ends inside the
    // statistics, with the start after the name intact.
    state.interface_name.assign(450, 'w');
    text = airplot::summary_text(state);
    EXPECT_EQ(text.size(), 511u);
    EXPECT_EQ(text.substr(450, 16), ": -45 dBm (excel");
}

}  // namespace

// SPDX-License-Identifier: MIT
// The verdict on tables of constructed readings: each of its four lines, its thresholds as the
// line shows them, and what a reading without figures, a target not pinged or a signal that is
// never weak (or always) leaves it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ping/ping_verdict.h"

namespace {

using airplot::PingedReading;

// `count` readings at `level`, the gateway and the internet host losing what they say (none:
// not pinged).
struct Stretch {
    int count;
    int level;
    // Percent of requests lost. No value differs from 0.0, which means pinged with nothing lost.
    std::optional<double> gateway;
    std::optional<double> internet;
};

// Writes each stretch out as single readings, so its count is its weight in the averages: 40
// readings at 20% and 10 at 0% make 16.0% overall.
std::vector<PingedReading> readings(const std::vector<Stretch>& stretches) {
    std::vector<PingedReading> all;
    for (const Stretch& s : stretches)
        for (int i = 0; i < s.count; ++i) all.push_back({s.level, s.gateway, s.internet});
    return all;
}

TEST(PingVerdict, OnConstructedReadings) {
    struct Case {
        const char* name;
        std::vector<Stretch> stretches;
        std::string line;
    };
    // The loss figures are means over the readings. At both thresholds, the weak side is 10 x 6.0
    // / 30 = 2.0 and the other 10 x 2.0 / 40 = 0.5. Where 20.0 meets 10.0, twice the lower plus
    // one is 21, so 20 falls short and the overall 15.0 is shown. The second case has exactly 30
    // readings and gets a verdict, where 29 are too few; its internet loss equals the gateway's,
    // and the WiFi is still named.
    const std::vector<Case> cases = {
        {"29 pinged readings, and readings without figures, which do not count",
         {{29, -50, 0.0, 0.0}, {10, -50, std::nullopt, std::nullopt}},
         "cause: too few readings to tell (29)"},
        {"loss at a weak signal only",
         {{20, -55, 0.0, 0.0}, {10, -78, 20.0, 20.0}},
         "cause: the WiFi: the gateway loses 20.0% when the signal is weak (below -70 dBm) "
         "against 0.0% when it is not"},
        {"-70 dBm is not weak",
         {{20, -60, 0.0, 0.0}, {10, -70, 20.0, 0.0}},
         "cause: no loss pattern (gateway 6.7%, internet 0.0%)"},
        // X = 2.0 against Y = 0.5: exactly 2Y + 1.
        {"at both thresholds",
         {{20, -80, 0.0, 0.0}, {10, -80, 6.0, 0.0}, {30, -60, 0.0, 0.0}, {10, -60, 2.0, 0.0}},
         "cause: the WiFi: the gateway loses 2.0% when the signal is weak (below -70 dBm) "
         "against 0.5% when it is not"},
        {"just under 2%, as the line shows it",
         {{20, -80, 1.94, 0.0}, {20, -60, 0.0, 0.0}},
         "cause: no loss pattern (gateway 1.0%, internet 0.0%)"},
        {"a weak signal losing more, but not twice as much and 1% more",
         {{20, -80, 20.0, 0.0}, {20, -60, 10.0, 0.0}},
         "cause: no loss pattern (gateway 15.0%, internet 0.0%)"},
        {"the far host alone loses",
         {{40, -55, 0.0, 20.0}, {10, -75, 0.0, 0.0}},
         "cause: beyond the WiFi: the gateway loses 0.0%, the internet host 16.0%"},
        {"the far host loses 2.0%, the gateway 0.9%",
         {{10, -55, 9.0, 20.0}, {90, -55, 0.0, 0.0}},
         "cause: beyond the WiFi: the gateway loses 0.9%, the internet host 2.0%"},
        {"the gateway at 1.0% is not under 1%",
         {{10, -55, 10.0, 20.0}, {90, -55, 0.0, 0.0}},
         "cause: no loss pattern (gateway 1.0%, internet 2.0%)"},
        {"a signal always weak has nothing to be told against",
         {{40, -80, 20.0, 20.0}},
         "cause: no loss pattern (gateway 20.0%, internet 20.0%)"},
        {"the gateway not pinged",
         {{40, -55, std::nullopt, 5.0}},
         "cause: no loss pattern (gateway not pinged, internet 5.0%)"},
        {"the internet host not pinged, loss at a weak signal",
         {{30, -55, 0.0, std::nullopt}, {10, -85, 40.0, std::nullopt}},
         "cause: the WiFi: the gateway loses 40.0% when the signal is weak (below -70 dBm) "
         "against 0.0% when it is not"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PingedReading> all = readings(c.stretches);
        const airplot::PingVerdict verdict = airplot::ping_verdict(all);
        EXPECT_EQ(airplot::verdict_line(verdict), c.line);
        // The short form is the line's first words.
        const std::string words = airplot::verdict_words(verdict);
        EXPECT_EQ(c.line.rfind(words, 0), 0u) << words;
        // The short form has to end where a word of the line ends; a prefix cut inside a word
        // would pass the check above but fail here.
        EXPECT_TRUE(c.line.size() == words.size() || c.line[words.size()] == ':' ||
                    c.line[words.size()] == ' ');
    }
}

TEST(PingVerdict, AReadingTakesItsSecondsShares) {
    airplot::PingFigures second;
    second.gateway = airplot::TargetSecond{5, 1, 3.0};
    // With no requests there is nothing to divide by, so the share is absent instead of 0%, which
    // would count as a reading without loss.
    second.internet = airplot::TargetSecond{0, 0, std::nullopt};  // no request yet
    const PingedReading reading = airplot::pinged_reading(-61, second);
    EXPECT_EQ(reading.level, -61);
    // One lost of five requests.
    EXPECT_EQ(reading.gateway_loss_percent, 20.0);
    EXPECT_EQ(reading.internet_loss_percent, std::nullopt);
}

TEST(Percentile, BetweenTheNearestRanks) {
    EXPECT_EQ(airplot::percentile({}, 0.5), std::nullopt);
    EXPECT_EQ(airplot::percentile({7.0}, 0.95), 7.0);
    // The input is out of order, so it has to be ranked first: in 1, 2, 3, 4 the median's rank is
    // 0.5 x 3 = 1.5, halfway between 2 and 3.
    EXPECT_EQ(airplot::percentile({4.0, 1.0, 3.0, 2.0}, 0.5), 2.5);
    // Ranks 0..20: the 95th percentile is rank 19.
    std::vector<double> values;
    // Filled from 200 down to 0, so reading index 19 without sorting would give 10 instead of 190.
    for (int i = 20; i >= 0; --i) values.push_back(i * 10.0);
    EXPECT_DOUBLE_EQ(*airplot::percentile(values, 0.95), 190.0);
    // Rank 0.95 x 1 lies between the two values, giving 0 + 0.95 x 10 = 9.5; the comparison allows
    // for floating-point rounding.
    EXPECT_DOUBLE_EQ(*airplot::percentile({0.0, 10.0}, 0.95), 9.5);
}

}  // namespace

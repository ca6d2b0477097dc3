// SPDX-License-Identifier: MIT
// How networks bear on the channels an access point may take, which of them count, the
// per-channel summary and the advice on constructed scans.
#include "app/scan/channel_advice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/scan/scan_test_networks.h"

namespace {

using airplot::Bearing;
using airplot::ChannelCandidate;
using airplot::ScanNetwork;
using airplot::WifiBand;
using scan_testing::mhz_2_4;
using scan_testing::mhz_5;
using scan_testing::network;

// A network `width` MHz wide around the centre of channel `center_channel` (same band).
ScanNetwork wide(ScanNetwork n, int width, int center_channel) {
    // The network must lie on a numbered channel, because its optional channel is dereferenced
    // unchecked for the band. The network's own channel stays as it was; only the occupied
    // spectrum moves, so channel 6 with centre channel 8 and 40 MHz is still a network on 6 that
    // spans 2426 to 2468 MHz.
    n.center_mhz = airplot::frequency_of_channel(n.channel->band, center_channel);
    n.occupied_width_mhz = width;
    return n;
}

// Sets the BSS Load utilisation, which counts in 255ths: 13 is expected to read as 5% busy and 255
// as always busy.
ScanNetwork loaded(ScanNetwork n, int utilisation) {
    n.channel_utilisation = utilisation;
    return n;
}

// Replaces the age of the sighting, in milliseconds, so that a case can sit on either side of the
// 30 second limit.
ScanNetwork seen(ScanNetwork n, long ms_ago) {
    n.seen_ms_ago = ms_ago;
    return n;
}

// Leaving the signal out gives -60 dBm, which is strong enough to count. Passing std::nullopt is
// different: it makes a network without any dBm value.
ScanNetwork on_2_4(int channel, std::optional<int> signal = -60) {
    return network("n", mhz_2_4(channel), signal);
}

ScanNetwork on_5(int channel, std::optional<int> signal = -60) {
    return network("n", mhz_5(channel), signal);
}

// A 2.4 GHz candidate is a single channel, so its first and last channel are the same.
constexpr ChannelCandidate channel_2_4(int channel) {
    return {WifiBand::ghz_2_4, channel, channel};
}
// A 5 GHz candidate is a block of four 20 MHz channels numbered in steps of four, so the last is
// the first plus 12: 36 gives 36, 40, 44 and 48.
constexpr ChannelCandidate block_5(int first) {
    return {WifiBand::ghz_5, first, first + 12};
}

struct BearingCase {
    const char* name;
    ScanNetwork network;
    ChannelCandidate candidate;
    Bearing bearing;
};

// Two things decide the result: the network's own channel inside the candidate gives on_it, and
// otherwise shared spectrum gives overlapping. The 160 MHz rows show the difference, since that
// network covers 36-48 and 52-64 alike but is on_it only for the block that holds its channel 36.
TEST(ChannelAdvice, HowANetworkBearsOnACandidate) {
    // In 2.4 GHz a 20 MHz channel spans 22 MHz, so four channels (20 MHz) apart still overlap by 2
    // MHz and five (25 MHz) leave a gap. Touching edges are no overlap: channel 165 starts at 5815
    // MHz, exactly where block 149-161 ends, and 80 MHz around channel 106 ends at 5570 MHz, where
    // block 116 begins.
    const BearingCase cases[] = {
        {"co-channel", on_2_4(6), channel_2_4(6), Bearing::on_it},
        {"four channels below", on_2_4(2), channel_2_4(6), Bearing::overlapping},
        {"four channels above", on_2_4(10), channel_2_4(6), Bearing::overlapping},
        {"five channels apart", on_2_4(11), channel_2_4(6), Bearing::none},
        {"1 and 6", on_2_4(1), channel_2_4(6), Bearing::none},
        {"HT40 on 6 above reaches 11", wide(on_2_4(6), 40, 8), channel_2_4(11),
         Bearing::overlapping},
        {"HT40 on 6 above leaves 1", wide(on_2_4(6), 40, 8), channel_2_4(1), Bearing::none},
        {"HT40 on 1 above reaches 6", wide(on_2_4(1), 40, 3), channel_2_4(6), Bearing::overlapping},
        {"5 GHz network, 2.4 GHz channel", on_5(36), channel_2_4(1), Bearing::none},
        {"6 GHz network", network("n", 5955, -60), block_5(36), Bearing::none},
        {"20 MHz inside the block", on_5(44), block_5(36), Bearing::on_it},
        {"the next block's first channel", on_5(52), block_5(36), Bearing::none},
        {"165 beside 149-161", on_5(165), block_5(149), Bearing::none},
        {"160 MHz from 36: its own block", wide(on_5(36), 160, 50), block_5(36), Bearing::on_it},
        {"160 MHz from 36: the block above", wide(on_5(36), 160, 50), block_5(52),
         Bearing::overlapping},
        {"160 MHz from 36: further up", wide(on_5(36), 160, 50), block_5(100), Bearing::none},
        {"80 MHz elsewhere", wide(on_5(100), 80, 106), block_5(116), Bearing::none},
    };
    for (const BearingCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(airplot::bearing_on(c.network, c.candidate), c.bearing);
    }
}

struct CountCase {
    const char* name;
    ScanNetwork network;
    bool counts;
};

// The signal has to be strictly above -82 dBm and the sighting less than 30000 ms old. A missing
// signal rules a network out, while a missing age does not.
TEST(ChannelAdvice, WhichNetworksCount) {
    // Without a dBm value the percentage stands in for it, at half a dB per percent from -100: 40
    // gives -80 dBm and counts, 36 gives exactly -82 dBm and does not.
    ScanNetwork percent_only = on_2_4(1, std::nullopt);
    percent_only.signal_percent = 40;  // -80 dBm on the common scale
    ScanNetwork weak_percent = percent_only;
    weak_percent.signal_percent = 36;  // -82 dBm
    ScanNetwork never_seen = on_2_4(1);
    never_seen.seen_ms_ago.reset();
    const CountCase cases[] = {
        {"-81 dBm", on_2_4(1, -81), true},
        {"-82 dBm is not above it", on_2_4(1, -82), false},
        {"no measure of the signal", on_2_4(1, std::nullopt), false},
        {"a percentage above the line", percent_only, true},
        {"a percentage on the line", weak_percent, false},
        {"seen 29.9 s ago", seen(on_2_4(1), 29999), true},
        {"seen 30 s ago", seen(on_2_4(1), 30000), false},
        {"no age given", never_seen, true},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(airplot::counts_for_advice(c.network), c.counts);
    }
}

// The summary describes what is there and does not apply the limits of the advice: network d has
// no signal, yet it gets a row of its own and adds to the overlap of channel 3.
TEST(ChannelAdvice, SummaryPerChannelWithOverlap) {
    const std::vector<ScanNetwork> networks = {
        network("a", mhz_2_4(1), -60), network("b", mhz_2_4(1), -45),
        network("c", mhz_2_4(3), -70), network("d", mhz_2_4(6), std::nullopt),
        network("e", mhz_5(36), -66),  network("f", 5955, -80),
    };
    const std::vector<airplot::ChannelSummary> summary = airplot::channel_summary(networks);
    // The row checks below index the summary directly, so a wrong size has to end the test here.
    ASSERT_EQ(summary.size(), 5u);
    auto expect_row = [&](std::size_t i, WifiBand band, int channel, int count,
                          std::optional<int> strongest, int overlapping) {
        SCOPED_TRACE(i);
        EXPECT_EQ(summary[i].band, band);
        EXPECT_EQ(summary[i].channel, channel);
        EXPECT_EQ(summary[i].networks, count);
        EXPECT_EQ(summary[i].strongest_dbm, strongest);
        EXPECT_EQ(summary[i].overlapping, overlapping);
    };
    // Rows come ordered by band, then channel. Channel 3 is overlapped by a, b and d, which makes
    // 3; channels 1 and 6 are five apart and each overlaps only c. The 6 GHz channel 1 stays apart
    // from the 2.4 GHz one.
    expect_row(0, WifiBand::ghz_2_4, 1, 2, -45, 1);
    expect_row(1, WifiBand::ghz_2_4, 3, 1, -70, 3);
    expect_row(2, WifiBand::ghz_2_4, 6, 1, std::nullopt, 1);
    expect_row(3, WifiBand::ghz_5, 36, 1, -66, 0);
    expect_row(4, WifiBand::ghz_6, 1, 1, -80, 0);
    EXPECT_TRUE(airplot::channel_summary({}).empty());
}

std::vector<ScanNetwork> joined(std::initializer_list<std::vector<ScanNetwork>> parts) {
    std::vector<ScanNetwork> all;
    for (const std::vector<ScanNetwork>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The copies are identical, and the advice still counts each one. The count must not be negative,
// as the cast would turn it into a huge size.
std::vector<ScanNetwork> times(int count, const ScanNetwork& n) {
    return std::vector<ScanNetwork>(static_cast<std::size_t>(count), n);
}

// The expected advice is the whole line for both bands, so a case about one band also pins the
// text of the other.
struct AdviceCase {
    const char* name;
    std::vector<ScanNetwork> networks;
    const char* advice;
};

// 2.4 GHz choices, with 5 GHz left free.
TEST(ChannelAdvice, TwoPointFourGhz) {
    // The number of networks decides first, not their loudness: with networks on 1, 9 and 10,
    // channel 1 has one while 6 and 11 have two each. With networks on 11 and 3 every candidate
    // has one, and 11 wins because its one is co-channel. Where nothing else differs the lowest
    // channel is taken. The busy figure is the highest on the channel: loads of 5 and 3 give 2%.
    const AdviceCase cases[] = {
        {"empty air", {}, "advice: 2.4 GHz: channel 1 (free); 5 GHz: channels 36-48 (free)"},
        {"one loud network does not outweigh fifteen at -60 dBm",
         joined({{on_2_4(1, -45), on_2_4(11, -44)}, times(15, on_2_4(6, -60))}),
         "advice: 2.4 GHz: channel 1 (1 network above -82 dBm, none on overlapping channels); "
         "5 GHz: channels 36-48 (free)"},
        {"partly overlapping networks count as much as co-channel ones",
         {on_2_4(1, -60), on_2_4(9, -60), on_2_4(10, -60)},
         "advice: 2.4 GHz: channel 1 (1 network above -82 dBm, none on overlapping channels); "
         "5 GHz: channels 36-48 (free)"},
        {"on a tie the co-channel network is the lesser evil",
         {on_2_4(11, -75), on_2_4(3, -50)},
         "advice: 2.4 GHz: channel 11 (1 network above -82 dBm, none on overlapping channels); "
         "5 GHz: channels 36-48 (free)"},
        {"overlapping ones named",
         joined({times(2, on_2_4(1)),
                 times(2, on_2_4(6)),
                 {on_2_4(3), on_2_4(4), on_2_4(9)},
                 times(4, on_2_4(11))}),
         "advice: 2.4 GHz: channel 1 (4 networks above -82 dBm, 2 on overlapping channels); "
         "5 GHz: channels 36-48 (free)"},
        {"weak and old networks do not count",
         joined({times(3, on_2_4(1, -82)),
                 times(3, on_2_4(1, -95)),
                 times(3, seen(on_2_4(1), 30000)),
                 {on_2_4(6, -81), on_2_4(11, -70)}}),
         "advice: 2.4 GHz: channel 1 (free); 5 GHz: channels 36-48 (free)"},
        {"networks without a signal do not count",
         {on_2_4(1, std::nullopt), on_2_4(6, -80), on_2_4(11, -60)},
         "advice: 2.4 GHz: channel 1 (free); 5 GHz: channels 36-48 (free)"},
        {"BSS Load: the idle channel wins among equal counts",
         {loaded(on_2_4(1), 230), loaded(on_2_4(6), 13), on_2_4(11)},
         "advice: 2.4 GHz: channel 6 (1 network above -82 dBm, none on overlapping channels, up "
         "to 5% busy); 5 GHz: channels 36-48 (free)"},
        {"BSS Load: two idle networks weigh less than one always busy",
         {loaded(on_2_4(1), 255), loaded(on_2_4(6), 5), loaded(on_2_4(6), 3), on_2_4(11),
          on_2_4(11)},
         "advice: 2.4 GHz: channel 6 (2 networks above -82 dBm, none on overlapping channels, up "
         "to 2% busy); 5 GHz: channels 36-48 (free)"},
        {"the own network and its other access points are not counted",
         {network("home", mhz_2_4(1), -30, true), network("home", mhz_2_4(6), -45),
          on_2_4(11, -70)},
         "advice: 2.4 GHz: channel 1 (free); 5 GHz: channels 36-48 (free)"},
    };
    for (const AdviceCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(airplot::advice_line(airplot::advise_channels(c.networks)), c.advice);
    }
}

// 5 GHz choices, with 2.4 GHz left free.
TEST(ChannelAdvice, FiveGhzBlocks) {
    // With one network in each block no block is free, so the networks a case adds decide the
    // choice.
    const std::vector<ScanNetwork> one_per_block = {on_5(36),  on_5(52),  on_5(100),
                                                    on_5(116), on_5(132), on_5(149)};
    // A block without radar rules wins a tie, so with only 36 taken the advice is 149-161 although
    // 52-64 is free too; fewer networks still outweigh the radar rules. In the 160 MHz case block
    // 52-64 has two, 56 and the wide neighbour, against three in each other block. In the last
    // case the four networks on 165 would lift 149-161 from one to five if they were part of it,
    // and the others have two each.
    const AdviceCase cases[] = {
        {"one loud network does not outweigh fifteen at -60 dBm",
         joined({one_per_block,
                 {on_5(44, -45)},
                 times(15, on_5(153, -60)),
                 {on_5(60), on_5(104), on_5(120), on_5(136)}}),
         "advice: 2.4 GHz: channel 1 (free); 5 GHz: channels 36-48 (2 networks above -82 dBm, "
         "none on overlapping channels)"},
        {"no radar rules on a tie",
         {on_5(36)},
         "advice: 2.4 GHz: channel 1 (free); 5 GHz: channels 149-161 (free)"},
        {"radar rules where the other blocks are taken",
         {on_5(40), on_5(157)},
         "advice: 2.4 GHz: channel 1 (free); 5 GHz: channels 52-64 (radar rules (DFS), free)"},
        {"a 160 MHz neighbour overlaps the block above its own",
         joined({{wide(on_5(36), 160, 50), on_5(40), on_5(44), on_5(56)},
                 times(3, on_5(100)),
                 times(3, on_5(116)),
                 times(3, on_5(132)),
                 times(3, on_5(149))}),
         "advice: 2.4 GHz: channel 1 (free); 5 GHz: channels 52-64 (radar rules (DFS), 2 "
         "networks above -82 dBm, 1 on an overlapping channel)"},
        {"165 is no part of 149-161",
         joined({one_per_block,
                 {on_5(40), on_5(56), on_5(104), on_5(120), on_5(136)},
                 times(4, on_5(165))}),
         "advice: 2.4 GHz: channel 1 (free); 5 GHz: channels 149-161 (1 network above -82 dBm, "
         "none on overlapping channels)"},
    };
    // Each case runs the choice and its wording together, so a change to either shows up here.
    for (const AdviceCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(airplot::advice_line(airplot::advise_channels(c.networks)), c.advice);
    }
}

// Networks sharing the name of the own one are taken to be its other access points and dropped. A
// hidden name identifies nothing, so here only the entry marked as the own network goes, and the
// other hidden one stays. The remaining networks keep their order.
TEST(ChannelAdvice, ForeignNetworksLeaveOutTheOwnNameButNotHiddenOnes) {
    const std::vector<ScanNetwork> networks = {network("(hidden)", mhz_2_4(1), -40, true),
                                               network("(hidden)", mhz_2_4(6), -50),
                                               network("home", mhz_2_4(11), -60)};
    const std::vector<ScanNetwork> foreign = airplot::foreign_networks(networks);
    ASSERT_EQ(foreign.size(), 2u);
    EXPECT_EQ(foreign[0].freq_mhz, mhz_2_4(6));
    EXPECT_EQ(foreign[1].ssid, "home");
}

}  // namespace

// SPDX-License-Identifier: MIT
#pragma once

// How crowded each channel is, and which channel an access point should take. Pure.

#include <optional>
#include <string>
#include <vector>

#include "app/scan/scan_model.h"

namespace airplot {

// One channel that has networks on it.
struct ChannelSummary {
    WifiBand band = WifiBand::ghz_2_4;
    int channel = 0;
    int networks = 0;                  // with their primary channel here
    std::optional<int> strongest_dbm;  // the strongest of them
    // 2.4 GHz only: the networks on the neighbouring channels that overlap this one (fewer
    // than five channels away).
    int overlapping = 0;
};

// Every channel with a network, by band, then by channel number.
std::vector<ChannelSummary> channel_summary(const std::vector<ScanNetwork>& networks);

// Two 2.4 GHz channels overlap unless they lie five channels (25 MHz) apart or more.
bool channels_overlap_2_4(int a, int b);

// 5 GHz channels 52 to 144 fall under radar rules (DFS): an access point must listen first and
// leave the channel when it hears radar.
bool has_radar_rules(int channel_5ghz);

// The share (0..1) of the candidate channel centred at `candidate_mhz` that `network`
// occupies: 20 MHz candidates, 22 MHz for 2.4 GHz where the spectral mask is that wide.
double overlap_share(const ScanNetwork& network, WifiBand band, int candidate_mhz);

// The load a network adds to a channel it fully covers: its signal as power in milliwatts
// (a network without a signal counts as a weak one).
double signal_weight(const ScanNetwork& network);

struct ChannelChoice {
    int channel = 0;
    std::string reason;  // "free", "2 networks overlap, strongest -60 dBm", ...
};

struct ChannelAdvice {
    ChannelChoice ghz_2_4;
    ChannelChoice ghz_5;
};

// The networks the advice weighs: all but the one the interface is associated with and those
// that share its name (the same network's other access points).
std::vector<ScanNetwork> foreign_networks(const std::vector<ScanNetwork>& networks);

// 2.4 GHz: the one of 1, 6 and 11 with the least load, every overlapping network weighed by
// its signal. 5 GHz: the least loaded of 36 to 48 and 149 to 165, unless even that one is
// crowded and a channel under radar rules is less loaded. Ties go to the lower channel. The
// own network (see foreign_networks) is not counted.
ChannelAdvice advise_channels(const std::vector<ScanNetwork>& networks);

// "advice: 2.4 GHz: channel N (reason); 5 GHz: channel M (reason)".
std::string advice_line(const ChannelAdvice& advice);

}  // namespace airplot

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

// Networks the advice counts are heard above this level (the level at which a station must
// defer to a 20 MHz transmission it can decode)...
inline constexpr int advice_threshold_dbm = -82;
// ... and seen within this many milliseconds (the kernel keeps entries longer for the BSS it
// is associated with and while a scan runs).
inline constexpr long advice_max_age_ms = 30000;

// What the advice may choose from: one 2.4 GHz channel, or a 5 GHz block of four 20 MHz
// channels (first..last) that an 80 MHz access point takes.
struct ChannelCandidate {
    WifiBand band = WifiBand::ghz_2_4;
    int first = 0;
    int last = 0;
};

// How a network bears on a candidate: not at all, on it (its primary channel is one of the
// candidate's), or from an overlapping channel (its width reaches into the candidate).
enum class Bearing { none, on_it, overlapping };
Bearing bearing_on(const ScanNetwork& network, const ChannelCandidate& candidate);

// Whether the advice counts the network at all: heard above advice_threshold_dbm (in dBm, or
// its percentage as comparable_signal_dbm reads it; without either it is not known to be) and
// seen less than advice_max_age_ms ago (or of unknown age).
bool counts_for_advice(const ScanNetwork& network);

// What one counted network weighs, in 1/510ths: a network without BSS Load weighs 510 (one
// network); with it, from 255 when its access point finds the channel idle to 765 when it finds
// it always busy. Contention goes with how many networks share the air, and how busy they are.
int network_weight(const ScanNetwork& network);

struct ChannelChoice {
    ChannelCandidate candidate;
    // "free", "2 networks above -82 dBm, none on overlapping channels", ...
    std::string reason;
};

struct ChannelAdvice {
    ChannelChoice ghz_2_4;
    ChannelChoice ghz_5;
};

// The networks the advice weighs: all but the one the interface is associated with and those
// that share its name (the same network's other access points).
std::vector<ScanNetwork> foreign_networks(const std::vector<ScanNetwork>& networks);

// 2.4 GHz: the one of 1, 6 and 11, 5 GHz: the 80 MHz block of 36-48, 52-64, 100-112, 116-128,
// 132-144 and 149-161, on which the counted foreign networks bearing on it weigh least, those
// on overlapping channels as much as those on it. On equal weight: a block without radar
// rules, then fewer networks on overlapping channels, then the lower channel.
ChannelAdvice advise_channels(const std::vector<ScanNetwork>& networks);

// "advice: 2.4 GHz: channel N (reason); 5 GHz: channels A-B (reason)".
std::string advice_line(const ChannelAdvice& advice);

}  // namespace airplot

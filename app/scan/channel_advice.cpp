// SPDX-License-Identifier: MIT
#include "app/scan/channel_advice.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace airplot {
namespace {

// Turns a list of scanned networks into a per-channel summary and a recommended channel for each
// band. For the advice, the user's own networks are dropped first. Each candidate then gathers the
// weight of the counted networks that bear on it, and the least loaded candidate in each band is
// kept with a short reason. The summary is a separate path that leaves out only networks without a
// channel, so its counts can exceed those in the advice. Nothing is kept between calls.
constexpr int channel_width_mhz = 20;
// BSS Load's utilisation is out of this.
constexpr int utilisation_full = 255;
// A network without BSS Load weighs as one found half busy: weight = idle + 2 * utilisation.
constexpr int idle_weight = utilisation_full;
constexpr int unknown_weight = 2 * utilisation_full;

// These are five channels apart, so 20 MHz networks on two of them do not overlap. Keep the order
// ascending, because a full tie goes to the earlier entry.
constexpr std::array<ChannelCandidate, 3> candidates_2_4 = {{
    {WifiBand::ghz_2_4, 1, 1},
    {WifiBand::ghz_2_4, 6, 6},
    {WifiBand::ghz_2_4, 11, 11},
}};
constexpr std::array<ChannelCandidate, 6> candidates_5 = {{
    {WifiBand::ghz_5, 36, 48},
    {WifiBand::ghz_5, 52, 64},
    {WifiBand::ghz_5, 100, 112},
    {WifiBand::ghz_5, 116, 128},
    {WifiBand::ghz_5, 132, 144},
    {WifiBand::ghz_5, 149, 161},
}};

// From the centres of the outer channels to the whole block: 36-48 has centres 5180 and 5240 MHz,
// giving a centre of 5210 and a width of 60 + 20 = 80 MHz. A single channel comes out as 20 MHz.
Spectrum spectrum_of(const ChannelCandidate& candidate) {
    const int low = frequency_of_channel(candidate.band, candidate.first);
    const int high = frequency_of_channel(candidate.band, candidate.last);
    return spectrum_of(candidate.band, (low + high) / 2, high - low + channel_width_mhz);
}

// The network must have a channel, which bearing_on checks before calling this. A centre of 0
// means it is not known, and the primary frequency stands in for it.
Spectrum spectrum_of(const ScanNetwork& network) {
    const int center = network.center_mhz ? network.center_mhz : network.freq_mhz;
    return spectrum_of(network.channel->band, center, network.occupied_width_mhz);
}

// Testing the first channel is enough only while no block mixes channels with and without radar
// rules. Keep that true when changing the 5 GHz table.
bool under_radar_rules(const ChannelCandidate& candidate) {
    return candidate.band == WifiBand::ghz_5 && has_radar_rules(candidate.first);
}

// What the counted networks make of a candidate.
struct Load {
    ChannelCandidate candidate;
    int weight = 0;
    int on_it = 0;
    int overlapping = 0;
    std::optional<int> busiest;  // the highest BSS Load utilisation among them
};

Load load_of(const std::vector<ScanNetwork>& networks, const ChannelCandidate& candidate) {
    Load load;
    load.candidate = candidate;
    for (const ScanNetwork& network : networks) {
        const Bearing bearing = bearing_on(network, candidate);
        if (bearing == Bearing::none || !counts_for_advice(network)) continue;
        // A network raises exactly one of the two counts, so their sum is the number of networks
        // counted. Its weight is the same either way.
        ++(bearing == Bearing::on_it ? load.on_it : load.overlapping);
        load.weight += network_weight(network);
        if (network.channel_utilisation)
            load.busiest = std::max(load.busiest.value_or(0), *network.channel_utilisation);
    }
    return load;
}

// The order of preference: less weight, then no radar rules, then fewer networks on
// overlapping channels. Candidates come lowest first, so a full tie keeps the lower one.
bool better(const Load& a, const Load& b) {
    // Comparisons are strict, so two equal loads give false in both directions and the earlier
    // candidate stays the best.
    if (a.weight != b.weight) return a.weight < b.weight;
    const bool a_radar = under_radar_rules(a.candidate), b_radar = under_radar_rules(b.candidate);
    if (a_radar != b_radar) return !a_radar;
    return a.overlapping < b.overlapping;
}

template <std::size_t N>
Load least_loaded(const std::vector<ScanNetwork>& networks,
                  const std::array<ChannelCandidate, N>& candidates) {
    Load best = load_of(networks, candidates[0]);
    for (std::size_t i = 1; i < N; ++i) {
        Load load = load_of(networks, candidates[i]);
        if (better(load, best)) best = load;
    }
    return best;
}

// "free", or "N networks above -82 dBm, M on overlapping channels" with how busy the busiest
// of them finds its channel where a beacon says so; a block under radar rules says that first.
std::string describe(const Load& load) {
    std::string reason = under_radar_rules(load.candidate) ? "radar rules (DFS), " : "";
    const int counted = load.on_it + load.overlapping;
    if (counted == 0) return reason + "free";
    char text[128];
    const char* overlapping_text = load.overlapping == 0   ? "none on overlapping channels"
                                   : load.overlapping == 1 ? "1 on an overlapping channel"
                                                           : nullptr;
    // The remaining case has at least two overlapping networks, so the plural can be fixed there.
    if (overlapping_text)
        std::snprintf(text, sizeof text, "%d network%s above %d dBm, %s", counted,
                      counted == 1 ? "" : "s", advice_threshold_dbm, overlapping_text);
    else
        std::snprintf(text, sizeof text, "%d networks above %d dBm, %d on overlapping channels",
                      counted, advice_threshold_dbm, load.overlapping);
    reason += text;
    if (load.busiest) {
        // Adding half the divisor rounds to the nearest percent: 129 gives (12900 + 127) / 255 =
        // 51, where plain division would give 50.
        const int percent = (*load.busiest * 100 + utilisation_full / 2) / utilisation_full;
        reason += ", up to " + std::to_string(percent) + "% busy";
    }
    return reason;
}

std::string channels_text(const ChannelCandidate& candidate) {
    if (candidate.first == candidate.last) return "channel " + std::to_string(candidate.first);
    return "channels " + std::to_string(candidate.first) + "-" + std::to_string(candidate.last);
}

}  // namespace

std::vector<ChannelSummary> channel_summary(const std::vector<ScanNetwork>& networks) {
    std::vector<ChannelSummary> summary;
    for (const ScanNetwork& network : networks) {
        if (!network.channel) continue;
        auto row = std::find_if(summary.begin(), summary.end(), [&](const ChannelSummary& s) {
            return s.band == network.channel->band && s.channel == network.channel->number;
        });
        if (row == summary.end()) {
            ChannelSummary added;
            added.band = network.channel->band;
            added.channel = network.channel->number;
            // Inserting may move the rows and invalidate iterators, so the one returned by insert
            // is used for the counting below.
            row = summary.insert(summary.end(), added);
        }
        ++row->networks;
        // A network without a dBm level still counts in its row but leaves the strongest level
        // alone.
        if (network.signal_dbm &&
            (!row->strongest_dbm || *network.signal_dbm > *row->strongest_dbm))
            row->strongest_dbm = network.signal_dbm;
    }
    // Needs every network, so it runs after the rows are built. With one network each on channels
    // 1, 3 and 6, row 3 gets 2, while rows 1 and 6 get 1 each.
    for (ChannelSummary& row : summary) {
        if (row.band != WifiBand::ghz_2_4) continue;
        for (const ScanNetwork& network : networks)
            if (network.channel && network.channel->band == WifiBand::ghz_2_4 &&
                network.channel->number != row.channel &&
                channels_overlap_2_4(network.channel->number, row.channel))
                ++row.overlapping;
    }
    std::sort(summary.begin(), summary.end(), [](const ChannelSummary& a, const ChannelSummary& b) {
        return a.band != b.band ? a.band < b.band : a.channel < b.channel;
    });
    return summary;
}

Bearing bearing_on(const ScanNetwork& network, const ChannelCandidate& candidate) {
    if (!network.channel || network.channel->band != candidate.band) return Bearing::none;
    // The primary channel is tested before the width. A 160 MHz network over 36-64 with primary 36
    // is on 36-48 and overlaps 52-64, so it weighs on both blocks.
    if (network.channel->number >= candidate.first && network.channel->number <= candidate.last)
        return Bearing::on_it;
    return spectra_overlap(spectrum_of(network), spectrum_of(candidate)) ? Bearing::overlapping
                                                                         : Bearing::none;
}

bool counts_for_advice(const ScanNetwork& network) {
    const std::optional<int> level = comparable_signal_dbm(network);
    // Exactly -82 dBm does not count. An unknown level excludes the network, whereas an unknown
    // age below does not.
    if (!level || *level <= advice_threshold_dbm) return false;
    return !network.seen_ms_ago || *network.seen_ms_ago < advice_max_age_ms;
}

int network_weight(const ScanNetwork& network) {
    if (!network.channel_utilisation) return unknown_weight;
    // A utilisation of 51 gives 255 + 102 = 357. The clamp keeps the result within 255 to 765 even
    // for a value out of range.
    return idle_weight + 2 * std::clamp(*network.channel_utilisation, 0, utilisation_full);
}

std::vector<ScanNetwork> foreign_networks(const std::vector<ScanNetwork>& networks) {
    std::vector<std::string> own_names;
    // Names are collected in a pass of their own because the associated entry may come after
    // others sharing its name. Hidden networks are never matched by name, so only the associated
    // flag can remove one.
    for (const ScanNetwork& network : networks)
        if (network.associated && !network.hidden) own_names.push_back(network.ssid);
    std::vector<ScanNetwork> foreign;
    for (const ScanNetwork& network : networks) {
        const bool own_name = !network.hidden && std::find(own_names.begin(), own_names.end(),
                                                           network.ssid) != own_names.end();
        if (!network.associated && !own_name) foreign.push_back(network);
    }
    return foreign;
}

// With no networks every weight is 0 and the ties settle it: channel 1 and channels 36-48, both
// "free".
ChannelAdvice advise_channels(const std::vector<ScanNetwork>& networks) {
    const std::vector<ScanNetwork> foreign = foreign_networks(networks);
    const Load best_2_4 = least_loaded(foreign, candidates_2_4);
    const Load best_5 = least_loaded(foreign, candidates_5);
    return {{best_2_4.candidate, describe(best_2_4)}, {best_5.candidate, describe(best_5)}};
}

std::string advice_line(const ChannelAdvice& advice) {
    return "advice: 2.4 GHz: " + channels_text(advice.ghz_2_4.candidate) + " (" +
           advice.ghz_2_4.reason + "); 5 GHz: " + channels_text(advice.ghz_5.candidate) + " (" +
           advice.ghz_5.reason + ")";
}

}  // namespace airplot

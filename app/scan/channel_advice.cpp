// SPDX-License-Identifier: MIT
#include "app/scan/channel_advice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace airplot {
namespace {

constexpr int candidate_width_mhz = 20;
// 2.4 GHz transmissions spill 1 MHz past each edge of their channel (the DSSS mask is 22 MHz).
constexpr int mask_margin_2_4_mhz = 1;
// Five channels apart, 2.4 GHz channels no longer overlap.
constexpr int overlap_free_distance = 5;
// A network without a reported signal weighs as one this weak.
constexpr double unknown_signal_dbm = -95.0;
// A channel is crowded from the load of one network as loud as the fair/weak boundary.
constexpr double crowded_from_dbm = -70.0;

constexpr std::array<int, 3> choices_2_4 = {1, 6, 11};
constexpr std::array<int, 9> plain_choices_5 = {36, 40, 44, 48, 149, 153, 157, 161, 165};
constexpr std::array<int, 16> radar_choices_5 = {52,  56,  60,  64,  100, 104, 108, 112,
                                                 116, 120, 124, 128, 132, 136, 140, 144};

double power_mw(double dbm) {
    return std::pow(10.0, dbm / 10.0);
}

int candidate_mhz(WifiBand band, int channel) {
    return frequency_of_channel(band, channel);
}

// The load of a candidate channel and what makes it up.
struct Load {
    int channel = 0;
    double weight = 0.0;
    int networks = 0;
    std::optional<int> strongest_dbm;
};

Load load_of(const std::vector<ScanNetwork>& networks, WifiBand band, int channel) {
    Load load;
    load.channel = channel;
    const int center = candidate_mhz(band, channel);
    for (const ScanNetwork& network : networks) {
        const double share = overlap_share(network, band, center);
        if (share <= 0.0) continue;
        load.weight += share * signal_weight(network);
        ++load.networks;
        if (network.signal_dbm &&
            (!load.strongest_dbm || *network.signal_dbm > *load.strongest_dbm))
            load.strongest_dbm = network.signal_dbm;
    }
    return load;
}

template <std::size_t N>
Load least_loaded(const std::vector<ScanNetwork>& networks, WifiBand band,
                  const std::array<int, N>& channels) {
    Load best = load_of(networks, band, channels[0]);
    for (std::size_t i = 1; i < N; ++i) {
        Load load = load_of(networks, band, channels[i]);
        if (load.weight < best.weight) best = load;
    }
    return best;
}

bool crowded(const Load& load) {
    return load.weight >= power_mw(crowded_from_dbm);
}

// How the load is said: "free", or "1 network overlaps" / "N networks on it" and so on,
// with the strongest signal where one is known.
enum class Wording { overlap, on_it };

std::string describe(const Load& load, Wording wording) {
    if (load.networks == 0) return "free";
    const bool one = load.networks == 1;
    const char* verb = wording == Wording::on_it ? "on it" : one ? "overlaps" : "overlap";
    char text[96];
    const int length =
        std::snprintf(text, sizeof text, "%d network%s %s", load.networks, one ? "" : "s", verb);
    if (load.strongest_dbm && length > 0)
        std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                      ", strongest %d dBm", *load.strongest_dbm);
    return text;
}

ChannelChoice choose_2_4(const std::vector<ScanNetwork>& networks) {
    const Load best = least_loaded(networks, WifiBand::ghz_2_4, choices_2_4);
    std::string reason = describe(best, Wording::overlap);
    if (crowded(best)) reason = "all crowded, least: " + reason;
    return {best.channel, reason};
}

ChannelChoice choose_5(const std::vector<ScanNetwork>& networks) {
    const Load plain = least_loaded(networks, WifiBand::ghz_5, plain_choices_5);
    if (!crowded(plain)) return {plain.channel, describe(plain, Wording::on_it)};
    const Load radar = least_loaded(networks, WifiBand::ghz_5, radar_choices_5);
    if (radar.weight < plain.weight)
        return {radar.channel,
                "radar rules (DFS), 36-48 and 149-165 crowded; " + describe(radar, Wording::on_it)};
    return {plain.channel, "all crowded, least: " + describe(plain, Wording::on_it)};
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
            row = summary.insert(summary.end(), added);
        }
        ++row->networks;
        if (network.signal_dbm &&
            (!row->strongest_dbm || *network.signal_dbm > *row->strongest_dbm))
            row->strongest_dbm = network.signal_dbm;
    }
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

bool channels_overlap_2_4(int a, int b) {
    return std::abs(a - b) < overlap_free_distance;
}

bool has_radar_rules(int channel_5ghz) {
    return channel_5ghz >= 52 && channel_5ghz <= 144;
}

double overlap_share(const ScanNetwork& network, WifiBand band, int candidate_mhz) {
    if (!network.channel || network.channel->band != band) return 0.0;
    const int margin = band == WifiBand::ghz_2_4 ? mask_margin_2_4_mhz : 0;
    const int center = network.center_mhz ? network.center_mhz : network.freq_mhz;
    const int half = network.occupied_width_mhz / 2 + margin;
    const int candidate_half = candidate_width_mhz / 2 + margin;
    const int low = std::max(center - half, candidate_mhz - candidate_half);
    const int high = std::min(center + half, candidate_mhz + candidate_half);
    if (high <= low) return 0.0;
    return static_cast<double>(high - low) / (2 * candidate_half);
}

double signal_weight(const ScanNetwork& network) {
    return power_mw(network.signal_dbm ? *network.signal_dbm : unknown_signal_dbm);
}

std::vector<ScanNetwork> foreign_networks(const std::vector<ScanNetwork>& networks) {
    std::vector<std::string> own_names;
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

ChannelAdvice advise_channels(const std::vector<ScanNetwork>& networks) {
    const std::vector<ScanNetwork> foreign = foreign_networks(networks);
    return {choose_2_4(foreign), choose_5(foreign)};
}

std::string advice_line(const ChannelAdvice& advice) {
    return "advice: 2.4 GHz: channel " + std::to_string(advice.ghz_2_4.channel) + " (" +
           advice.ghz_2_4.reason + "); 5 GHz: channel " + std::to_string(advice.ghz_5.channel) +
           " (" + advice.ghz_5.reason + ")";
}

}  // namespace airplot

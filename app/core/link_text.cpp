// SPDX-License-Identifier: MIT
#include "app/core/link_text.h"

#include <cstdio>

#include "app/core/link_change.h"
#include "app/radio/channels.h"

namespace airplot {
namespace {

// Turns a reading into the window's line of link figures, and a stored BSSID and bitrate into the
// hover text. Small helpers each format one figure and put "--" where it is unknown;
// link_details_text collects their results in display order and joins them. Derived figures such
// as the retry share and SNR are worked out first as optionals, so a missing input carries through
// to the same placeholder.
constexpr const char* unknown = "--";
constexpr const char* separator = "  ";

std::string number_or_unknown(const std::optional<int>& value) {
    return value ? std::to_string(*value) : unknown;
}

std::string mbps_text(const std::optional<double>& mbps) {
    if (!mbps) return unknown;
    char text[48];
    // snprintf cuts the text to fit, so a huge value is shortened instead of running past the
    // array.
    std::snprintf(text, sizeof text, "%.1f", *mbps);
    return text;
}

// "label value unit", or "label --" without the unit.
std::string labelled(const char* label, const std::optional<std::string>& value, const char* unit) {
    // The unit brings its own leading space: "%" sits against its number while " dB" stands apart.
    return std::string(label) + " " + (value ? *value + unit : unknown);
}

std::optional<std::string> number(const std::optional<int>& value) {
    if (!value) return std::nullopt;
    return std::to_string(*value);
}

std::optional<std::string> mbps(const std::optional<double>& value) {
    if (!value) return std::nullopt;
    return mbps_text(value);
}

// "tx 433.3 Mb/s", with " MCS 9" and " x2" (spatial streams) where the rate tells them.
std::string rate_text(const char* label, const std::optional<double>& value,
                      const std::optional<int>& mcs, const std::optional<int>& nss) {
    std::string text = labelled(label, mbps(value), " Mb/s");
    if (mcs) text += " MCS " + std::to_string(*mcs);
    // A stream count without an MCS is left out.
    if (mcs && nss) text += " x" + std::to_string(*nss);
    return text;
}

// "ch 36 (5 GHz, 80 MHz)"; "ch --" when nothing of the channel is known.
std::string channel_text(const Sample& reading) {
    std::optional<int> channel;
    std::optional<WifiBand> band;
    if (reading.freq_mhz) {
        channel = channel_of_frequency(*reading.freq_mhz);
        band = band_of_frequency(*reading.freq_mhz);
    }
    const std::optional<int>& width = reading.details.width_mhz;
    if (!channel && !band && !width) return "ch --";
    // One known figure is enough to get here: a width of 80 alone gives "ch -- (-- GHz, 80 MHz)".
    return "ch " + number_or_unknown(channel) + " (" + (band ? band_name(*band) : unknown) +
           " GHz, " + number_or_unknown(width) + " MHz)";
}

// A multi-link connection whose reading took another link than before, within the same
// access point: "link 6 -> 5 GHz", or "link ch 149 -> 36" within one band. Empty otherwise.
std::string link_move_text(const Sample& reading) {
    const std::optional<int>& before = reading.details.previous_link_mhz;
    if (!before || !reading.freq_mhz) return {};
    const std::optional<WifiBand> band_before = band_of_frequency(*before);
    const std::optional<WifiBand> band_now = band_of_frequency(*reading.freq_mhz);
    if (band_before && band_now && *band_before != *band_now)
        return std::string("link ") + band_name(*band_before) + " -> " + band_name(*band_now) +
               " GHz";
    // Also reached when the band of either frequency is unknown, so the move is still told by
    // channel.
    return "link ch " + number_or_unknown(channel_of_frequency(*before)) + " -> " +
           number_or_unknown(channel_of_frequency(*reading.freq_mhz));
}

// Retried packets per hundred sent since the previous reading; unknown when none were sent.
std::optional<int> retry_percent(const LinkDetails& details) {
    // The test for zero or fewer packets also keeps the division below from a zero divisor.
    if (!details.tx_packets || !details.tx_retries || *details.tx_packets <= 0) return std::nullopt;
    // Multiplying in long double keeps 100 times a large count from overflowing an integer.
    const long double share = 100.0L * static_cast<long double>(*details.tx_retries) /
                              static_cast<long double>(*details.tx_packets);
    // Adding a half before the cut rounds to nearest: 3 retries in 200 packets is 1.5, then 2.0,
    // shown as 2.
    return static_cast<int>(share + 0.5L);
}

std::optional<int> snr_db(const Sample& reading) {
    if (!reading.details.noise_dbm) return std::nullopt;
    // Both are in dBm, so the difference is in dB: -50 less -91 gives 41.
    return reading.level - *reading.details.noise_dbm;
}

}  // namespace

std::string link_details_text(const Sample& reading) {
    const LinkDetails& d = reading.details;
    const std::string parts[] = {
        d.ssid ? shown_ssid(*d.ssid) : unknown,
        reading.bssid.empty() ? unknown : reading.bssid,
        channel_text(reading),
        link_move_text(reading),
        rate_text("tx", reading.bitrate_mbps, d.tx_mcs, d.tx_nss),
        rate_text("rx", d.rx_bitrate_mbps, d.rx_mcs, d.rx_nss),
        labelled("retries", number(retry_percent(d)), "%"),
        labelled("SNR", number(snr_db(reading)), " dB"),
        labelled("busy", number(d.busy_percent), "%"),
    };
    std::string text;
    for (const std::string& part : parts) {
        // link_move_text is empty unless the link moved; skipping it here avoids a doubled
        // separator.
        if (part.empty()) continue;
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

std::string hover_link_text(const std::string& bssid, const std::optional<double>& bitrate_mbps) {
    std::string text = bssid;
    if (bitrate_mbps) {
        // Without a BSSID the bitrate starts the text, with no space before it.
        if (!text.empty()) text += " ";
        text += mbps_text(bitrate_mbps) + " Mb/s";
    }
    return text;
}

}  // namespace airplot

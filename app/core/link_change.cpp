// SPDX-License-Identifier: MIT
#include "app/core/link_change.h"

namespace airplot {
namespace {

// Compares two readings and words what changed, testing for another network before a roam, so one
// pair of readings never gives both messages. The builder and the two recognisers share the
// prefixes, because a message is later classified by how its text begins.
constexpr std::string_view roam_prefix = "airplot: roamed from ";
constexpr std::string_view network_prefix = "airplot: now on ";

std::string mhz_text(const std::optional<int>& freq_mhz) {
    return freq_mhz ? std::to_string(*freq_mhz) : "--";
}

}  // namespace

bool network_changed(const std::optional<std::string>& before,
                     const std::optional<std::string>& now) {
    return before && now && *before != *now;
}

bool roamed(std::string_view bssid_before, const std::optional<std::string>& ssid_before,
            std::string_view bssid_now, const std::optional<std::string>& ssid_now) {
    return !bssid_before.empty() && !bssid_now.empty() && bssid_before != bssid_now &&
           !network_changed(ssid_before, ssid_now);
}

std::string link_change_message(const Sample& before, const Sample& now) {
    // A true result guarantees that both SSIDs are present, which is what lets the next line
    // dereference now.details.ssid.
    if (network_changed(before.details.ssid, now.details.ssid))
        return std::string(network_prefix) + shown_ssid(*now.details.ssid) + " (" +
               (now.bssid.empty() ? "--" : now.bssid) + ", " + mhz_text(now.freq_mhz) + " MHz)";
    // Equal or missing BSSIDs end here with an empty string, which run_tick takes as nothing to
    // print.
    if (!roamed(before.bssid, before.details.ssid, now.bssid, now.details.ssid)) return {};
    return std::string(roam_prefix) + before.bssid + " (" + mhz_text(before.freq_mhz) + " MHz, " +
           std::to_string(before.level) + " dBm) to " + now.bssid + " (" + mhz_text(now.freq_mhz) +
           " MHz, " + std::to_string(now.level) + " dBm)";
}

bool is_link_change_message(std::string_view text) {
    return is_roam_message(text) || text.starts_with(network_prefix);
}

bool is_roam_message(std::string_view text) {
    return text.starts_with(roam_prefix);
}

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

// What changed between two readings of one interface: the network, or only the access point
// (a roam). Shared by the live run's messages and the report's count of roams.

#include <optional>
#include <string>
#include <string_view>

#include "app/core/signal_source.h"
#include "app/radio/ssid.h"

namespace airplot {

// Another network: both SSIDs known and different.
bool network_changed(const std::optional<std::string>& before,
                     const std::optional<std::string>& now);

// A roam: both access points known and different, on the same network (or one whose name
// is unknown on either side).
bool roamed(std::string_view bssid_before, const std::optional<std::string>& ssid_before,
            std::string_view bssid_now, const std::optional<std::string>& ssid_now);

// The message that goes before the row of `now` when its link differs from that of `before`,
// the last reading: "airplot: roamed from <old BSSID> (<old MHz> MHz, <old level> dBm) to <new
// BSSID> (<new MHz> MHz, <new level> dBm)", or "airplot: now on <SSID> (<BSSID>, <MHz> MHz)";
// "--" for an unknown frequency. Empty when neither happened.
std::string link_change_message(const Sample& before, const Sample& now);

// True for a text link_change_message makes.
bool is_link_change_message(std::string_view text);

// True for a roam's message, not another network's.
bool is_roam_message(std::string_view text);

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

// The window's one line on the link of the newest reading, and the access point and bitrate
// that the chart's hover read-out adds for a reading.

#include <optional>
#include <string>

#include "app/core/signal_source.h"

namespace airplot {

// "home  aa:bb:cc:dd:ee:ff  ch 36 (5 GHz, 80 MHz)  tx 433.3 Mb/s  rx 390.0 Mb/s  retries 2%
// SNR 41 dB  busy 18%", with "--" (and no unit) for each figure that is unknown, and a bitrate
// followed by " MCS 9 x2" (its MCS and spatial streams) where given. Retries are those of the
// packets sent since the previous reading, as a whole percent; the SNR is the level less the
// noise floor. A multi-link connection (its BSSID the access point's MLD address) adds after
// the channel how the link in use changed within it, as "link 6 -> 5 GHz" (or "link ch 149 ->
// 36" within one band), until it changes again.
std::string link_details_text(const Sample& reading);

// "aa:bb:cc:dd:ee:ff 433.3 Mb/s": what is known of the two, empty when neither is.
std::string hover_link_text(const std::string& bssid, const std::optional<double>& bitrate_mbps);

}  // namespace airplot

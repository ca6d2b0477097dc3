// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "app/ping/ping_figures.h"

namespace airplot {

// How a console row shows the figures of its reading, per target pinged: "gw 3.2 ms 0%" for
// the gateway and "net 18.4 ms 20%" for the host beyond, a space between them; "--" for a
// figure the second has not (no reply, no request). Empty when nothing is pinged.
std::string ping_row_text(const PingFigures& second);

// "3.2": a round-trip time in ms with one decimal, as the rows and the files show it.
std::string rtt_text(double milliseconds);

// What rows and lines call a target: "gw" for the gateway, "net" for the host beyond.
const char* ping_role_label(PingRole role);

// How the window's lines show one target's second: "gw 3.2 ms, 0% lost" ("--" for a figure
// the second has not, as in the rows); "gw --" without figures for it.
std::string target_summary_text(PingRole role, const std::optional<TargetSecond>& second);

}  // namespace airplot

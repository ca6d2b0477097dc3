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

}  // namespace airplot

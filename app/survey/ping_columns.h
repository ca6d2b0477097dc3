// SPDX-License-Identifier: MIT
#pragma once

// The readings file's columns of the echo figures, after the link's:
// gateway_rtt_ms,gateway_loss_percent,internet_rtt_ms,internet_loss_percent.

#include <cstddef>
#include <optional>
#include <string>

#include "app/ping/ping_figures.h"

namespace airplot {

inline constexpr std::size_t ping_columns_count = 4;

// What a row's echo columns say; none where a field is empty.
struct PingColumns {
    std::optional<double> gateway_rtt_ms;
    std::optional<double> gateway_loss_percent;
    std::optional<double> internet_rtt_ms;
    std::optional<double> internet_loss_percent;
    bool operator==(const PingColumns&) const = default;
};

// The four fields, joined by commas: each target's median round trip and share lost with one
// decimal, both empty for a target not pinged or without a request that second, the round trip
// alone empty when no request was answered; all four empty for a gap (`second` nullptr).
std::string ping_fields(const PingFigures* second);

}  // namespace airplot

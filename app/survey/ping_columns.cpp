// SPDX-License-Identifier: MIT
#include "app/survey/ping_columns.h"

#include <cstdio>

#include "app/ping/ping_text.h"

namespace airplot {
namespace {

// Writes the echo part of a readings row: ping_fields joins two fields per target, and the commas
// stay where values are missing, so the row keeps its number of columns.
std::string percent_field(const std::optional<double>& percent) {
    if (!percent) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", *percent);
    return text;
}

// Two fields: round trip and share lost.
std::string target_fields(const std::optional<TargetSecond>& target) {
    // The lone comma separates two empty fields.
    if (!target || target->requests <= 0) return ",";
    const std::string rtt = target->median_rtt_ms ? rtt_text(*target->median_rtt_ms) : "";
    return rtt + "," + percent_field(loss_percent(*target));
}

}  // namespace

std::string ping_fields(const PingFigures* second) {
    // Three commas separate four empty fields.
    if (!second) return ",,,";
    return target_fields(second->gateway) + "," + target_fields(second->internet);
}

}  // namespace airplot

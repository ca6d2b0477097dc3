// SPDX-License-Identifier: MIT
#include "app/ping/ping_text.h"

#include <cmath>
#include <cstdio>

namespace airplot {
namespace {

// Formats one second's figures per target in two layouts, the compact one of rows and the longer
// one of summary lines. Both take their numbers from the same helpers, so they round alike and
// show the same placeholder.
constexpr const char* missing_figure = "--";

std::string median_text(const TargetSecond& second) {
    return second.median_rtt_ms ? rtt_text(*second.median_rtt_ms) : missing_figure;
}

// The share lost, rounded to a whole percent.
std::string lost_text(const TargetSecond& second) {
    const std::optional<double> loss = loss_percent(second);
    // Halves round away from zero: 12.5 percent shows as 13.
    return loss ? std::to_string(std::lround(*loss)) : missing_figure;
}

std::string target_text(PingRole role, const TargetSecond& second) {
    // The units stay even without figures, so a second without requests reads "gw -- ms --%".
    return std::string(ping_role_label(role)) + " " + median_text(second) + " ms " +
           lost_text(second) + "%";
}

}  // namespace

std::string ping_row_text(const PingFigures& second) {
    std::string text;
    if (second.gateway) text = target_text(PingRole::gateway, *second.gateway);
    if (second.internet) {
        if (!text.empty()) text += ' ';
        text += target_text(PingRole::internet, *second.internet);
    }
    return text;
}

const char* ping_role_label(PingRole role) {
    return role == PingRole::gateway ? "gw" : "net";
}

std::string target_summary_text(PingRole role, const std::optional<TargetSecond>& second) {
    const std::string label = ping_role_label(role);
    if (!second) return label + " " + missing_figure;
    const std::string lost = lost_text(*second);
    // The percent sign goes with a number only: "gw -- ms, -- lost" when there were no requests.
    return label + " " + median_text(*second) + " ms, " + lost +
           (lost == missing_figure ? " lost" : "% lost");
}

std::string rtt_text(double milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", milliseconds);
    return text;
}

}  // namespace airplot

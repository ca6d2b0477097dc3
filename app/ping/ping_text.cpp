// SPDX-License-Identifier: MIT
#include "app/ping/ping_text.h"

#include <cmath>
#include <cstdio>

namespace airplot {
namespace {

std::string target_text(const char* label, const TargetSecond& second) {
    const std::string rtt = second.median_rtt_ms ? rtt_text(*second.median_rtt_ms) : "--";
    const std::optional<double> loss = loss_percent(second);
    const std::string lost = loss ? std::to_string(std::lround(*loss)) : "--";
    return std::string(label) + " " + rtt + " ms " + lost + "%";
}

}  // namespace

std::string ping_row_text(const PingFigures& second) {
    std::string text;
    if (second.gateway) text = target_text("gw", *second.gateway);
    if (second.internet) {
        if (!text.empty()) text += ' ';
        text += target_text("net", *second.internet);
    }
    return text;
}

std::string rtt_text(double milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", milliseconds);
    return text;
}

}  // namespace airplot

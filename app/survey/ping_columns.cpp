// SPDX-License-Identifier: MIT
#include "app/survey/ping_columns.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/ping/echo_tracker.h"
#include "app/ping/ping_text.h"

namespace airplot {
namespace {

constexpr double longest_rtt_ms = echo_timeout_seconds * 1000.0;

std::string percent_field(const std::optional<double>& percent) {
    if (!percent) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", *percent);
    return text;
}

// Two fields: round trip and share lost.
std::string target_fields(const std::optional<TargetSecond>& target) {
    if (!target || target->requests <= 0) return ",";
    const std::string rtt = target->median_rtt_ms ? rtt_text(*target->median_rtt_ms) : "";
    return rtt + "," + percent_field(loss_percent(*target));
}

// Digits with at most one decimal point among them, as the file writes its figures: no sign,
// exponent, blank or hexadecimal form.
bool plain_decimal(const std::string& text) {
    const std::size_t point = text.find('.');
    if (point == 0 || point + 1 == text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != point && (text[i] < '0' || text[i] > '9')) return false;
    return true;
}

// An empty field is unknown; anything else is a number within [least, most].
bool read_bounded(const std::string& text, double least, double most,
                  std::optional<double>& value) {
    value.reset();
    if (text.empty()) return true;
    if (!plain_decimal(text)) return false;
    errno = 0;
    const double number = std::strtod(text.c_str(), nullptr);
    if (errno != 0 || !std::isfinite(number) || number < least || number > most) return false;
    value = number;
    return true;
}

}  // namespace

std::string ping_fields(const PingFigures* second) {
    if (!second) return ",,,";
    return target_fields(second->gateway) + "," + target_fields(second->internet);
}

bool read_ping_fields(std::span<const std::string> fields, PingColumns& columns) {
    if (fields.size() != ping_columns_count) return false;
    PingColumns read;
    if (!read_bounded(fields[0], 0, longest_rtt_ms, read.gateway_rtt_ms) ||
        !read_bounded(fields[1], 0, 100, read.gateway_loss_percent) ||
        !read_bounded(fields[2], 0, longest_rtt_ms, read.internet_rtt_ms) ||
        !read_bounded(fields[3], 0, 100, read.internet_loss_percent))
        return false;
    if ((read.gateway_rtt_ms && !read.gateway_loss_percent) ||
        (read.internet_rtt_ms && !read.internet_loss_percent))
        return false;
    columns = read;
    return true;
}

}  // namespace airplot

// SPDX-License-Identifier: MIT
#include "app/survey/ping_report.h"

#include <cstdio>

#include "toolkit/record/printable_text.h"

namespace airplot {
namespace {

// Gathers the echo figures of the readings by place and prints them as a table that ends in a
// verdict. add_ping_row feeds the place's tallies and the verdict's tally from the same row;
// format_ping_table reads them afterwards, in the order its caller gives. Round trips are all kept
// because percentiles need them, while a sum and a count are enough for the mean share lost.
constexpr std::size_t place_width = 16;

void add_target(PingTargetTally& tally, const std::optional<double>& rtt,
                const std::optional<double>& loss) {
    // Counted apart, since a second in which no request was answered has a share lost but no round
    // trip.
    if (rtt) tally.rtts_ms.push_back(*rtt);
    if (loss) {
        tally.loss_sum += *loss;
        ++tally.losses;
    }
}

std::string one_decimal(const std::optional<double>& value, const char* unit = "") {
    if (!value) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%s", *value, unit);
    return text;
}

std::optional<double> mean_loss(const PingTargetTally& tally) {
    if (tally.losses == 0) return std::nullopt;
    return tally.loss_sum / static_cast<double>(tally.losses);
}

std::string format_place(const PingPlaceTally& tally, const std::string& shown) {
    // Cut and padded as the first table's cell, by characters.
    const std::string place = tilekit::printable_column(shown, place_width);
    const PingTargetTally& gw = tally.gateway;
    const PingTargetTally& net = tally.internet;
    char line[256];
    // The widths are those of the names in ping_table_header, so the two have to change together.
    std::snprintf(line, sizeof line, "%s %14s  %14s  %12s  %15s  %15s  %13s\n", place.c_str(),
                  one_decimal(percentile(gw.rtts_ms, 0.5)).c_str(),
                  one_decimal(percentile(gw.rtts_ms, 0.95)).c_str(),
                  one_decimal(mean_loss(gw), "%").c_str(),
                  one_decimal(percentile(net.rtts_ms, 0.5)).c_str(),
                  one_decimal(percentile(net.rtts_ms, 0.95)).c_str(),
                  one_decimal(mean_loss(net), "%").c_str());
    return line;
}

}  // namespace

void add_ping_row(PingReport& report, const std::string& place, int level,
                  const PingColumns& columns) {
    const PingedReading reading{level, columns.gateway_loss_percent, columns.internet_loss_percent};
    PingPlaceTally& tally = report.places[place];
    // The shares decide: a row with neither adds nothing to the tallies or the verdict, even if it
    // has a round trip.
    if (!reading.gateway_loss_percent && !reading.internet_loss_percent) return;
    report.any = true;
    add_target(tally.gateway, columns.gateway_rtt_ms, columns.gateway_loss_percent);
    add_target(tally.internet, columns.internet_rtt_ms, columns.internet_loss_percent);
    add_reading(report.verdict, reading);
}

std::string format_ping_table(const PingReport& report,
                              const std::vector<std::pair<std::string, std::string>>& places) {
    if (!report.any) return {};
    std::string text = std::string("\n") + ping_table_header;
    // Stands in for a place that has no tally, which then gets a line of "-" and does not drop out
    // of the table.
    static const PingPlaceTally none;
    for (const auto& [name, shown] : places) {
        const auto tally = report.places.find(name);
        text += format_place(tally == report.places.end() ? none : tally->second, shown);
    }
    return text + verdict_line(ping_verdict(report.verdict)) + "\n";
}

}  // namespace airplot

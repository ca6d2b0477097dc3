// SPDX-License-Identifier: MIT
#include "app/metrics/metric_families.h"

#include <prometheus/text_serializer.h>

#include <algorithm>
#include <optional>
#include <sstream>

#include "app/core/signal_stats.h"
#include "app/radio/channels.h"
#include "toolkit/record/printable_text.h"

namespace airplot {
namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;
using Labels = std::vector<ClientMetric::Label>;

// Turns one snapshot into Prometheus families, and families into text. metric_families hands one
// Families collector to the helpers in turn: the link's gauges if there is a reading, then the up
// flag, the counters of each interface, the ping series and the build info. Figures are brought to
// base units on the way. An absent one travels as an empty optional or a missing series until
// Families drops it, so no family in the list is without a series.
constexpr double bits_per_megabit = 1e6;

// Label values must be UTF-8: interface names and SSIDs are bytes from outside.
std::string label_text(const std::string& bytes) {
    return tilekit::printable_text(bytes);
}

struct Series {
    Labels labels;
    double value = 0;
};

struct Families {
    std::vector<MetricFamily> list;

    // A family of `series`; none when there are none.
    void add(const char* name, const char* help, MetricType type, std::vector<Series> series) {
        // A family without series would still put its HELP and TYPE lines in the text, with no
        // sample under them.
        if (series.empty()) return;
        MetricFamily family{name, help, type, {}};
        for (Series& one : series) {
            ClientMetric metric;
            metric.label = std::move(one.labels);
            // A ClientMetric has a slot for each metric type, and the serializer reads the one
            // that the family's type names. Every type but Counter lands in the gauge slot here,
            // so histograms or summaries would need a branch of their own.
            if (type == MetricType::Counter)
                metric.counter.value = one.value;
            else
                metric.gauge.value = one.value;
            family.metric.push_back(std::move(metric));
        }
        list.push_back(std::move(family));
    }
    // A family of a single series. Callers pass an optional straight through, so a figure that is
    // absent needs no check at the call; a plain double converts to one that is present.
    void gauge(const char* name, const char* help, Labels labels, std::optional<double> value) {
        if (value) add(name, help, MetricType::Gauge, {{std::move(labels), *value}});
    }
};

Labels device_labels(const std::string& device) {
    return {{"device", label_text(device)}};
}

template <typename Number>
std::optional<double> scaled(const std::optional<Number>& value, double factor) {
    // Absence passes through unscaled, so that a missing figure does not turn into 0. With a
    // value, 6.5 Mbit/s times 1e6 gives 6500000 bits per second, and 25 percent times 0.01 gives
    // 0.25.
    if (!value) return std::nullopt;
    return static_cast<double>(*value) * factor;
}

// The value is a constant 1 and the labels carry the information, so a change of access point or
// channel starts a new series rather than changing a value.
void add_station_info(Families& out, const MetricsSnapshot& snapshot, const Sample& reading) {
    // Both stay empty when the reading has no frequency or channel_at finds no channel for it.
    // Prometheus treats an empty label like a missing one.
    std::string band, channel;
    if (reading.freq_mhz) {
        if (const std::optional<Channel> at = channel_at(*reading.freq_mhz)) {
            band = band_name(at->band);
            channel = std::to_string(at->number);
        }
    }
    Labels labels = {{"device", label_text(snapshot.device)},
                     {"bssid", reading.bssid},
                     {"ssid", label_text(reading.details.ssid.value_or(""))},
                     {"band", band},
                     {"channel", channel}};
    // The one label that is left out rather than sent empty.
    if (!snapshot.place.empty()) labels.push_back({"place", label_text(snapshot.place)});
    out.gauge("airplot_wifi_station_info",
              "The access point the station is associated with; band in GHz.", std::move(labels),
              1.0);
}

// Gauges of the current reading, all but the station info labelled by device alone, so that their
// series carry on through a roam. The link share is clamped to 0..1: a link_percent of 104 would
// give 1.0.
void add_reading_gauges(Families& out, const MetricsSnapshot& snapshot, const Sample& reading) {
    const Labels device = device_labels(snapshot.device);
    const LinkDetails& d = reading.details;
    // Without a BSSID there is no access point to describe; the other gauges still go out.
    if (!reading.bssid.empty()) add_station_info(out, snapshot, reading);
    out.gauge("airplot_wifi_station_signal_dbm", "Signal level of the link in dBm.", device,
              static_cast<double>(reading.level));
    // The link percentage the rows and the readings file show, as a share.
    out.gauge("airplot_wifi_station_link_ratio", "Link quality as a share of the driver's scale.",
              device, std::clamp(link_percent(reading.link) / 100.0, 0.0, 1.0));
    out.gauge("airplot_wifi_station_transmit_bits_per_second", "Transmit bitrate of the link.",
              device, scaled(reading.bitrate_mbps, bits_per_megabit));
    out.gauge("airplot_wifi_station_receive_bits_per_second", "Receive bitrate of the link.",
              device, scaled(d.rx_bitrate_mbps, bits_per_megabit));
    out.gauge("airplot_wifi_station_expected_bits_per_second",
              "Throughput the driver expects of the link.", device,
              scaled(d.expected_mbps, bits_per_megabit));
    // The factor 1.0 changes nothing but the type: scaled turns the optional into one of double
    // and keeps it empty if it was.
    out.gauge("airplot_wifi_channel_noise_dbm", "Noise floor of the channel in use in dBm.", device,
              scaled(d.noise_dbm, 1.0));
    out.gauge("airplot_wifi_channel_busy_ratio",
              "Share of the channel's active time the radio found it busy, since the previous "
              "reading.",
              device, scaled(d.busy_percent, 0.01));
}

// A series for every interface with a value of `count`.
std::vector<Series> totals_series(const MetricsSnapshot& snapshot,
                                  std::optional<long long> (*count)(const InterfaceTotals&)) {
    std::vector<Series> series;
    // An interface whose `count` is empty gets no series, while the others keep theirs: of two
    // interfaces with one roam count between them, the family has one series. Counts become
    // doubles, exact up to 2^53.
    for (const InterfaceTotals& totals : snapshot.totals)
        if (const std::optional<long long> value = count(totals))
            series.push_back({device_labels(totals.device), static_cast<double>(*value)});
    return series;
}

// The lambdas capture nothing, so they convert to the function pointer that totals_series takes.
// The conversion needs the exact return type: the first two state it, the others return fields
// that already are std::optional<long long>.
void add_run_counters(Families& out, const MetricsSnapshot& snapshot) {
    constexpr MetricType counter = MetricType::Counter;
    out.add("airplot_wifi_readings_total", "Readings taken since the start.", counter,
            totals_series(snapshot, [](const InterfaceTotals& t) -> std::optional<long long> {
                return t.readings;
            }));
    out.add("airplot_wifi_gaps_total", "Seconds without a reading since the start.", counter,
            totals_series(snapshot, [](const InterfaceTotals& t) -> std::optional<long long> {
                return t.gaps;
            }));
    out.add("airplot_wifi_roams_total",
            "Changes of access point within the network since the start.", counter,
            totals_series(snapshot, [](const InterfaceTotals& t) { return t.roams; }));
    out.add(
        "airplot_wifi_station_transmitted_packets_total",
        "Packets sent to the access point since the start.", counter,
        totals_series(snapshot, [](const InterfaceTotals& t) { return t.transmitted_packets; }));
    out.add("airplot_wifi_station_transmit_retries_total", "Transmit retries since the start.",
            counter,
            totals_series(snapshot, [](const InterfaceTotals& t) { return t.transmit_retries; }));
    out.add("airplot_wifi_station_transmit_failed_total",
            "Packets that failed to be sent since the start.", counter,
            totals_series(snapshot, [](const InterfaceTotals& t) { return t.transmit_failed; }));
    out.add("airplot_wifi_station_beacon_loss_total",
            "Beacons of the access point missed since the start.", counter,
            totals_series(snapshot, [](const InterfaceTotals& t) { return t.beacon_loss; }));
}

void add_ping(Families& out, const MetricsSnapshot& snapshot) {
    // One list for each family, since a family's series must stand together, while the loop goes
    // target by target.
    std::vector<Series> rtt, requests, lost;
    for (const PingTargetMetrics& ping : snapshot.ping) {
        const Labels target = {{"target", label_text(ping.target)}};
        // A target without a round-trip time is missing from this family only; its requests and
        // losses are still counted below, even at 0.
        if (ping.rtt_seconds) rtt.push_back({target, *ping.rtt_seconds});
        requests.push_back({target, static_cast<double>(ping.requests)});
        lost.push_back({target, static_cast<double>(ping.lost)});
    }
    out.add("airplot_ping_rtt_seconds", "Median round-trip time of the newest second's replies.",
            MetricType::Gauge, std::move(rtt));
    out.add("airplot_ping_requests_total", "Echo requests sent since the start.",
            MetricType::Counter, std::move(requests));
    out.add("airplot_ping_lost_total", "Echo requests without a reply in time since the start.",
            MetricType::Counter, std::move(lost));
}

}  // namespace

std::vector<MetricFamily> metric_families(const MetricsSnapshot& snapshot) {
    Families out;
    if (snapshot.reading) add_reading_gauges(out, snapshot, *snapshot.reading);
    // Outside the check for a reading, so that a gap shows as 0 while the link's gauges disappear.
    out.gauge("airplot_wifi_up", "1 while the interface gives readings, 0 in a gap.",
              device_labels(snapshot.device), snapshot.reading ? 1.0 : 0.0);
    // These come from the totals, not the reading, so the counters go on being reported in a gap.
    add_run_counters(out, snapshot);
    add_ping(out, snapshot);
    out.gauge("airplot_build_info", "The version of airplot.", {{"version", snapshot.version}},
              1.0);
    // A member of a local is not moved on return by itself; without std::move the whole list would
    // be copied.
    return std::move(out.list);
}

std::string metrics_text(const std::vector<MetricFamily>& families) {
    std::ostringstream text;
    prometheus::TextSerializer().Serialize(text, families);
    return text.str();
}

}  // namespace airplot

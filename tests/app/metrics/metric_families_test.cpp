// SPDX-License-Identifier: MIT
// The metrics of a run's states, series by series: what a gap, a roam and a reading of the
// wireless table alone leave out, the counters that never go back, and labels made of bytes
// from outside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/metrics/metric_families.h"
#include "tests/app/metrics/metrics_states.h"
#include "tests/support/files.h"

namespace {

namespace mt = metrics_testing;
namespace ts = testing_support;

// The sample lines of the text, HELP and TYPE lines left out.
std::vector<std::string> sample_lines(const airplot::MetricsSnapshot& snapshot) {
    std::vector<std::string> samples;
    for (const std::string& line :
         ts::lines_of(airplot::metrics_text(airplot::metric_families(snapshot))))
        if (!line.starts_with("#")) samples.push_back(line);
    return samples;
}

const std::vector<std::string> kStationGauges = {
    R"(airplot_wifi_station_transmit_bits_per_second{device="wlan0"} 866700000)",
    R"(airplot_wifi_station_receive_bits_per_second{device="wlan0"} 390000000)",
    R"(airplot_wifi_station_expected_bits_per_second{device="wlan0"} 400500000)",
    R"(airplot_wifi_channel_noise_dbm{device="wlan0"} -95)",
    R"(airplot_wifi_channel_busy_ratio{device="wlan0"} 0.18)",
};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const std::vector<std::string>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(MetricFamilies, SeriesOfEachState) {
    struct Case {
        const char* state;
        airplot::MetricsSnapshot snapshot;
        std::vector<std::string> samples;
    };
    const std::string build_info = R"(airplot_build_info{version="1.0.0"} 1)";
    const Case cases[] = {
        {"before any tick", mt::started(), {R"(airplot_wifi_up{device=""} 0)", build_info}},
        {"live reading", mt::live_state(),
         joined(
             {{R"(airplot_wifi_station_info{device="wlan0",bssid="02:00:00:00:00:0a",ssid="home",band="5",channel="36",place="kitchen"} 1)",
               R"(airplot_wifi_station_signal_dbm{device="wlan0"} -56)",
               R"(airplot_wifi_station_link_ratio{device="wlan0"} 0.5)"},
              kStationGauges,
              {R"(airplot_wifi_up{device="wlan0"} 1)",
               R"(airplot_wifi_readings_total{device="wlan0"} 2)",
               R"(airplot_wifi_gaps_total{device="wlan0"} 0)",
               R"(airplot_wifi_roams_total{device="wlan0"} 0)",
               R"(airplot_wifi_station_transmitted_packets_total{device="wlan0"} 200)",
               R"(airplot_wifi_station_transmit_retries_total{device="wlan0"} 14)",
               R"(airplot_wifi_station_transmit_failed_total{device="wlan0"} 2)",
               R"(airplot_wifi_station_beacon_loss_total{device="wlan0"} 4)", build_info}})},
        // No gauge without a value; the counters stay.
        {"gap",
         mt::gap_state(),
         {R"(airplot_wifi_up{device="wlan0"} 0)",
          R"(airplot_wifi_readings_total{device="wlan0"} 2)",
          R"(airplot_wifi_gaps_total{device="wlan0"} 1)",
          R"(airplot_wifi_roams_total{device="wlan0"} 0)",
          R"(airplot_wifi_station_transmitted_packets_total{device="wlan0"} 200)",
          R"(airplot_wifi_station_transmit_retries_total{device="wlan0"} 14)",
          R"(airplot_wifi_station_transmit_failed_total{device="wlan0"} 2)",
          R"(airplot_wifi_station_beacon_loss_total{device="wlan0"} 4)", build_info}},
        // One station series, the new access point's.
        {"roam", mt::roam_state(),
         joined(
             {{R"(airplot_wifi_station_info{device="wlan0",bssid="02:00:00:00:00:0b",ssid="home",band="2.4",channel="6",place="kitchen"} 1)",
               R"(airplot_wifi_station_signal_dbm{device="wlan0"} -48)",
               R"(airplot_wifi_station_link_ratio{device="wlan0"} 0.5)"},
              kStationGauges,
              {R"(airplot_wifi_up{device="wlan0"} 1)",
               R"(airplot_wifi_readings_total{device="wlan0"} 3)",
               R"(airplot_wifi_gaps_total{device="wlan0"} 0)",
               R"(airplot_wifi_roams_total{device="wlan0"} 1)",
               R"(airplot_wifi_station_transmitted_packets_total{device="wlan0"} 300)",
               R"(airplot_wifi_station_transmit_retries_total{device="wlan0"} 21)",
               R"(airplot_wifi_station_transmit_failed_total{device="wlan0"} 3)",
               R"(airplot_wifi_station_beacon_loss_total{device="wlan0"} 6)", build_info}})},
        // Without nl80211 no station, no rates, no counts, no roams; the place goes with the
        // station only, so it is nowhere.
        {"no nl80211",
         mt::table_only_state(),
         {R"(airplot_wifi_station_signal_dbm{device="wlan0"} -61)",
          R"(airplot_wifi_station_link_ratio{device="wlan0"} 0.7)",
          R"(airplot_wifi_up{device="wlan0"} 1)",
          R"(airplot_wifi_readings_total{device="wlan0"} 2)",
          R"(airplot_wifi_gaps_total{device="wlan0"} 0)", build_info}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(sample_lines(c.snapshot), c.samples);
    }
}

TEST(MetricFamilies, PingTargets) {
    std::vector<std::string> samples = sample_lines(mt::ping_state());
    const std::vector<std::string> ping(samples.end() - 6, samples.end() - 1);
    // The host had no reply in the newest second: no round-trip time rather than a stale one.
    EXPECT_EQ(ping, (std::vector<std::string>{
                        R"(airplot_ping_rtt_seconds{target="gateway"} 0.0031)",
                        R"(airplot_ping_requests_total{target="gateway"} 10)",
                        R"(airplot_ping_requests_total{target="example.org"} 10)",
                        R"(airplot_ping_lost_total{target="gateway"} 1)",
                        R"(airplot_ping_lost_total{target="example.org"} 6)",
                    }));
    for (const std::string& line : sample_lines(mt::live_state()))
        EXPECT_FALSE(line.starts_with("airplot_ping_")) << line;
}

TEST(MetricFamilies, CountersNeverGoBack) {
    // The source's deltas: a reassociation makes the kernel count from zero again, which the
    // source gives as the new total (3); an unknown count adds nothing.
    const std::optional<long long> deltas[] = {100, 5, 3, std::nullopt, 4};
    const long long totals[] = {100, 105, 108, 108, 112};
    airplot::MetricsSnapshot snapshot = mt::started();
    for (std::size_t i = 0; i < std::size(deltas); ++i) {
        airplot::Sample reading = mt::linked_reading(i < 2 ? mt::kAccessPointA : mt::kAccessPointB);
        reading.details.tx_packets = deltas[i];
        mt::tick(snapshot, &reading, i == 2);
        if (i == 3) mt::tick(snapshot, nullptr);
        EXPECT_EQ(snapshot.totals.at(0).transmitted_packets, totals[i]) << i;
    }
    // Never a negative delta, whatever a source hands over.
    airplot::Sample odd = mt::linked_reading();
    odd.details.tx_retries = -40;
    const std::optional<long long> retries = snapshot.totals.at(0).transmit_retries;
    mt::tick(snapshot, &odd);
    EXPECT_EQ(snapshot.totals.at(0).transmit_retries, retries);

    // Another interface (the window's Rescan) counts in series of its own; wlan0's stay.
    airplot::Sample other = mt::table_reading();
    other.interface = "wlan1";
    mt::tick(snapshot, &other, false, "wlan1");
    const std::vector<std::string> samples = sample_lines(snapshot);
    for (const char* line :
         {R"(airplot_wifi_readings_total{device="wlan0"} 6)",
          R"(airplot_wifi_readings_total{device="wlan1"} 1)",
          R"(airplot_wifi_gaps_total{device="wlan0"} 1)",
          R"(airplot_wifi_roams_total{device="wlan0"} 1)",
          R"(airplot_wifi_station_transmitted_packets_total{device="wlan0"} 212)",
          R"(airplot_wifi_up{device="wlan1"} 1)"})
        EXPECT_EQ(std::count(samples.begin(), samples.end(), line), 1) << line;
    for (const std::string& line : samples)
        EXPECT_EQ(line.find("station_info"), std::string::npos) << line;
}

TEST(MetricFamilies, LabelsFromOutsideAreEscaped) {
    airplot::MetricsSnapshot snapshot = mt::started("hall \"B\"");
    airplot::Sample reading = mt::linked_reading();
    reading.details.ssid = std::string("caf\xc3\xa9 \"x\"\\\n\x1b\xff", 13);
    mt::tick(snapshot, &reading);
    const std::vector<std::string> samples = sample_lines(snapshot);
    ASSERT_FALSE(samples.empty());
    // Quotes and backslashes escaped as the format wants; control bytes and bytes that are
    // not UTF-8 written out, so that the value stays one line of valid UTF-8.
    EXPECT_EQ(samples[0],
              R"(airplot_wifi_station_info{device="wlan0",bssid="02:00:00:00:00:0a",)"
              R"(ssid="café \"x\"\\\\x0a\\x1b\\xff",band="5",channel="36",place="hall \"B\""} 1)");
}

}  // namespace

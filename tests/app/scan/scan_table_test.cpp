// SPDX-License-Identifier: MIT
#include "app/scan/scan_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/scan/scan_test_networks.h"
#include "tests/support/files.h"

namespace {

using airplot::ScanNetwork;
using scan_testing::mhz_2_4;
using scan_testing::mhz_5;
using scan_testing::network;

using testing_support::lines_of;

// Checks the text printed for a scan, from the order of the networks to the finished lines.
// Networks come from network(), which fills in defaults, and a test then overwrites the fields it
// is about. The tests go from the parts to the whole: sorting, the cells of one row, the table and
// the channel summary, the line about cached results, and last format_scan, which prints them
// together with the advice.
TEST(ScanTable, StrongestFirstWithoutSignalLast) {
    const std::vector<ScanNetwork> sorted = airplot::sorted_by_signal(
        {network("weak", mhz_2_4(1), -80), network("none", mhz_2_4(6), std::nullopt),
         network("strong", mhz_2_4(11), -40), network("also-weak", mhz_2_4(3), -80)});
    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ(sorted[0].ssid, "strong");
    // Both have -80 dBm and keep the order they came in, so the sort has to be stable.
    EXPECT_EQ(sorted[1].ssid, "weak");
    EXPECT_EQ(sorted[2].ssid, "also-weak");
    EXPECT_EQ(sorted[3].ssid, "none");

    // A driver's percentage sorts as the dBm it stands for (80% as -60 dBm).
    ScanNetwork percent = network("percent", mhz_2_4(6), std::nullopt);
    percent.signal_percent = 80;
    // 80% becomes 80 / 2 - 100 = -60 dBm, so it has to land between the neighbours at -59 and -70.
    const std::vector<ScanNetwork> mixed = airplot::sorted_by_signal(
        {network("none", mhz_2_4(1), std::nullopt), network("-70", mhz_2_4(1), -70), percent,
         network("-59", mhz_2_4(1), -59)});
    ASSERT_EQ(mixed.size(), 4u);
    EXPECT_EQ(mixed[0].ssid, "-59");
    EXPECT_EQ(mixed[1].ssid, "percent");
    EXPECT_EQ(mixed[2].ssid, "-70");
    EXPECT_EQ(mixed[3].ssid, "none");
}

TEST(ScanTable, CellsOfANetwork) {
    ScanNetwork home = network("home", mhz_5(36), -48, true);
    home.width_mhz = 80;
    // The age is shown in tenths of a second: 1250 ms reads 1.2s, and the default 300 ms from
    // network() reads 0.3s.
    home.seen_ms_ago = 1250;
    home.security = airplot::Security::wpa3;
    EXPECT_EQ(airplot::network_cells(home),
              (std::vector<std::string>{"* home", home.bssid, "5180", "36", "5", "80", "-48",
                                        "1.2s", "WPA3"}));
    // 5000 MHz is no channel, so channel and band become dashes while the frequency is still
    // printed. Width is a dash as well, since network() sets only the centre.
    ScanNetwork odd = network("(hidden)", 5000, std::nullopt);
    // network() gives an age of 300 ms, which has to be removed to get the dash.
    odd.seen_ms_ago.reset();
    odd.security = airplot::Security::open;
    EXPECT_EQ(airplot::network_cells(odd),
              (std::vector<std::string>{"  (hidden)", odd.bssid, "5000", "-", "-", "-", "-", "-",
                                        "open"}));
    // Where the driver gives no dBm, its percentage; a dBm wins where both are given.
    ScanNetwork percent = network("office", 5955, std::nullopt);
    percent.signal_percent = 64;
    percent.width_mhz = 320;
    percent.security = airplot::Security::wpa3_enterprise;
    EXPECT_EQ(airplot::network_cells(percent),
              (std::vector<std::string>{"  office", percent.bssid, "5955", "1", "6", "320", "64%",
                                        "0.3s", "WPA3-Enterprise"}));
    percent.signal_dbm = -68;
    // Cell 6 is the signal, after name, bssid, frequency, channel, band and width.
    EXPECT_EQ(airplot::network_cells(percent)[6], "-68");
}

TEST(ScanTable, TableAndSummaryLines) {
    // Given weakest first, so the rows below also show that the table does the sorting itself.
    const std::vector<ScanNetwork> networks = {network("b", mhz_2_4(6), -70),
                                               network("a", mhz_2_4(1), -40)};
    const std::vector<std::string> table = lines_of(airplot::format_network_table(networks));
    ASSERT_EQ(table.size(), 3u);
    // With position 0, rfind matches only at the start of the line. The two spaces are the room
    // for the "* " of the associated network.
    EXPECT_EQ(table[0].rfind("  ssid", 0), 0u);
    EXPECT_NE(table[1].find("  a "), std::string::npos);
    EXPECT_NE(table[1].find(" -40 "), std::string::npos);
    EXPECT_NE(table[2].find(" -70 "), std::string::npos);
    // Every line puts the bssid in the same column.
    EXPECT_EQ(table[1].find(networks[1].bssid), table[0].find("bssid"));
    // The longest security label and a percentage keep the columns and end the line whole.
    ScanNetwork enterprise = network("corp", mhz_2_4(11), std::nullopt);
    enterprise.signal_percent = 100;
    enterprise.security = airplot::Security::wpa2_enterprise;
    const std::vector<std::string> wide_table =
        lines_of(airplot::format_network_table({networks[0], enterprise}));
    ASSERT_EQ(wide_table.size(), 3u);
    EXPECT_EQ(wide_table[1].find(enterprise.bssid), wide_table[0].find("bssid"));
    // The signal column is aligned to the right: "100%" is one character longer than "-70", so it
    // starts one column earlier and both end together. The 100% row comes first because it sorts
    // as -50 dBm.
    EXPECT_EQ(wide_table[1].find(" 100% "), wide_table[2].find(" -70 ") - 1);
    // Taken to the end of the line, so trailing spaces would fail here.
    EXPECT_EQ(wide_table[1].substr(wide_table[0].find("security")), "WPA2-Enterprise");
    // A UTF-8 name is padded by its characters: before, "Café" left the row a column short.
    const ScanNetwork cafe = network("Caf\xc3\xa9", mhz_2_4(1), -40);
    const std::vector<std::string> named = lines_of(airplot::format_network_table({cafe}));
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[1].find(cafe.bssid) - 1, named[0].find("bssid"));  // é is two bytes

    // Channels 1 and 3 are 10 MHz apart and 20 MHz wide, so each counts the other as its one
    // overlap. The 5 GHz row shows a dash in that column.
    const std::vector<std::string> summary = lines_of(airplot::format_channel_summary(
        airplot::channel_summary({network("x", mhz_2_4(1), -40), network("y", mhz_2_4(3), -66),
                                  network("z", mhz_5(149), -70)})));
    ASSERT_EQ(summary.size(), 4u);
    EXPECT_EQ(summary[0], "band  channel  networks  strongest  overlap");
    EXPECT_EQ(summary[1], "2.4         1         1    -40 dBm        1");
    EXPECT_EQ(summary[2], "2.4         3         1    -66 dBm        1");
    EXPECT_EQ(summary[3], "5         149         1    -70 dBm        -");
}

TEST(ScanTable, CachedResultsLine) {
    ScanNetwork old = network("old", mhz_2_4(1), -60);
    old.seen_ms_ago = 42900;
    ScanNetwork newer = network("newer", mhz_2_4(6), -60);
    // The youngest result gives the age, whatever its place in the list, and the rest of a second
    // is dropped: 12999 ms reads 12 s, not 13.
    newer.seen_ms_ago = 12999;
    EXPECT_EQ(airplot::cached_results_line({old, newer}),
              "scan: cached results from 12 s ago (a fresh scan needs CAP_NET_ADMIN)");
    EXPECT_EQ(airplot::cached_results_line({}),
              "scan: no cached results (a fresh scan needs CAP_NET_ADMIN)");
}

TEST(ScanTable, WholeScanFreshAndCached) {
    airplot::ScanResult result;
    result.networks = {network("a", mhz_2_4(1), -40)};
    result.networks[0].seen_ms_ago = 3000;
    result.fresh = true;
    std::vector<std::string> fresh = lines_of(airplot::format_scan(result));
    // Two lines of table, two of channel summary and the advice. With the only network on channel
    // 1, channel 6 is free of overlap.
    ASSERT_EQ(fresh.size(), 5u);
    EXPECT_EQ(fresh[2], "band  channel  networks  strongest  overlap");
    EXPECT_EQ(fresh[4], "advice: 2.4 GHz: channel 6 (free); 5 GHz: channels 36-48 (free)");
    result.fresh = false;
    std::vector<std::string> cached = lines_of(airplot::format_scan(result));
    // The note on cached results goes in before the advice, which stays last and unchanged.
    ASSERT_EQ(cached.size(), 6u);
    EXPECT_EQ(cached[4], "scan: cached results from 3 s ago (a fresh scan needs CAP_NET_ADMIN)");
    EXPECT_EQ(cached[5], fresh[4]);
    // A triggered scan that ran out of time says so instead.
    result.unfinished = true;
    // `fresh` is still false, so this flag has to win over the cached note; it replaces that line,
    // and the count stays at six.
    std::vector<std::string> unfinished = lines_of(airplot::format_scan(result));
    ASSERT_EQ(unfinished.size(), 6u);
    EXPECT_EQ(unfinished[4],
              "scan: a fresh scan did not finish within 10 s; these are the results so far");
}

}  // namespace

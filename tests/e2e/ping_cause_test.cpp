// SPDX-License-Identifier: MIT
// Is it the WiFi or the network, end to end: a survey run with --ping in network namespaces
// the test makes, under a faked wireless table whose level the test moves, while nftables on
// the gateway's side drops echo requests: all of them while the signal is weak in one case, a
// share of those to the far host (over IPv6) in the other, with a weak stretch that loses
// nothing. The report's verdict names the cause. Each run is as short as the verdict allows
// (30 pinged readings).
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "app/survey/ping_report.h"
#include "app/survey/readings_log.h"
#include "tests/support/files.h"
#include "tests/support/ping_network.h"
#include "tests/support/process.h"
#include "tests/support/wireless_fixture.h"

namespace ts = testing_support;

namespace {

const std::vector<ts::WirelessRow> kStrong = {{"wlan0", 60, -50}};
const std::vector<ts::WirelessRow> kWeak = {{"wlan0", 20, -80}};
// Thirty pinged readings and the first, which has no second of requests behind it yet.
const std::vector<std::string> kSurvey = {"--console", "--duration", "33", "--place", "desk"};

struct CauseRun {
    ts::PingNetwork network;
    ts::TempDir dir;
    std::string readings = dir.file("readings.csv");

    // A survey run pinging `targets`; `at(row)` is called once the row numbered `row` is out,
    // for the rows up to `last_step`.
    ts::ProcessResult survey(const std::string& targets, int last_step,
                             const std::function<void(int row)>& at) {
        ts::write_wireless_table(dir.file("wireless"), kStrong);
        std::vector<std::string> args = kSurvey;
        args.insert(args.end(), {"--ping", targets, "--readings", readings});
        ts::RunningProcess run(network.airplot(dir.path(), args));
        for (int row = 0; row <= last_step; ++row) {
            const std::string number = std::to_string(row);
            if (!run.wait_for_out(std::string("[").append(number).append("] wlan0"), 30)) {
                ADD_FAILURE() << "no row " << row << ": " << run.out() << run.err();
                break;
            }
            at(row);
        }
        return run.finish(60);
    }
    ts::ProcessResult report() const {
        ts::ProcessSpec command;
        command.argv = {ts::airplot_binary(), "--report", readings};
        return ts::run_process(command);
    }
};

// The verdict, the report's last line.
std::string verdict_of(const ts::ProcessResult& report) {
    const std::vector<std::string> lines = ts::lines_of(report.out);
    return lines.empty() ? "" : lines.back();
}

TEST(PingCause, LossThatGoesWithAWeakSignalIsTheWiFi) {
    CauseRun c;
    REQUIRE_PING_NETWORK(c.network);
    REQUIRE_FAKE_PROC_NET();
    // Everything the WiFi carries is lost while the signal is weak: a chain the test fills and
    // empties.
    ASSERT_TRUE(
        c.network.nft("add chain inet airplot wifi\n"
                      "add rule inet airplot input jump wifi\n"));
    // A reading's figures are those of the second before the one before it: the drop starts a
    // second before the weak signal's first reading and ends a second before its last.
    const ts::ProcessResult run =
        c.survey(std::string("gateway,") + ts::kFarHost, 21, [&](int row) {
            if (row == 10)
                c.network.nft("add rule inet airplot wifi icmp type echo-request drop\n");
            if (row == 11) ts::write_wireless_table(c.dir.file("wireless"), kWeak);
            if (row == 20) c.network.nft("flush chain inet airplot wifi\n");
            if (row == 21) ts::write_wireless_table(c.dir.file("wireless"), kStrong);
        });
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The weak seconds' rows, both targets lost.
    EXPECT_TRUE(std::regex_search(
        run.out, std::regex("\\[15\\] wlan0 +-80 dBm [^\\n]* gw -- ms 100% net -- ms 100%\\n")))
        << run.out;
    EXPECT_TRUE(std::regex_search(
        run.out,
        std::regex("\\[30\\] wlan0 +-50 dBm [^\\n]* gw [0-9.]+ ms 0% net [0-9.]+ ms 0%\\n")))
        << run.out;

    const ts::ProcessResult report = c.report();
    EXPECT_EQ(report.exit_status, 0) << report.err;
    EXPECT_NE(report.out.find(airplot::ping_table_header), std::string::npos) << report.out;
    std::smatch shares;
    const std::string verdict = verdict_of(report);
    ASSERT_TRUE(std::regex_match(
        verdict, shares,
        std::regex("cause: the WiFi: the gateway loses ([0-9.]+)% when the signal is weak "
                   "\\(below -70 dBm\\) against ([0-9.]+)% when it is not")))
        << report.out;
    EXPECT_GE(std::stod(shares[1]), 80.0);
    EXPECT_LE(std::stod(shares[2]), 10.0);
}

TEST(PingCause, LossAtTheFarHostAloneIsBeyondTheWiFi) {
    CauseRun c;
    REQUIRE_PING_NETWORK(c.network);
    REQUIRE_FAKE_PROC_NET();
    // Two in five requests to the far host are lost beyond the gateway, which loses none.
    ASSERT_TRUE(c.network.nft(std::string("add rule inet airplot input ip6 daddr ") +
                              ts::kFarHost6 +
                              " icmpv6 type echo-request numgen inc mod 5 < 2 drop\n"));
    // A weak stretch without loss is no pattern of the WiFi's.
    const ts::ProcessResult run =
        c.survey(std::string("gateway,") + ts::kFarHost6, 20, [&](int row) {
            if (row == 10) ts::write_wireless_table(c.dir.file("wireless"), kWeak);
            if (row == 20) ts::write_wireless_table(c.dir.file("wireless"), kStrong);
        });
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(std::regex_search(
        run.out,
        std::regex("\\[15\\] wlan0 +-80 dBm [^\\n]* gw [0-9.]+ ms 0% net [0-9.]+ ms 40%\\n")))
        << run.out;

    const ts::ProcessResult report = c.report();
    EXPECT_EQ(report.exit_status, 0) << report.err;
    EXPECT_TRUE(std::regex_search(report.out, std::regex("\\ndesk +[0-9.]+ +[0-9.]+ +0\\.0% +"
                                                         "[0-9.]+ +[0-9.]+ +[0-9.]+%\\n")))
        << report.out;
    std::smatch share;
    const std::string verdict = verdict_of(report);
    ASSERT_TRUE(std::regex_match(
        verdict, share,
        std::regex("cause: beyond the WiFi: the gateway loses 0\\.0%, the internet host "
                   "([0-9.]+)%")))
        << report.out;
    EXPECT_GE(std::stod(share[1]), 35.0);
    EXPECT_LE(std::stod(share[1]), 45.0);

    // The file's rows carry the figures in their four columns.
    const std::vector<std::string> lines = ts::lines_of(ts::read_file(c.readings));
    ASSERT_GE(lines.size(), 31u);
    EXPECT_EQ(lines[0], airplot::readings_header);
    EXPECT_TRUE(
        std::regex_search(lines[15], std::regex(",[0-9]+\\.[0-9],0\\.0,[0-9]+\\.[0-9],40\\.0$")))
        << lines[15];
}

}  // namespace

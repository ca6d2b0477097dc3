// SPDX-License-Identifier: MIT
// Is it the WiFi or the network, end to end: a survey run with --ping in network namespaces
// the test makes, under a faked wireless table whose level the test moves, while nftables on
// the gateway's side drops echo requests: all of them while the signal is weak in one case, a
// share of those to the far host (over IPv6) in the other, with a weak stretch that loses
// nothing. The report's verdict names the cause. Each run is as short as the verdict allows
// (30 pinged readings).
#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/survey/ping_report.h"
#include "app/survey/readings_log.h"
#include "tests/support/files.h"
#include "tests/support/ping_network.h"
#include "tests/support/process.h"
#include "tests/support/wireless_fixture.h"
#include "toolkit/record/csv_file.h"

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

// The console row numbered `number`; empty when there is none.
std::string row_numbered(const std::string& out, int number) {
    const std::string start = std::string("[").append(std::to_string(number)).append("] wlan0 ");
    for (const std::string& line : ts::lines_of(out))
        if (line.rfind(start, 0) == 0) return line;
    return "";
}

// The numbers of `line` when it is `parts[0]`, a number, `parts[1]`, ... and the last part;
// none when it is not.
std::optional<std::vector<double>> numbers_between(const std::string& line,
                                                   const std::vector<std::string>& parts) {
    std::vector<double> numbers;
    const char* at = line.c_str();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (std::string_view(at).substr(0, parts[i].size()) != parts[i]) return std::nullopt;
        at += parts[i].size();
        if (i + 1 == parts.size()) break;
        char* end = nullptr;
        numbers.push_back(std::strtod(at, &end));
        if (end == at) return std::nullopt;
        at = end;
    }
    if (*at != '\0') return std::nullopt;
    return numbers;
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
    EXPECT_TRUE(run.err.starts_with("airplot: desk: ") && ts::count_of(run.err, "\n") == 1)
        << run.err;
    // A weak second's row, both targets lost; a strong one's after, none.
    const std::string weak = row_numbered(run.out, 15);
    EXPECT_NE(weak.find(" -80 dBm "), std::string::npos) << run.out;
    EXPECT_TRUE(weak.ends_with(" gw -- ms 100% net -- ms 100%")) << run.out;
    const std::string strong = row_numbered(run.out, 30);
    const ts::RowFigures after = ts::row_figures(strong);
    EXPECT_NE(strong.find(" -50 dBm "), std::string::npos) << run.out;
    EXPECT_TRUE(after.gateway.rtt_ms && after.gateway.loss_percent == 0) << run.out;
    EXPECT_TRUE(after.internet.rtt_ms && after.internet.loss_percent == 0) << run.out;

    const ts::ProcessResult report = c.report();
    EXPECT_EQ(report.exit_status, 0) << report.err;
    EXPECT_NE(report.out.find(airplot::ping_table_header), std::string::npos) << report.out;
    const std::optional<std::vector<double>> shares =
        numbers_between(verdict_of(report),
                        {"cause: the WiFi: the gateway loses ",
                         "% when the signal is weak (below -70 dBm) against ", "% when it is not"});
    ASSERT_TRUE(shares) << report.out;
    EXPECT_GE((*shares)[0], 80.0);
    EXPECT_LE((*shares)[1], 10.0);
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
    EXPECT_TRUE(run.err.starts_with("airplot: desk: ") && ts::count_of(run.err, "\n") == 1)
        << run.err;
    const std::string weak = row_numbered(run.out, 15);
    const ts::RowFigures figures = ts::row_figures(weak);
    EXPECT_NE(weak.find(" -80 dBm "), std::string::npos) << run.out;
    EXPECT_TRUE(figures.gateway.rtt_ms && figures.gateway.loss_percent == 0) << run.out;
    // Two of every five requests: 40% of a second that holds five, 25% or 50% of one that a
    // reading a little late or early leaves with four or six.
    EXPECT_TRUE(figures.internet.rtt_ms && figures.internet.loss_percent &&
                *figures.internet.loss_percent >= 25 && *figures.internet.loss_percent <= 50)
        << run.out;

    const ts::ProcessResult report = c.report();
    EXPECT_EQ(report.exit_status, 0) << report.err;
    // The place's line of the echo table: the gateway lost nothing.
    const std::size_t desk = report.out.rfind("\ndesk   ");
    ASSERT_NE(desk, std::string::npos) << report.out;
    std::istringstream columns(report.out.substr(desk + 1, report.out.find('\n', desk + 1) - desk));
    std::vector<std::string> column{std::istream_iterator<std::string>(columns), {}};
    ASSERT_EQ(column.size(), 7u) << report.out;
    EXPECT_EQ(column[3], "0.0%");
    const std::optional<std::vector<double>> share = numbers_between(
        verdict_of(report),
        {"cause: beyond the WiFi: the gateway loses 0.0%, the internet host ", "%"});
    ASSERT_TRUE(share) << report.out;
    EXPECT_GE((*share)[0], 35.0);
    EXPECT_LE((*share)[0], 45.0);

    // The file's rows carry the figures in their four columns.
    const std::vector<std::string> lines = ts::lines_of(ts::read_file(c.readings));
    ASSERT_GE(lines.size(), 31u);
    EXPECT_EQ(lines[0], airplot::readings_header);
    std::vector<std::string> fields;
    ASSERT_TRUE(tilekit::split_csv_fields(lines[15], fields));
    ASSERT_EQ(fields.size(), airplot::readings_columns) << lines[15];
    EXPECT_FALSE(fields[24].empty()) << lines[15];
    EXPECT_EQ(fields[25], "0.0") << lines[15];
    EXPECT_FALSE(fields[26].empty()) << lines[15];
    ASSERT_FALSE(fields[27].empty()) << lines[15];
    EXPECT_GE(std::stod(fields[27]), 25.0) << lines[15];
    EXPECT_LE(std::stod(fields[27]), 50.0) << lines[15];
}

}  // namespace

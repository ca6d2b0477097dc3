// SPDX-License-Identifier: MIT
// The echo probes as a user runs them, in network namespaces the test makes (the program's
// side of a veth pair named wlan0 like a WiFi interface, a gateway side that answers and holds
// the hosts beyond it) under a faked wireless table: as a user inside net.ipv4.ping_group_range
// and as one outside it; a dead spot during which the default route changes; a readings file
// whose reader stops reading. The loss that goes with a weak signal, or with the far host only,
// is ping_cause_test's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/ping/echo_socket.h"
#include "tests/support/files.h"
#include "tests/support/ping_network.h"
#include "tests/support/process.h"
#include "tests/support/wireless_fixture.h"

namespace ts = testing_support;

namespace {

using testing_support::count_of;
using testing_support::lines_of;

const std::vector<ts::WirelessRow> kLinked = {{"wlan0", 54, -56}};

// The table in `dir`, readable by any user.
void write_table(const ts::TempDir& dir, const std::vector<ts::WirelessRow>& rows) {
    ts::write_wireless_table(dir.file("wireless"), rows);
    chmod(dir.file("wireless").c_str(), 0644);
}

// The console rows of `out` that are rows of readings.
std::vector<std::string> reading_rows(const std::string& out) {
    std::vector<std::string> rows;
    for (const std::string& line : lines_of(out))
        if (line.rfind("[", 0) == 0) rows.push_back(line);
    return rows;
}

// Both targets answered every request of the row's second.
bool both_answered(const std::string& row) {
    const ts::RowFigures figures = ts::row_figures(row);
    return figures.gateway.rtt_ms && figures.gateway.loss_percent == 0 && figures.internet.rtt_ms &&
           figures.internet.loss_percent == 0;
}

TEST(Ping, AUserInsideThePingGroupAndOneOutsideIt) {
    ts::PingNetwork network;
    REQUIRE_PING_NETWORK(network);
    REQUIRE_FAKE_PROC_NET();
    ts::TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    write_table(dir, kLinked);
    // The gateway over IPv4, the host beyond over IPv6.
    const std::string targets = std::string("gateway,") + ts::kFarHost6;

    // nobody's group, and no other, may open ICMP datagram sockets.
    network.set_ping_group_range("65534 65534");
    ts::ProcessResult r = ts::run_process(
        network.airplot(dir.path(), {"--console", "--duration", "3.5", "--ping", targets}, true));
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // Only the timed run's closing line.
    EXPECT_TRUE(r.err.starts_with("airplot: wlan0: ") &&
                r.err.ends_with(" readings, 0 gaps, median -56 dBm\n"))
        << r.err;
    std::vector<std::string> rows = reading_rows(r.out);
    ASSERT_GE(rows.size(), 4u) << r.out;
    EXPECT_TRUE(both_answered(rows.back())) << r.out;

    // The kernel's default leaves every group out: said once, and the readings go on.
    network.set_ping_group_range("1 0");
    r = ts::run_process(
        network.airplot(dir.path(), {"--console", "--duration", "1.5", "--ping", targets}, true));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(
        r.err.starts_with(std::string(airplot::ping_not_allowed_message) + "\nairplot: wlan0: "))
        << r.err;
    rows = reading_rows(r.out);
    EXPECT_GE(rows.size(), 2u) << r.out;
    EXPECT_EQ(count_of(r.out, " gw "), 0u) << r.out;
    EXPECT_EQ(count_of(r.out, " net "), 0u) << r.out;
}

// Counts the echo requests the gateway gets at each of its two addresses.
bool count_requests(const ts::PingNetwork& network) {
    return network.nft(std::string("add counter inet airplot to_first\n"
                                   "add counter inet airplot to_second\n"
                                   "add rule inet airplot input ip daddr ") +
                       ts::kGatewayAddress +
                       " icmp type echo-request counter name to_first\n"
                       "add rule inet airplot input ip daddr " +
                       ts::kSecondGatewayAddress +
                       " icmp type echo-request counter name to_second\n");
}

TEST(Ping, ADeadSpotStopsNoProbeAndTheGatewayIsLookedUpAgain) {
    ts::PingNetwork network;
    REQUIRE_PING_NETWORK(network);
    REQUIRE_FAKE_PROC_NET();
    ASSERT_TRUE(count_requests(network));
    ts::TempDir dir;
    write_table(dir, kLinked);
    // As root with the kernel's default group range: a raw socket.
    const std::string metrics = dir.file("airplot.prom");
    ts::RunningProcess run(network.airplot(dir.path(), {"--console", "--duration", "9", "--ping",
                                                        "gateway", "--metrics-file", metrics}));
    ASSERT_TRUE(run.wait_for_out("[1] wlan0", 20)) << run.out() << run.err();

    // A dead spot, and the network gives the interface another gateway meanwhile.
    write_table(dir, {});
    const ts::ProcessResult moved = network.in_program(
        std::string("ip route replace default via ") + ts::kSecondGatewayAddress);
    ASSERT_EQ(moved.exit_status, 0) << moved.err;
    ASSERT_TRUE(run.wait_for_out("airplot: WiFi interface disappeared\n", 20)) << run.out();
    const long gap_start = network.counted("to_first");
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_GE(network.counted("to_first") - gap_start, 4) << "the probes stopped in the gap";

    write_table(dir, kLinked);
    ASSERT_TRUE(run.wait_for_out(" back after ", 20)) << run.out();
    const std::size_t rows_back = reading_rows(run.out()).size();
    ASSERT_TRUE(
        run.wait_for([&](const std::string& out,
                         const std::string&) { return reading_rows(out).size() >= rows_back + 1; },
                     20));
    const long first = network.counted("to_first");
    const long second = network.counted("to_second");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(network.counted("to_first"), first) << "still pinging the old gateway";
    EXPECT_GE(network.counted("to_second") - second, 4);

    const ts::ProcessResult r = run.finish(30);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(r.err.starts_with("airplot: wlan0: ") && ts::count_of(r.err, "\n") == 1) << r.err;
    const std::vector<std::string> rows = reading_rows(r.out);
    ASSERT_FALSE(rows.empty());
    const ts::RowFigures last = ts::row_figures(rows.back());
    EXPECT_TRUE(last.gateway.rtt_ms && last.gateway.loss_percent == 0) << r.out;

    // The metrics count the probes' requests through the gap too, five a second.
    const std::string text = ts::read_file(metrics);
    const std::string requests = "airplot_ping_requests_total{target=\"gateway\"} ";
    const std::size_t at = text.find(requests);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_GE(std::stol(text.substr(at + requests.size())), 30) << text;
    EXPECT_NE(text.find("airplot_ping_rtt_seconds{target=\"gateway\"} "), std::string::npos)
        << text;
}

TEST(Ping, AStalledReadingsFileStopsNoProbe) {
    ts::PingNetwork network;
    REQUIRE_PING_NETWORK(network);
    REQUIRE_FAKE_PROC_NET();
    ASSERT_TRUE(count_requests(network));
    ts::TempDir dir;
    write_table(dir, kLinked);
    const std::string fifo = dir.file("readings.csv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ts::RunningProcess run(network.airplot(
        dir.path(), {"--console", "--duration", "8", "--ping", "gateway", "--readings", fifo}));
    ASSERT_TRUE(run.wait_for_out("[1] wlan0", 20)) << run.out() << run.err();

    // The reader stops reading: the FIFO is filled to the brim, and the run's next row waits.
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    fcntl(writer, F_SETPIPE_SZ, 4096);
    // Smaller and smaller pieces, so that no room is left in the last page either.
    const std::string filler(4096, 'x');
    for (const std::size_t piece : {4096, 64, 1})
        while (write(writer, filler.data(), piece) > 0) {
        }
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // the run reaches the wait
    const std::size_t rows_before = reading_rows(run.out()).size();
    const long stall_start = network.counted("to_first");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(reading_rows(run.out()).size(), rows_before) << "the run did not stall";
    EXPECT_GE(network.counted("to_first") - stall_start, 10) << "the probes stalled with it";

    char drained[65536];
    while (read(reader, drained, sizeof drained) > 0) {
    }
    close(writer);
    ASSERT_TRUE(run.wait_for(
        [&](const std::string& out, const std::string&) {
            return reading_rows(out).size() >= rows_before + 2;
        },
        20))
        << run.out();
    // The seconds of the stall were measured by the probes, not by the stalled run.
    const std::vector<std::string> rows = reading_rows(run.out());
    for (std::size_t i = rows_before; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i]);
        const ts::RowTarget gateway = ts::row_figures(rows[i]).gateway;
        ASSERT_TRUE(gateway.rtt_ms);
        EXPECT_LT(*gateway.rtt_ms, 100.0);
        EXPECT_EQ(gateway.loss_percent, 0);
    }
    const ts::ProcessResult r = run.finish(30);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(r.err.starts_with("airplot: wlan0: ") && ts::count_of(r.err, "\n") == 1) << r.err;
    while (read(reader, drained, sizeof drained) > 0) {
    }
    close(reader);
}

}  // namespace

// SPDX-License-Identifier: MIT
// The /metrics endpoint on the client library's server: scrapes of every state of a run
// checked by promtool, only /metrics answering, the reasons a listen fails, and scrapes that
// run while the run publishes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/metrics/metric_families.h"
#include "app/metrics/metrics_server.h"
#include "tests/app/metrics/metrics_states.h"
#include "tests/support/files.h"
#include "tests/support/http_client.h"
#include "tests/support/process.h"
#include "tests/support/prometheus_server.h"

namespace {

namespace mt = metrics_testing;
namespace ts = testing_support;

// A server listening on a free loopback port; shared_endpoint() below.
struct Endpoint {
    airplot::MetricsServer server;
    int port = 0;
    std::string error;

    // A port that was free when asked for can be taken by another process before start binds it,
    // hence up to three attempts with a new port each time. If none works the object still exists,
    // and the tests check listening() and print error.
    Endpoint() {
        for (int attempt = 0; attempt < 3 && !server.listening(); ++attempt) {
            port = ts::free_tcp_port();
            server.start({"127.0.0.1", false, port}, error);
        }
    }
};

// One endpoint for the test process, never stopped: stopping the library's server waits for
// its listening thread's next wake-up, up to two seconds.
Endpoint& shared_endpoint() {
    // Built on the first call and shared by the tests that ask for it. Because the static is a
    // pointer, no destructor of the endpoint runs at exit. Whatever one test publishes is still
    // there for the next, so each test publishes its own state first.
    static Endpoint* const endpoint = new Endpoint;
    return *endpoint;
}

// The lint findings of promtool check metrics that the metric names themselves bring: three
// rates are named in bits per second, where promtool wants bytes.
bool only_bits_findings(const std::string& findings) {
    // No output at all counts as acceptable. A single line outside the three known ones, a parse
    // error included, makes the result false.
    for (const std::string& line : ts::lines_of(findings)) {
        if (line.empty()) continue;
        const bool bits_rate =
            line ==
                "airplot_wifi_station_transmit_bits_per_second use base unit \"bytes\" "
                "instead of \"bits\"" ||
            line ==
                "airplot_wifi_station_receive_bits_per_second use base unit \"bytes\" "
                "instead of \"bits\"" ||
            line ==
                "airplot_wifi_station_expected_bits_per_second use base unit \"bytes\" "
                "instead of \"bits\"";
        if (!bits_rate) return false;
    }
    return true;
}

// Publishes one state after another on the shared endpoint, scrapes it over HTTP and pipes the
// body into promtool.
TEST(MetricsServer, ScrapesOfEveryStatePassPromtool) {
    REQUIRE_PROMETHEUS();
    Endpoint& endpoint = shared_endpoint();
    ASSERT_TRUE(endpoint.server.listening()) << endpoint.error;
    // Quotes and backslashes must be escaped inside label values of the text format, so the place
    // name carries both.
    airplot::MetricsSnapshot hostile = mt::live_state("hall \"B\"\\");
    airplot::Sample odd = mt::linked_reading();
    // The length is given explicitly and counts seven bytes: an escape character, "[2J", the byte
    // 0xff, which is not valid UTF-8, a newline and a quote.
    odd.details.ssid = std::string("\x1b[2J\xff\n\"", 7);
    // This is the third reading, on top of the two from live_state, which is why the table expects
    // a readings total of 3 for this state.
    mt::tick(hostile, &odd);
    struct Case {
        const char* state;
        airplot::MetricsSnapshot snapshot;
        const char* line;  // a sample line the scrape holds
        // Decides the exit status expected of promtool. It is false where the newest tick has no
        // reading, or where the reading carries level and link without any bit rate.
        bool rates;        // the bits-per-second rates are there
    };
    const Case cases[] = {
        {"before any tick", mt::started(), R"(airplot_wifi_up{device=""} 0)", false},
        {"live reading", mt::live_state(), R"(airplot_wifi_station_signal_dbm{device="wlan0"} -56)",
         true},
        {"gap", mt::gap_state(), R"(airplot_wifi_gaps_total{device="wlan0"} 1)", false},
        {"roam", mt::roam_state(), R"(airplot_wifi_roams_total{device="wlan0"} 1)", true},
        {"no nl80211", mt::table_only_state(), R"(airplot_wifi_up{device="wlan0"} 1)", false},
        {"ping", mt::ping_state(), R"(airplot_ping_lost_total{target="gateway"} 1)", true},
        {"labels from outside", hostile, R"(airplot_wifi_readings_total{device="wlan0"} 3)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        endpoint.server.publish(airplot::metric_families(c.snapshot));
        const std::optional<ts::HttpReply> scrape = ts::http_get(endpoint.port, "/metrics");
        ASSERT_TRUE(scrape);
        EXPECT_EQ(scrape->status, 200);
        EXPECT_NE(scrape->headers.find("Content-Type: text/plain"), std::string::npos)
            << scrape->headers;
        // The newlines on both sides force a match of the whole line, so an expected value of 1 is
        // not satisfied by 10.
        EXPECT_NE(scrape->body.find(std::string("\n") + c.line + "\n"), std::string::npos)
            << scrape->body;
        ts::ProcessSpec check;
        check.argv = {ts::promtool_path, "check", "metrics"};
        check.stdin_text = scrape->body;
        const ts::ProcessResult checked = ts::run_process(check);
        // 0: clean; 3: lint findings only, never a text promtool cannot parse (1).
        EXPECT_EQ(checked.exit_status, c.rates ? 3 : 0) << checked.out << checked.err;
        // Status 3 stands for lint findings of whatever kind, so the text has to be checked as
        // well to let through no others than the known ones.
        EXPECT_TRUE(only_bits_findings(checked.out + checked.err)) << checked.out << checked.err;
    }
}

TEST(MetricsServer, OnlyTheMetricsPathAnswers) {
    Endpoint& endpoint = shared_endpoint();
    ASSERT_TRUE(endpoint.server.listening()) << endpoint.error;
    // With a live state published there is real content that a wrong path could give away; the
    // body check below looks for it.
    endpoint.server.publish(airplot::metric_families(mt::live_state()));
    struct Case {
        const char* target;
        int status;
    };
    // The query string plays no part in the match, but the path must be exact: "/metrics?name=x"
    // answers, while a trailing slash or a longer name such as "/metricsfoo" does not.
    const Case cases[] = {
        {"/metrics", 200},    {"/metrics?name=x", 200}, {"/", 404},
        {"/metrics/", 404},   {"/metrics/x", 404},      {"/metricsfoo", 404},
        {"/index.html", 404}, {"/../etc/passwd", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const std::optional<ts::HttpReply> reply = ts::http_get(endpoint.port, c.target);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        if (c.status != 200) {
            EXPECT_EQ(reply->body.find("airplot_"), std::string::npos);
        }
    }
}

TEST(MetricsServer, WhyAListenFails) {
    // A port something else listens on.
    const int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    // The port in the zeroed address is 0, which makes the kernel choose a free one; getsockname
    // below reads back which it was.
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&at), &size), 0);
    // The socket address keeps the port in network byte order.
    const int port = ntohs(at.sin_port);
    const std::string p = std::to_string(port);

    struct Case {
        const char* host;
        const char* reason;
    };
    const Case cases[] = {
        {"127.0.0.1", "Address already in use"},
        {"0.0.0.0", "Address already in use"},
        // TEST-NET-1: an address no interface of this machine has.
        {"192.0.2.1", "Cannot assign requested address"},
    };
    for (const Case& c : cases) {
        // A new server and error text for each case, so that neither can carry a result over from
        // the case before.
        airplot::MetricsServer server;
        std::string error;
        EXPECT_FALSE(server.start({c.host, false, port}, error));
        EXPECT_FALSE(server.listening());
        EXPECT_EQ(error, std::string("cannot listen on ") + c.host + ":" + p + ": " + c.reason);
    }
    close(taken);

    // IPv6 where the server library has it; else a reason that says so.
    airplot::MetricsServer server;
    std::string error;
    const int free_port = ts::free_tcp_port();
    // Either outcome passes: a build with IPv6 listens and there is nothing more to check, while a
    // refusal must give exactly this reason.
    if (!server.start({"::1", true, free_port}, error)) {
        EXPECT_EQ(error, "cannot listen on [::1]:" + std::to_string(free_port) +
                             ": the HTTP server has no IPv6 support");
    }
}

// Two threads scrape without pause while this thread publishes growing counts, so a torn or stale
// answer would appear as a cut body or a falling total.
TEST(MetricsServer, ScrapesWhileTheRunPublishes) {
    Endpoint& endpoint = shared_endpoint();
    ASSERT_TRUE(endpoint.server.listening()) << endpoint.error;
    // The shared endpoint may still hold readings from an earlier test. Without this reset a first
    // scrape could see 3, and the next one 1, which would be taken for a step back.
    endpoint.server.publish(airplot::metric_families(mt::started()));
    std::atomic<bool> done = false;
    std::atomic<int> scrapes = 0;
    // One list for each thread, read after the joins, so no lock is needed.
    std::vector<std::string> failures[2];
    auto scraper = [&](std::vector<std::string>& failed) {
        // Below any real count, so that a first scrape showing 0 readings is not taken for a step
        // back.
        double last = -1;
        while (!done) {
            const std::optional<ts::HttpReply> scrape = ts::http_get(endpoint.port, "/metrics");
            if (!scrape || scrape->status != 200) {
                failed.push_back("no scrape");
                // Failed scrapes are not counted, so the publishing loop goes on until 20 good
                // ones are in.
                continue;
            }
            ++scrapes;
            // Every scrape is one whole publication: its readings never go back.
            const std::string key = "airplot_wifi_readings_total{device=\"wlan0\"} ";
            const std::size_t at = scrape->body.find(key);
            // The series is missing until the first reading is published, and that counts as 0.
            const double readings =
                at == std::string::npos
                    ? 0
                    : std::strtod(scrape->body.c_str() + at + key.size(), nullptr);
            if (readings < last) failed.push_back("readings went back");
            // The build info is expected as the last line of the text, so a body that ends
            // otherwise is incomplete.
            if (!scrape->body.ends_with("airplot_build_info{version=\"1.0.0\"} 1\n"))
                failed.push_back("cut: " + scrape->body);
            last = readings;
        }
    };
    // std::thread copies its arguments; std::ref makes the scraper fill the list declared here.
    std::thread first(scraper, std::ref(failures[0]));
    std::thread second(scraper, std::ref(failures[1]));
    airplot::MetricsSnapshot snapshot = mt::started();
    const airplot::Sample reading = mt::linked_reading();
    // At least 2000 publications, and as many more as it takes for the two scrapers together to
    // reach 20 scrapes. On a slow machine a fixed count could end before any scrape had overlapped
    // it.
    for (int i = 0; i < 2000 || scrapes < 20; ++i) {
        mt::tick(snapshot, &reading);
        endpoint.server.publish(airplot::metric_families(snapshot));
    }
    // Must come before the joins, since the scrapers loop until they see it.
    done = true;
    first.join();
    second.join();
    // Comparing with an empty list makes a failing test print the collected messages.
    EXPECT_EQ(failures[0], std::vector<std::string>{});
    EXPECT_EQ(failures[1], std::vector<std::string>{});
}

}  // namespace

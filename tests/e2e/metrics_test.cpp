// SPDX-License-Identifier: MIT
// The metrics as a fleet gets them: the program's endpoint and textfile under a faked wireless
// table, the errors before any reading, a real Prometheus scraping it through a dead spot, a
// second one in agent mode forwarding to it, and a reader of the textfile during a run.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/cli/program_inputs.h"
#include "tests/support/files.h"
#include "tests/support/http_client.h"
#include "tests/support/process.h"
#include "tests/support/program_window.h"
#include "tests/support/prometheus_server.h"
#include "tests/support/wireless_fixture.h"
#include "tests/support/xvfb.h"

namespace ts = testing_support;
using Clock = std::chrono::steady_clock;

namespace {

// In seconds. It bounds every wait below; the waits return as soon as their condition holds, so a
// passing test rarely comes near it.
constexpr double kTimeout = 30;
// Link 54 and level -56 dBm. The tests below expect -56 back, so a change here must be made in
// them as well.
const std::vector<ts::WirelessRow> kOffice = {{"wlan0", 54, -56}};
// The last line of a complete set of metrics, newline included. Tests use it as the end marker
// that tells a whole copy from a cut one. The version is also written out in the query of the
// agent test, so both change together.
const std::string kBuildInfo = "airplot_build_info{version=\"1.0.0\"} 1\n";

// The program with `args` and no DISPLAY; under a faked /proc/net in `dir` when given.
ts::ProcessSpec airplot(const std::vector<std::string>& args, const ts::TempDir* dir = nullptr) {
    ts::ProcessSpec command;
    command.argv = {ts::airplot_binary()};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.env = {{"TILEKIT_THEME", std::nullopt}, {"AIRPLOT_SOURCE", std::nullopt}};
    command.timeout_seconds = 120;
    // The directory must hold the table, in a file named "wireless", before the program starts.
    // Without `dir` the program sees the machine's own /proc/net, which suits tests that expect no
    // particular reading.
    return dir ? ts::with_fake_proc_net(command, dir->path()) : command;
}

// Polls `done` every 100 ms until it holds; false after `seconds`.
bool eventually(const std::function<bool()>& done, double seconds = kTimeout) {
    // The cast drops fractions of a millisecond. The deadline is checked before each try, so zero
    // seconds gives false without calling `done`, and no last try follows the final pause. A
    // `done` that blocks can carry the call past the deadline.
    const auto deadline = Clock::now() + std::chrono::milliseconds(long(seconds * 1000));
    while (Clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The value of the sample line starting with `series` + " " in a scrape; none without one.
std::optional<double> scraped(const std::string& text, const std::string& series) {
    // The newline pins the match to the start of a line, so a name inside a HELP or TYPE comment
    // does not count, and the space rules out longer names. Labels must match character for
    // character. A sample on the very first line would not be found, but the text opens with a
    // comment line.
    const std::size_t at = text.find("\n" + series + " ");
    if (at == std::string::npos) return std::nullopt;
    // The 2 skips the newline and the space: for series "up" in "\nup 1\n", at + 2 + 2 lands on
    // the "1". strtod stops at the end of the line.
    return std::strtod(text.c_str() + at + series.size() + 2, nullptr);
}

std::optional<double> scraped_now(int port, const std::string& series) {
    const std::optional<ts::HttpReply> reply = ts::http_get(port, "/metrics");
    // No connection, another status and a missing series all come back as none, so a caller that
    // polls simply tries again.
    if (!reply || reply->status != 200) return std::nullopt;
    return scraped(reply->body, series);
}

// The newest value of `expression`'s one series at `server`; none while it has none.
std::optional<double> queried(const ts::PrometheusServer& server, const std::string& expression) {
    const std::optional<std::string> json = server.query(expression);
    if (!json) return std::nullopt;
    const std::vector<std::pair<double, double>> samples = ts::query_samples(*json);
    // Two or more matching series also give none, so an expression that is too broad fails the
    // comparison instead of picking one at random. An empty optional never equals a number.
    if (samples.size() != 1) return std::nullopt;
    return samples[0].second;
}

// A port something listens on for as long as this lives.
struct TakenPort {
    // Opened before the constructor body runs and closed in the destructor. `port` stays 0 when
    // any later step fails, which is what the test checks for.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port = 0;
    TakenPort() {
        // The port is left at zero, so bind lets the kernel choose a free one; getsockname then
        // reads back which it was, in network byte order.
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && listen(fd, 1) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) == 0)
            port = ntohs(at.sin_port);
    }
    ~TakenPort() { close(fd); }
};

// The local address /proc/net/tcp lists for a socket listening on `port` ("0100007F" is
// 127.0.0.1, "00000000" every address); empty when none listens.
std::string listening_address(int port) {
    // Room for a colon, four hex digits and the terminator: port 9100 becomes ":238C".
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    for (const std::string& line : ts::lines_of(ts::read_file("/proc/net/tcp"))) {
        char local[64] = {}, remote[64] = {}, state[8] = {};
        // The starred field is skipped and not counted, so a socket's line yields 3. The header
        // line has no number in front and is passed over here.
        if (std::sscanf(line.c_str(), " %*d: %63s %63s %7s", local, remote, state) != 3) continue;
        const std::string address = local;
        // State 0A is a listening socket; connections on the same port have other states. Cutting
        // the last five characters turns "0100007F:238C" into "0100007F". This table lists IPv4
        // sockets only.
        if (std::string(state) == "0A" && address.ends_with(wanted))
            return address.substr(0, address.size() - 5);
    }
    return {};
}

// airplot --console --metrics on a free port under the office's faked table.
struct ServingRun {
    // Declared before `process`, so it is destroyed after it: the program reads the table in this
    // directory for as long as it runs.
    ts::TempDir dir;
    int port = ts::free_tcp_port();
    std::unique_ptr<ts::RunningProcess> process;

    ServingRun() {
        // Written before the start, so that the very first reading finds wlan0.
        ts::write_wireless_table(dir.file("wireless"), kOffice);
        process = std::make_unique<ts::RunningProcess>(
            airplot({"--console", "--metrics", std::to_string(port)}, &dir));
    }
    // True once the first reading's row is out.
    bool reading() { return process->wait_for_out("[0] wlan0", kTimeout); }
    std::string failure() const { return process->out() + process->err(); }
    // Asks for an orderly end and waits for it; the tests expect 0, so SIGTERM counts as a normal
    // way to stop.
    int stop() {
        process->send_signal(SIGTERM);
        return process->finish(kTimeout).exit_status;
    }
};

// Prometheus' configuration for scraping airplot at `port` once a second, as the job
// "airplot" with the target's `labels` (a YAML map) when given, then `more`.
std::string scrape_config(int port, const std::string& labels = "", const std::string& more = "") {
    std::string config =
        "global:\n"
        "  scrape_interval: 1s\n"
        "  scrape_timeout: 1s\n"
        "scrape_configs:\n"
        "  - job_name: airplot\n"
        "    static_configs:\n"
        "      - targets: ['127.0.0.1:" +
        std::to_string(port) + "']\n";
    // The eight spaces line "labels" up with "targets", making both keys of the same list item.
    if (!labels.empty()) config += "        labels: " + labels + "\n";
    // `more` lands at the end of the file, so it has to start with a top-level key, unindented.
    return config + more;
}

TEST(Metrics, ErrorsComeBeforeAnyReading) {
    ts::TempDir dir;
    // A regular file used as if it were a folder makes any path below it fail with "Not a
    // directory".
    ts::write_file(dir.file("plain"), "");
    const TakenPort taken;
    ASSERT_NE(taken.port, 0);
    const std::string port = std::to_string(taken.port);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // Status 2 goes with an argument that cannot be used, 1 with an address that cannot be
    // listened on. The third case runs without --console and without a display, so its message
    // also shows that listening is tried before a window is opened. Its address belongs to a range
    // reserved for documentation, which no interface here should have.
    const Case cases[] = {
        {"a malformed address",
         {"--console", "--metrics", "9100:x"},
         2,
         "error: invalid --metrics '9100:x' (want [ADDR:]PORT)\n" + airplot::usage_text()},
        {"a port in use",
         {"--console", "--metrics", port},
         1,
         "error: cannot listen on 127.0.0.1:" + port + ": Address already in use\n"},
        {"an address of no interface here",
         {"--metrics=192.0.2.1:" + port},
         1,
         "error: cannot listen on 192.0.2.1:" + port + ": Cannot assign requested address\n"},
        {"a metrics file under a plain file",
         {"--console", "--metrics-file", dir.file("plain/airplot.prom")},
         2,
         "error: cannot write metrics file " + dir.file("plain/airplot.prom") +
             ": Not a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ts::ProcessResult r = ts::run_process(airplot(c.args));
        EXPECT_EQ(r.exit_status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");  // not even the no-interface message: no reading was tried
    }
}

TEST(Metrics, ServedWhileTheConsoleRuns) {
    REQUIRE_FAKE_PROC_NET();
    struct Case {
        const char* what;
        std::string address;  // before the port
        const char* listening;
    };
    const Case cases[] = {
        {"a bare port: the loopback address only", "", "0100007F"},
        {"every address, when asked for", "0.0.0.0:", "00000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ts::TempDir dir;
        ts::write_wireless_table(dir.file("wireless"), kOffice);
        const int port = ts::free_tcp_port();
        ts::RunningProcess run(
            airplot({"--console", "--metrics", c.address + std::to_string(port)}, &dir));
        // Rows count from 0, so row 1 means two readings are done. That is why the total below
        // must be at least 2; it is a lower bound because sampling goes on meanwhile.
        ASSERT_TRUE(run.wait_for_out("[1] wlan0", kTimeout)) << run.out() << run.err();
        EXPECT_EQ(listening_address(port), c.listening);
        const std::optional<ts::HttpReply> scrape = ts::http_get(port, "/metrics");
        ASSERT_TRUE(scrape);
        EXPECT_EQ(scrape->status, 200);
        EXPECT_EQ(scraped(scrape->body, R"(airplot_wifi_station_signal_dbm{device="wlan0"})"), -56);
        EXPECT_EQ(scraped(scrape->body, R"(airplot_wifi_up{device="wlan0"})"), 1);
        EXPECT_GE(scraped(scrape->body, R"(airplot_wifi_readings_total{device="wlan0"})"), 2);
        EXPECT_TRUE(scrape->body.ends_with(kBuildInfo)) << scrape->body;
        // Only a path other than the metrics one is asked for here, to show that the server does
        // not answer everything with metrics.
        EXPECT_EQ(ts::http_get(port, "/")->status, 404);
        run.send_signal(SIGTERM);
        const ts::ProcessResult r = run.finish(kTimeout);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
}

TEST(Metrics, ServedWhileTheWindowRuns) {
    REQUIRE_FAKE_PROC_NET();
    ts::XvfbServer& server = ts::shared_xvfb();
    REQUIRE_XVFB(server);
    ts::TempDir dir;
    ts::write_wireless_table(dir.file("wireless"), kOffice);
    const int port = ts::free_tcp_port();
    ts::ProcessSpec command = ts::airplot_command(
        server.display_name(), {"--metrics", std::to_string(port), "--place", "hall"});
    ts::ProgramWindow program(server.display_name(), ts::with_fake_proc_net(command, dir.path()),
                              kTimeout);
    ASSERT_TRUE(program.ready()) << program.failure();
    const std::string readings = R"(airplot_wifi_readings_total{device="wlan0"})";
    // The endpoint itself is polled, and value_or(0) lets a refused connection or a missing series
    // count as no readings yet.
    EXPECT_TRUE(eventually([&] { return scraped_now(port, readings).value_or(0) >= 2; }))
        << ts::http_get(port, "/metrics").value_or(ts::HttpReply{}).body;
    EXPECT_EQ(scraped_now(port, R"(airplot_wifi_station_signal_dbm{device="wlan0"})"), -56);
    const ts::ProcessResult r = program.close(kTimeout);
    EXPECT_EQ(r.exit_status, 0) << r.err;
}

// A dead spot as Prometheus sees it: the level, airplot_wifi_up 0 while the interface is
// gone and 1 again after it, and the gaps counted in seconds.
TEST(Metrics, ScrapedByPrometheusThroughADeadSpot) {
    REQUIRE_FAKE_PROC_NET();
    REQUIRE_PROMETHEUS();
    ServingRun run;
    // Prometheus starts only after a reading exists, so its first scrape already finds wlan0 up.
    // The sequence 1, 0, 1 checked at the end depends on that.
    ASSERT_TRUE(run.reading()) << run.failure();
    const ts::PrometheusServer prometheus({scrape_config(run.port)});
    ASSERT_TRUE(prometheus.ready()) << prometheus.failure();

    EXPECT_TRUE(eventually([&] {
        return queried(prometheus, "airplot_wifi_station_signal_dbm{job=\"airplot\"}") == -56;
    })) << prometheus.query("airplot_wifi_station_signal_dbm").value_or("");

    ts::write_wireless_table(run.dir.file("wireless"), {});
    ASSERT_TRUE(run.process->wait_for_out("airplot: WiFi interface disappeared\n", kTimeout))
        << run.failure();
    // Gone until Prometheus has seen it gone.
    EXPECT_TRUE(eventually([&] { return queried(prometheus, "airplot_wifi_up") == 0; }));
    // When a series vanishes from a scrape that succeeds, Prometheus marks it stale, so an instant
    // query returns nothing instead of the last level.
    EXPECT_EQ(queried(prometheus, "airplot_wifi_station_signal_dbm"), std::nullopt)
        << "a gap leaves the level out";
    // A level other than the office's, so that the new value cannot be mistaken for the old one.
    ts::write_wireless_table(run.dir.file("wireless"), {{"wlan0", 70, -40}});
    ASSERT_TRUE(run.process->wait_for_out(" missed reading(s)\n", kTimeout)) << run.failure();
    const std::string out = run.process->out();
    const std::size_t back = out.find("back after ");
    ASSERT_NE(back, std::string::npos) << out;
    // 11 is the length of "back after "; the number behind it is the program's own count, which
    // the scraped counter has to match.
    const long missed = std::strtol(out.c_str() + back + 11, nullptr, 10);
    ASSERT_GE(missed, 1);

    EXPECT_TRUE(eventually([&] {
        return queried(prometheus, "airplot_wifi_station_signal_dbm") == -40 &&
               queried(prometheus, "airplot_wifi_gaps_total") == missed;
    })) << prometheus.query("airplot_wifi_gaps_total").value_or("");
    // The whole story from the server's own store, in the order it was scraped.
    std::vector<double> up;
    // The range query returns every stored sample. Repeats are folded, so 1, 1, 0, 0, 1 becomes 1,
    // 0, 1 however many scrapes each phase lasted.
    for (const auto& [time, value] :
         ts::query_samples(prometheus.query("airplot_wifi_up[5m]").value_or("")))
        if (up.empty() || up.back() != value) up.push_back(value);
    EXPECT_EQ(up, (std::vector<double>{1, 0, 1}));
    const std::vector<std::pair<double, double>> gaps =
        ts::query_samples(prometheus.query("airplot_wifi_gaps_total[5m]").value_or(""));
    ASSERT_GE(gaps.size(), 2u);
    // The counter is exported as 0 before any gap, so the server sees the full rise from nothing
    // to `missed`.
    EXPECT_EQ(gaps.front().second, 0);
    EXPECT_EQ(gaps.back().second - gaps.front().second, missed);
    EXPECT_EQ(run.stop(), 0);
}

TEST(Metrics, ForwardedByAnAgentToACentralServer) {
    REQUIRE_FAKE_PROC_NET();
    REQUIRE_PROMETHEUS();
    ServingRun run;
    ASSERT_TRUE(run.reading()) << run.failure();
    ts::PrometheusSetup central_setup;
    // No scrape jobs: whatever this server knows about airplot can only have come in through
    // remote write.
    central_setup.config = "global:\n  scrape_interval: 1s\n";
    central_setup.remote_write_receiver = true;
    // Started before the agent, whose configuration needs this server's port.
    const ts::PrometheusServer central(central_setup);
    ASSERT_TRUE(central.ready()) << central.failure();
    ts::PrometheusSetup agent_setup;
    agent_setup.agent = true;
    // The site label is added where the agent scrapes. Finding it at the central server shows that
    // the sample took the whole path. The short send deadline pushes out a batch that these few
    // series would not fill.
    agent_setup.config = scrape_config(run.port, "{site: school}",
                                       "remote_write:\n"
                                       "  - url: http://127.0.0.1:" +
                                           std::to_string(central.port()) +
                                           "/api/v1/write\n"
                                           "    queue_config: {batch_send_deadline: 1s}\n");
    const ts::PrometheusServer agent(agent_setup);
    ASSERT_TRUE(agent.ready()) << agent.failure();
    // The central server is asked, since a Prometheus in agent mode keeps no queryable store.
    EXPECT_TRUE(eventually([&] {
        return queried(central,
                       "airplot_wifi_station_signal_dbm{job=\"airplot\",site=\"school\"}") == -56 &&
               queried(central, "airplot_build_info{site=\"school\",version=\"1.0.0\"}") == 1;
    })) << central.query("{site=\"school\"}").value_or("")
        << agent.failure();
    EXPECT_EQ(run.stop(), 0);
}

TEST(Metrics, AReaderOfTheTextfileNeverSeesPartOfIt) {
    REQUIRE_FAKE_PROC_NET();
    ts::TempDir dir;
    ts::write_wireless_table(dir.file("wireless"), kOffice);
    // The test does not create this folder; the program has to, and until it does the reader's
    // open fails and is retried.
    const std::string folder = dir.file("textfile");
    const std::string path = folder + "/airplot.prom";
    std::atomic<bool> done = false;
    std::atomic<long> reads = 0;
    // Not atomic: the reader thread alone touches it until the join, and the checks come after
    // that.
    std::vector<std::string> partial;
    std::thread reader([&] {
        // As node_exporter reads it: open, read it all, close, again and again.
        while (!done) {
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            std::string text;
            char buffer[512];  // smaller than the file: several reads per copy
            // An open descriptor stays on the file it was opened on, so a rename between two reads
            // cannot mix an old copy with a new one.
            for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
                text.append(buffer, static_cast<std::size_t>(got));
            close(fd);
            ++reads;
            // An empty file fails this too, so a copy that was created or truncated but not yet
            // filled is caught.
            if (!text.starts_with("# HELP ") || !text.ends_with(kBuildInfo))
                partial.push_back(text);
        }
    });
    const ts::ProcessResult r =
        ts::run_process(airplot({"--console", "--duration", "3.5", "--metrics-file", path}, &dir));
    // Set before the join, or the reader would loop for ever.
    done = true;
    reader.join();
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(partial, std::vector<std::string>{});
    // Guards against a hollow pass: with few or no reads, an empty `partial` would prove nothing.
    EXPECT_GT(reads, 100);
    const std::string text = ts::read_file(path);
    EXPECT_GE(scraped(text, R"(airplot_wifi_readings_total{device="wlan0"})"), 3) << text;
    // Only the file itself: every temporary one was renamed over it.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"airplot.prom"});
}

TEST(Metrics, ATextfileOnAFullDiskKeepsItsLastWholeCopy) {
    REQUIRE_SMALL_TMPFS();
    ts::TempDir dir;
    std::filesystem::create_directory(dir.file("small"));
    std::filesystem::create_directory(dir.file("copy"));
    const std::string path = dir.file("small/airplot.prom");
    // One page: the copy written at the start fits, a second one beside it never does.
    ts::SmallTmpfs tmpfs;
    tmpfs.mount_point = dir.file("small");
    tmpfs.size = "4k";
    // The checks read the kept file from this folder, not from the mount.
    tmpfs.copy_to = dir.file("copy");
    const ts::ProcessResult r = ts::run_process(ts::on_small_tmpfs(
        airplot({"--console", "--duration", "2.5", "--metrics-file", path}), tmpfs));
    // Status 1, unlike the 2 for a path that is unusable from the start: here the first write
    // worked and a later one failed.
    EXPECT_EQ(r.exit_status, 1);
    // The error, then the timed run's closing line.
    EXPECT_TRUE(r.err.starts_with("error: cannot write metrics file " + path + ": " +
                                  std::strerror(ENOSPC) + "\nairplot: airplot: "))
        << r.err;
    // The failed update must not have touched the earlier copy, so both its first and its last
    // line are still there.
    const std::string kept = ts::read_file(dir.file("copy/airplot.prom"));
    EXPECT_TRUE(kept.starts_with("# HELP ")) << kept;
    EXPECT_TRUE(kept.ends_with(kBuildInfo)) << kept;
}

}  // namespace

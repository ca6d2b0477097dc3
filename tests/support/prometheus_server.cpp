// SPDX-License-Identifier: MIT
#include "tests/support/prometheus_server.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/http_client.h"

namespace testing_support {
namespace {

// Runs a Prometheus server as a child process and reads its answers. The constructor writes the
// configuration into the object's own folder, then tries one port after another, polling over HTTP
// until the server is ready, exits or runs out of time. Queries go to the port of the last
// attempt, and query_samples picks the time and value pairs out of the JSON text.
constexpr double ready_timeout_seconds = 30;
// A port taken between its pick and the server's bind makes the start fail; another is tried.
constexpr int start_attempts = 3;

// No reply and a status other than 200 both mean "not yet", so the caller can simply ask again.
bool server_ready(int port) {
    const std::optional<HttpReply> reply = http_get(port, "/-/ready", 1.0);
    return reply && reply->status == 200;
}

}  // namespace

bool prometheus_installed() {
    return access(prometheus_path, X_OK) == 0 && access(promtool_path, X_OK) == 0;
}

PrometheusServer::PrometheusServer(const PrometheusSetup& setup) {
    write_file(dir_.file("prometheus.yml"), setup.config);
    for (int attempt = 0; attempt < start_attempts && !ready_; ++attempt) {
        port_ = free_tcp_port();
        ProcessSpec command;
        command.argv = {prometheus_path, "--config.file=" + dir_.file("prometheus.yml"),
                        "--web.listen-address=127.0.0.1:" + std::to_string(port_),
                        "--log.level=warn"};
        if (setup.agent) {
            command.argv.push_back("--enable-feature=agent");
            command.argv.push_back("--storage.agent.path=" + dir_.file("agent"));
        } else {
            command.argv.push_back("--storage.tsdb.path=" + dir_.file("data"));
        }
        if (setup.remote_write_receiver)
            command.argv.push_back("--web.enable-remote-write-receiver");
        command.timeout_seconds = 300;
        process_ = std::make_unique<RunningProcess>(command);
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(long(ready_timeout_seconds * 1000));
        // Watching for an exit lets a server that failed to bind give way to the next attempt at
        // once, not after the full 30 seconds.
        while (!ready_ && !process_->has_exited() && std::chrono::steady_clock::now() < deadline) {
            ready_ = server_ready(port_);
            if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

// Members go in reverse order, so process_ kills the server before dir_, the folder it writes
// into, is destroyed.
PrometheusServer::~PrometheusServer() = default;

std::string PrometheusServer::failure() const {
    return process_ ? process_->err() : "not started";
}

std::optional<std::string> PrometheusServer::query(const std::string& expression) const {
    const std::optional<HttpReply> reply =
        http_get(port_, "/api/v1/query?query=" + url_encoded(expression));
    if (!reply || reply->status != 200) return std::nullopt;
    return reply->body;
}

std::vector<std::pair<double, double>> query_samples(const std::string& json) {
    std::vector<std::pair<double, double>> samples;
    // A sample is "[1700000000.123,\"-56\"]"; nothing else in the answer has that shape.
    for (std::size_t at = json.find('['); at != std::string::npos; at = json.find('[', at + 1)) {
        char* end = nullptr;
        const double time = std::strtod(json.c_str() + at + 1, &end);
        // In [[1700,"1"]] the outer bracket is followed by no number, so strtod leaves end where
        // it began and the scan moves on to the inner one.
        if (end == json.c_str() + at + 1 || json.compare(end - json.c_str(), 2, ",\"") != 0)
            continue;
        const char* value_start = end + 2;
        char* value_end = nullptr;
        const double value = std::strtod(value_start, &value_end);
        // The number must reach the closing quote: "1.5" is taken, "1.5x" is not. strtod also
        // reads "NaN" and "+Inf".
        if (value_end == value_start || *value_end != '"') continue;
        samples.emplace_back(time, value);
    }
    return samples;
}

}  // namespace testing_support

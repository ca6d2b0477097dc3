// SPDX-License-Identifier: MIT
#pragma once

// A real Prometheus (Debian's package) for the tests of the metrics: started on a free port
// with its own data folder, asked over its HTTP query API, killed by the destructor.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace testing_support {

inline constexpr const char* prometheus_path = "/usr/bin/prometheus";
inline constexpr const char* promtool_path = "/usr/bin/promtool";

// True when both prometheus and promtool are installed.
bool prometheus_installed();

struct PrometheusSetup {
    std::string config;                  // prometheus.yml's text
    bool agent = false;                  // agent mode: scrapes and remote-writes, keeps nothing
    bool remote_write_receiver = false;  // takes remote writes on /api/v1/write
};

class PrometheusServer {
  public:
    explicit PrometheusServer(const PrometheusSetup& setup);
    ~PrometheusServer();
    PrometheusServer(const PrometheusServer&) = delete;
    PrometheusServer& operator=(const PrometheusServer&) = delete;

    bool ready() const { return ready_; }
    // Why it is not ready: what it wrote.
    std::string failure() const;
    int port() const { return port_; }

    // The JSON of /api/v1/query for `expression`; none when it does not answer.
    std::optional<std::string> query(const std::string& expression) const;

  private:
    TempDir dir_;
    int port_ = 0;
    std::unique_ptr<RunningProcess> process_;
    bool ready_ = false;
};

// The samples of a query's JSON answer in their order: every [time, "value"] pair, of a vector
// ("value") or a matrix ("values") alike.
std::vector<std::pair<double, double>> query_samples(const std::string& json);

}  // namespace testing_support

#define REQUIRE_PROMETHEUS()                                                             \
    do {                                                                                 \
        if (!testing_support::prometheus_installed())                                    \
            GTEST_SKIP() << "prometheus and promtool are not installed (Debian's "       \
                            "package prometheus; scripts/setup.sh --tests installs it)"; \
    } while (0)

// SPDX-License-Identifier: MIT
#pragma once

// --metrics: the /metrics endpoint, served by the Prometheus client library's own threads from
// the families published last. Publishing takes a short lock and never waits for a scrape.

#include <prometheus/metric_family.h>

#include <memory>
#include <string>
#include <vector>

#include "app/metrics/metrics_address.h"

namespace prometheus {
class Exposer;
}

namespace airplot {

class PublishedFamilies;

class MetricsServer {
  public:
    MetricsServer();
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // Listens on `address` and answers /metrics, every other path 404. False with `error`
    // "cannot listen on ADDR:PORT: reason" when the address cannot be had.
    bool start(const MetricsAddress& address, std::string& error);
    bool listening() const { return exposer_ != nullptr; }

    // What the following scrapes answer, until the next publish.
    void publish(std::vector<prometheus::MetricFamily> families);

  private:
    std::shared_ptr<PublishedFamilies> published_;
    std::unique_ptr<prometheus::Exposer> exposer_;
};

}  // namespace airplot

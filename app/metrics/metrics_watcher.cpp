// SPDX-License-Identifier: MIT
#include "app/metrics/metrics_watcher.h"

#include "app/metrics/metric_families.h"

namespace airplot {

void MetricsWatcher::take(const LiveTick& tick) {
    // The tick and the probes' figures both go in before publishing, so one publish carries the
    // two together.
    add_tick(snapshot, tick);
    if (ping) take_ping_status(snapshot, ping->status());
    publish();
}

void MetricsWatcher::publish() {
    std::vector<prometheus::MetricFamily> families = metric_families(snapshot);
    if (file) write_metrics_file(*file, metrics_text(families));
    // The move comes last, since the file's text is made from the same families.
    if (server) server->publish(std::move(families));
}

}  // namespace airplot

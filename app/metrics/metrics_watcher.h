// SPDX-License-Identifier: MIT
#pragma once

#include "app/core/tick_sink.h"
#include "app/metrics/metrics_file.h"
#include "app/metrics/metrics_server.h"
#include "app/metrics/metrics_snapshot.h"
#include "app/ping/ping_source.h"

namespace airplot {

// Watches a run for --metrics and --metrics-file: every live tick goes into the snapshot, whose
// families then go to the endpoint and the file. Runs on the run's thread.
struct MetricsWatcher final : TickSink {
    MetricsSnapshot snapshot;
    MetricsServer* server = nullptr;   // null: no --metrics
    MetricsFile* file = nullptr;       // null: no --metrics-file
    const PingSource* ping = nullptr;  // --ping's probes; null: none

    void take(const LiveTick& tick) override;
    // The snapshot as it stands to the endpoint and the file.
    void publish();
};

}  // namespace airplot

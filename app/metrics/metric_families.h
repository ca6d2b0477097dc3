// SPDX-License-Identifier: MIT
#pragma once

// The metric families of a snapshot in the Prometheus data model, in base units, for the
// endpoint and the textfile alike.

#include <prometheus/metric_family.h>

#include <string>
#include <vector>

#include "app/metrics/metrics_snapshot.h"

namespace airplot {

// Every family the snapshot has a value for. A gauge without a value (a gap, a figure the
// driver does not give) is left out rather than 0; airplot_wifi_up is 0 in a gap.
std::vector<prometheus::MetricFamily> metric_families(const MetricsSnapshot& snapshot);

// The families in the text exposition format, HELP and TYPE lines included.
std::string metrics_text(const std::vector<prometheus::MetricFamily>& families);

}  // namespace airplot

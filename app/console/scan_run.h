// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>

#include "app/scan/scan_source.h"
#include "app/survey/scan_log.h"

namespace airplot {

// Scans repeat this often while --duration lasts.
inline constexpr double scan_repeat_seconds = 5.0;

// What `--scan` runs with.
struct ScanPlan {
    ScanSource* source = nullptr;
    std::optional<double> duration_seconds;  // repeat every scan_repeat_seconds until then
    ScanLog* log = nullptr;                  // --readings: the scan file; null: none
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    std::function<double()> clock;             // monotonic seconds; empty: the real one
    std::function<std::int64_t()> wall_clock;  // the rows' time stamps; empty: the real one
    std::function<void(double seconds)> wait;  // empty: the stop signals' wait
    std::function<bool()> stop_requested;      // empty: SIGINT or SIGTERM came
};

// `--scan`: a fresh scan where allowed, else the cached results, printed as the table, the
// channel summary, the cached-results line when not fresh and the advice; with a duration again
// every 5 s until its end (a blank line between scans), or until SIGINT or SIGTERM. Returns 0,
// or 1 when there was no interface (the message on `out`; the run ends there) or a scan failed
// ("error: ..." on `err`; later scans are still tried).
int run_scan(ScanPlan& plan);

}  // namespace airplot

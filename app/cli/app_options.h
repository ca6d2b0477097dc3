// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/metrics/metrics_address.h"
#include "app/ping/ping_targets.h"
#include "toolkit/options/options.h"

namespace airplot {

// The program's own options, parsed from the app arguments the common parser handed on.
struct AppOptions {
    bool selftest = false;                   // "--selftest" as the first app argument
    bool console = false;                    // --console: no window and no X connection
    std::optional<double> duration_seconds;  // --duration: the run ends by itself
    std::string place;                       // --place: the readings file's place column
    std::string readings_path;               // --readings; empty: no readings file
    std::string report_path;                 // --report; empty: no report
    bool scan = false;                       // --scan: the networks around, then advice
    std::optional<MetricsAddress> metrics;   // --metrics: the endpoint's address
    std::string metrics_file_path;           // --metrics-file; empty: none
    PingTargetNames ping;                    // --ping: what the echo probes ping; none: nothing
};

// A place is shown on terminals and in the report, so it holds no control character (C0 or
// DEL); commas and double quotes are quoted in the readings file like any field.
bool valid_place(const std::string& place);

// Parses `app_args` in order with the common value rule (the "=" form, else the next argument);
// everything from "--logic" on is left alone. 0 when `options` is filled; 2 after an error was
// reported with the usage text on `err`. `common` is the parsed common options (--screenshot
// needs a window).
int parse_app_options(const std::vector<std::string>& app_args,
                      const tilekit::CommonOptions& common, AppOptions& options,
                      std::FILE* err = stderr);

}  // namespace airplot

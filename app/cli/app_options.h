// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/metrics/metrics_address.h"
#include "app/ping/ping_targets.h"
#include "app/survey/places_file.h"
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
    std::optional<PlacePosition> at;         // --at X,Y: the place's position on the plan
    std::string plan_path;                   // --plan: the floor plan; empty: none
    double spot_seconds = 10;                // --spot: how long a spot on the plan is measured
    std::string map_path;                    // --map: the report's heat map; empty: none
    std::optional<double> map_radius;        // --map-radius: R in plan pixels
    bool map_by_bssid = false;               // --map-by bssid: a map per access point too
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

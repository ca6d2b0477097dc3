// SPDX-License-Identifier: MIT
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/app_options.h"
#include "app/cli/program_inputs.h"
#include "app/console/console_run.h"
#include "app/console/scan_run.h"
#include "app/core/console_rows.h"
#include "app/metrics/metrics_watcher.h"
#include "app/ping/default_gateway.h"
#include "app/ping/ping_targets.h"
#include "app/ping/prober.h"
#include "app/plan/plan_inputs.h"
#include "app/sources/nl80211_scan.h"
#include "app/sources/source_choice.h"
#include "app/survey/places_file.h"
#include "app/survey/readings_log.h"
#include "app/survey/scan_log.h"
#include "app/survey/survey_map.h"
#include "app/survey/survey_report.h"
#include "app/window/windowed_run.h"
#include "toolkit/options/options.h"
#include "toolkit/record/csv_file.h"
#include "toolkit/record/standard_streams.h"
#include "toolkit/record/stop_signal.h"
#include "toolkit/render/settings.h"

namespace {

// The readings file of the run, kept open until the process ends.
airplot::ReadingsLog readings_log;
// The run's metrics, served by the library's threads until the process ends. The server is never
// destroyed: stopping it waits up to two seconds for its listening thread, which would hold up
// the end of every run; the process's end closes its sockets.
airplot::MetricsServer& metrics_server = *new airplot::MetricsServer;
airplot::MetricsFile metrics_file;
airplot::MetricsWatcher metrics_watcher;

// --metrics and --metrics-file, before any reading: the file written and the endpoint listening
// with what there is to say yet. 0, or the status to end with after the error was printed.
int start_metrics(const airplot::AppOptions& app, airplot::RunPlan& plan) {
    if (!app.metrics && app.metrics_file_path.empty()) return 0;
    metrics_watcher.snapshot.version = airplot::program_inputs().app_version;
    metrics_watcher.snapshot.place = app.place;
    metrics_watcher.ping = plan.ping;
    if (app.metrics) {
        std::string error;
        if (!metrics_server.start(*app.metrics, error)) {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            return 1;
        }
        metrics_watcher.server = &metrics_server;
    }
    if (!app.metrics_file_path.empty()) {
        metrics_file = airplot::metrics_file_at(app.metrics_file_path);
        metrics_watcher.file = &metrics_file;
    }
    metrics_watcher.publish();
    if (metrics_file.failed) return 2;
    plan.watchers.push_back(&metrics_watcher);
    return 0;
}

// --at: the place's row in the places file, written before the run starts. 0, or 2 when the
// places file cannot be opened.
int record_at_option(const airplot::AppOptions& app) {
    if (!app.at) return 0;
    std::string error;
    if (airplot::record_place_position(app.readings_path, app.place, *app.at, error)) return 0;
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 2;
}

// --report, with its maps when --map asks for them.
int run_report_option(const airplot::AppOptions& app) {
    if (app.map_path.empty()) return airplot::run_report(app.report_path);
    return airplot::run_report_with_maps(
        app.report_path, {app.map_path, app.plan_path, app.map_radius, app.map_by_bssid});
}

// --scan: the networks around through nl80211; with --readings their rows go to the scan file
// next to the readings file, which itself is left alone.
int run_scan_option(const airplot::AppOptions& app) {
    airplot::Nl80211ScanSource source;
    airplot::ScanPlan plan;
    plan.source = &source;
    plan.duration_seconds = app.duration_seconds;
    airplot::ScanLog scan_log;
    if (!app.readings_path.empty()) {
        std::string error;
        if (!airplot::open_scan_log(scan_log, airplot::scan_file_path(app.readings_path), app.place,
                                    error)) {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            return 2;
        }
        plan.log = &scan_log;
    }
    if (const int status = record_at_option(app); status != 0) return status;
    tilekit::open_wake_pipe();
    tilekit::install_stop_handlers();
    return tilekit::exit_status_after_writes(airplot::run_scan(plan));
}

// --ping: the echo probes of a live run, on their own thread from now on; none without it.
std::unique_ptr<airplot::Prober> start_probes(const std::vector<airplot::PingTarget>& targets) {
    if (targets.empty()) return nullptr;
    airplot::ProberSetup setup;
    setup.targets = targets;
    setup.open_socket = airplot::open_echo_socket;
    setup.gateway_of = airplot::default_gateway;
    setup.cookie_seed = airplot::random_cookie_seed();
    return std::make_unique<airplot::Prober>(std::move(setup));
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a descriptor: a closed standard output would otherwise become the
    // display connection, and every console row would go into the X protocol stream.
    tilekit::open_closed_standard_streams();
    // Before any other X call: the background worker later shares this display connection.
    XInitThreads();
    // Rows keep being written to a closed pipe without ending the program; Xlib then sees EPIPE
    // on a lost server connection instead of the process dying silently.
    std::signal(SIGPIPE, SIG_IGN);
    // A log or screenshot that reaches the file size limit then fails its write, which is
    // reported, instead of killing the program before the log's last row.
    std::signal(SIGXFSZ, SIG_IGN);

    tilekit::CommonOptions& options = tilekit::common_options();
    switch (tilekit::parse_common_options(argc, argv, airplot::program_inputs(), options)) {
        case 0:
            break;
        case 1:
            return 0;
        default:
            return 2;
    }
    tilekit::apply_drawing_settings(options.render_mode_arg, options.prerender, options.theme);

    airplot::AppOptions app;
    if (airplot::parse_app_options(options.app_args, options, app) != 0) return 2;
    if (app.selftest) {
        airplot::run_selftest();
        return 0;
    }
    if (!app.report_path.empty()) return run_report_option(app);
    if (app.scan) return run_scan_option(app);

    airplot::SourceChoice source = airplot::SourceChoice::automatic;
    std::string source_error;
    if (!airplot::parse_source_choice(std::getenv("AIRPLOT_SOURCE"), source, source_error)) {
        std::fprintf(stderr, "error: %s\n", source_error.c_str());
        return 2;
    }

    std::vector<airplot::PingTarget> ping_targets;
    std::string ping_error;
    if (!airplot::resolve_ping_targets(app.ping, ping_targets, ping_error)) {
        std::fprintf(stderr, "error: %s\n", ping_error.c_str());
        return 2;
    }

    // --plan in the window: the plan (and the survey so far) is read before any file is opened
    // or the window appears, so that an unreadable plan ends the program first.
    airplot::FloorPlanSurvey floor;
    if (!app.console && !app.plan_path.empty()) {
        std::string error;
        floor.spot_seconds = app.spot_seconds;
        if (!airplot::load_floor_plan_survey(app.plan_path, app.readings_path, floor, error)) {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            return 2;
        }
        if (floor.places.malformed > 0)
            std::fprintf(stderr, "airplot: %ld malformed row(s) of the places file skipped\n",
                         floor.places.malformed);
    }

    // Before any file is opened: a reader that stalls the readings file's first write must not
    // keep SIGINT and SIGTERM from ending the run.
    tilekit::open_wake_pipe();
    tilekit::install_stop_handlers();

    airplot::RunPlan plan;
    plan.source = airplot::make_signal_source(source);
    plan.link_details = source != airplot::SourceChoice::table;
    plan.duration_seconds = app.duration_seconds;
    plan.place = app.place;
    if (!app.readings_path.empty()) {
        std::string error;
        if (!airplot::open_readings_log(readings_log, app.readings_path, app.place, error)) {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            return 2;
        }
        plan.readings = &readings_log;
    }
    if (const int status = record_at_option(app); status != 0) return status;
    const std::unique_ptr<airplot::Prober> probes = start_probes(ping_targets);
    plan.ping = probes.get();
    if (const int status = start_metrics(app, plan)) return status;
    int status =
        app.console ? airplot::run_console(plan) : airplot::run_windowed(plan, std::move(floor));
    if (status == 0 && metrics_file.failed) status = 1;
    // A log write that failed during the run turns the normal end into status 1.
    return tilekit::exit_status_after_writes(status);
}

// SPDX-License-Identifier: MIT
#include "app/window/recording_hook.h"

#include "app/cli/program_inputs.h"

#include "toolkit/options/options.h"
#include "toolkit/record/worker.h"

namespace airplot {

// Gathers the program's name and log columns with the common options for screenshot path, logging
// path, interval and verbosity into one config, then starts the background worker with it for the
// given display and window.
void start_recording(Display* display, Window window) {
    const tilekit::CommonOptions& options = tilekit::common_options();
    tilekit::WorkerConfig config;
    config.app = program_inputs().app_name;
    config.columns = program_inputs().log_columns;
    config.screenshot_path = options.screenshot_path;
    config.logging_path = options.logging_path;
    config.interval_seconds = options.interval_seconds;
    config.verbosity = options.verbosity;
    tilekit::start_background_worker(display, window, config);
}

}  // namespace airplot

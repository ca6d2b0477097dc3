// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace tilekit {

// What the background worker needs from the program. The worker keeps its own copy: the
// program's option strings are destroyed at exit while the detached worker may still run.
struct WorkerConfig {
    std::string app;                   // the log's "app" column
    std::vector<std::string> columns;  // the log's extra columns, filled by the network counters
    std::string screenshot_path;       // --screenshot; empty: none
    std::string logging_path;          // --logging; empty: none
    double interval_seconds = 5.0;     // --interval
    int verbosity = 0;                 // below 0 (--quiet): no "screenshot written" note
};

// Starts the thread that writes a "sample" row every interval, takes the screenshot two
// seconds after it started and turns SIGINT and SIGTERM into an orderly end. Nothing happens
// when neither a screenshot nor a log was asked for. The signal handlers come first, then the
// log; a log that cannot be opened ends the program here: "error: <message>" on standard
// error and exit status 2. The thread ends the process itself after the screenshot (0, or 1
// when it failed) or a stop request (0); either becomes 1 once a log write failed
// (exit_status_after_writes), and so does a normal exit whose last row could not be written.
// The display must from now on be closed through close_display (display_gate.h).
void start_background_worker(Display* display, Window window, const WorkerConfig& config);

}  // namespace tilekit

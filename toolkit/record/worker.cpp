// SPDX-License-Identifier: MIT
#include "toolkit/record/worker.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "toolkit/record/capture.h"
#include "toolkit/record/csv_logger.h"
#include "toolkit/record/display_gate.h"
#include "toolkit/record/frame_source.h"
#include "toolkit/record/net_counters.h"
#include "toolkit/record/stop_signal.h"
#include "toolkit/record/worker_schedule.h"

namespace tilekit {
namespace {

struct WorkerContext {
    Display* display = nullptr;
    Window window = 0;
    WorkerConfig config;
};

void print_error(const std::string& error) {
    // The whole text: a quoted header line may hold a NUL byte.
    const std::string line = "error: " + error + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void close_log_at_exit() {
    const bool failed_before = recording_write_failed();
    // The worker may be waiting, lock held, for a FIFO's reader that stopped reading.
    abandon_stalled_writes();
    csv_logger().close();
    // exit() chose its status before this last row was written; only a new end can still say
    // that it was lost. Everything before it was counted by whoever chose the status.
    if (!failed_before && recording_write_failed()) {
        std::fflush(nullptr);  // what exit() would still have done after the handlers
        _exit(exit_status_after_writes(0));
    }
}

// Ends the process at once, without exit handlers and without waiting for the main thread:
// the log's "shutdown" row is the only thing still owed.
[[noreturn]] void end_process(int status) {
    csv_logger().close();
    _exit(exit_status_after_writes(status));
}

void write_sample_row() {
    std::lock_guard lock(csv_log_mutex());
    csv_logger().log(read_net_counters(), "sample");
}

// Returns only when the main thread closed the display first: the process is ending with the
// main thread's status then, and the worker has nothing left to do.
void take_screenshot(const WorkerContext& context) {
    const WorkerConfig& config = context.config;
    // The program's frame is painted off screen on this thread, so its widgets must keep still;
    // the frame lock comes before the display gate, as on the main thread.
    std::lock_guard frame(frame_mutex());
    // Reported while still inside the gate, so that a window closed meanwhile cannot end the
    // process before the outcome is known.
    with_open_display(context.display, [&] {
        std::string error;
        XLockDisplay(context.display);
        const bool written = capture_window(context.display, context.window, 0, 0,
                                            config.screenshot_path, error, frame_painter());
        XUnlockDisplay(context.display);
        if (written) {
            if (config.verbosity >= 0)
                std::fprintf(stderr, "screenshot written to %s\n", config.screenshot_path.c_str());
            end_process(0);
        }
        print_error(error);
        end_process(1);
    });
}

void run_worker(const WorkerContext& context) {
    const WorkerConfig& config = context.config;
    const WorkerPlan plan{!config.screenshot_path.empty(), !config.logging_path.empty(),
                          config.interval_seconds};
    const auto start = std::chrono::steady_clock::now();
    double next_due = 0.0;

    if (plan.logging) {
        write_sample_row();
        next_due = config.interval_seconds;
    }
    while (!stop_requested()) {
        const double elapsed = elapsed_seconds(std::chrono::steady_clock::now() - start);
        const WorkerStep step = plan_step(plan, next_due, elapsed);
        if (step.take_screenshot) {
            take_screenshot(context);
            return;
        }
        if (step.write_row) write_sample_row();
        next_due = step.next_due;
        if (step.wait > 0) wait_for_wake(step.wait);
    }
    end_process(0);
}

}  // namespace

void start_background_worker(Display* display, Window window, const WorkerConfig& config) {
    if (config.screenshot_path.empty() && config.logging_path.empty()) return;

    open_wake_pipe();
    // Before the log exists: a signal that comes while it is being opened is then a stop
    // request, which the worker answers with the "shutdown" row.
    install_stop_handlers();
    if (!config.logging_path.empty()) {
        std::string error;
        if (!csv_logger().open(config.logging_path, config.app, config.columns, error)) {
            print_error(error);
            std::exit(2);
        }
        std::atexit(close_log_at_exit);
    }
    share_display(display);

    auto context = std::make_unique<WorkerContext>(WorkerContext{display, window, config});
    try {
        std::thread([context = std::move(context)] { run_worker(*context); }).detach();
    } catch (const std::system_error& failure) {
        // Without the thread no screenshot or row would ever come: say so rather than run on.
        std::fprintf(stderr, "error: cannot start the background worker: %s\n", failure.what());
        std::exit(1);
    }
}

}  // namespace tilekit

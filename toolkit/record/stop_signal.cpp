// SPDX-License-Identifier: MIT
#include "toolkit/record/stop_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "toolkit/record/worker_schedule.h"

namespace tilekit {
namespace {

// Both are read inside the signal handler, so they must never take a lock.
std::atomic<bool> stop_flag{false};
std::atomic<int> wake_read_end{-1};
std::atomic<int> wake_write_end{-1};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

extern "C" void on_stop_signal(int) {
    request_stop();
}

timespec monotonic_now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

}  // namespace

bool open_wake_pipe() {
    if (wake_read_end.load() != -1) return true;  // one pipe for every waiter of the process
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    wake_read_end.store(ends[0]);
    wake_write_end.store(ends[1]);
    return true;
}

int wake_pipe_read_end() {
    return wake_read_end.load();
}

int wake_pipe_write_end() {
    return wake_write_end.load();
}

void install_stop_handlers() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool stop_requested() {
    return stop_flag.load();
}

void request_stop() {
    const int saved_errno = errno;  // the interrupted code may be about to read it
    stop_flag.store(true);
    const int end = wake_write_end.load();
    if (end != -1) {
        const char byte = 1;
        [[maybe_unused]] ssize_t written = write(end, &byte, 1);
    }
    errno = saved_errno;
}

void clear_stop_request() {
    stop_flag.store(false);
    char bytes[64];
    const int end = wake_read_end.load();
    if (end != -1)
        while (read(end, bytes, sizeof bytes) > 0) {
        }
}

void wait_for_wake(double seconds) {
    const timespec deadline = wait_deadline(monotonic_now(), seconds);
    for (;;) {
        const double remaining = seconds_until(deadline, monotonic_now());
        if (remaining <= 0) return;
        pollfd wake{wake_read_end.load(), POLLIN, 0};
        // A descriptor of -1 is ignored by poll, which then just sleeps.
        const int ready = poll(&wake, 1, poll_timeout_ms(remaining));
        if (ready < 0 && errno == EINTR) continue;
        return;
    }
}

}  // namespace tilekit

// SPDX-License-Identifier: MIT
#include "app/ping/prober.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <random>

namespace airplot {
namespace {

// An unknown gateway (no default route yet, as before DHCP has answered) is looked for again
// this often.
constexpr double gateway_retry_seconds = 5.0;

}  // namespace

double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Each draw gives 32 bits; the first is widened before the shift, since shifting a 32-bit value by
// 32 is undefined.
std::uint64_t random_cookie_seed() {
    std::random_device device;
    return static_cast<std::uint64_t>(device()) << 32 | device();
}

// pinger_ is built from setup_, not from the moved-from parameter, which relies on setup_ being
// declared first. An early return leaves thread_ unstarted, so running() is false.
Prober::Prober(ProberSetup setup)
    : setup_(std::move(setup)), pinger_(setup_.targets, setup_.cookie_seed) {
    if (!setup_.clock) setup_.clock = steady_seconds;
    if (!pinger_.open_sockets(setup_.open_socket, setup_.err)) return;
    // Non-blocking at both ends: run() can read until the pipe is empty, and wake() never waits on
    // a full one.
    if (pipe2(wake_pipe_, O_NONBLOCK | O_CLOEXEC) != 0) return;
    thread_ = std::thread([this] { run(); });
}

Prober::~Prober() {
    // Set before the wake-up, so the thread finds it when poll() returns and the loop tests it
    // again.
    stopping_ = true;
    if (thread_.joinable()) {
        wake();
        thread_.join();
    }
    // Closed only after the join, since the thread polls and reads the pipe until it ends.
    for (int fd : wake_pipe_)
        if (fd >= 0) close(fd);
}

PingFigures Prober::reading_second() {
    const double now = setup_.clock();
    std::lock_guard<std::mutex> lock(mutex_);
    return pinger_.reading_second(now);
}

void Prober::link_changed(std::string_view interface) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        interface_ = interface;
        lookup_wanted_ = true;
    }
    wake();
}

std::vector<PingTargetStatus> Prober::status() const {
    const double now = setup_.clock();
    std::lock_guard<std::mutex> lock(mutex_);
    return pinger_.status(now);
}

void Prober::wake() {
    if (wake_pipe_[1] < 0) return;
    const char byte = 1;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = write(wake_pipe_[1], &byte, 1);
}

std::optional<std::string> Prober::lookup_due(double now) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!setup_.gateway_of || !pinger_.pinged(PingRole::gateway) || interface_.empty())
        return std::nullopt;
    // A known address is looked up again only when link_changed() asks; an unknown one also once
    // the retry time has come.
    const bool retry = !pinger_.address(PingRole::gateway) && now >= next_lookup_;
    if (!lookup_wanted_ && !retry) return std::nullopt;
    // Cleared before the lookup runs, so a link_changed() during it sets the flag again and brings
    // another lookup.
    lookup_wanted_ = false;
    next_lookup_ = now + gateway_retry_seconds;
    return interface_;
}

void Prober::run() {
    // The run's thread takes the stop signals, as it did before there were probes.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    double next_send = setup_.clock();
    std::vector<pollfd> fds;
    fds.push_back({wake_pipe_[0], POLLIN, 0});
    for (int fd : pinger_.descriptors()) fds.push_back({fd, POLLIN, 0});
    while (!stopping_) {
        if (const std::optional<std::string> interface = lookup_due(setup_.clock())) {
            // Outside the lock: a reading never waits for the kernel's routes.
            const std::optional<IpAddress> gateway = setup_.gateway_of(*interface);
            std::lock_guard<std::mutex> lock(mutex_);
            pinger_.set_address(PingRole::gateway, gateway);
        }
        double now = setup_.clock();
        if (now >= next_send) {
            std::lock_guard<std::mutex> lock(mutex_);
            pinger_.send_round(now);
            pinger_.settle(now);
            // Counted from the planned time, not from now, so small delays do not add up: with
            // rounds 0.2 s apart, one due at 10.0 and sent at 10.03 is followed by one at 10.2.
            next_send += echo_interval_seconds;
            // Behind by more than a round (a suspended machine): on from now, without a burst.
            if (next_send <= now) next_send = now + echo_interval_seconds;
        }
        // Rounded up: with 0.4 ms left, a timeout of 0 would spin the loop until the round is due.
        const double wait_ms = std::ceil((next_send - setup_.clock()) * 1000.0);
        const int timeout = wait_ms > 0 ? static_cast<int>(wait_ms) : 0;
        if (poll(fds.data(), fds.size(), timeout) <= 0) continue;
        now = setup_.clock();
        if (fds[0].revents) {
            char drained[64];
            while (read(wake_pipe_[0], drained, sizeof drained) > 0) {
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        pinger_.take_replies(now);
    }
}

}  // namespace airplot

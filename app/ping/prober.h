// SPDX-License-Identifier: MIT
#pragma once

// The echo probes on a thread of their own: five requests a second to each target, whatever
// the run's thread is doing (drawing, a stalled output, a dead spot).

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/ping/ping_source.h"
#include "app/ping/pinger.h"

namespace airplot {

using GatewayLookup = std::function<std::optional<IpAddress>(const std::string& interface)>;

struct ProberSetup {
    std::vector<PingTarget> targets;
    EchoSocketOpener open_socket;   // open_echo_socket for the program
    GatewayLookup gateway_of;       // default_gateway for the program
    std::function<double()> clock;  // seconds; the steady clock when empty
    std::uint64_t cookie_seed = 0;  // random for the program
    std::FILE* err = stderr;        // where a refused socket is told
};

class Prober final : public PingSource {
  public:
    // Opens the sockets (saying on `err` why one cannot be had) and, when any target can be
    // pinged, starts the thread.
    explicit Prober(ProberSetup setup);
    ~Prober() override;  // stops the thread and waits for it
    Prober(const Prober&) = delete;
    Prober& operator=(const Prober&) = delete;

    PingFigures reading_second() override;
    void link_changed(std::string_view interface) override;
    std::vector<PingTargetStatus> status() const override;
    bool running() const { return thread_.joinable(); }

  private:
    void run();
    std::optional<std::string> lookup_due(double now);
    void wake();

    ProberSetup setup_;
    mutable std::mutex mutex_;
    Pinger pinger_;               // guarded by mutex_
    std::string interface_;       // guarded: whose gateway is pinged
    bool lookup_wanted_ = false;  // guarded
    double next_lookup_ = 0;      // guarded: when an unknown gateway is looked for again
    int wake_pipe_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Seconds on the steady clock.
double steady_seconds();

// A seed no other process is likely to share.
std::uint64_t random_cookie_seed();

}  // namespace airplot

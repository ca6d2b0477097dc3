// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/signal_source.h"
#include "app/sources/link_counts.h"
#include "app/sources/nl80211_parse.h"

struct nl_sock;

namespace airplot {

// The longest one read() or names() may take, whatever the kernel does: the monitor's tick
// comes once a second and must not wait on netlink.
inline constexpr std::chrono::milliseconds nl80211_reading_bound{200};

// After a failure closed the connection (no nl80211 family: no wireless driver loaded), a new
// one is tried at most this often, so that a driver loaded later is still noticed.
inline constexpr std::chrono::milliseconds nl80211_retry_interval{1000};

// When a closed connection may be opened again: at once at first and after a success; after a
// failure only once `interval` has passed.
class RetryGate {
  public:
    using Clock = std::chrono::steady_clock;
    explicit RetryGate(Clock::duration interval) : interval_(interval) {}
    bool may_try(Clock::time_point now) const { return !failed_ || now - failed_at_ >= interval_; }
    void failed(Clock::time_point now) {
        failed_ = true;
        failed_at_ = now;
    }
    void succeeded() { failed_ = false; }

  private:
    Clock::duration interval_;
    bool failed_ = false;
    Clock::time_point failed_at_{};
};

// Readings from nl80211 over generic netlink: the station interfaces of an interface dump, the
// access point's entry of a station dump, and the survey dump's entry of the channel in use
// (its noise and busy time; a reading without them when the survey fails). Every failure is a
// false result, never a message. One netlink socket stays open between readings and is closed
// after a failure. The counts of a reading are since the previous reading of that interface.
class Nl80211Source final : public SignalSource {
  public:
    Nl80211Source();
    ~Nl80211Source() override;
    Nl80211Source(const Nl80211Source&) = delete;
    Nl80211Source& operator=(const Nl80211Source&) = delete;

    bool read(std::string_view wanted, Sample& sample) override;
    std::vector<std::string> names() override;
    std::string_view where() const override { return "nl80211"; }
    std::string_view why_none() const override { return "none associated, asked nl80211"; }

  private:
    using Deadline = std::chrono::steady_clock::time_point;

    bool connect(Deadline deadline);
    void disconnect();
    void close_after_failure();  // and wait out nl80211_retry_interval before the next try
    bool list_interfaces(Deadline deadline, std::vector<Nl80211Interface>& interfaces);
    bool list_stations(const Nl80211Interface& interface, Deadline deadline,
                       std::vector<Nl80211Station>& stations);
    // The reading of one station interface: false when it is not associated.
    bool read_interface(const Nl80211Interface& interface, Deadline deadline, Sample& sample);
    void list_survey(const Nl80211Interface& interface, Deadline deadline,
                     std::vector<Nl80211SurveyEntry>& entries);

    nl_sock* socket_ = nullptr;
    std::uint16_t family_ = 0;  // the nl80211 family's id while `socket_` is open
    RetryGate retry_{nl80211_retry_interval};
    LinkTotals previous_;  // the totals of the latest reading
};

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/signal_source.h"
#include "app/netlink/netlink_channel.h"
#include "app/sources/link_counts.h"
#include "app/sources/nl80211_parse.h"

namespace airplot {

// The longest one read() or names() may take, whatever the kernel does: the monitor's tick
// comes once a second and must not wait on netlink.
inline constexpr std::chrono::milliseconds nl80211_reading_bound{200};

// After a family lookup that found no nl80211 (no wireless driver loaded), a new one is tried
// after this long, and after twice as long each time it fails again, up to the limit: a
// driver loaded later is still noticed, and a machine without one is not asked every second.
inline constexpr std::chrono::milliseconds nl80211_retry_interval{1000};
inline constexpr std::chrono::milliseconds nl80211_retry_limit{32000};

// When a closed connection may be opened again: at once at first and after a success; after a
// failure only once the wait has passed, which starts at `interval` and doubles with each
// failure in a row up to `limit`.
class RetryGate {
  public:
    using Clock = std::chrono::steady_clock;
    RetryGate(Clock::duration interval, Clock::duration limit)
        : interval_(interval), limit_(limit), wait_(interval) {}
    bool may_try(Clock::time_point now) const { return !failed_ || now - failed_at_ >= wait_; }
    void failed(Clock::time_point now) {
        if (failed_) wait_ = std::min(wait_ * 2, limit_);
        failed_ = true;
        failed_at_ = now;
    }
    void succeeded() {
        failed_ = false;
        wait_ = interval_;
    }

  private:
    Clock::duration interval_;
    Clock::duration limit_;
    Clock::duration wait_;
    bool failed_ = false;
    Clock::time_point failed_at_{};
};

// Readings from nl80211 over generic netlink: the station interfaces of an interface dump, the
// access point's entry of a station dump, and the survey dump's entry of the channel in use
// (its noise and busy time; a reading without them when the survey fails). Every failure is a
// false result, never a message. One netlink channel stays open between readings. An exchange
// that breaks (no answer in time, a socket error) closes it, and the next request opens a new
// one at once; only a lookup that finds no nl80211 family waits out the retry interval. The
// counts of a reading are since the previous reading of that interface; a failed reading
// forgets it.
class Nl80211Source final : public SignalSource {
  public:
    explicit Nl80211Source(ChannelOpener opener = open_kernel_channel);
    ~Nl80211Source() override;
    Nl80211Source(const Nl80211Source&) = delete;
    Nl80211Source& operator=(const Nl80211Source&) = delete;

    bool read(std::string_view wanted, Sample& sample) override;
    std::vector<std::string> names() override;
    std::string_view where() const override { return "nl80211"; }
    std::string_view why_none() const override { return "none associated, asked nl80211"; }

  private:
    using Deadline = std::chrono::steady_clock::time_point;

    bool read_candidates(std::string_view wanted, Deadline deadline, Sample& sample);
    // An open channel with the family looked up; false when there is none to be had by
    // `deadline` or the retry gate is shut.
    bool connect(Deadline deadline);
    // After a broken exchange: the channel is out of step.
    void disconnect() { channel_.reset(); }
    bool list_interfaces(Deadline deadline, std::vector<Nl80211Interface>& interfaces);
    bool list_stations(const Nl80211Interface& interface, Deadline deadline,
                       std::vector<Nl80211Station>& stations);
    // The reading of one station interface: false when it is not associated.
    bool read_interface(const Nl80211Interface& interface, Deadline deadline, Sample& sample);
    void list_survey(const Nl80211Interface& interface, Deadline deadline,
                     std::vector<Nl80211SurveyEntry>& entries);

    ChannelOpener opener_;
    std::unique_ptr<NetlinkChannel> channel_;
    std::uint16_t family_ = 0;  // the nl80211 family's id while `channel_` is open
    RetryGate retry_{nl80211_retry_interval, nl80211_retry_limit};
    LinkTotals previous_;  // the totals of the latest reading
};

}  // namespace airplot

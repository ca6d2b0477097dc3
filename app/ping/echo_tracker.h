// SPDX-License-Identifier: MIT
#pragma once

// The requests sent to one target and what came of them, on a clock of seconds the caller
// gives: which reply answers which request, which requests are lost, a second's figures.

#include <cstdint>
#include <deque>
#include <optional>

#include "app/ping/ping_figures.h"

namespace airplot {

inline constexpr double echo_interval_seconds = 0.2;  // five requests a second
inline constexpr double echo_timeout_seconds = 1.0;   // a later reply counts as lost

enum class ReplyOutcome {
    answered,   // the first reply to a request, within the timeout
    duplicate,  // a request already answered
    late,       // after the timeout: the request is lost
    unknown,    // no request of that sequence number is held
};

class EchoTracker {
  public:
    void sent(std::uint16_t sequence, double at);
    ReplyOutcome reply(std::uint16_t sequence, double at);
    // Counts the requests still unanswered past the timeout as lost, and forgets those too old
    // for any second a reading can still ask about.
    void settle(double now);
    // The requests sent in [start, end), every one of them answered or lost: `end` is at least
    // the timeout before now.
    TargetSecond second(double start, double end) const;
    long long requests() const { return requests_; }
    long long lost() const { return lost_; }

  private:
    struct Request {
        std::uint16_t sequence = 0;
        double sent = 0;
        std::optional<double> rtt;  // seconds
        bool lost = false;          // counted in lost_
    };
    std::deque<Request> held_;  // oldest first
    long long requests_ = 0;
    long long lost_ = 0;
};

}  // namespace airplot

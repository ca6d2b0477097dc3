// SPDX-License-Identifier: MIT
#include "app/ping/echo_tracker.h"

#include <algorithm>
#include <vector>

namespace airplot {
namespace {

// A reading asks for at most two seconds that ended a timeout ago; older requests are of no
// further use.
constexpr double held_seconds = echo_timeout_seconds + 2.5;

// The values must not be empty, or the index half - 1 would wrap around; second checks this first.
// For 30, 10, 20, 40 the sorted middle pair is 20 and 30, giving 25.
double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2.0;
}

}  // namespace

std::optional<double> loss_percent(const TargetSecond& second) {
    // No requests means no figure, not a loss of 0 percent. One lost of five gives 100.0 * 1 / 5 =
    // 20.
    if (second.requests <= 0) return std::nullopt;
    return 100.0 * second.lost / second.requests;
}

void EchoTracker::sent(std::uint16_t sequence, double at) {
    // Requests must be added in order of time, because settle forgets them from the front only.
    held_.push_back({sequence, at, std::nullopt, false});
    ++requests_;
}

ReplyOutcome EchoTracker::reply(std::uint16_t sequence, double at) {
    // The newest request of that number: the numbers wrap after 65536 requests, long after the
    // old one was forgotten.
    const auto request = std::find_if(held_.rbegin(), held_.rend(),
                                      [&](const Request& r) { return r.sequence == sequence; });
    if (request == held_.rend()) return ReplyOutcome::unknown;
    if (request->rtt) return ReplyOutcome::duplicate;
    if (request->lost || at - request->sent > echo_timeout_seconds) {
        // settle may already have counted this request; the flag keeps lost_ from counting it
        // twice.
        if (!request->lost) ++lost_;
        request->lost = true;
        return ReplyOutcome::late;
    }
    request->rtt = std::max(0.0, at - request->sent);
    return ReplyOutcome::answered;
}

void EchoTracker::settle(double now) {
    // Losses are marked before old requests are dropped below, so none is forgotten uncounted.
    for (Request& request : held_) {
        if (!request.rtt && !request.lost && now - request.sent > echo_timeout_seconds) {
            request.lost = true;
            ++lost_;
        }
    }
    while (!held_.empty() && now - held_.front().sent > held_seconds) held_.pop_front();
}

TargetSecond EchoTracker::second(double start, double end) const {
    TargetSecond figures;
    std::vector<double> rtts_ms;
    for (const Request& request : held_) {
        // The end is excluded, so a request sent on the boundary of two adjoining seconds belongs
        // to the later one only.
        if (request.sent < start || request.sent >= end) continue;
        ++figures.requests;
        if (request.rtt)
            rtts_ms.push_back(*request.rtt * 1000.0);
        else
            ++figures.lost;
    }
    if (!rtts_ms.empty()) figures.median_rtt_ms = median_of(std::move(rtts_ms));
    return figures;
}

}  // namespace airplot

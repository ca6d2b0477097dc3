// SPDX-License-Identifier: MIT
#pragma once

// The probes of a run without their thread: the targets, their sockets and trackers, one round
// of requests, the replies waiting, a reading's figures. The caller gives the time and guards
// it against other threads.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ping/echo_socket.h"
#include "app/ping/echo_tracker.h"
#include "app/ping/ip_address.h"
#include "app/ping/ping_figures.h"

namespace airplot {

// One target as --ping names it.
struct PingTarget {
    PingRole role = PingRole::gateway;
    std::string name;                  // "gateway", or the host as given
    std::optional<IpAddress> address;  // none: not known yet (the gateway, before its lookup)
};

using EchoSocketOpener = std::function<OpenedEchoSocket(int family)>;

class Pinger {
  public:
    // At most one target of each role. `cookie_seed` tells this process's requests from those
    // of any other pinging the same hosts (a raw socket sees them all).
    Pinger(std::vector<PingTarget> targets, std::uint64_t cookie_seed);

    // Opens a socket for each family the targets may need (the gateway's may be either) and
    // says once on `err` why a needed one cannot be had. A target without its socket is not
    // pinged; false when no target is.
    bool open_sockets(const EchoSocketOpener& open, std::FILE* err);

    void set_address(PingRole role, const std::optional<IpAddress>& address);
    const std::optional<IpAddress>& address(PingRole role) const;
    bool pinged(PingRole role) const;

    // One request to every pinged target whose address is known.
    void send_round(double now);
    // Every reply waiting on the sockets, each matched to its request by sequence number and
    // payload cookie; anything else is passed over.
    void take_replies(double now);
    // Counts the requests unanswered past the timeout as lost.
    void settle(double now);

    // The figures of a reading taken at `now`: per pinged target, the requests of the second
    // that ended a timeout before `now`, so that each has been answered or lost. Successive
    // readings take successive seconds, each request in one of them only. A target not yet
    // probed through the whole second (the run's first readings, a gateway just found) has
    // no requests in it: a second or two of a start would weigh as much as a whole one.
    PingFigures reading_second(double now);
    // What each target has done so far, with the newest complete second's median at `now`.
    std::vector<PingTargetStatus> status(double now) const;

    std::vector<int> descriptors() const;

  private:
    struct Probed {
        PingTarget target;
        std::uint64_t cookie = 0;
        std::uint16_t next_sequence = 0;
        std::optional<double> first_sent;  // when it was first sent a request
        EchoTracker tracker;
    };
    EchoSocket* socket_for(int family) const;
    Probed* probed(PingRole role);
    const Probed* probed(PingRole role) const;
    void take_replies_of(EchoSocket& socket, int family, double now);

    std::vector<Probed> probed_;
    std::unique_ptr<EchoSocket> socket_v4_;
    std::unique_ptr<EchoSocket> socket_v6_;
    std::uint16_t identifier_ = 0;
    std::optional<double> last_end_;  // where the previous reading's second ended
};

}  // namespace airplot

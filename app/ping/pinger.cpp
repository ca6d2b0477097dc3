// SPDX-License-Identifier: MIT
#include "app/ping/pinger.h"

#include <unistd.h>

#include <algorithm>
#include <array>

#include "app/ping/echo_packet.h"
#include "toolkit/record/printable_text.h"

namespace airplot {
namespace {

// Datagrams read in one go at most, so that a socket that keeps failing cannot hold the
// probes in a loop.
constexpr int replies_per_wake = 64;

// The longest stretch of requests one reading's figures cover, in seconds.
constexpr double longest_reading_second = 2.0;

// Spreads the seed over the roles' cookies, so that no two targets share one.
std::uint64_t cookie_of(std::uint64_t seed, PingRole role) {
    const std::uint64_t salt =
        role == PingRole::gateway ? 0x9e3779b97f4a7c15ULL : 0xbf58476d1ce4e5b9ULL;
    std::uint64_t mixed = seed ^ salt;
    mixed ^= mixed >> 31;
    mixed *= 0x94d049bb133111ebULL;
    return mixed ^ (mixed >> 29);
}

}  // namespace

Pinger::Pinger(std::vector<PingTarget> targets, std::uint64_t cookie_seed)
    : identifier_(static_cast<std::uint16_t>(getpid())) {
    for (PingTarget& target : targets) {
        Probed entry;
        entry.cookie = cookie_of(cookie_seed, target.role);
        entry.target = std::move(target);
        probed_.push_back(std::move(entry));
    }
}

bool Pinger::open_sockets(const EchoSocketOpener& open, std::FILE* err) {
    const Probed* host = probed(PingRole::internet);
    const bool gateway = probed(PingRole::gateway) != nullptr;
    const int host_family = host && host->target.address ? host->target.address->family : 0;
    constexpr std::array<int, 2> families = {AF_INET, AF_INET6};
    std::array<OpenedEchoSocket, 2> opened;
    for (std::size_t i = 0; i < families.size(); ++i)
        if (gateway || host_family == families[i]) opened[i] = open(families[i]);
    socket_v4_ = std::move(opened[0].socket);
    socket_v6_ = std::move(opened[1].socket);

    // What a target that is left without its socket is told; the user's permission once.
    const OpenedEchoSocket& host_opened = opened[host_family == AF_INET6 ? 1 : 0];
    const bool host_left = host_family && !pinged(PingRole::internet);
    const bool gateway_left = gateway && !pinged(PingRole::gateway);
    auto refused = [](const OpenedEchoSocket& o, EchoSocketRefusal why) {
        return o.refusal == why;
    };
    const bool not_allowed = (host_left && refused(host_opened, EchoSocketRefusal::not_allowed)) ||
                             (gateway_left && (refused(opened[0], EchoSocketRefusal::not_allowed) ||
                                               refused(opened[1], EchoSocketRefusal::not_allowed)));
    auto say = [&](const std::string& message) {
        std::fprintf(err, "%s\n", message.c_str());
        std::fflush(err);
    };
    if (not_allowed) say(ping_not_allowed_message);
    if (host_left && refused(host_opened, EchoSocketRefusal::failed))
        say("airplot: cannot ping " + tilekit::printable_text(host->target.name) + ": " +
            host_opened.error);
    if (gateway_left && !not_allowed && refused(opened[0], EchoSocketRefusal::failed))
        say("airplot: cannot ping the gateway: " + opened[0].error);
    return pinged(PingRole::gateway) || pinged(PingRole::internet);
}

void Pinger::set_address(PingRole role, const std::optional<IpAddress>& address) {
    if (Probed* entry = probed(role)) entry->target.address = address;
}

const std::optional<IpAddress>& Pinger::address(PingRole role) const {
    static const std::optional<IpAddress> none;
    const Probed* entry = probed(role);
    return entry ? entry->target.address : none;
}

bool Pinger::pinged(PingRole role) const {
    const Probed* entry = probed(role);
    if (!entry) return false;
    if (role == PingRole::gateway) return socket_v4_ || socket_v6_;
    return entry->target.address && socket_for(entry->target.address->family);
}

void Pinger::send_round(double now) {
    for (Probed& entry : probed_) {
        if (!entry.target.address) continue;
        EchoSocket* socket = socket_for(entry.target.address->family);
        if (!socket) continue;
        const std::uint16_t sequence = entry.next_sequence++;
        const std::vector<std::uint8_t> packet =
            echo_request(entry.target.address->family, identifier_, sequence, entry.cookie);
        // A request the kernel would not send (no route in a dead spot) is lost all the same.
        socket->send(packet, *entry.target.address);
        entry.tracker.sent(sequence, now);
        if (!entry.first_sent) entry.first_sent = now;
    }
}

void Pinger::take_replies(double now) {
    if (socket_v4_) take_replies_of(*socket_v4_, AF_INET, now);
    if (socket_v6_) take_replies_of(*socket_v6_, AF_INET6, now);
}

void Pinger::take_replies_of(EchoSocket& socket, int family, double now) {
    // Room for an IPv4 header with options in front of a reply of our size, and for anything
    // larger, which is not ours.
    std::array<std::uint8_t, 1024> buffer;
    for (int i = 0; i < replies_per_wake; ++i) {
        const std::optional<std::size_t> length = socket.receive(buffer);
        if (!length) return;
        const std::optional<EchoReply> reply =
            parse_echo_reply(std::span(buffer).first(std::min(*length, buffer.size())), family,
                             socket.with_ip_header());
        if (!reply) continue;
        for (Probed& entry : probed_) {
            if (entry.cookie != reply->cookie) continue;
            entry.tracker.reply(reply->sequence, now);
            break;
        }
    }
}

void Pinger::settle(double now) {
    for (Probed& entry : probed_) entry.tracker.settle(now);
}

PingFigures Pinger::reading_second(double now) {
    settle(now);
    const double end = now - echo_timeout_seconds;
    // From where the previous reading's second ended, so that a reading a little late or
    // early leaves no request out and counts none twice; after a long pause (a suspended
    // machine) not further back than the requests are held.
    const double start =
        last_end_ ? std::clamp(*last_end_, end - longest_reading_second, end) : end - 1.0;
    last_end_ = end;
    PingFigures figures;
    for (const Probed& entry : probed_) {
        if (!pinged(entry.target.role)) continue;
        std::optional<TargetSecond>& slot =
            entry.target.role == PingRole::gateway ? figures.gateway : figures.internet;
        // The first request may come an interval into the second, as any of them may.
        const bool whole = entry.first_sent && *entry.first_sent <= start + echo_interval_seconds;
        slot = whole ? entry.tracker.second(start, end) : TargetSecond{};
    }
    return figures;
}

std::vector<PingTargetStatus> Pinger::status(double now) const {
    std::vector<PingTargetStatus> all;
    const double end = now - echo_timeout_seconds;
    for (const Probed& entry : probed_) {
        if (!pinged(entry.target.role)) continue;
        PingTargetStatus status;
        status.role = entry.target.role;
        status.name = entry.target.name;
        if (entry.target.address) status.address = address_text(*entry.target.address);
        status.requests = entry.tracker.requests();
        status.lost = entry.tracker.lost();
        status.median_rtt_ms = entry.tracker.second(end - 1.0, end).median_rtt_ms;
        all.push_back(std::move(status));
    }
    return all;
}

std::vector<int> Pinger::descriptors() const {
    std::vector<int> fds;
    if (socket_v4_) fds.push_back(socket_v4_->descriptor());
    if (socket_v6_) fds.push_back(socket_v6_->descriptor());
    return fds;
}

EchoSocket* Pinger::socket_for(int family) const {
    return family == AF_INET6 ? socket_v6_.get() : socket_v4_.get();
}

Pinger::Probed* Pinger::probed(PingRole role) {
    for (Probed& entry : probed_)
        if (entry.target.role == role) return &entry;
    return nullptr;
}

const Pinger::Probed* Pinger::probed(PingRole role) const {
    for (const Probed& entry : probed_)
        if (entry.target.role == role) return &entry;
    return nullptr;
}

}  // namespace airplot

// SPDX-License-Identifier: MIT
#include "app/sources/nl80211_netlink.h"

#include <errno.h>
#include <linux/netlink.h>
#include <netlink/msg.h>
#include <netlink/netlink.h>
#include <netlink/socket.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace airplot {
namespace {

using Clock = std::chrono::steady_clock;

// Rounded up, so that a wait never ends before the deadline it serves.
int poll_milliseconds(Clock::duration remaining) {
    long long ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
    // Never negative, because poll takes a negative timeout as a wait without end.
    return static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX));
}

// The next datagram on `fd`, waited for until `deadline` at most. False on timeout or a socket
// error.
bool receive_datagram(int fd, Clock::time_point deadline, std::vector<unsigned char>& buffer,
                      std::size_t& length, sockaddr_nl& from) {
    // Each retry works out the remaining time afresh, so interruptions and false wake-ups cannot
    // stretch the wait past the deadline.
    for (;;) {
        Clock::duration remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero()) return false;
        pollfd ready{fd, POLLIN, 0};
        int polled = poll(&ready, 1, poll_milliseconds(remaining));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return false;
        // A peek tells the datagram's whole size, so that no reply is cut off.
        ssize_t size = recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
        // poll can report a socket ready that then has nothing to read; that means waiting again,
        // not failure.
        if (size < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (size < 0) return false;
        // At least one byte, so that an empty datagram still has a real buffer to be received
        // into.
        buffer.resize(std::max<std::size_t>(static_cast<std::size_t>(size), 1));
        iovec chunk{buffer.data(), buffer.size()};
        msghdr header{};
        header.msg_name = &from;
        header.msg_namelen = sizeof from;
        header.msg_iov = &chunk;
        header.msg_iovlen = 1;
        ssize_t received = recvmsg(fd, &header, MSG_DONTWAIT);
        if (received < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // A truncated datagram is given up whole, since its last message would be incomplete.
        if (received < 0 || (header.msg_flags & MSG_TRUNC)) return false;
        length = static_cast<std::size_t>(received);
        return true;
    }
}

// The kernel's error codes are negative errno values.
NetlinkExchange refused_with(int error, int* refusal) {
    // The caller gets a positive errno value, or passes null when the reason does not matter to
    // it.
    if (refusal) *refusal = error < 0 ? -error : error;
    return NetlinkExchange::refused;
}

// NLMSG_ERROR carries an error code, 0 for an acknowledgement.
NetlinkExchange error_reply(nlmsghdr* reply, int* refusal) {
    // The length is checked before the copy, which would otherwise read past a short message.
    if (nlmsg_datalen(reply) < static_cast<int>(sizeof(nlmsgerr))) return NetlinkExchange::broken;
    nlmsgerr error;
    std::memcpy(&error, nlmsg_data(reply), sizeof error);
    return error.error == 0 ? NetlinkExchange::done : refused_with(error.error, refusal);
}

// NLMSG_DONE ends a dump; it carries the dump's own error code, when the kernel has one.
NetlinkExchange done_reply(nlmsghdr* reply, int* refusal) {
    int error = 0;
    // A payload too short to hold a code leaves `error` at 0, so the dump counts as completed.
    if (nlmsg_datalen(reply) >= static_cast<int>(sizeof error))
        std::memcpy(&error, nlmsg_data(reply), sizeof error);
    return error == 0 ? NetlinkExchange::done : refused_with(error, refusal);
}

}  // namespace

// The caller owns the returned socket and releases it with nl_socket_free; null means that it
// could not be allocated, connected or made non-blocking.
nl_sock* open_generic_socket() {
    nl_sock* socket = nl_socket_alloc();
    if (!socket) return nullptr;
    // Otherwise libnl would ask for an acknowledgement with each request, and one would be left on
    // the socket after exchange has returned on a single reply. A request that has no reply of its
    // own must therefore set NLM_F_ACK itself, or its success goes unreported until the deadline.
    nl_socket_disable_auto_ack(socket);
    if (nl_connect(socket, NETLINK_GENERIC) < 0 || nl_socket_set_nonblocking(socket) < 0) {
        nl_socket_free(socket);
        return nullptr;
    }
    return socket;
}

// Sends one request and passes on its replies until a closing message, an error, a reply that
// stands alone or the deadline, which covers the whole exchange. `on_reply` may already have run
// when the outcome is refused or broken, so what it gathered can be partial. Its pointer leads
// into a buffer that the next datagram reuses, so it must copy what it keeps.
NetlinkExchange exchange(nl_sock* socket, nl_msg* request, std::uint16_t reply_type,
                         Clock::time_point deadline, const std::function<void(nlmsghdr*)>& on_reply,
                         int* refusal) {
    // Fills in the sequence number and port that the next lines read and the replies are matched
    // against.
    nl_complete_msg(socket, request);
    const std::uint32_t sequence = nlmsg_hdr(request)->nlmsg_seq;
    const std::uint32_t port = nlmsg_hdr(request)->nlmsg_pid;
    const std::uint32_t peer = nl_socket_get_peer_port(socket);
    if (nl_send(socket, request) < 0) return NetlinkExchange::broken;
    const int fd = nl_socket_get_fd(socket);
    std::vector<unsigned char> buffer;
    for (;;) {
        std::size_t length = 0;
        sockaddr_nl from{};
        if (!receive_datagram(fd, deadline, buffer, length, from)) return NetlinkExchange::broken;
        if (from.nl_pid != peer) continue;
        int remaining = static_cast<int>(length);
        for (auto* reply = reinterpret_cast<nlmsghdr*>(buffer.data()); nlmsg_ok(reply, remaining);
             reply = nlmsg_next(reply, &remaining)) {
            // Answers to an earlier request that ran out of time may still be queued on the
            // socket; the sequence number tells them apart.
            if (reply->nlmsg_seq != sequence || reply->nlmsg_pid != port) continue;
            if (reply->nlmsg_type == NLMSG_DONE) return done_reply(reply, refusal);
            if (reply->nlmsg_type == NLMSG_ERROR) return error_reply(reply, refusal);
            if (reply->nlmsg_type != reply_type) continue;
            on_reply(reply);
            // A reply without the multi-part flag is the whole answer; the parts of a dump go on
            // until NLMSG_DONE.
            if (!(reply->nlmsg_flags & NLM_F_MULTI)) return NetlinkExchange::done;
        }
    }
}

// Waits for a message that answers no request, so there is no sequence number to match and `take`
// does the choosing. It sees the messages in order until it returns true; those left in the same
// datagram are then dropped.
bool await_message(nl_sock* socket, Clock::time_point deadline,
                   const std::function<bool(nlmsghdr*)>& take) {
    const int fd = nl_socket_get_fd(socket);
    std::vector<unsigned char> buffer;
    for (;;) {
        std::size_t length = 0;
        sockaddr_nl from{};
        if (!receive_datagram(fd, deadline, buffer, length, from)) return false;
        // Only the kernel's word counts.
        if (from.nl_pid != 0) continue;
        int remaining = static_cast<int>(length);
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer.data());
             nlmsg_ok(message, remaining); message = nlmsg_next(message, &remaining))
            if (take(message)) return true;
    }
}

}  // namespace airplot

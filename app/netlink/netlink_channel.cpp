// SPDX-License-Identifier: MIT
#include "app/netlink/netlink_channel.h"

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
    // With 0.4 ms left this gives 1; rounding down to 0 would make poll return at once, as if
    // timed out. The clamp keeps the count within poll's int.
    long long ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX));
}

// The next datagram on `fd`, waited for until `deadline` at most. False on timeout or a socket
// error.
bool receive_datagram(int fd, Clock::time_point deadline, std::vector<unsigned char>& buffer,
                      std::size_t& length, sockaddr_nl& from) {
    for (;;) {
        // Worked out again on each pass, so that signals and empty wakeups cannot stretch the wait
        // past the deadline.
        Clock::duration remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero()) return false;
        pollfd ready{fd, POLLIN, 0};
        int polled = poll(&ready, 1, poll_milliseconds(remaining));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return false;
        // A peek tells the datagram's whole size, so that no reply is cut off.
        ssize_t size = recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
        // poll may report a datagram that is no longer there to read; waiting again with the time
        // left is no failure.
        if (size < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (size < 0) return false;
        // At least one byte, so that an empty datagram still has a buffer to point at.
        buffer.resize(std::max<std::size_t>(static_cast<std::size_t>(size), 1));
        iovec chunk{buffer.data(), buffer.size()};
        msghdr header{};
        // The sender's address goes to the caller, which drops datagrams from the wrong port.
        header.msg_name = &from;
        header.msg_namelen = sizeof from;
        header.msg_iov = &chunk;
        header.msg_iovlen = 1;
        ssize_t received = recvmsg(fd, &header, MSG_DONTWAIT);
        if (received < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // MSG_TRUNC here means the datagram did not fit the size the peek told; a part of it is
        // never handed on.
        if (received < 0 || (header.msg_flags & MSG_TRUNC)) return false;
        length = static_cast<std::size_t>(received);
        return true;
    }
}

// The kernel's error codes are negative errno values; one beyond errno's range (as far as
// INT_MIN, whose negation does not fit an int) says only that the answer makes no sense.
Exchanged refused_with(int error) {
    constexpr long long max_errno = 4095;
    // Widened before it is negated. -16 becomes 16 (EBUSY), while -5000 lies past 4095 and becomes
    // EPROTO.
    const long long number = error < 0 ? -static_cast<long long>(error) : error;
    return {NetlinkExchange::refused, number <= max_errno ? static_cast<int>(number) : EPROTO};
}

// NLMSG_ERROR carries an error code, 0 for an acknowledgement.
Exchanged error_reply(nlmsghdr* reply) {
    // Too short to hold an error code: the default Exchanged says broken, so the caller opens a
    // new channel.
    if (nlmsg_datalen(reply) < static_cast<int>(sizeof(nlmsgerr))) return {};
    nlmsgerr error;
    std::memcpy(&error, nlmsg_data(reply), sizeof error);
    return error.error == 0 ? Exchanged{NetlinkExchange::done} : refused_with(error.error);
}

// NLMSG_DONE ends a dump; it carries the dump's own error code, when the kernel has one.
Exchanged done_reply(nlmsghdr* reply) {
    int error = 0;
    // A payload too short for a code counts as 0, a dump that ended well.
    if (nlmsg_datalen(reply) >= static_cast<int>(sizeof error))
        std::memcpy(&error, nlmsg_data(reply), sizeof error);
    return error == 0 ? Exchanged{NetlinkExchange::done} : refused_with(error);
}

struct SocketFree {
    void operator()(nl_sock* socket) const { nl_socket_free(socket); }
};

// Owns the socket and reuses one buffer for every datagram. The messages given to a handler point
// into that buffer, so they hold only during the call, and a handler must not start another
// exchange or wait on the same channel.
class KernelChannel final : public NetlinkChannel {
  public:
    explicit KernelChannel(nl_sock* socket) : socket_(socket) {}

    Exchanged exchange(nl_msg* request, std::uint16_t reply_type, NetlinkDeadline deadline,
                       const ReplyHandler& on_reply) override {
        // Fills in the port and the sequence number, so it must come before the two are read
        // below; replies are matched by them.
        nl_complete_msg(socket_.get(), request);
        const std::uint32_t sequence = nlmsg_hdr(request)->nlmsg_seq;
        const std::uint32_t port = nlmsg_hdr(request)->nlmsg_pid;
        const std::uint32_t peer = nl_socket_get_peer_port(socket_.get());
        if (nl_send(socket_.get(), request) < 0) return {};
        const int fd = nl_socket_get_fd(socket_.get());
        DatagramVerdict verdict;
        // A dump may span many datagrams. The verdict lives outside the loop to carry the
        // interrupted mark from one to the next, and the deadline covers them all together.
        while (!verdict.ended) {
            std::size_t length = 0;
            sockaddr_nl from{};
            if (!receive_datagram(fd, deadline, buffer_, length, from)) return {};
            if (from.nl_pid != peer) continue;
            take_datagram(buffer_.data(), length, sequence, port, reply_type, on_reply, verdict);
        }
        return verdict.result;
    }

    bool join_group(std::uint32_t group) override {
        return nl_socket_add_membership(socket_.get(), static_cast<int>(group)) == 0;
    }

    bool await_message(NetlinkDeadline deadline,
                       const std::function<bool(nlmsghdr*)>& take) override {
        const int fd = nl_socket_get_fd(socket_.get());
        for (;;) {
            std::size_t length = 0;
            sockaddr_nl from{};
            if (!receive_datagram(fd, deadline, buffer_, length, from)) return false;
            // Only the kernel's word counts.
            if (from.nl_pid != 0) continue;
            int remaining = static_cast<int>(length);
            // The first message `take` accepts ends the wait; what follows it in the same datagram
            // is lost when the buffer is next filled.
            for (auto* message = reinterpret_cast<nlmsghdr*>(buffer_.data());
                 nlmsg_ok(message, remaining); message = nlmsg_next(message, &remaining))
                if (take(message)) return true;
        }
    }

  private:
    std::unique_ptr<nl_sock, SocketFree> socket_;
    std::vector<unsigned char> buffer_;
};

}  // namespace

// Walks the messages of one datagram and stops at the one that ends the exchange. If none does,
// `verdict.ended` stays false and the caller reads the next datagram.
void take_datagram(unsigned char* bytes, std::size_t length, std::uint32_t sequence,
                   std::uint32_t port, std::uint16_t reply_type, const ReplyHandler& on_reply,
                   DatagramVerdict& verdict) {
    int remaining = static_cast<int>(std::min<std::size_t>(length, INT_MAX));
    for (auto* reply = reinterpret_cast<nlmsghdr*>(bytes); nlmsg_ok(reply, remaining);
         reply = nlmsg_next(reply, &remaining)) {
        // Replies to an earlier request, cut off by its deadline, or for another port.
        if (reply->nlmsg_seq != sequence || reply->nlmsg_pid != port) continue;
        // Looked at before the type, so that the mark counts on a closing NLMSG_DONE too.
        if (reply->nlmsg_flags & NLM_F_DUMP_INTR) verdict.result.interrupted = true;
        const bool interrupted = verdict.result.interrupted;
        if (reply->nlmsg_type == NLMSG_DONE || reply->nlmsg_type == NLMSG_ERROR) {
            verdict.result =
                reply->nlmsg_type == NLMSG_DONE ? done_reply(reply) : error_reply(reply);
            // The assignment above replaced the whole result, so the mark gathered so far is put
            // back.
            verdict.result.interrupted = interrupted;
            verdict.ended = true;
            return;
        }
        if (reply->nlmsg_type != reply_type) continue;
        on_reply(reply);
        // A reply without NLM_F_MULTI is the whole answer; one with it is part of a dump, which
        // goes on until NLMSG_DONE.
        if (!(reply->nlmsg_flags & NLM_F_MULTI)) {
            verdict.result = {NetlinkExchange::done, 0, interrupted};
            verdict.ended = true;
            return;
        }
    }
}

std::unique_ptr<NetlinkChannel> open_kernel_channel_to(std::uint32_t peer_port) {
    nl_sock* socket = nl_socket_alloc();
    if (!socket) return nullptr;
    // Otherwise libnl would add NLM_F_ACK to each request. Without it, a request that gets neither
    // a reply nor an error ends only at its deadline, as broken.
    nl_socket_disable_auto_ack(socket);
    // No unique_ptr owns the socket yet, so a failure has to free it by hand.
    if (nl_connect(socket, NETLINK_GENERIC) < 0 || nl_socket_set_nonblocking(socket) < 0) {
        nl_socket_free(socket);
        return nullptr;
    }
    // Sets both where requests are sent and whose replies exchange accepts; await_message still
    // listens to port 0 alone.
    nl_socket_set_peer_port(socket, peer_port);
    return std::make_unique<KernelChannel>(socket);
}

std::unique_ptr<NetlinkChannel> open_kernel_channel() {
    return open_kernel_channel_to(0);
}

}  // namespace airplot

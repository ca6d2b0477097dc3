// SPDX-License-Identifier: MIT
#include "app/ping/echo_socket.h"

#include <linux/icmp.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace airplot {
namespace {

// Opens a non-blocking ICMP socket and wraps it as an EchoSocket. open_echo_socket tries a
// datagram socket first, turns to a raw one only when permission was refused, and filters the raw
// one before handing it out. IcmpSocket owns the descriptor and closes it in its destructor, which
// is why it cannot be copied. It also remembers whether datagrams start with an IP header, which
// parse_echo_reply has to be told.
class IcmpSocket final : public EchoSocket {
  public:
    IcmpSocket(int fd, bool raw_v4) : fd_(fd), raw_v4_(raw_v4) {}
    ~IcmpSocket() override { close(fd_); }
    IcmpSocket(const IcmpSocket&) = delete;
    IcmpSocket& operator=(const IcmpSocket&) = delete;

    int descriptor() const override { return fd_; }

    bool send(std::span<const std::uint8_t> packet, const IpAddress& to) override {
        sockaddr_storage address{};
        const socklen_t length = to_sockaddr(to, address);
        ssize_t sent;
        // A signal can interrupt the call before anything is sent, so it is simply repeated.
        do {
            sent = sendto(fd_, packet.data(), packet.size(), MSG_DONTWAIT,
                          reinterpret_cast<const sockaddr*>(&address), length);
        } while (sent < 0 && errno == EINTR);
        // The size is cast to the signed type so that the -1 of a failed call compares as unequal.
        return sent == static_cast<ssize_t>(packet.size());
    }

    std::optional<std::size_t> receive(std::span<std::uint8_t> buffer) override {
        for (;;) {
            const ssize_t got = recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno == EINTR) continue;
            // An ICMP error queued for the socket (a host unreachable) reads as an error once;
            // it answers nothing, and the next read goes on.
            if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
            // Zero and not none, so a caller that reads until none does not stop early;
            // parse_echo_reply refuses an empty datagram.
            return 0;
        }
    }

    bool with_ip_header() const override { return raw_v4_; }

  private:
    int fd_;
    bool raw_v4_;
};

// A raw socket sees every ICMP packet of its family: only echo replies are let through.
bool filter_echo_replies(int fd, int family) {
    if (family == AF_INET6) {
        icmp6_filter filter;
        // This call initializes the whole filter, so it must come before the one that lets replies
        // pass.
        ICMP6_FILTER_SETBLOCKALL(&filter);
        ICMP6_FILTER_SETPASS(ICMP6_ECHO_REPLY, &filter);
        return setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter) == 0;
    }
    icmp_filter filter{};
    // A set bit drops the ICMP type of that number. ICMP_ECHOREPLY is 0, so the mask is 0xfffffffe
    // and only type 0 gets through.
    filter.data = ~(1u << ICMP_ECHOREPLY);
    return setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) == 0;
}

}  // namespace

OpenedEchoSocket open_echo_socket(int family) {
    const int protocol = family == AF_INET6 ? IPPROTO_ICMPV6 : IPPROTO_ICMP;
    OpenedEchoSocket opened;
    int fd = socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    if (fd >= 0) {
        opened.socket = std::make_unique<IcmpSocket>(fd, false);
        return opened;
    }
    // Kept at once, since later calls may overwrite errno.
    const int datagram_error = errno;
    // Only a refusal for lack of permission is worth a second try with a raw socket; any other
    // error is reported as it is.
    if (datagram_error != EACCES && datagram_error != EPERM) {
        opened.refusal = EchoSocketRefusal::failed;
        opened.error = std::strerror(datagram_error);
        return opened;
    }
    fd = socket(family, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        opened.refusal = errno == EACCES || errno == EPERM ? EchoSocketRefusal::not_allowed
                                                           : EchoSocketRefusal::failed;
        opened.error = std::strerror(errno);
        return opened;
    }
    if (!filter_echo_replies(fd, family)) {
        opened.refusal = EchoSocketRefusal::failed;
        opened.error = std::strerror(errno);
        // No IcmpSocket owns the descriptor yet, so it is closed by hand, and only after errno has
        // been read, as close may change it.
        close(fd);
        return opened;
    }
    // Only raw IPv4 sockets deliver the IP header; raw IPv6 ones start at the ICMPv6 header.
    opened.socket = std::make_unique<IcmpSocket>(fd, family == AF_INET);
    return opened;
}

}  // namespace airplot

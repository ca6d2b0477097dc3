// SPDX-License-Identifier: MIT
#pragma once

// A stand-in for an ICMP socket: it keeps what was sent and hands out the datagrams a test
// queues, with a pipe that is readable while any wait, so that a thread can poll it.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "app/ping/echo_packet.h"
#include "app/ping/echo_socket.h"

namespace ping_testing {

// What the kernel of a datagram socket hands back for `request`: the reply, with its own
// identifier in place of ours.
inline std::vector<std::uint8_t> reply_to(std::span<const std::uint8_t> request, int family,
                                          std::uint16_t kernel_identifier = 0x4242) {
    std::vector<std::uint8_t> reply(request.begin(), request.end());
    reply[0] = family == AF_INET6 ? 129 : 0;
    reply[4] = static_cast<std::uint8_t>(kernel_identifier >> 8);
    reply[5] = static_cast<std::uint8_t>(kernel_identifier);
    return reply;
}

struct SentRequest {
    std::vector<std::uint8_t> packet;
    airplot::IpAddress to;
};

class FakeEchoSocket final : public airplot::EchoSocket {
  public:
    explicit FakeEchoSocket(bool with_ip_header = false) : with_ip_header_(with_ip_header) {
        if (pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) pipe_[0] = pipe_[1] = -1;
    }
    ~FakeEchoSocket() override {
        close(pipe_[0]);
        close(pipe_[1]);
    }
    FakeEchoSocket(const FakeEchoSocket&) = delete;
    FakeEchoSocket& operator=(const FakeEchoSocket&) = delete;

    // Called with every request as it is sent, to queue an answer at once (a thread's test).
    std::function<void(FakeEchoSocket&, const SentRequest&)> on_send;

    int descriptor() const override { return pipe_[0]; }
    bool send(std::span<const std::uint8_t> packet, const airplot::IpAddress& to) override {
        SentRequest request{{packet.begin(), packet.end()}, to};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            sent_.push_back(request);
        }
        if (on_send) on_send(*this, request);
        return true;
    }
    std::optional<std::size_t> receive(std::span<std::uint8_t> buffer) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (waiting_.empty()) {
            char drained[16];
            while (read(pipe_[0], drained, sizeof drained) > 0) {
            }
            return std::nullopt;
        }
        const std::vector<std::uint8_t> datagram = std::move(waiting_.front());
        waiting_.pop_front();
        const std::size_t length = std::min(datagram.size(), buffer.size());
        std::copy_n(datagram.begin(), length, buffer.begin());
        return length;
    }
    bool with_ip_header() const override { return with_ip_header_; }

    void deliver(std::vector<std::uint8_t> datagram) {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back(std::move(datagram));
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(pipe_[1], &byte, 1);
    }
    std::vector<SentRequest> sent() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }

  private:
    bool with_ip_header_;
    int pipe_[2];
    mutable std::mutex mutex_;
    std::vector<SentRequest> sent_;
    std::deque<std::vector<std::uint8_t>> waiting_;
};

}  // namespace ping_testing

// SPDX-License-Identifier: MIT
#pragma once

// Replies in the making: netlink messages laid end to end, as one datagram carries them.

#include <linux/netlink.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace netlink_testing {

class Datagram {
  public:
    // A message whose payload is `payload`.
    Datagram& add(std::uint16_t type, std::uint16_t flags, std::uint32_t sequence,
                  std::uint32_t port, const void* payload, std::size_t size) {
        nlmsghdr header{};
        header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(size));
        header.nlmsg_type = type;
        header.nlmsg_flags = flags;
        header.nlmsg_seq = sequence;
        header.nlmsg_pid = port;
        append(header, payload, size);
        return *this;
    }
    // A whole message as it stands, header and all.
    Datagram& add(const nlmsghdr* message) {
        append(*message, reinterpret_cast<const unsigned char*>(message) + NLMSG_HDRLEN,
               message->nlmsg_len - NLMSG_HDRLEN);
        return *this;
    }
    // A reply that carries `marker`, so that the test can tell which ones were handed on.
    Datagram& reply(std::uint16_t type, std::uint16_t flags, std::uint32_t sequence,
                    std::uint32_t port, int marker) {
        return add(type, flags, sequence, port, &marker, sizeof marker);
    }
    Datagram& done(std::uint32_t sequence, std::uint32_t port, int error = 0,
                   std::uint16_t flags = NLM_F_MULTI) {
        return add(NLMSG_DONE, flags, sequence, port, &error, sizeof error);
    }
    Datagram& error(std::uint32_t sequence, std::uint32_t port, int error,
                    std::uint16_t flags = 0) {
        nlmsgerr body{};
        body.error = error;
        return add(NLMSG_ERROR, flags, sequence, port, &body, sizeof body);
    }
    // The datagram with its last `cut` bytes gone.
    Datagram& truncated(std::size_t cut) {
        bytes_.resize(bytes_.size() - std::min(cut, bytes_.size()));
        return *this;
    }
    const std::vector<unsigned char>& bytes() const { return bytes_; }
    std::vector<unsigned char>& bytes() { return bytes_; }

  private:
    void append(const nlmsghdr& header, const void* payload, std::size_t size) {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + NLMSG_SPACE(size));
        std::memcpy(bytes_.data() + at, &header, sizeof header);
        if (size) std::memcpy(bytes_.data() + at + NLMSG_HDRLEN, payload, size);
    }

    std::vector<unsigned char> bytes_;
};

}  // namespace netlink_testing

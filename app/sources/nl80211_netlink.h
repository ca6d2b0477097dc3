// SPDX-License-Identifier: MIT
#pragma once

// The netlink side of the nl80211 source: one request, its replies, and a deadline that no wait
// goes past.

#include <chrono>
#include <cstdint>
#include <functional>

struct nl_msg;
struct nl_sock;
struct nlmsghdr;

namespace airplot {

// How the exchange of one request and its replies ended.
enum class NetlinkExchange {
    done,     // answered in full
    refused,  // answered with an error; the socket is still in step
    broken,   // no full answer by the deadline, or the socket failed: close it
};

// A generic netlink socket that never blocks and asks for no acknowledgements (a dump ends
// with NLMSG_DONE anyway); null when none can be had. Free it with nl_socket_free.
nl_sock* open_generic_socket();

// Sends `request` to the socket's peer (the kernel, unless set otherwise) and hands each reply
// of type `reply_type` to `on_reply` until the peer has answered in full or refused, or until
// `deadline`. Whatever else arrives is skipped: replies with another sequence number (an
// earlier request's, cut off by its deadline), for another port, or from another sender.
// A refusal's error number (positive, as errno) goes to `refusal` when given.
NetlinkExchange exchange(nl_sock* socket, nl_msg* request, std::uint16_t reply_type,
                         std::chrono::steady_clock::time_point deadline,
                         const std::function<void(nlmsghdr*)>& on_reply, int* refusal = nullptr);

// Hands each message the kernel sends to the socket (multicast events, say) to `take` until it
// returns true (true then), or until `deadline` or a socket failure (false).
bool await_message(nl_sock* socket, std::chrono::steady_clock::time_point deadline,
                   const std::function<bool(nlmsghdr*)>& take);

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

// The netlink side of nl80211: one request, its replies, and a deadline that no wait goes past.
// A channel is one socket; a broken exchange leaves it out of step, and the caller opens a new
// one (which also drops the rest of an unfinished dump). Tests put a scripted channel in the
// kernel's place.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

struct nl_msg;
struct nlmsghdr;

namespace airplot {

using NetlinkDeadline = std::chrono::steady_clock::time_point;

// How the exchange of one request and its replies ended.
enum class NetlinkExchange {
    done,     // answered in full
    refused,  // answered with an error; the socket is still in step
    broken,   // no full answer by the deadline, or the socket failed: open a new one
};

struct Exchanged {
    NetlinkExchange end = NetlinkExchange::broken;
    int refusal = 0;  // refused: the kernel's error number, positive as errno
    // A dump whose replies carry NLM_F_DUMP_INTR: the kernel's list changed while it was sent,
    // so entries may be missing or twice.
    bool interrupted = false;
};

using ReplyHandler = std::function<void(nlmsghdr*)>;

class NetlinkChannel {
  public:
    virtual ~NetlinkChannel() = default;

    // Sends `request` (completed with the channel's port and a new sequence number) and hands
    // each reply of type `reply_type` to `on_reply` until the peer has answered in full or
    // refused, or until `deadline`.
    virtual Exchanged exchange(nl_msg* request, std::uint16_t reply_type, NetlinkDeadline deadline,
                               const ReplyHandler& on_reply) = 0;

    // Joins the multicast group `group`; false when the kernel refuses.
    virtual bool join_group(std::uint32_t group) = 0;

    // Hands each message the kernel sends to the channel (multicast events, say) to `take`
    // until it returns true (true then), or until `deadline` or a socket failure (false).
    virtual bool await_message(NetlinkDeadline deadline,
                               const std::function<bool(nlmsghdr*)>& take) = 0;
};

// Opens a new channel; null when no socket can be had.
using ChannelOpener = std::function<std::unique_ptr<NetlinkChannel>()>;

// A generic netlink socket to the kernel that never blocks and asks for no acknowledgements
// (a dump ends with NLMSG_DONE anyway); null when none can be had.
std::unique_ptr<NetlinkChannel> open_kernel_channel();

// The same towards another netlink port than the kernel's (a stand-in peer in tests).
std::unique_ptr<NetlinkChannel> open_kernel_channel_to(std::uint32_t peer_port);

// What one datagram said of an exchange: more to come, or its end.
struct DatagramVerdict {
    bool ended = false;
    Exchanged result;  // when ended; `interrupted` is also set on the way
};

// Reads one datagram of `length` bytes as replies to the request of `sequence` from `port`:
// hands on each reply of type `reply_type`, skips what belongs to another request, and tells
// whether the exchange ended (NLMSG_DONE, NLMSG_ERROR, a reply that is no part of a dump).
// `verdict.result.interrupted` gathers NLM_F_DUMP_INTR across the datagrams of one exchange.
void take_datagram(unsigned char* bytes, std::size_t length, std::uint32_t sequence,
                   std::uint32_t port, std::uint16_t reply_type, const ReplyHandler& on_reply,
                   DatagramVerdict& verdict);

}  // namespace airplot

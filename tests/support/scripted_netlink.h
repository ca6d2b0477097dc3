// SPDX-License-Identifier: MIT
#pragma once

// A scripted stand-in for the kernel's end of netlink: the nl80211 code under test runs as it
// does against the kernel, but each request is answered by a function of the test, with
// constructed replies, a refusal or silence until the deadline. The replies go through the
// same datagram reading as the kernel's.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/netlink/netlink_channel.h"
#include "app/netlink/netlink_message.h"

namespace nl80211_testing {

// A request as the script sees it.
struct ScriptedRequest {
    int channel = 0;         // which channel sent it: 1 for the first one opened, and so on
    std::uint16_t type = 0;  // the family
    std::uint8_t command = 0;
    std::uint16_t flags = 0;
    std::uint32_t ifindex = 0;    // NL80211_ATTR_IFINDEX; 0 without
    nlmsghdr* message = nullptr;  // the whole request, while the answer is made
};

// How the script answers.
struct ScriptedAnswer {
    enum class End {
        done,     // the replies, then the end of the dump (or an acknowledgement)
        refused,  // the replies, then an error
        silence,  // the replies, then nothing until the deadline
        broken,   // the replies, then the socket fails at once
    };
    End end = End::done;
    std::vector<airplot::Message> replies;
    int refusal = 0;           // errno, for `refused`
    bool interrupted = false;  // the replies marked NLM_F_DUMP_INTR
};

ScriptedAnswer answer_with(std::vector<airplot::Message> replies);
ScriptedAnswer answer_with(airplot::Message reply);
ScriptedAnswer refusal(int error);
ScriptedAnswer silence();
ScriptedAnswer socket_error();

class NetlinkScript {
  public:
    // What each request is answered with.
    std::function<ScriptedAnswer(const ScriptedRequest&)> answer;
    // The messages that await_message hands out, in order; after them, nothing until the
    // deadline.
    std::vector<airplot::Message> events;
    bool refuse_open = false;  // the opener gives no channel

    // Channels that answer from this script, numbered in the order they are opened.
    airplot::ChannelOpener opener();

    int opened() const { return opened_; }
    // Every request so far, with its message gone.
    const std::vector<ScriptedRequest>& requests() const { return requests_; }
    // The commands of the requests so far, in order.
    std::vector<std::uint8_t> commands() const;
    std::vector<std::uint32_t> joined_groups() const { return joined_; }
    void forget_requests() { requests_.clear(); }

  private:
    friend class ScriptedChannel;
    int opened_ = 0;
    std::uint32_t sequence_ = 100;
    std::vector<ScriptedRequest> requests_;
    std::vector<std::uint32_t> joined_;
    std::size_t next_event_ = 0;
};

}  // namespace nl80211_testing

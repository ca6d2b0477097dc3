// SPDX-License-Identifier: MIT
#include "tests/support/scripted_netlink.h"

#include <linux/netlink.h>
#include <linux/nl80211.h>
#include <netlink/attr.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>

#include <cstring>
#include <thread>

#include "tests/support/netlink_datagram.h"

namespace nl80211_testing {
namespace {

// Plays the kernel's side of a netlink channel from a test's script. Each exchange stamps the
// request, shows it to the script's answer function, logs it, and packs the replies and their
// ending into one datagram for airplot::take_datagram, which calls the reply handler and gives the
// verdict. Channels of one script share its sequence counter, request log, joined groups and place
// in the events by reference, so the script must outlive them.
constexpr std::uint32_t scripted_port = 4242;

// The result points into the request, which stays the caller's, so exchange clears that pointer
// before logging it. A request too short for a generic netlink header keeps command and ifindex at
// 0.
ScriptedRequest describe(nl_msg* request, int channel) {
    nlmsghdr* header = nlmsg_hdr(request);
    ScriptedRequest seen;
    seen.channel = channel;
    seen.type = header->nlmsg_type;
    seen.flags = header->nlmsg_flags;
    seen.message = header;
    if (genlmsg_valid_hdr(header, 0)) {
        seen.command = genlmsg_hdr(header)->cmd;
        nlattr* ifindex = nlmsg_find_attr(header, GENL_HDRLEN, NL80211_ATTR_IFINDEX);
        if (ifindex && nla_len(ifindex) == 4) seen.ifindex = nla_get_u32(ifindex);
    }
    return seen;
}

}  // namespace

// Stays outside the unnamed namespace because NetlinkScript's friend declaration names the class
// in nl80211_testing.
class ScriptedChannel final : public airplot::NetlinkChannel {
  public:
    ScriptedChannel(NetlinkScript& script, int number) : script_(script), number_(number) {}

    airplot::Exchanged exchange(nl_msg* request, std::uint16_t reply_type,
                                airplot::NetlinkDeadline deadline,
                                const airplot::ReplyHandler& on_reply) override {
        nlmsghdr* header = nlmsg_hdr(request);
        // Counted per script, not per channel: the first request gets 101, and the next one 102
        // even from another channel.
        const std::uint32_t sequence = ++script_.sequence_;
        header->nlmsg_seq = sequence;
        header->nlmsg_pid = scripted_port;
        header->nlmsg_flags |= NLM_F_REQUEST;
        // Described after the stamping, so the script sees the header with its final sequence
        // number, port and flags.
        ScriptedRequest seen = describe(request, number_);
        // As over a socket: a request whose time is up gets no wait for its answer.
        if (std::chrono::steady_clock::now() >= deadline) {
            seen.message = nullptr;
            script_.requests_.push_back(seen);
            return {};
        }
        ScriptedAnswer answer = script_.answer ? script_.answer(seen) : silence();
        seen.message = nullptr;
        script_.requests_.push_back(seen);

        // NLM_F_DUMP is two bits, so the whole mask is compared; a request with just one of them
        // is no dump.
        const bool dump = (seen.flags & NLM_F_DUMP) == NLM_F_DUMP;
        netlink_testing::Datagram datagram;
        for (const airplot::Message& reply : answer.replies) {
            // Sequence, port and flags are overwritten in place, so a test need not set them in
            // its replies.
            nlmsghdr* part = nlmsg_hdr(reply.get());
            part->nlmsg_seq = sequence;
            part->nlmsg_pid = scripted_port;
            part->nlmsg_flags = dump ? NLM_F_MULTI : 0;
            if (answer.interrupted) part->nlmsg_flags |= NLM_F_DUMP_INTR;
            datagram.add(part);
        }
        const std::uint16_t marked =
            static_cast<std::uint16_t>(answer.interrupted ? NLM_F_DUMP_INTR : 0);
        // Netlink carries errors as negative errno values: refusal(ENODEV) goes out as -19.
        // Silence, a broken socket and a plain request that has replies add no ending here.
        if (answer.end == ScriptedAnswer::End::refused)
            datagram.error(sequence, scripted_port, -answer.refusal, marked);
        else if (answer.end == ScriptedAnswer::End::done && dump)
            datagram.done(sequence, scripted_port, 0, NLM_F_MULTI | marked);
        else if (answer.end == ScriptedAnswer::End::done && answer.replies.empty())
            datagram.error(sequence, scripted_port, 0);  // the acknowledgement

        airplot::DatagramVerdict verdict;
        std::vector<unsigned char>& bytes = datagram.bytes();
        if (!bytes.empty())
            airplot::take_datagram(bytes.data(), bytes.size(), sequence, scripted_port, reply_type,
                                   on_reply, verdict);
        if (verdict.ended) return verdict.result;
        // Reached when the datagram did not end the exchange. Silence uses up the time left, while
        // a broken socket returns the same empty result at once.
        if (answer.end == ScriptedAnswer::End::silence) std::this_thread::sleep_until(deadline);
        return {};
    }

    bool join_group(std::uint32_t group) override {
        script_.joined_.push_back(group);
        return true;
    }

    bool await_message(airplot::NetlinkDeadline deadline,
                       const std::function<bool(nlmsghdr*)>& take) override {
        // The position moves on before take sees the message, so a rejected one is not offered
        // again. If take accepts the second of three, the next call starts at the third.
        while (script_.next_event_ < script_.events.size())
            if (take(nlmsg_hdr(script_.events[script_.next_event_++].get()))) return true;
        std::this_thread::sleep_until(deadline);
        return false;
    }

  private:
    NetlinkScript& script_;
    int number_;
};

ScriptedAnswer answer_with(std::vector<airplot::Message> replies) {
    ScriptedAnswer answer;
    answer.replies = std::move(replies);
    return answer;
}

ScriptedAnswer answer_with(airplot::Message reply) {
    std::vector<airplot::Message> replies;
    // Moved in, since a braced initializer list would copy its elements.
    replies.push_back(std::move(reply));
    return answer_with(std::move(replies));
}

ScriptedAnswer refusal(int error) {
    ScriptedAnswer answer;
    answer.end = ScriptedAnswer::End::refused;
    answer.refusal = error;
    return answer;
}

ScriptedAnswer silence() {
    ScriptedAnswer answer;
    answer.end = ScriptedAnswer::End::silence;
    return answer;
}

ScriptedAnswer socket_error() {
    ScriptedAnswer answer;
    answer.end = ScriptedAnswer::End::broken;
    return answer;
}

airplot::ChannelOpener NetlinkScript::opener() {
    // Captures the script's address, so the script must not move or end while the opener is in
    // use. refuse_open is read at each call, and a refused opening uses up no channel number.
    return [this]() -> std::unique_ptr<airplot::NetlinkChannel> {
        if (refuse_open) return nullptr;
        return std::make_unique<ScriptedChannel>(*this, ++opened_);
    };
}

std::vector<std::uint8_t> NetlinkScript::commands() const {
    std::vector<std::uint8_t> seen;
    for (const ScriptedRequest& request : requests_) seen.push_back(request.command);
    return seen;
}

}  // namespace nl80211_testing

// SPDX-License-Identifier: MIT
// The exchange of a request and its replies over a real netlink socket, against a stand-in
// peer socket (silence, refusals, stale and foreign replies, an interrupted dump) and against
// the kernel's own controller.
#include "app/netlink/netlink_channel.h"

#include <gtest/gtest.h>
#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>
#include <netlink/netlink.h>
#include <netlink/socket.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/netlink/netlink_message.h"
#include "tests/support/netlink_datagram.h"

using airplot::Message;
using airplot::NetlinkExchange;
using Clock = std::chrono::steady_clock;
using netlink_testing::Datagram;

namespace {

// As long as a reading of the station source may take.
constexpr std::chrono::milliseconds bound{200};

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct SocketFree {
    void operator()(nl_sock* socket) const { nl_socket_free(socket); }
};
using Socket = std::unique_ptr<nl_sock, SocketFree>;

// A userspace netlink socket that plays the kernel for the exchange under test: it takes the
// request and answers with whatever the test wants. Sending to another process's socket needs
// CAP_NET_ADMIN.
class StandInPeer {
  public:
    // fd_ is set only when both the allocation and the connect succeed; otherwise it stays at -1,
    // and ready() must be checked before the other methods are used.
    StandInPeer() : socket_(nl_socket_alloc()) {
        if (socket_ && nl_connect(socket_.get(), NETLINK_GENERIC) == 0)
            fd_ = nl_socket_get_fd(socket_.get());
    }
    bool ready() const { return fd_ >= 0; }
    std::uint32_t port() const { return nl_socket_get_local_port(socket_.get()); }

    // The header of the next request, waited for up to two seconds.
    bool take_request(nlmsghdr& request) {
        // The timeout lets the peer's thread finish even when no request comes; a plain blocking
        // recv would leave the join in run_exchange waiting for good.
        pollfd readable{fd_, POLLIN, 0};
        if (poll(&readable, 1, 2000) != 1) return false;
        unsigned char buffer[4096];
        ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n < static_cast<ssize_t>(sizeof request)) return false;
        // The tests answer by the header's sequence number and port; memcpy avoids reading it
        // through a buffer that need not be aligned for it.
        std::memcpy(&request, buffer, sizeof request);
        return true;
    }
    bool send(std::uint32_t to, const Datagram& datagram) {
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_pid = to;
        const auto& bytes = datagram.bytes();
        return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address),
                      sizeof address) == static_cast<ssize_t>(bytes.size());
    }

  private:
    Socket socket_;
    int fd_ = -1;
};

// Above the range below 0x10 that netlink keeps for its control messages such as NLMSG_DONE and
// NLMSG_ERROR, so a reply cannot be taken for one of them.
constexpr std::uint16_t reply_type = 0x30;

// The exchange under test, with the stand-in peer answering from a thread of its own.
class Nl80211Exchange : public testing::Test {
  protected:
    // The order matters: the client can be opened only once the peer has a port. Both GTEST_SKIP
    // and a failed ASSERT return from SetUp at once, and gtest then leaves out the test body, so
    // client_ is not null in any test that runs.
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "a stand-in netlink peer needs root (CAP_NET_ADMIN)";
        ASSERT_TRUE(peer_.ready());
        client_ = airplot::open_kernel_channel_to(peer_.port());
        ASSERT_TRUE(client_);
    }

    // Runs one exchange while `answer(request)` plays the peer; the markers handed on land in
    // `markers_`.
    NetlinkExchange run(const std::function<void(const nlmsghdr& request)>& answer) {
        return run_exchange(answer).end;
    }
    // Sends one request from the calling thread while a second thread waits for it and answers. If
    // the peer gets no request, `answer` is not called and the exchange has only its deadline to
    // end it. The result is returned after the peer has finished, so a test can read markers_ and
    // elapsed_ms_ without a lock.
    airplot::Exchanged run_exchange(const std::function<void(const nlmsghdr& request)>& answer) {
        // The thread holds references to `answer` and to the fixture; the join below ends that use
        // before either can go away.
        std::thread peer_thread([&] {
            nlmsghdr request{};
            if (peer_.take_request(request)) answer(request);
        });
        Message request(nlmsg_alloc_simple(reply_type, NLM_F_DUMP));
        started_ = Clock::now();
        const airplot::Exchanged result =
            client_->exchange(request.get(), reply_type, started_ + bound, [this](nlmsghdr* reply) {
                // Each reply carries an int that tells it apart from the others, so markers_ shows
                // which replies were handed on and in what order. The payload must hold at least
                // sizeof(int) bytes.
                int marker = 0;
                std::memcpy(&marker, nlmsg_data(reply), sizeof marker);
                markers_.push_back(marker);
            });
        // Read before the join, or the time the peer's thread takes to finish would count as the
        // exchange's own.
        elapsed_ms_ = milliseconds_since(started_);
        peer_thread.join();
        return result;
    }

    StandInPeer peer_;
    std::unique_ptr<airplot::NetlinkChannel> client_;
    std::vector<int> markers_;
    Clock::time_point started_;
    double elapsed_ms_ = 0;
};

// The peer takes the request and says nothing. The lower limit shows that the exchange waited out
// its 200 ms, the upper one that it did not hang; the gap up to 1000 ms leaves room for a slow
// scheduler.
TEST_F(Nl80211Exchange, SilenceEndsAtTheDeadline) {
    NetlinkExchange result = run([](const nlmsghdr&) {});
    EXPECT_EQ(result, NetlinkExchange::broken);
    const double bound_ms = static_cast<double>(bound.count());
    EXPECT_GE(elapsed_ms_, bound_ms);
    EXPECT_LT(elapsed_ms_, 1000.0);
    std::cout << "a silent peer: given up after " << elapsed_ms_ << " ms (bound " << bound_ms
              << " ms)\n";
}

// Replies are handed on as they arrive, not held back until the end of the dump: marker 1 is there
// although the exchange as a whole is broken. A caller must therefore look at the result before it
// relies on what it collected.
TEST_F(Nl80211Exchange, HalfADumpThenSilenceEndsAtTheDeadline) {
    NetlinkExchange result = run([this](const nlmsghdr& request) {
        peer_.send(request.nlmsg_pid, Datagram().reply(reply_type, NLM_F_MULTI, request.nlmsg_seq,
                                                       request.nlmsg_pid, 1));
    });
    EXPECT_EQ(result, NetlinkExchange::broken);
    EXPECT_EQ(markers_, std::vector<int>{1});
    EXPECT_LT(elapsed_ms_, 1000.0);
}

// A reply counts only if its sequence number, port, type and sender are all right. Marker 1 has
// the sequence number before, 3 the wrong port, 5 the wrong type and 6 the wrong sender, which
// leaves 2 and 4.
TEST_F(Nl80211Exchange, OnlyThisRequestsRepliesCount) {
    StandInPeer stranger;
    ASSERT_TRUE(stranger.ready());
    NetlinkExchange result = run([this, &stranger](const nlmsghdr& request) {
        const std::uint32_t seq = request.nlmsg_seq;
        const std::uint32_t port = request.nlmsg_pid;
        // An earlier dump cut off by its deadline left replies and its end in the queue.
        peer_.send(port, Datagram()
                             .reply(reply_type, NLM_F_MULTI, seq - 1, port, 1)
                             .reply(reply_type, NLM_F_MULTI, seq, port, 2)
                             .reply(reply_type, NLM_F_MULTI, seq, port + 1, 3)
                             .done(seq - 1, port)
                             .error(seq - 1, port, -ENOENT));
        // Marker 4 is in a second datagram so that it can arrive only if the stale end and the
        // stale error in the first one did not stop the exchange.
        peer_.send(port, Datagram()
                             .reply(reply_type, NLM_F_MULTI, seq, port, 4)
                             .reply(reply_type + 1, NLM_F_MULTI, seq, port, 5));
        // Another socket's message is no reply, whatever it says.
        stranger.send(port,
                      Datagram().reply(reply_type, NLM_F_MULTI, seq, port, 6).done(seq, port));
        peer_.send(port, Datagram().done(seq, port));
    });
    EXPECT_EQ(result, NetlinkExchange::done);
    EXPECT_EQ(markers_, (std::vector<int>{2, 4}));
}

struct EndCase {
    // Also the suffix of the test's name, so it must be unique in the suite and made of letters,
    // digits and underscores only.
    const char* what;
    // A function and not a ready datagram, because the sequence number and port it must echo are
    // known only once the request has arrived.
    std::function<Datagram(std::uint32_t seq, std::uint32_t port)> answer;
    NetlinkExchange result;
    std::vector<int> markers;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.what;
}

// WithParamInterface rather than TestWithParam: the fixture already derives from testing::Test,
// and a second copy of that base would be ambiguous.
class Nl80211ExchangeEnd : public Nl80211Exchange, public testing::WithParamInterface<EndCase> {};

TEST_P(Nl80211ExchangeEnd, Ends) {
    const EndCase& c = GetParam();
    NetlinkExchange result = run([this, &c](const nlmsghdr& request) {
        peer_.send(request.nlmsg_pid, c.answer(request.nlmsg_seq, request.nlmsg_pid));
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(markers_, c.markers);
    EXPECT_LT(elapsed_ms_, 1000.0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Nl80211ExchangeEnd,
    testing::Values(
        EndCase{"dump",
                [](std::uint32_t seq, std::uint32_t port) {
                    return Datagram()
                        .reply(reply_type, NLM_F_MULTI, seq, port, 1)
                        .reply(reply_type, NLM_F_MULTI, seq, port, 2)
                        .done(seq, port);
                },
                NetlinkExchange::done,
                {1, 2}},
        EndCase{"empty_dump",
                [](std::uint32_t seq, std::uint32_t port) { return Datagram().done(seq, port); },
                NetlinkExchange::done,
                {}},
        // The kernel ends a dump that failed part way with the error in NLMSG_DONE.
        EndCase{"dump_ended_by_an_error",
                [](std::uint32_t seq, std::uint32_t port) {
                    // The reply ahead of the error is still handed on, but the dump ends as
                    // refused, not as done.
                    return Datagram()
                        .reply(reply_type, NLM_F_MULTI, seq, port, 1)
                        .done(seq, port, -EMSGSIZE);
                },
                NetlinkExchange::refused,
                {1}},
        EndCase{"refused",
                [](std::uint32_t seq, std::uint32_t port) {
                    return Datagram().error(seq, port, -ENODEV);
                },
                NetlinkExchange::refused,
                {}},
        EndCase{
            "acknowledged",
            [](std::uint32_t seq, std::uint32_t port) { return Datagram().error(seq, port, 0); },
            NetlinkExchange::done,
            {}},
        EndCase{"error_too_short_to_tell",
                [](std::uint32_t seq, std::uint32_t port) {
                    // A full NLMSG_ERROR payload holds the error and the header of the request it
                    // answers; these four bytes hold only the error, so even a plausible code is
                    // not taken as a refusal.
                    int code = -ENODEV;
                    return Datagram().add(NLMSG_ERROR, 0, seq, port, &code, sizeof code);
                },
                NetlinkExchange::broken,
                {}},
        // A reply to a request that is no dump comes alone, without NLMSG_DONE.
        EndCase{"single_reply",
                [](std::uint32_t seq, std::uint32_t port) {
                    // Without NLM_F_MULTI the first reply is the whole answer: the exchange ends
                    // at 7, and 8 is not handed on although it matches too.
                    return Datagram()
                        .reply(reply_type, 0, seq, port, 7)
                        .reply(reply_type, 0, seq, port, 8);
                },
                NetlinkExchange::done,
                {7}}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.what); });

// The reading of one datagram, without a socket: what ends the exchange and what it hands on.
TEST(Nl80211Datagram, EndsAndReplies) {
    constexpr std::uint32_t seq = 40, port = 9;
    const struct {
        const char* what;
        Datagram datagram;
        bool ended;
        NetlinkExchange end;
        int refusal;
        bool interrupted;
        std::vector<int> markers;
    } cases[] = {
        {"half a dump",
         Datagram().reply(reply_type, NLM_F_MULTI, seq, port, 1),
         false,
         NetlinkExchange::broken,
         0,
         false,
         {1}},
        {"a dump and its end",
         Datagram().reply(reply_type, NLM_F_MULTI, seq, port, 1).done(seq, port),
         true,
         NetlinkExchange::done,
         0,
         false,
         {1}},
        {"interrupted at its end",
         Datagram()
             .reply(reply_type, NLM_F_MULTI, seq, port, 1)
             .add(NLMSG_DONE, NLM_F_MULTI | NLM_F_DUMP_INTR, seq, port, "\0\0\0\0", 4),
         true,
         NetlinkExchange::done,
         0,
         true,
         {1}},
        {"another request's end skipped",
         Datagram().done(seq - 1, port).reply(reply_type, 0, seq, port, 3),
         true,
         NetlinkExchange::done,
         0,
         false,
         {3}},
        {"refused",
         Datagram().error(seq, port, -ENODEV),
         true,
         NetlinkExchange::refused,
         ENODEV,
         false,
         {}},
        // No errno is that large; the negation of INT_MIN would not even fit.
        {"an error beyond errno's range",
         Datagram().error(seq, port, INT_MIN),
         true,
         NetlinkExchange::refused,
         EPROTO,
         false,
         {}},
        {"a message longer than the datagram",
         Datagram().add(reply_type, NLM_F_MULTI, seq, port, "abcd", 4).truncated(2),
         false,
         NetlinkExchange::broken,
         0,
         false,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes = c.datagram.bytes();
        std::vector<int> markers;
        // Made anew for each case, so that an end or an interruption cannot carry over from the
        // one before.
        airplot::DatagramVerdict verdict;
        airplot::take_datagram(
            bytes.data(), bytes.size(), seq, port, reply_type,
            [&markers](nlmsghdr* reply) {
                int marker = 0;
                std::memcpy(&marker, nlmsg_data(reply), sizeof marker);
                markers.push_back(marker);
            },
            verdict);
        EXPECT_EQ(verdict.ended, c.ended);
        // While the exchange is still open its end and refusal are not settled, so the values in
        // the two such cases are not compared.
        if (c.ended) {
            EXPECT_EQ(verdict.result.end, c.end);
            EXPECT_EQ(verdict.result.refusal, c.refusal);
        }
        EXPECT_EQ(verdict.result.interrupted, c.interrupted);
        EXPECT_EQ(markers, c.markers);
    }
}

// A dump the kernel's list changed under marks its replies; the exchange still takes them all
// and says so.
TEST_F(Nl80211Exchange, InterruptedDumpIsTakenAndTold) {
    // The flag is set on marker 2 and not on marker 1 in the datagram before it; one flagged
    // message is enough to mark the whole dump.
    const airplot::Exchanged result = run_exchange([this](const nlmsghdr& request) {
        const std::uint32_t seq = request.nlmsg_seq;
        const std::uint32_t port = request.nlmsg_pid;
        peer_.send(port, Datagram().reply(reply_type, NLM_F_MULTI, seq, port, 1));
        peer_.send(port, Datagram()
                             .reply(reply_type, NLM_F_MULTI | NLM_F_DUMP_INTR, seq, port, 2)
                             .done(seq, port));
    });
    EXPECT_EQ(result.end, NetlinkExchange::done);
    EXPECT_TRUE(result.interrupted);
    EXPECT_EQ(markers_, (std::vector<int>{1, 2}));
}

// The peer sends -EBUSY as the kernel would, and the result gives it with the sign turned, as
// EBUSY.
TEST_F(Nl80211Exchange, RefusalTellsItsErrorNumber) {
    const airplot::Exchanged result = run_exchange([this](const nlmsghdr& request) {
        peer_.send(request.nlmsg_pid,
                   Datagram().error(request.nlmsg_seq, request.nlmsg_pid, -EBUSY));
    });
    EXPECT_EQ(result.end, NetlinkExchange::refused);
    EXPECT_EQ(result.refusal, EBUSY);
    EXPECT_FALSE(result.interrupted);
}

// The real kernel answers the same way: its controller always knows itself, "nlctrl".
TEST(Nl80211ExchangeWithKernel, ControllerAnswersALookup) {
    std::unique_ptr<airplot::NetlinkChannel> channel = airplot::open_kernel_channel();
    ASSERT_TRUE(channel);
    Message lookup = airplot::request(GENL_ID_CTRL, 0, CTRL_CMD_GETFAMILY, 1);
    nla_put_string(lookup.get(), CTRL_ATTR_FAMILY_NAME, "nlctrl");
    int replies = 0;
    const airplot::Exchanged result = channel->exchange(
        lookup.get(), GENL_ID_CTRL, Clock::now() + bound,
        [&replies](nlmsghdr* reply) { replies += genlmsg_hdr(reply)->cmd == CTRL_CMD_NEWFAMILY; });
    EXPECT_EQ(result.end, NetlinkExchange::done);
    EXPECT_EQ(replies, 1);

    // Goes over the same channel as the first lookup, so it also shows that a finished exchange
    // leaves nothing behind that would disturb the next.
    Message unknown = airplot::request(GENL_ID_CTRL, 0, CTRL_CMD_GETFAMILY, 1);
    nla_put_string(unknown.get(), CTRL_ATTR_FAMILY_NAME, "no-such-family");
    const airplot::Exchanged refused =
        channel->exchange(unknown.get(), GENL_ID_CTRL, Clock::now() + bound, [](nlmsghdr*) {});
    EXPECT_EQ(refused.end, NetlinkExchange::refused);
    EXPECT_EQ(refused.refusal, ENOENT);
}

}  // namespace

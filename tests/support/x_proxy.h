// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/xvfb.h"

namespace testing_support {

// What went through an XProxy: bytes each way, requests by major opcode, and the replies
// (one for every request that waits for an answer: a round trip).
struct XTraffic {
    long long bytes_to_server = 0;
    long long bytes_to_client = 0;
    long long replies = 0;
    long long events = 0;
    long long errors = 0;
    std::array<long long, 256> requests{};
    std::array<long long, 256> request_bytes{};  // what the requests of each opcode took

    long long all_requests() const;
    friend XTraffic operator-(const XTraffic& a, const XTraffic& b);
};

// The core protocol's name of a request's major opcode ("PolyLine"); "extension N" above 127.
std::string x_request_name(int opcode);

// When the first drawing request (points, lines, rectangles, arcs, polygons, images, text or
// a copy) went to the server, and when the last bytes did.
struct XTiming {
    bool drew = false;
    std::chrono::steady_clock::time_point first_drawing;
    std::chrono::steady_clock::time_point last_to_server;
};

// A go-between on a display number of its own that passes every connection on to `server`
// and reads the protocol on the way to count it. Clients connect to display_name().
class XProxy {
  public:
    explicit XProxy(const XvfbServer& server);
    ~XProxy();
    XProxy(const XProxy&) = delete;
    XProxy& operator=(const XProxy&) = delete;

    bool running() const { return listen_fd_ >= 0; }
    const std::string& display_name() const { return display_name_; }  // ":N"

    // Totals over every connection so far. A reply is counted before the client can read it,
    // so after an XSync the figures hold everything up to that XSync's own round trip.
    XTraffic traffic() const;
    XTiming timing() const;

  private:
    struct Stream;
    struct Connection;
    void run();
    void count(Stream& stream, const std::uint8_t* data, std::size_t length, bool to_server);

    int listen_fd_ = -1;
    int number_ = -1;
    std::string display_name_;
    std::string server_socket_;
    std::thread thread_;
    mutable std::mutex mutex_;
    XTraffic traffic_;
    XTiming timing_;
};

}  // namespace testing_support

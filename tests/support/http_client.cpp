// SPDX-License-Identifier: MIT
#include "tests/support/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace testing_support {
namespace {

// Lets a test reach a server on this machine over plain sockets: free_tcp_port finds a port for
// the server, url_encoded prepares query values, and http_get fetches one page and splits the
// reply. The request is HTTP/1.0, so the server's close marks the end of the body and no length is
// parsed.
sockaddr_in loopback(int port) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return at;
}

}  // namespace

std::optional<HttpReply> http_get(int port, const std::string& target, double timeout_seconds) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    const sockaddr_in at = loopback(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
        close(fd);
        return std::nullopt;
    }
    const std::string request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    // MSG_NOSIGNAL turns a connection closed by the peer into an error return; otherwise SIGPIPE
    // would end the test program.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        close(fd);
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(timeout_seconds * 1000));
    std::string reply;
    char buffer[16384];
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        // Waiting in slices of 100 ms lets the loop look at the deadline again.
        if (poll(&ready, 1, 100) <= 0) continue;
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) closed = true;
        if (got > 0) reply.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    const std::size_t head_end = reply.find("\r\n\r\n");
    // A reply cut off by the deadline is dropped even when its headers are complete.
    if (!closed || head_end == std::string::npos) return std::nullopt;
    HttpReply parsed;
    const std::size_t status_end = reply.find("\r\n");
    if (std::sscanf(reply.c_str(), "HTTP/%*s %d", &parsed.status) != 1) return std::nullopt;
    // The added 2 keeps the last header's line end. In "HTTP/1.0 200 OK\r\nA: b\r\n\r\n"
    // status_end is 15 and head_end 21, so 6 characters from 17 on give "A: b\r\n".
    parsed.headers = reply.substr(status_end + 2, head_end + 2 - (status_end + 2));
    parsed.body = reply.substr(head_end + 4);
    return parsed;
}

std::string url_encoded(const std::string& text) {
    std::string encoded;
    for (const char c : text) {
        // isalnum is undefined for negative values, which a plain char may hold for bytes above
        // 127.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
            encoded += c;
        } else {
            char escape[4];
            // A space becomes %20; the array holds the percent sign, two digits and the
            // terminator.
            std::snprintf(escape, sizeof escape, "%%%02X", byte);
            encoded += escape;
        }
    }
    return encoded;
}

int free_tcp_port() {
    // Below Linux's ephemeral range (32768 on), which the tests' own outgoing connections draw
    // from: a port picked there could be taken by one of them before the server binds it.
    static std::minstd_rand random(std::random_device{}());
    std::uniform_int_distribution<int> pick(20000, 32000);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int port = pick(random);
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return 0;
        sockaddr_in any = loopback(port);
        // Binding to every interface also rules out ports taken on an address other than loopback.
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        const bool free = bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
        // The port is free again from here on, so the caller should bind it soon.
        close(fd);
        if (free) return port;
    }
    return 0;
}

}  // namespace testing_support

// SPDX-License-Identifier: MIT
#include "app/metrics/metrics_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <prometheus/collectable.h>
#include <prometheus/exposer.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>

namespace airplot {

// Handed to the library, whose threads call Collect for every scrape.
class PublishedFamilies final : public prometheus::Collectable {
  public:
    std::vector<prometheus::MetricFamily> Collect() const override {
        std::shared_ptr<const std::vector<prometheus::MetricFamily>> families;
        {
            std::lock_guard lock(mutex_);
            families = families_;
        }
        return *families;
    }
    void replace(std::vector<prometheus::MetricFamily> families) {
        auto next =
            std::make_shared<const std::vector<prometheus::MetricFamily>>(std::move(families));
        std::lock_guard lock(mutex_);
        families_.swap(next);
        // The old families are freed after the lock, by whoever holds them last.
    }

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<const std::vector<prometheus::MetricFamily>> families_ =
        std::make_shared<const std::vector<prometheus::MetricFamily>>();
};

namespace {

// The library's server threads answer this many requests at once.
constexpr int server_threads = 2;
// Only /metrics itself: the server would otherwise answer every path below it and beside it
// ("/metricsfoo") as well.
constexpr const char* metrics_uri = "/metrics$";

// Binds `address` once to learn why it cannot be had (the library only says that it failed).
// 0 when it can be bound, else the error number.
int bind_error(const MetricsAddress& address) {
    const int family = address.ipv6 ? AF_INET6 : AF_INET;
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    // As the server itself binds: a port whose old connections wait to close is free.
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    int result = 0;
    if (address.ipv6) {
        sockaddr_in6 at{};
        at.sin6_family = AF_INET6;
        at.sin6_port = htons(static_cast<std::uint16_t>(address.port));
        inet_pton(AF_INET6, address.host.c_str(), &at.sin6_addr);
        result = bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at);
    } else {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(static_cast<std::uint16_t>(address.port));
        inet_pton(AF_INET, address.host.c_str(), &at.sin_addr);
        result = bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at);
    }
    const int error = result == 0 ? 0 : errno;
    close(fd);
    return error;
}

}  // namespace

MetricsServer::MetricsServer() : published_(std::make_shared<PublishedFamilies>()) {}

MetricsServer::~MetricsServer() = default;

bool MetricsServer::start(const MetricsAddress& address, std::string& error) {
    const std::string where = address_text(address);
    if (const int bind_failure = bind_error(address)) {
        error = "cannot listen on " + where + ": " + std::strerror(bind_failure);
        return false;
    }
    try {
        exposer_ = std::make_unique<prometheus::Exposer>(std::vector<std::string>{
            "listening_ports", where, "num_threads", std::to_string(server_threads)});
    } catch (const std::exception& failure) {
        // Debian's civetweb, under the library, is built without IPv6.
        error = "cannot listen on " + where + ": " +
                (address.ipv6 ? std::string("the HTTP server has no IPv6 support")
                              : std::string(failure.what()));
        return false;
    }
    exposer_->RegisterCollectable(published_, metrics_uri);
    return true;
}

void MetricsServer::publish(std::vector<prometheus::MetricFamily> families) {
    published_->replace(std::move(families));
}

}  // namespace airplot

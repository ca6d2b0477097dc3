// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace testing_support {

struct HttpReply {
    int status = 0;       // 200, 404, ...
    std::string headers;  // the header lines as sent, status line excluded
    std::string body;
};

// One GET of `target` (path and query) at 127.0.0.1:`port` over HTTP/1.0, read until the
// server closes; none when nothing answers within `timeout_seconds`.
std::optional<HttpReply> http_get(int port, const std::string& target,
                                  double timeout_seconds = 5.0);

// `text` with everything but unreserved characters percent-encoded, for a query parameter.
std::string url_encoded(const std::string& text);

// A TCP port that nothing is bound to right now, outside the range of ephemeral ports.
int free_tcp_port();

}  // namespace testing_support

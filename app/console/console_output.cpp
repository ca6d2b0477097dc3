// SPDX-License-Identifier: MIT
#include "app/console/console_output.h"

#include <unistd.h>

#include <cerrno>

namespace airplot {
namespace {

struct Target {
    int fd = -1;
    WatchedOutput* output = nullptr;
};

extern "C" ssize_t write_watched(void* cookie, const char* data, std::size_t size) {
    auto* target = static_cast<Target*>(cookie);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(target->fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (target->output->error == 0) target->output->error = n < 0 ? errno : ENOSPC;
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(size);
}

}  // namespace

bool open_watched_output(int fd, WatchedOutput& output) {
    output.error = 0;
    auto* target = new Target{fd, &output};  // lives as long as the stream, to the process's end
    cookie_io_functions_t functions{};
    functions.write = write_watched;
    output.file = fopencookie(target, "w", functions);
    if (!output.file) {
        delete target;
        return false;
    }
    return true;
}

}  // namespace airplot

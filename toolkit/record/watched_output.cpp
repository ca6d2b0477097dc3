// SPDX-License-Identifier: MIT
#include "toolkit/record/watched_output.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace tilekit {
namespace {

// The process's watched stream; there is one, for the console's rows.
std::atomic<const WatchedOutput*> watched{nullptr};

// Called by the stream with the WatchedOutput that open_watched_output passed as cookie. Short
// writes are continued and interrupted ones repeated until the whole buffer is out.
extern "C" ssize_t write_watched(void* cookie, const char* data, std::size_t size) {
    auto* output = static_cast<WatchedOutput*>(cookie);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(output->fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Later failures leave the first reason in place. A write that returns 0 sets no
            // errno, so ENOSPC stands in for it.
            if (output->error == 0) output->error = n < 0 ? errno : ENOSPC;
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(size);
}

}  // namespace

bool open_watched_output(int fd, WatchedOutput& output) {
    output.fd = fd;
    output.error = 0;
    cookie_io_functions_t functions{};
    functions.write = write_watched;
    output.file = fopencookie(&output, "w", functions);
    // Registered only once the stream exists; a later successful open replaces the earlier one,
    // which stream_descriptor then no longer recognises.
    if (output.file) watched.store(&output);
    return output.file != nullptr;
}

int stream_descriptor(std::FILE* stream) {
    const WatchedOutput* output = watched.load();
    if (output && stream == output->file) return output->fd;
    return fileno(stream);
}

}  // namespace tilekit

// SPDX-License-Identifier: MIT
#include "app/console/console_output.h"

#include <unistd.h>

#include <cerrno>

namespace airplot {
namespace {

// Opens a stdio stream over a descriptor and keeps the errno of its first failed write. The stream
// holds a pointer to the caller's WatchedOutput, which must therefore stay at its address while
// the stream is open.
extern "C" ssize_t write_watched(void* cookie, const char* data, std::size_t size) {
    auto* output = static_cast<WatchedOutput*>(cookie);
    std::size_t done = 0;
    while (done < size) {
        // A write may take only part of the data, so the loop goes on from `done`.
        const ssize_t n = write(output->fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A later failure does not replace the first; a write of 0 bytes sets no errno, so
            // ENOSPC stands for it.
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
    return output.file != nullptr;
}

}  // namespace airplot

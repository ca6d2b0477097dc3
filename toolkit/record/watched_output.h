// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>

namespace tilekit {

// A stream over a descriptor that keeps the reason of its first failed write, which the
// standard library's own streams forget once their buffer is dropped.
struct WatchedOutput {
    std::FILE* file = nullptr;
    int fd = -1;
    int error = 0;  // errno of the first failed write; 0 while every write succeeded
};

// Opens `output` over `fd`; false (and `output.file` null) when the stream cannot be made.
// The stream writes through `output`, which must live as long as it does; it is never closed:
// the rows written through it are flushed at process exit.
bool open_watched_output(int fd, WatchedOutput& output);

// The descriptor `stream` writes to: its own, or the one a watched stream writes through
// (which fileno does not know); -1 for none.
int stream_descriptor(std::FILE* stream);

}  // namespace tilekit

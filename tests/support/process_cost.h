// SPDX-License-Identifier: MIT
#pragma once

// What a running process costs, for the benchmarks that measure programs side by side.

#include <sys/types.h>

namespace testing_support {

// CPU time of every thread of `pid` so far, in seconds; 0 when it cannot be read.
double cpu_seconds(pid_t pid);

// Voluntary context switches of every thread of `pid` so far: each is the process going to
// sleep, so each a wake-up that follows.
double wake_ups(pid_t pid);

}  // namespace testing_support

// SPDX-License-Identifier: MIT
#include "tests/support/process_cost.h"

#include <time.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace testing_support {

// Reads what a process has used from the kernel: CPU time from its per-process clock, and
// voluntary switches by summing the status files of its threads in /proc.
double cpu_seconds(pid_t pid) {
    clockid_t clock;
    timespec t{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return 0.0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wake_ups(pid_t pid) {
    double total = 0;
    // With this error code, a task folder that cannot be opened makes the loop empty, for a total
    // of 0.
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stod(line.substr(std::strlen("voluntary_ctxt_switches:")));
    }
    return total;
}

}  // namespace testing_support

// SPDX-License-Identifier: MIT
#include "toolkit/record/net_counters.h"

#include <cstdint>
#include <cstdio>

namespace tilekit {

// Adds up two columns of a network interface table over its rows and returns both sums as text; a
// file that cannot be opened leaves both at zero.
std::vector<std::string> read_net_counters(const std::string& path) {
    std::uint64_t received = 0;
    std::uint64_t transmitted = 0;
    if (std::FILE* file = std::fopen(path.c_str(), "r")) {
        char line[512];
        // The first two lines are the table's column headings.
        if (std::fgets(line, sizeof line, file) && std::fgets(line, sizeof line, file)) {
            while (std::fgets(line, sizeof line, file)) {
                char name[64];
                unsigned long long n[9];
                // The name stops at the colon, so "eth0:100 ..." with no space still gives n[0] =
                // 100.
                int fields = std::sscanf(
                    line, " %63[^:]: %llu %llu %llu %llu %llu %llu %llu %llu %llu", name, &n[0],
                    &n[1], &n[2], &n[3], &n[4], &n[5], &n[6], &n[7], &n[8]);
                // Ten conversions are the name and nine numbers; a shorter row adds to neither
                // total.
                if (fields != 10) continue;
                received += n[0];     // receive bytes
                transmitted += n[8];  // transmit bytes
            }
        }
        std::fclose(file);
    }
    return {std::to_string(received), std::to_string(transmitted)};
}

}  // namespace tilekit

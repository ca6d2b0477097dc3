// SPDX-License-Identifier: MIT
#include "toolkit/record/net_counters.h"

#include <cstdint>
#include <cstdio>

namespace tilekit {

std::vector<std::string> read_net_counters(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return {"0", "0"};
    std::vector<std::string> counters = read_net_counters(file);
    std::fclose(file);
    return counters;
}

std::vector<std::string> read_net_counters(std::FILE* table) {
    std::uint64_t received = 0;
    std::uint64_t transmitted = 0;
    char line[512];
    // The first two lines are the table's column headings.
    if (std::fgets(line, sizeof line, table) && std::fgets(line, sizeof line, table)) {
        while (std::fgets(line, sizeof line, table)) {
            char name[64];
            unsigned long long n[9];
            int fields =
                std::sscanf(line, " %63[^:]: %llu %llu %llu %llu %llu %llu %llu %llu %llu", name,
                            &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6], &n[7], &n[8]);
            if (fields != 10) continue;
            received += n[0];     // receive bytes
            transmitted += n[8];  // transmit bytes
        }
    }
    return {std::to_string(received), std::to_string(transmitted)};
}

}  // namespace tilekit

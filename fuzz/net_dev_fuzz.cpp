// SPDX-License-Identifier: MIT
// The /proc/net/dev reader on any file: whatever the table holds, two decimal numbers come
// back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/record/net_counters.h"

namespace {

bool is_decimal(const std::string& text) {
    if (text.empty() || text.size() > 20) return false;  // 2^64 - 1 has 20 digits
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return text.size() == 1 || text[0] != '0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string table(reinterpret_cast<const char*>(data), size);
    std::FILE* file = fmemopen(table.data(), table.size(), "r");
    if (!file) return 0;  // an empty table cannot be opened in memory
    const std::vector<std::string> counters = tilekit::read_net_counters(file);
    std::fclose(file);
    if (counters.size() != 2 || !is_decimal(counters[0]) || !is_decimal(counters[1])) std::abort();
    return 0;
}

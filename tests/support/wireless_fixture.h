// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// One interface row of the kernel's wireless table, as the kernel prints it.
struct WirelessRow {
    std::string name;
    int link = 0;
    int level = 0;
};

// The table's two header lines and one line per row.
std::string wireless_table(const std::vector<WirelessRow>& rows);

// Replaces `path` with the table in one rename, so that a reader never sees half of it.
void write_wireless_table(const std::string& path, const std::vector<WirelessRow>& rows);

}  // namespace testing_support

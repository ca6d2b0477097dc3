// SPDX-License-Identifier: MIT
#include "tests/support/wireless_fixture.h"

#include <cstdio>
#include <stdexcept>

#include "tests/support/files.h"

namespace testing_support {

// Builds a wireless table as text from the given rows and puts it in place of a file; with no rows
// the table is just its two header lines.
std::string wireless_table(const std::vector<WirelessRow>& rows) {
    std::string table =
        "Inter-| sta-|   Quality        |   Discarded packets               | Missed | WE\n"
        " face | tus | link level noise |  nwid  crypt   frag  retry   misc | beacon | 22\n";
    for (const WirelessRow& row : rows) {
        char line[256];
        // The name is right-aligned in six columns and dots follow both numbers: wlan0, 54, -56
        // gives " wlan0: 0000   54.  -56.".
        std::snprintf(line, sizeof line,
                      "%6s: 0000   %d.  %d.  -256        0      0      0      0      0        0\n",
                      row.name.c_str(), row.link, row.level);
        table += line;
    }
    return table;
}

void write_wireless_table(const std::string& path, const std::vector<WirelessRow>& rows) {
    const std::string temporary = path + ".new";
    write_file(temporary, wireless_table(rows));
    // Both names share a directory, which lets rename swap the file in one step.
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot rename " + temporary);
}

}  // namespace testing_support

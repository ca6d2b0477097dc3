// SPDX-License-Identifier: MIT
#include "toolkit/record/net_counters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.h"

namespace ts = testing_support;

namespace {

// Checks how a network interface table in the layout of /proc/net/dev is reduced to two decimal
// strings, bytes received and bytes transmitted, summed over the interfaces. Handmade tables are
// written to a temporary file and read back through the function's path argument, which covers odd
// layouts, short lines and large totals. Unreadable paths must give zeros, and the system's own
// table is checked for form only, since its values change.
const std::string headings =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs "
    "drop fifo colls carrier compressed\n";

}  // namespace

TEST(NetCounters, SumsReceivedAndTransmittedBytesOverTheTable) {
    struct Case {
        const char* name;
        std::string table;
        // Received total first, transmitted total second.
        std::vector<std::string> expected;
    };
    // The first number after the colon is bytes received and the ninth bytes transmitted: 100 + 23
    // gives 123 and 7 + 5 gives 12. The first two lines are passed over by position, whatever they
    // hold, so a lone interface line counts as a heading. The last rows need unsigned 64-bit sums:
    // 4294967296 + 4294967295 is 8589934591, and 2^63 would not fit a signed total.
    const Case cases[] = {
        {"two interfaces",
         headings +
             "    lo:     100       1    0    0    0     0          0         0        7       1"
             "    0    0    0     0       0          0\n"
             "  eth0:      23       2    0    0    0     0          0         0        5       2"
             "    0    0    0     0       0          0\n",
         {"123", "12"}},
        {"no space after the colon, last line without line feed",
         headings + "wlan0:4000 5 0 0 0 0 0 0 60 7 0 0 0 0 0 0",
         {"4000", "60"}},
        {"lines with fewer than nine numbers are skipped",
         headings + "  eth0: 100 1 0 0 0 0 0 0 7 1 0 0 0 0 0 0\n"
                    "  eth1: 50 1 0 0 0 0 0 0\n"
                    "  eth2: 9 9 9\n"
                    "garbage without a colon 1 2 3 4 5 6 7 8 9\n"
                    "  eth3: 1 2 three 4 5 6 7 8 9\n"
                    "\n",
         {"100", "7"}},
        {"nine numbers are enough", headings + "  eth0: 1 0 0 0 0 0 0 0 2\n", {"1", "2"}},
        {"headings only", headings, {"0", "0"}},
        {"a single line", "  eth0: 1 0 0 0 0 0 0 0 2 0 0 0 0 0 0 0\n", {"0", "0"}},
        {"empty table", "", {"0", "0"}},
        {"two interface lines stand where the headings should be",
         "  eth0: 1 0 0 0 0 0 0 0 2 0 0 0 0 0 0 0\n  eth1: 1 0 0 0 0 0 0 0 2 0 0 0 0 0 0 0\n"
         "  eth2: 10 0 0 0 0 0 0 0 20 0 0 0 0 0 0 0\n",
         {"10", "20"}},
        {"values above 2^32",
         headings + "  eth0: 4294967296 0 0 0 0 0 0 0 8589934592 0 0 0 0 0 0 0\n"
                    "  eth1: 4294967295 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0\n",
         {"8589934591", "8589934593"}},
        {"64-bit totals",
         headings +
             "  eth0: 18446744073709551615 0 0 0 0 0 0 0 9223372036854775808 0 0 0 0 0 0 0\n",
         {"18446744073709551615", "9223372036854775808"}},
    };
    for (const Case& c : cases) {
        ts::TempDir dir;
        ts::write_file(dir.file("dev"), c.table);
        EXPECT_EQ(tilekit::read_net_counters(dir.file("dev")), c.expected) << c.name;
    }
}

TEST(NetCounters, MissingTableGivesZeros) {
    ts::TempDir dir;
    const std::vector<std::string> zeros = {"0", "0"};
    EXPECT_EQ(tilekit::read_net_counters(dir.file("no-such-file")), zeros);
    EXPECT_EQ(tilekit::read_net_counters(dir.path()), zeros);  // a directory reads as nothing
}

TEST(NetCounters, ReadsTheSystemTable) {
    std::vector<std::string> counters = tilekit::read_net_counters();
    ASSERT_EQ(counters.size(), 2u);
    for (const std::string& value : counters) {
        // Checked separately because the digit search below also finds nothing wrong with an empty
        // string.
        EXPECT_FALSE(value.empty());
        EXPECT_EQ(value.find_first_not_of("0123456789"), std::string::npos) << value;
    }
}

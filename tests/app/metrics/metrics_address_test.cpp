// SPDX-License-Identifier: MIT
// The forms --metrics takes: a bare port on the loopback address, numeric IPv4 and bracketed
// IPv6 addresses, and everything else refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/metrics/metrics_address.h"

namespace {

using airplot::MetricsAddress;

// Feeds a table of argument texts to parse_metrics_address and compares each result with the
// expected address, or with nullopt where the text must be refused. An accepted address then goes
// on through address_text, so the same table pins both the parsed fields and the way they are
// printed.
TEST(MetricsAddress, Forms) {
    struct Case {
        const char* text;
        std::optional<MetricsAddress> address;
        const char* shown;  // address_text of it
    };
    const Case cases[] = {
        {"9100", MetricsAddress{"127.0.0.1", false, 9100}, "127.0.0.1:9100"},
        {"1", MetricsAddress{"127.0.0.1", false, 1}, "127.0.0.1:1"},
        {"65535", MetricsAddress{"127.0.0.1", false, 65535}, "127.0.0.1:65535"},
        {"0.0.0.0:9100", MetricsAddress{"0.0.0.0", false, 9100}, "0.0.0.0:9100"},
        {"192.168.1.20:09100", MetricsAddress{"192.168.1.20", false, 9100}, "192.168.1.20:9100"},
        {"[::]:9100", MetricsAddress{"::", true, 9100}, "[::]:9100"},
        {"[fe80::1]:80", MetricsAddress{"fe80::1", true, 80}, "[fe80::1]:80"},
        {"", std::nullopt, ""},
        {"0", std::nullopt, ""},
        {"65536", std::nullopt, ""},
        {"123456", std::nullopt, ""},
        {"-1", std::nullopt, ""},
        {"+80", std::nullopt, ""},
        {"9100 ", std::nullopt, ""},
        {"0x10", std::nullopt, ""},
        {":9100", std::nullopt, ""},
        {"127.0.0.1:", std::nullopt, ""},
        {"127.0.0.1", std::nullopt, ""},
        {"localhost:9100", std::nullopt, ""},
        {"1.2.3:9100", std::nullopt, ""},
        {"256.1.1.1:9100", std::nullopt, ""},
        {"::1:9100", std::nullopt, ""},  // IPv6 wants its brackets
        {"[::1]9100", std::nullopt, ""},
        {"[127.0.0.1]:9100", std::nullopt, ""},
        {"[]:9100", std::nullopt, ""},
        {"[::1%lo]:9100", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<MetricsAddress> parsed = airplot::parse_metrics_address(c.text);
        // Two empty optionals compare equal and an empty one differs from any address, so this one
        // check covers accepted and refused texts.
        EXPECT_EQ(parsed, c.address);
        if (parsed) {
            EXPECT_EQ(airplot::address_text(*parsed), c.shown);
        }
    }
}

}  // namespace

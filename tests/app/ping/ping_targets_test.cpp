// SPDX-License-Identifier: MIT
// What --ping accepts, and the host's address as the resolver gives it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ping/ping_targets.h"

namespace {

using airplot::PingTargetNames;

// Runs the --ping text through its parser, then resolves the parsed names into targets. The parser
// cases pair each text with either the names it gives or the exact error message, while the
// resolving tests call resolve_ping_targets directly with names they build themselves.
TEST(PingTargets, TheListAsGiven) {
    struct Case {
        const char* text;
        bool ok;
        bool gateway;       // when ok
        const char* host;   // when ok
        const char* error;  // when not
    };
    // Only commas separate targets, so the colons of 2001:db8::1 stay in the host, and gateway may
    // come first or last. Three targets get the message about at most two, even though they also
    // hold two hosts.
    const std::vector<Case> cases = {
        {"gateway", true, true, "", ""},
        {"example.org", true, false, "example.org", ""},
        {"gateway,192.0.2.1", true, true, "192.0.2.1", ""},
        {"2001:db8::1,gateway", true, true, "2001:db8::1", ""},
        {"Gateway", true, false, "Gateway", ""},  // names compare exactly
        {"gateway,,x", false, false, "", "invalid --ping 'gateway,,x' (an empty target)"},
        {",gateway", false, false, "", "invalid --ping ',gateway' (an empty target)"},
        {"gateway,", false, false, "", "invalid --ping 'gateway,' (an empty target)"},
        {"gateway,gateway", false, false, "", "--ping names gateway twice"},
        {"a.example,b.example", false, false, "", "--ping takes one host besides gateway, not two"},
        {"gateway,a.example,b.example", false, false, "",
         "--ping takes at most two targets: gateway and one host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Filled beforehand so that both outcomes show: success must replace both fields, as
        // example.org turns the gateway flag off and gateway alone empties the host, while a
        // failure must leave them as they were.
        PingTargetNames names{true, "untouched"};
        std::string error;
        EXPECT_EQ(airplot::parse_ping_targets(c.text, names, error), c.ok);
        if (c.ok) {
            EXPECT_EQ(names, (PingTargetNames{c.gateway, c.host}));
        } else {
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(names, (PingTargetNames{true, "untouched"}));
        }
    }
}

TEST(PingTargets, LiteralAddressesResolveAsTheyAre) {
    for (const char* literal : {"192.0.2.1", "2001:db8::1"}) {
        SCOPED_TRACE(literal);
        std::vector<airplot::PingTarget> targets;
        std::string error;
        ASSERT_TRUE(airplot::resolve_ping_targets({true, literal}, targets, error)) << error;
        // Stops the test before the indexing below if an entry is absent; the gateway comes first,
        // then the host.
        ASSERT_EQ(targets.size(), 2u);
        EXPECT_EQ(targets[0].role, airplot::PingRole::gateway);
        EXPECT_EQ(targets[0].address, std::nullopt);  // looked up once an interface is read
        EXPECT_EQ(targets[1].role, airplot::PingRole::internet);
        EXPECT_EQ(targets[1].name, literal);
        ASSERT_TRUE(targets[1].address);
        EXPECT_EQ(airplot::address_text(*targets[1].address), literal);
    }
}

TEST(PingTargets, AHostThatDoesNotResolveIsNamed) {
    std::vector<airplot::PingTarget> targets;
    std::string error;
    // The reserved top-level domain: no resolver answers for it (RFC 6761).
    EXPECT_FALSE(airplot::resolve_ping_targets({false, "no-such-host.invalid"}, targets, error));
    // Only the start is compared, because the rest is a reason whose wording can differ between
    // systems. The size check after it makes sure that some reason follows.
    EXPECT_EQ(error.rfind("cannot resolve ping target no-such-host.invalid: ", 0), 0u) << error;
    EXPECT_GT(error.size(),
              std::string("cannot resolve ping target no-such-host.invalid: ").size());
}

}  // namespace

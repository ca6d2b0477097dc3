// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace testing_support {

// The addresses of a PingNetwork.
inline constexpr const char* kProgramAddress = "10.77.0.2";
inline constexpr const char* kGatewayAddress = "10.77.0.1";
inline constexpr const char* kSecondGatewayAddress = "10.77.0.254";
inline constexpr const char* kFarHost = "198.51.100.7";
inline constexpr const char* kFarHost6 = "2001:db8:99::7";

// What a console row's end says of one target ("gw 3.2 ms 0%"): none for "--".
struct RowTarget {
    bool shown = false;
    std::optional<double> rtt_ms;
    std::optional<int> loss_percent;
};
struct RowFigures {
    RowTarget gateway;   // "gw"
    RowTarget internet;  // "net"
};
RowFigures row_figures(const std::string& row);

// Two network namespaces the test makes and removes, named with its process id: the
// program's, whose end of a veth pair is named wlan0 like a WiFi interface (10.77.0.2/24 and
// 2001:db8:77::2/64, default routes through the gateway), and the gateway's, whose end gw0
// answers at 10.77.0.1, 10.77.0.254 and 2001:db8:77::1 and which holds the hosts beyond it
// (198.51.100.7, 2001:db8:99::7) as its own addresses. The gateway's nftables table "airplot"
// has an input chain "input" for the test's rules. Needs root, iproute2 and nft.
class PingNetwork {
  public:
    PingNetwork();
    ~PingNetwork();
    PingNetwork(const PingNetwork&) = delete;
    PingNetwork& operator=(const PingNetwork&) = delete;

    bool ready() const { return why_not_.empty(); }
    const std::string& why_not() const { return why_not_; }

    // A shell command run in the program's or the gateway's namespace.
    ProcessResult in_program(const std::string& shell) const;
    ProcessResult in_gateway(const std::string& shell) const;
    // An nft script (as `nft -f` reads it) run in the gateway's namespace; false when nft
    // refused it (a failure is added to the test).
    bool nft(const std::string& script) const;
    // The packets the gateway's named counter "airplot" table has counted so far; -1: none.
    long counted(const std::string& counter) const;
    // Sets net.ipv4.ping_group_range in the program's namespace (each namespace has its own).
    void set_ping_group_range(const std::string& range) const;

    // `command` run in the program's namespace.
    ProcessSpec in_program_namespace(ProcessSpec command) const;
    // airplot with `args` in the program's namespace, under the wireless table of the
    // directory `proc_net` (with_fake_proc_net), with the table source alone and no theme; as
    // the user nobody when `unprivileged`.
    ProcessSpec airplot(const std::string& proc_net, const std::vector<std::string>& args,
                        bool unprivileged = false) const;

  private:
    std::string program_;
    std::string gateway_;
    std::string why_not_;
};

}  // namespace testing_support

#define REQUIRE_PING_NETWORK(network)                                \
    do {                                                             \
        if (!(network).ready()) GTEST_SKIP() << (network).why_not(); \
    } while (0)

// SPDX-License-Identifier: MIT
#include "tests/support/ping_network.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace testing_support {
namespace {

// Gives tests a private network of two joined namespaces. The constructor builds it with one shell
// script, the methods put `ip netns exec` in front of commands, and the destructor deletes both
// namespaces. why_not_ is empty only after a complete setup, so a test asks ready() before it uses
// the rest. in_program(), in_gateway(), nft() and counted() run their command at once, while
// airplot() and in_program_namespace() return a ProcessSpec for the caller to run. row_figures()
// stands apart and reads figures from a console row.
std::atomic<int> networks_made{0};

// $1 the program's namespace, $2 the gateway's.
const char* const setup_script = R"(
set -e
p=$1 g=$2
ip netns add "$p"
ip netns add "$g"
ip link add wlan0 netns "$p" type veth peer name gw0 netns "$g"
ip -n "$p" link set lo up
ip -n "$p" link set wlan0 up
ip -n "$p" addr add 10.77.0.2/24 dev wlan0
ip -n "$p" addr add 2001:db8:77::2/64 dev wlan0 nodad
ip -n "$p" route add default via 10.77.0.1
ip -n "$p" -6 route add default via 2001:db8:77::1
ip -n "$g" link set lo up
ip -n "$g" link set gw0 up
ip -n "$g" addr add 10.77.0.1/24 dev gw0
ip -n "$g" addr add 10.77.0.254/24 dev gw0
ip -n "$g" addr add 2001:db8:77::1/64 dev gw0 nodad
ip -n "$g" addr add 198.51.100.7/32 dev lo
ip -n "$g" addr add 2001:db8:99::7/128 dev lo
ip netns exec "$g" nft add table inet airplot
ip netns exec "$g" nft add chain inet airplot input '{ type filter hook input priority 0; }'
)";

ProcessResult shell(const std::vector<std::string>& prefix, const std::string& script) {
    ProcessSpec command;
    command.argv = prefix;
    command.argv.insert(command.argv.end(), {"sh", "-c", script});
    command.timeout_seconds = 20;
    return run_process(command);
}

// "LABEL RTT ms LOSS%" after " LABEL " in `row`.
RowTarget row_target(const std::string& row, const std::string& label) {
    RowTarget target;
    // The spaces on both sides keep a label from matching inside a longer word.
    const std::size_t at = row.find(" " + label + " ");
    if (at == std::string::npos) return target;
    char rtt[32] = "", loss[32] = "";
    // For " gw 3.2 ms 0%" the scan starts 4 characters in, two for "gw" and two for the spaces,
    // and yields "3.2" and "0". The widths of 31 leave room for the terminating null.
    if (std::sscanf(row.c_str() + at + label.size() + 2, "%31s ms %31[^%]%%", rtt, loss) != 2)
        return target;
    target.shown = true;
    // A "--" leaves the figure empty with shown already true, which tells it from a target that is
    // not on the row.
    if (std::string(rtt) != "--") target.rtt_ms = std::strtod(rtt, nullptr);
    if (std::string(loss) != "--") target.loss_percent = std::atoi(loss);
    return target;
}

}  // namespace

RowFigures row_figures(const std::string& row) {
    return {row_target(row, "gw"), row_target(row, "net")};
}

PingNetwork::PingNetwork() {
    if (geteuid() != 0) {
        why_not_ = "network namespaces with a veth pair need root (ip netns add)";
        return;
    }
    // The process id separates test programs running side by side, the counter the networks of one
    // program: process 812 makes airplot-ping-812-0, then airplot-ping-812-1.
    const std::string base =
        "airplot-ping-" + std::to_string(getpid()) + "-" + std::to_string(networks_made++);
    // Set before the script runs, because the destructor takes a non-empty program_ as its sign to
    // clean up; a setup that failed halfway is removed too.
    program_ = base + "-p";
    gateway_ = base + "-g";
    ProcessSpec command;
    command.argv = {"sh", "-c", setup_script, "setup", program_, gateway_};
    command.timeout_seconds = 20;
    const ProcessResult made = run_process(command);
    if (made.exit_status != 0)
        why_not_ = "cannot make the test's network namespaces (iproute2 and nftables): " + made.err;
}

PingNetwork::~PingNetwork() {
    if (program_.empty()) return;
    ProcessSpec command;
    // Joined by a semicolon, so the second namespace is deleted even when the first was never
    // made.
    command.argv = {"sh",      "-c",     "ip netns del \"$1\"; ip netns del \"$2\"",
                    "cleanup", program_, gateway_};
    run_process(command);
}

ProcessResult PingNetwork::in_program(const std::string& script) const {
    return shell({"ip", "netns", "exec", program_}, script);
}

ProcessResult PingNetwork::in_gateway(const std::string& script) const {
    return shell({"ip", "netns", "exec", gateway_}, script);
}

bool PingNetwork::nft(const std::string& script) const {
    ProcessSpec command;
    command.argv = {"ip", "netns", "exec", gateway_, "nft", "-f", "-"};
    command.stdin_text = script;
    const ProcessResult done = run_process(command);
    EXPECT_EQ(done.exit_status, 0) << script << done.err;
    return done.exit_status == 0;
}

long PingNetwork::counted(const std::string& counter) const {
    const ProcessResult listed = in_gateway("nft list counter inet airplot " + counter);
    const std::string label = "packets ";
    const std::size_t at = listed.out.find(label);
    if (listed.exit_status != 0 || at == std::string::npos) return -1;
    // strtol stops at the first character that is no digit: "packets 12 bytes 1008" gives 12.
    return std::strtol(listed.out.c_str() + at + label.size(), nullptr, 10);
}

void PingNetwork::set_ping_group_range(const std::string& range) const {
    const ProcessResult set = in_program("sysctl -qw net.ipv4.ping_group_range='" + range + "'");
    EXPECT_EQ(set.exit_status, 0) << set.err;
}

ProcessSpec PingNetwork::in_program_namespace(ProcessSpec command) const {
    command.argv.insert(command.argv.begin(), {"ip", "netns", "exec", program_});
    return command;
}

ProcessSpec PingNetwork::airplot(const std::string& proc_net, const std::vector<std::string>& args,
                                 bool unprivileged) const {
    ProcessSpec command;
    if (unprivileged)
        command.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    command.argv.push_back(airplot_binary());
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    // An entry with no value removes the variable from the inherited environment.
    command.env = {{"TILEKIT_THEME", std::nullopt}, {"AIRPLOT_SOURCE", "table"}};
    command.timeout_seconds = 90;
    // Each wrapper goes in front of the last, so the order at run time is ip netns exec, the
    // mount, setpriv, airplot. Privileges are dropped last because entering the namespace and
    // mounting need them.
    return in_program_namespace(with_fake_proc_net(command, proc_net));
}

}  // namespace testing_support

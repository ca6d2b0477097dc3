// SPDX-License-Identifier: MIT
// `airplot --scan` as a user runs it, on a machine without WiFi: the message and status 1, no
// X server needed, and the option errors. Scans of real radios are the radio rig's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/scan/scan_source.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

namespace ts = testing_support;

bool machine_has_wifi() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/ieee80211", error)) {
        (void)entry;
        return true;
    }
    return false;
}

ts::ProcessResult run(std::vector<std::string> args) {
    ts::ProcessSpec command;
    command.argv = {ts::airplot_binary()};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    return ts::run_process(command);
}

TEST(ScanCommand, WithoutWifiSaysSoWithStatusOne) {
    if (machine_has_wifi()) GTEST_SKIP() << "this machine has WiFi radios; the rig covers them";
    const ts::ProcessResult result = run({"--scan"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, std::string(airplot::no_scan_interface_message) + "\n");
    EXPECT_EQ(result.err, "");
    // With a readings file the scan file is opened (and made) first, the readings file left.
    ts::TempDir dir;
    const ts::ProcessResult logged =
        run({"--scan", "--place", "hall", "--readings", dir.file("survey.csv")});
    EXPECT_EQ(logged.exit_status, 1);
    EXPECT_EQ(ts::read_file(dir.file("survey.csv.scan.csv")),
              "timestamp,place,bssid,ssid,freq_mhz,channel,band_ghz,signal_dbm,security,"
              "associated\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("survey.csv")));
}

TEST(ScanCommand, OptionErrors) {
    const ts::ProcessResult screenshot = run({"--screenshot", "/tmp/x.png", "--scan"});
    EXPECT_EQ(screenshot.exit_status, 2);
    EXPECT_EQ(screenshot.err.rfind("error: --screenshot needs a window (not with --scan)\n", 0),
              0u);
    ts::TempDir dir;
    ts::write_file(dir.file("survey.csv.scan.csv"), "something,else\n");
    const ts::ProcessResult foreign = run({"--scan", "--readings", dir.file("survey.csv")});
    EXPECT_EQ(foreign.exit_status, 2);
    EXPECT_NE(foreign.err.find("error: scan file " + dir.file("survey.csv.scan.csv")),
              std::string::npos)
        << foreign.err;
}

}  // namespace

// SPDX-License-Identifier: MIT
// What a console run says on standard error as a surveyor reads it: a reminder every 10 s while
// no interface has been found, and one closing line that says what a timed run measured.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/wireless_fixture.h"

namespace ts = testing_support;

namespace {

ts::ProcessSpec console(const ts::TempDir& dir, const std::vector<std::string>& args) {
    ts::ProcessSpec command;
    command.argv = {ts::airplot_binary(), "--console"};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.env = {{"AIRPLOT_SOURCE", "table"}};
    command.timeout_seconds = 60;
    return ts::with_fake_proc_net(command, dir.path());
}

// A dead room for eleven seconds: the no-interface message once on standard output, the
// reminder at 10 s and the closing line on standard error, the gaps counted.
TEST(ConsoleLines, ADeadRoomIsRemindedAndSummedUp) {
    REQUIRE_FAKE_PROC_NET();
    ts::TempDir dir;  // no wireless table
    const ts::ProcessResult r =
        ts::run_process(console(dir, {"--duration", "10.5", "--place", "attic"}));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "airplot: no WiFi interface found (no rows in /proc/net/wireless)\n");
    // One gap a second from the first: 0 to 10 (the last may just miss the end).
    const std::string reminder = "airplot: still no WiFi interface (10 s)\n";
    EXPECT_TRUE(r.err == reminder + "airplot: attic: 0 readings, 11 gaps, median -\n" ||
                r.err == reminder + "airplot: attic: 0 readings, 10 gaps, median -\n")
        << r.err;
}

// A run with readings, ended early by a signal, still says what it measured; its place is the
// interface's name when --place is not given.
TEST(ConsoleLines, ATimedRunEndedBySignalStillSumsUp) {
    REQUIRE_FAKE_PROC_NET();
    ts::TempDir dir;
    ts::write_wireless_table(dir.file("wireless"), {{"wlan0", 54, -56}});
    ts::RunningProcess run(console(dir, {"--duration", "60"}));
    ASSERT_TRUE(run.wait_for_out("[1] wlan0", 20));
    run.send_signal(SIGTERM);
    const ts::ProcessResult r = run.finish(20);
    EXPECT_EQ(r.exit_status, 0);
    const std::size_t rows = ts::count_of(r.out, "] wlan0 ");
    EXPECT_EQ(r.err,
              "airplot: wlan0: " + std::to_string(rows) + " readings, 0 gaps, median -56 dBm\n");

    // Without --duration the run ends as it always did, with nothing on standard error.
    ts::RunningProcess endless(console(dir, {}));
    ASSERT_TRUE(endless.wait_for_out("[0] wlan0", 20));
    endless.send_signal(SIGTERM);
    EXPECT_EQ(endless.finish(20).err, "");
}

}  // namespace

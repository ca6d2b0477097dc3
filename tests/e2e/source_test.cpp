// SPDX-License-Identifier: MIT
// Where the program takes its readings from, as a user sets it: AIRPLOT_SOURCE's values, the
// wireless table first, and nl80211 (no wireless driver here: it reports nothing, quickly).
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/wireless_fixture.h"

namespace ts = testing_support;

namespace {

const std::string kNoInterface =
    "airplot: no WiFi interface found (no rows in /proc/net/wireless)\n";
const std::string kNoneAssociated =
    "airplot: no WiFi interface found (none associated, asked nl80211)\n";

// A short console run under a faked /proc/net (with a table when `rows` is given).
ts::ProcessResult console_run(const std::optional<std::string>& source,
                              const std::optional<std::vector<ts::WirelessRow>>& rows) {
    ts::TempDir dir;
    if (rows) ts::write_wireless_table(dir.file("wireless"), *rows);
    ts::ProcessSpec command;
    command.argv = {ts::airplot_binary(), "--console", "--duration", "1.5"};
    command.env = {{"AIRPLOT_SOURCE", source}};
    command.timeout_seconds = 30;
    return ts::run_process(ts::with_fake_proc_net(command, dir.path()));
}

TEST(Source, TheTableWhereItListsTheInterface) {
    REQUIRE_FAKE_PROC_NET();
    for (const std::optional<std::string>& source :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("auto"), std::optional<std::string>("table")}) {
        SCOPED_TRACE(source.value_or("(unset)"));
        const ts::ProcessResult r = console_run(source, {{{"wlan0", 54, -56}}});
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.out.rfind("[0] wlan0     -56 dBm good      link  77% ", 0), 0u) << r.out;
        // Only the run's closing line, with as many readings as rows.
        EXPECT_EQ(r.err, "airplot: wlan0: " + std::to_string(ts::count_of(r.out, "] wlan0 ")) +
                             " readings, 0 gaps, median -56 dBm\n");
    }
}

TEST(Source, Nl80211AloneIgnoresTheTable) {
    REQUIRE_FAKE_PROC_NET();
    // This machine has no wireless driver: nl80211 has nothing, says so naming itself, and says
    // nothing more.
    const auto start = std::chrono::steady_clock::now();
    const ts::ProcessResult r = console_run("nl80211", {{{"wlan0", 54, -56}}});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, kNoneAssociated);
    EXPECT_TRUE(r.err.starts_with("airplot: airplot: 0 readings, ")) << r.err;
}

TEST(Source, WithoutATableTheProgramBehavesAsBefore) {
    REQUIRE_FAKE_PROC_NET();
    for (const char* source : {"auto", "table"}) {
        SCOPED_TRACE(source);
        const ts::ProcessResult r = console_run(std::string(source), std::nullopt);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.out, kNoInterface);
        EXPECT_TRUE(r.err.starts_with("airplot: airplot: 0 readings, ")) << r.err;
    }
}

TEST(Source, AnUnknownValueIsRefusedAtStartUp) {
    ts::ProcessSpec command;
    command.argv = {ts::airplot_binary(), "--console"};
    command.env = {{"AIRPLOT_SOURCE", "iwconfig"}};
    ts::ProcessResult r = ts::run_process(command);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: invalid AIRPLOT_SOURCE 'iwconfig' (want auto|table|nl80211)\n");

    // The self-test and the report touch no source, so the variable does not matter to them.
    command.argv = {ts::airplot_binary(), "--selftest"};
    r = ts::run_process(command);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_NE(r.out.find("selftest: ok (5 mock samples)"), std::string::npos);
    command.argv = {ts::airplot_binary(), "--report",
                    ts::fixture_dir() + "/survey/three_rooms.csv"};
    r = ts::run_process(command);
    EXPECT_EQ(r.exit_status, 0);
}

}  // namespace

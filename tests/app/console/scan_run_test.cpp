// SPDX-License-Identifier: MIT
// `--scan` driven with a constructed source and a simulated clock: what it prints, how often
// it repeats, its exit status and the scan file.
#include "app/console/scan_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/scan/scan_test_networks.h"
#include "tests/support/files.h"
#include "tests/support/output_capture.h"

namespace {

namespace ts = testing_support;
using airplot::ScanRequest;
using airplot::ScanResult;
using airplot::ScanStatus;

// Answers each scan with the next status of its script (the last one again when it runs out).
class ScriptedScans final : public airplot::ScanSource {
  public:
    // Must hold at least one status, since scan() takes size() - 1 as the last index.
    std::vector<ScanStatus> script = {ScanStatus::done};
    // Serves both as the answer of fresh_allowed() and as the mark on the results.
    bool fresh = true;
    std::vector<double> scanned_at;
    std::vector<ScanRequest> requests;
    // Borrowed from the fixture. While it is null, no times are recorded and each scan gets the
    // first status.
    double* now = nullptr;

    ScanStatus scan(std::string_view, ScanRequest request, ScanResult& result,
                    std::string& error) override {
        requests.push_back(request);
        if (now) scanned_at.push_back(*now);
        // scanned_at already includes this scan, hence the 1 taken off. With the script failed,
        // done the first scan has size 1 and index 0, the second index 1, and a third is held at
        // 1.
        const std::size_t i = std::min(scanned_at.size() - (now ? 1 : 0), script.size() - 1);
        const ScanStatus status = script[i];
        if (status == ScanStatus::failed) error = "scan on wlan0 failed: Network is down";
        if (status != ScanStatus::done) return status;
        result.interface = "wlan0";
        // The weaker network comes first, so the tests that expect "home" on top prove that the
        // code sorts.
        result.networks = {scan_testing::network("neighbour", 2412, -61),
                           scan_testing::network("home", 2437, -45, true)};
        result.fresh = fresh;
        return ScanStatus::done;
    }
    bool fresh_allowed() override { return fresh; }
};

// Wires the plan to the scripted source, two captures and a clock that moves only when the code
// waits, so a run of 60 s takes no real time. The plan's pointers and lambdas refer to this
// object's members.
struct ScanRunTest : ::testing::Test {
    ScriptedScans source;
    ts::OutputCapture out;
    ts::OutputCapture err;
    double now = 100.0;
    airplot::ScanPlan plan;

    ScanRunTest() {
        source.now = &now;
        plan.source = &source;
        plan.out = out.file();
        plan.err = err.file();
        plan.clock = [this] { return now; };
        // In milliseconds since 1970, this is the 2026-12-25T11:00:00.000Z expected in the scan
        // file.
        plan.wall_clock = [] { return std::int64_t{1798196400000}; };
        // Moves the clock by at least a millisecond, so a loop that waits 0 s still makes progress
        // and ends.
        plan.wait = [this](double seconds) { now += std::max(seconds, 0.001); };
        plan.stop_requested = [] { return false; };
    }
};

TEST_F(ScanRunTest, OneFreshScanPrintsTableSummaryAndAdvice) {
    EXPECT_EQ(airplot::run_scan(plan), 0);
    const std::string text = out.take();
    EXPECT_EQ(text.find("  ssid"), 0u);
    EXPECT_NE(text.find("* home"), std::string::npos);
    EXPECT_LT(text.find("* home"), text.find("  neighbour"));
    EXPECT_NE(text.find("band  channel"), std::string::npos);
    EXPECT_EQ(text.find("scan: cached"), std::string::npos);
    EXPECT_NE(text.find("advice: 2.4 GHz: channel 6 (free); 5 GHz: channels 36-48 (free)\n"),
              std::string::npos);
    EXPECT_EQ(source.requests, std::vector<ScanRequest>{ScanRequest::fresh});
    EXPECT_EQ(err.take(), "");
}

TEST_F(ScanRunTest, CachedResultsSayWhy) {
    source.fresh = false;
    EXPECT_EQ(airplot::run_scan(plan), 0);
    EXPECT_NE(out.take().find("scan: cached results from 0 s ago (a fresh scan needs "
                              "CAP_NET_ADMIN)\nadvice: "),
              std::string::npos);
}

// From 100 a run of 12 s ends at 112: scans at 100, 105 and 110 fit, one at 115 does not. The
// bounds leave room for the millisecond step of the simulated wait.
TEST_F(ScanRunTest, DurationRepeatsEveryFiveSeconds) {
    plan.duration_seconds = 12.0;
    EXPECT_EQ(airplot::run_scan(plan), 0);
    ASSERT_EQ(source.scanned_at.size(), 3u);
    EXPECT_DOUBLE_EQ(source.scanned_at[0], 100.0);
    EXPECT_GE(source.scanned_at[1], 105.0);
    EXPECT_LT(source.scanned_at[1], 105.01);
    EXPECT_GE(source.scanned_at[2], 110.0);
    EXPECT_EQ(ts::count_of(out.take(), "advice:"), 3u);
}

// A missing interface ends the run after one scan despite the 30 s, and its message goes to the
// normal output.
TEST_F(ScanRunTest, NoInterfaceIsAMessageAndStatusOne) {
    source.script = {ScanStatus::no_interface};
    plan.duration_seconds = 30.0;
    EXPECT_EQ(airplot::run_scan(plan), 1);
    EXPECT_EQ(out.take(), std::string(airplot::no_scan_interface_message) + "\n");
    EXPECT_EQ(source.scanned_at.size(), 1u);
}

// The 6 s leave room for a second scan at 105. It succeeds and prints its advice, but the exit
// status still reports the first failure.
TEST_F(ScanRunTest, FailedScanIsAnErrorAndStatusOneButLaterScansGoOn) {
    source.script = {ScanStatus::failed, ScanStatus::done};
    plan.duration_seconds = 6.0;
    EXPECT_EQ(airplot::run_scan(plan), 1);
    EXPECT_EQ(err.take(), "error: scan on wlan0 failed: Network is down\n");
    EXPECT_EQ(source.scanned_at.size(), 2u);
    EXPECT_NE(out.take().find("advice:"), std::string::npos);
}

TEST_F(ScanRunTest, StopRequestEndsTheRepeats) {
    plan.duration_seconds = 60.0;
    // Turns true between the first scan at 100 and the second one due at 105.
    plan.stop_requested = [this] { return now > 103.0; };
    EXPECT_EQ(airplot::run_scan(plan), 0);
    EXPECT_EQ(source.scanned_at.size(), 1u);
}

TEST_F(ScanRunTest, ScanFileGetsEveryNetworkStrongestFirst) {
    ts::TempDir dir;
    airplot::ScanLog log;
    std::string error;
    const std::string path = airplot::scan_file_path(dir.file("survey.csv"));
    ASSERT_TRUE(airplot::open_scan_log(log, path, "kitchen", error)) << error;
    plan.log = &log;
    EXPECT_EQ(airplot::run_scan(plan), 0);
    // Closing writes out rows still in a buffer, so it must come before the file is read.
    tilekit::close_csv_file(log.file);
    const std::string text = ts::read_file(path);
    EXPECT_EQ(text.substr(0, text.find('\n')), airplot::scan_file_header);
    const std::vector<std::string> rows = ts::lines_of(text);
    // The header and one row for each of the two networks.
    ASSERT_EQ(rows.size(), 3u);
    // 32 characters are the 24 of the time, a comma and the 7 of "kitchen".
    EXPECT_EQ(rows[1].substr(0, 32), "2026-12-25T11:00:00.000Z,kitchen");
    EXPECT_NE(rows[1].find(",home,2437,6,2.4,-45,WPA2,yes"), std::string::npos);
    EXPECT_NE(rows[2].find(",neighbour,2412,1,2.4,-61,WPA2,no"), std::string::npos);
}

}  // namespace

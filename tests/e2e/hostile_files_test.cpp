// SPDX-License-Identifier: MIT
// The files a survey writes and the reports it reads, against the real program where they work
// against it: a block device from a loop device, another user's link in a sticky folder, two
// runs on one file while one meets its file size limit, a folder removed during the run,
// folders that cannot be made, and reports of files with huge numbers and terminal escapes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/survey/readings_log.h"
#include "app/survey/scan_log.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/x_helpers.h"

namespace ts = testing_support;
namespace fs = std::filesystem;

namespace {

using testing_support::lines_of;

const std::string kReadingsHeader = airplot::readings_header;
const std::string kLogHeader = "timestamp,app,event,rx_bytes,tx_bytes";
// Another user than root: the one every Debian system has.
const char* const kOtherUser = "nobody";

// The program with `args`; without a wireless table here, every second is a gap row.
ts::ProcessSpec airplot(const std::vector<std::string>& args) {
    ts::ProcessSpec command;
    command.argv = {ts::airplot_binary()};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.env = {{"TILEKIT_THEME", std::nullopt}, {"AIRPLOT_SOURCE", "table"}};
    command.timeout_seconds = 30;
    return command;
}

ts::ProcessResult run(const std::vector<std::string>& argv) {
    ts::ProcessSpec command;
    command.argv = argv;
    command.timeout_seconds = 30;
    return ts::run_process(command);
}

// `command` run as `user` (runuser, as root).
ts::ProcessSpec as_user(const std::string& user, ts::ProcessSpec command) {
    command.argv.insert(command.argv.begin(), {"runuser", "-u", user, "--"});
    return command;
}

// The fields of a row without quotes, as the program writes a gap or a plain reading.
std::vector<std::string> fields_of(const std::string& row) {
    std::vector<std::string> fields(1);
    for (const char c : row) {
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

bool can_be(const std::string& user) {
    return geteuid() == 0 && run({"runuser", "-u", user, "--", "true"}).exit_status == 0;
}

// A loop device over a small file of a known pattern, detached again at the end.
class LoopDevice {
  public:
    explicit LoopDevice(const ts::TempDir& dir) : backing_(dir.file("disk.img")) {
        ts::write_file(backing_, pattern());
        const ts::ProcessResult attached = run({"losetup", "--find", "--show", backing_});
        if (attached.exit_status == 0 && !attached.out.empty())
            device_ = attached.out.substr(0, attached.out.find('\n'));
        why_not_ = attached.err;
    }
    ~LoopDevice() {
        if (!device_.empty()) run({"losetup", "--detach", device_});
    }
    const std::string& device() const { return device_; }
    const std::string& why_not() const { return why_not_; }
    bool untouched() const { return ts::read_file(backing_) == pattern(); }

  private:
    static std::string pattern() {
        std::string bytes;
        for (int i = 0; i < 64 * 1024; ++i) bytes += static_cast<char>('a' + i % 26);
        return bytes;
    }
    std::string backing_;
    std::string device_;
    std::string why_not_;
};

// Before, the header and the rows went to offset 0 of the device, with status 0 and no word.
TEST(OutputFiles, ABlockDeviceIsRefusedDirectlyAndThroughALink) {
    ts::TempDir dir;
    LoopDevice loop(dir);
    if (loop.device().empty())
        GTEST_SKIP() << "cannot attach a loop device here (needs root and /dev/loop-control): "
                     << loop.why_not();
    const std::string link = dir.file("readings.csv");
    fs::create_symlink(loop.device(), link);
    struct Case {
        const char* option;
        const char* label;
    } cases[] = {{"--readings", "readings file"}, {"--logging", "logging file"}};
    for (const Case& c : cases) {
        for (const std::string& path : {loop.device(), link}) {
            SCOPED_TRACE(std::string(c.option) + " " + path);
            const ts::ProcessResult result =
                ts::run_process(airplot({"--console", "--duration", "1", c.option, path}));
            EXPECT_EQ(result.exit_status, 2);
            EXPECT_EQ(result.err, "error: cannot open " + std::string(c.label) + " " + path +
                                      ": a block device, not a " + c.label + "\n");
        }
    }
    EXPECT_TRUE(loop.untouched());
}

// Before, root created or wrote whatever another user's link in /tmp led to. The sticky
// folder here is a world-writable folder of the test's own, as /tmp is, whatever the
// fs.protected_symlinks sysctl says.
TEST(OutputFiles, AnotherUsersLinkInAStickyFolderIsNotFollowed) {
    if (!can_be(kOtherUser)) GTEST_SKIP() << "needs root and a user '" << kOtherUser << "'";
    ts::TempDir dir;
    chmod(dir.path().c_str(), 0755);
    const std::string shared = dir.file("tmp");
    const std::string private_folder = dir.file("root-only");
    fs::create_directory(shared);
    chmod(shared.c_str(), 01777);
    fs::create_directory(private_folder);
    chmod(private_folder.c_str(), 0700);
    const std::string empty_file = dir.file("root-owned-empty");
    ts::write_file(empty_file, "");
    struct Case {
        const char* what;
        std::string target;
    } cases[] = {
        {"a file that a root-only folder would get", private_folder + "/created.csv"},
        {"a root-owned empty file", empty_file},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string link = shared + "/survey" + std::to_string(n++) + ".csv";
        ts::ProcessSpec make_link;
        make_link.argv = {"ln", "-s", c.target, link};
        ASSERT_EQ(ts::run_process(as_user(kOtherUser, make_link)).exit_status, 0);
        for (const char* option : {"--readings", "--logging"}) {
            const ts::ProcessResult result =
                ts::run_process(airplot({"--console", "--duration", "1", option, link}));
            EXPECT_EQ(result.exit_status, 2) << option;
            EXPECT_EQ(result.err, "error: refusing to follow " + link +
                                      ": a symlink owned by another user in a sticky folder\n");
        }
    }
    EXPECT_FALSE(fs::exists(private_folder + "/created.csv"));
    EXPECT_EQ(ts::read_file(empty_file), "");

    // The same link of root's own is followed: the rule is about whose link it is.
    const std::string own = shared + "/own.csv";
    fs::create_symlink(empty_file, own);
    const ts::ProcessResult followed =
        ts::run_process(airplot({"--console", "--duration", "0.5", "--readings", own}));
    EXPECT_EQ(followed.exit_status, 0) << followed.err;
    EXPECT_EQ(lines_of(ts::read_file(empty_file)).front(), kReadingsHeader);
}

// Before, a run whose write failed cut the file back to the length it saw before, which could
// remove rows another run had appended in between. Now what it wrote stays, and the other run
// ends that part line before its own rows.
TEST(OutputFiles, ARunAtItsFileSizeLimitCutsNothingAnotherRunWrote) {
    ts::TempDir dir;
    const std::string readings = dir.file("readings.csv");
    ts::write_file(readings, kReadingsHeader + "\n");
    const std::size_t room = kReadingsHeader.size() + 1 + 30;  // 30 bytes of a row
    ts::ProcessSpec limited =
        airplot({"--console", "--duration", "2", "--place", "A", "--readings", readings});
    limited.argv.insert(limited.argv.begin(), {"prlimit", "--fsize=" + std::to_string(room), "--"});
    ts::RunningProcess first(limited);
    ASSERT_TRUE(first.wait_for_err("error: cannot write readings file", 20)) << first.err();
    const ts::ProcessResult second = ts::run_process(
        airplot({"--console", "--duration", "2.5", "--place", "B", "--readings", readings}));
    const ts::ProcessResult limited_end = first.finish(20);
    EXPECT_EQ(limited_end.exit_status, 1);
    // The error, then the run's closing line.
    EXPECT_TRUE(limited_end.err.starts_with("error: cannot write readings file " + readings + ": " +
                                            std::strerror(EFBIG) + "\nairplot: A: "))
        << limited_end.err;
    EXPECT_EQ(second.exit_status, 0) << second.err;

    const std::vector<std::string> lines = lines_of(ts::read_file(readings));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], kReadingsHeader);
    EXPECT_EQ(lines[1].size(), 30u) << "the limited run's part row, as far as it went";
    // Every row of the second run, numbered without a hole.
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::vector<std::string> fields = fields_of(lines[i]);
        ASSERT_EQ(fields.size(), airplot::readings_columns) << lines[i];
        EXPECT_EQ(fields[1], "B");
        EXPECT_EQ(fields[3], std::to_string(i - 2));
    }
    const ts::ProcessResult report = ts::run_process(airplot({"--report", readings}));
    EXPECT_EQ(report.exit_status, 0) << report.err;
    EXPECT_EQ(report.err, "report: 1 malformed row(s) skipped (first: row 2, " +
                              std::to_string(fields_of(lines[1]).size()) +
                              " fields where the header has 28)\n");
}

// Before, the run went on writing into the deleted file, with status 0 and no word.
TEST(OutputFiles, AReadingsFolderRemovedDuringTheRunEndsIt) {
    ts::TempDir dir;
    const std::string readings = dir.file("survey/readings.csv");
    ts::RunningProcess process(airplot({"--console", "--readings", readings}));
    ASSERT_TRUE(ts::eventually([&] { return lines_of(ts::read_file(readings)).size() >= 2; }, 20))
        << process.err();
    fs::remove_all(dir.file("survey"));
    const ts::ProcessResult result = process.finish(10);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "error: readings file " + readings + " was removed\n");
    EXPECT_FALSE(fs::exists(dir.file("survey")));
}

// Before, a folder that could not be made was "No such file or directory", and a folder the
// path only passed through was made.
TEST(OutputFiles, FoldersThatCannotBeMadeSayWhyAndThosePassedThroughAreNotMade) {
    ts::TempDir dir;
    const ts::ProcessResult through = ts::run_process(
        airplot({"--console", "--duration", "0.5", "--readings", dir.file("dots/x/../y/r.csv")}));
    EXPECT_EQ(through.exit_status, 0) << through.err;
    EXPECT_TRUE(fs::is_regular_file(dir.file("dots/y/r.csv")));
    EXPECT_FALSE(fs::exists(dir.file("dots/x")));

    if (!can_be(kOtherUser)) GTEST_SKIP() << "needs root and a user '" << kOtherUser << "'";
    chmod(dir.path().c_str(), 0755);  // root's folder: the other user may look, not write
    const std::string denied = dir.file("sub/r.csv");
    const ts::ProcessResult result = ts::run_process(
        as_user(kOtherUser, airplot({"--console", "--duration", "0.5", "--readings", denied})));
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err, "error: cannot open readings file " + denied +
                              ": cannot create directory " + dir.file("sub") +
                              ": Permission denied\n");

    // A read-only file system, in a mount namespace of the test's own.
    fs::create_directory(dir.file("ro"));
    const std::string on_ro = dir.file("ro/sub/r.csv");
    ts::ProcessSpec read_only = airplot({"--console", "--duration", "0.5", "--readings", on_ro});
    read_only.argv.insert(read_only.argv.begin(),
                          {"unshare", "-m", "sh", "-c",
                           "mount -t tmpfs -o ro tmpfs \"$0\" && exec \"$@\"", dir.file("ro")});
    const ts::ProcessResult ro = ts::run_process(read_only);
    if (ro.err.rfind("error: ", 0) != 0)
        GTEST_SKIP() << "cannot mount a read-only tmpfs here: " << ro.err;
    EXPECT_EQ(ro.exit_status, 2);
    EXPECT_EQ(ro.err, "error: cannot open readings file " + on_ro + ": cannot create directory " +
                          dir.file("ro/sub") + ": Read-only file system\n");
}

std::string link_row(const std::string& place, int sample, const std::string& bssid,
                     const std::string& ssid, const std::string& packets) {
    return "2026-12-22T09:15:02.481Z," + place + ",wlan0," + std::to_string(sample) +
           ",-50,77,excellent," + bssid + ",2412,54.0," + ssid + ",1,2.4,20,,,,," + packets + "," +
           packets + ",,,,,,,,\n";
}

// The reports of the files the issue found: each a message that says why, or a table that is
// safe on a terminal.
TEST(ReportFiles, HugeCountsTenColumnRowsAndAnEmptyFileSayWhy) {
    ts::TempDir dir;
    struct Case {
        const char* what;
        std::string content;
        std::string err;
    } cases[] = {
        // Before, UBSan's signed integer overflow, and "retries 0.0" in the Release build.
        {"counts of 2^63 - 1",
         kReadingsHeader + "\n" +
             link_row("hall", 0, "02:00:00:00:00:0a", "home", "9223372036854775807") +
             link_row("hall", 1, "02:00:00:00:00:0a", "home", "9223372036854775807") +
             link_row("hall", 2, "02:00:00:00:00:0a", "home", "9223372036854775807"),
         "report: 3 malformed row(s) skipped (first: row 2, tx_packets 9223372036854775807 "
         "outside 0..4294967295)\n"},
        // Before, an empty table, "10 malformed row(s) skipped" and status 0.
        {"ten fields under the newer header",
         kReadingsHeader + "\n" +
             [] {
                 std::string rows;
                 for (int i = 0; i < 10; ++i)
                     rows += "2026-12-22T09:15:02.481Z,hall,wlan0," + std::to_string(i) +
                             ",-56,77,good,,,\n";
                 return rows;
             }(),
         "report: 10 malformed row(s) skipped (first: row 2, 10 fields where the header has "
         "28)\n"},
        {"an empty file", "", "error: readings file @ is empty\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("r.csv");
        ts::write_file(path, c.content);
        const ts::ProcessResult result = ts::run_process(airplot({"--report", path}));
        EXPECT_EQ(result.exit_status, 2);
        std::string err = c.err;
        if (err.find('@') != std::string::npos) err.replace(err.find('@'), 1, path);
        EXPECT_EQ(result.err, err);
        EXPECT_EQ(result.out, "");
    }
}

// Before, ESC[2J in a BSSID reached the terminal, and the scan part printed places and SSIDs
// raw: ESC, an OSC title sequence, C1 CSI, invalid UTF-8.
TEST(ReportFiles, TerminalEscapesNeverReachTheTerminal) {
    ts::TempDir dir;
    const std::string readings = dir.file("r.csv");
    const std::string hostile =
        "\x1b]0;owned\x07\xc2\x9b"
        "2J\xff";
    ts::write_file(readings,
                   kReadingsHeader + "\n" + link_row("hall", 0, "\x1b[2J", "home", "1") +
                       link_row("hall", 1, "02:00:00:00:00:0a", "\"" + hostile + "\"", "1") +
                       link_row(hostile, 2, "02:00:00:00:00:0b", "home", "1"));
    ts::write_file(airplot::scan_file_path(readings),
                   std::string(airplot::scan_file_header) + "\n" + "2026-12-22T09:15:02.481Z,\"" +
                       hostile + "\",02:00:00:00:00:0b,home,2412,1,2.4,-40,WPA2,yes\n" +
                       "2026-12-22T09:15:02.481Z,\"" + hostile + "\",02:00:00:00:00:0c,\"" +
                       hostile + "\",2412,1,2.4,-60,WPA2,no\n");
    const ts::ProcessResult result = ts::run_process(airplot({"--report", readings}));
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err,
              "report: 1 malformed row(s) skipped (first: row 2, bssid '\\x1b[2J' is not six hex "
              "pairs)\n");
    for (const char* raw : {"\x1b", "\x07", "\xc2\x9b", "\xff"})
        EXPECT_EQ(result.out.find(raw), std::string::npos) << result.out;
    const std::string shown = "\\x1b]0;owned\\x07\\xc2\\x9b2J\\xff";
    // The access point's SSID, cut to its 16 characters without splitting an escape.
    EXPECT_NE(result.out.find("02:00:00:00:00:0a  \\x1b]0;owned\\x07 "), std::string::npos)
        << result.out;
    // The scan part: the place cut to 16 characters, the SSID whole.
    EXPECT_NE(result.out.find("\n\\x1b]0;owned\\x07 1 (2.4)   " + shown + " -60 dBm\n"),
              std::string::npos)
        << result.out;
}

// Before, the values were echoed raw: ESC reached the terminal.
TEST(EnvironmentValues, ValuesThatAreRefusedAreEchoedEscaped) {
    const std::string value = "\x1b[2Jnord\xc2\x9b";
    const std::string shown = "\\x1b[2Jnord\\xc2\\x9b";
    struct Case {
        const char* variable;
        std::string first_line;
    } cases[] = {
        {"AIRPLOT_SOURCE",
         "error: invalid AIRPLOT_SOURCE '" + shown + "' (want auto|table|nl80211)"},
        {"TILEKIT_THEME", "error: unknown theme '" + shown + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        ts::ProcessSpec command = airplot({"--console", "--duration", "0.5"});
        command.env.push_back({c.variable, value});
        const ts::ProcessResult result = ts::run_process(command);
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_EQ(lines_of(result.err).front(), c.first_line);
        EXPECT_EQ(result.err.find('\x1b'), std::string::npos);
    }
}

}  // namespace

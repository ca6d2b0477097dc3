// SPDX-License-Identifier: MIT
// Console rows as a terminal shows them: under tmux at 80 columns every row stays on its line,
// its sparkline cut to the newest readings that fit, while the same run into a pipe writes every
// row whole.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/core/console_rows.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/wireless_fixture.h"

namespace ts = testing_support;

namespace {

using testing_support::count_of;
using testing_support::lines_of;

// A USB adapter's name as udev gives it: as long as interface names get.
const std::vector<ts::WirelessRow> kTable = {{"wlx00c0ca9a3f21", 54, -56}};
const char* const kGlyph = "▅";  // -56 dBm
constexpr int kSeconds = 11;

std::string shell_quoted(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& arg : argv) {
        if (!text.empty()) text += ' ';
        text += '\'';
        for (char c : arg) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
        text += '\'';
    }
    return text;
}

ts::ProcessSpec console_run(const ts::TempDir& dir) {
    ts::ProcessSpec command;
    command.argv = {ts::airplot_binary(), "--console", "--duration", std::to_string(kSeconds)};
    command.env = {{"AIRPLOT_SOURCE", "table"}, {"COLUMNS", "40"}};
    command.timeout_seconds = 60;
    return ts::with_fake_proc_net(command, dir.path());
}

// A tmux server of its own, on a socket no one else uses.
class Tmux {
  public:
    explicit Tmux(const ts::TempDir& dir) : socket_(dir.file("tmux.socket")) {}
    ~Tmux() { run({"kill-server"}); }
    ts::ProcessResult run(const std::vector<std::string>& args) const {
        ts::ProcessSpec command;
        command.argv = {"tmux", "-S", socket_, "-f", "/dev/null"};
        command.argv.insert(command.argv.end(), args.begin(), args.end());
        command.env = {{"TMUX", std::nullopt}};
        command.timeout_seconds = 20;
        return ts::run_process(command);
    }

  private:
    std::string socket_;
};

bool tmux_available() {
    ts::ProcessSpec probe;
    probe.argv = {"tmux", "-V"};
    return ts::run_process(probe).exit_status == 0;
}

// "[n] ", how row n begins.
std::string row_start(std::size_t n) {
    std::string text = "[";
    text += std::to_string(n);
    return text + "] ";
}

// The rows of a console run, each with its number: "[n] ...".
std::vector<std::string> rows_in(const std::string& text) {
    std::vector<std::string> rows;
    for (const std::string& line : lines_of(text))
        if (!line.empty() && line[0] == '[') rows.push_back(line);
    return rows;
}

TEST(ConsoleWidth, UnderTmuxAt80ColumnsAndInAPipe) {
    REQUIRE_FAKE_PROC_NET();
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    ts::TempDir dir;
    ts::write_wireless_table(dir.file("wireless"), kTable);

    // Both runs at once, on the same table: one into a pipe, one on tmux's terminal.
    ts::RunningProcess piped(console_run(dir));
    Tmux tmux(dir);
    // The pane's command does not get the ProcessSpec's environment: `env` gives it.
    std::vector<std::string> argv = {"env", "AIRPLOT_SOURCE=table", "COLUMNS=40"};
    for (const std::string& arg : console_run(dir).argv) argv.push_back(arg);
    // The pane stays for the capture after the run has ended.
    const ts::ProcessResult started = tmux.run({"new-session", "-d", "-s", "survey", "-x", "80",
                                                "-y", "40", shell_quoted(argv) + "; sleep 600"});
    ASSERT_EQ(started.exit_status, 0) << started.err;

    const ts::ProcessResult pipe_result = piped.finish(60);
    EXPECT_EQ(pipe_result.exit_status, 0) << pipe_result.err;
    std::string pane;
    // The terminal's run ends with the other one; its rows are all there a moment later.
    for (int attempt = 0; attempt < 100; ++attempt) {
        pane = tmux.run({"capture-pane", "-p", "-t", "survey", "-S", "-", "-E", "-"}).out;
        if (rows_in(pane).size() >= rows_in(pipe_result.out).size()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    // "[n] wlx00c0ca9a3f21 -56 dBm good      link  77% |###########---------| " before the
    // sparkline: 72 columns up to [9], 73 from [10].
    const std::vector<std::string> on_terminal = rows_in(pane);
    ASSERT_GE(on_terminal.size(), 10u) << pane;
    // Nothing but rows and the run's closing line (standard error, on the same terminal): a
    // wrapped row would leave a line of its own.
    for (const std::string& line : lines_of(pane)) {
        if (line.empty() || line.starts_with("airplot: wlx00c0ca9a3f21: ")) continue;
        EXPECT_EQ(line[0], '[') << pane;
    }
    for (std::size_t n = 0; n < on_terminal.size(); ++n) {
        SCOPED_TRACE(on_terminal[n]);
        EXPECT_TRUE(on_terminal[n].starts_with(row_start(n) + "wlx00c0ca9a3f21  -56 dBm"));
        const std::size_t room = n < 10 ? 8 : 7;
        EXPECT_EQ(count_of(on_terminal[n], kGlyph), std::min(n + 1, room));
        EXPECT_LE(airplot::text_columns(on_terminal[n]), 80);
    }
    EXPECT_EQ(airplot::text_columns(on_terminal[9]), 80);

    // Into a pipe every row is whole, whatever COLUMNS says.
    const std::vector<std::string> piped_rows = rows_in(pipe_result.out);
    ASSERT_GE(piped_rows.size(), 10u) << pipe_result.out;
    for (std::size_t n = 0; n < piped_rows.size(); ++n) {
        SCOPED_TRACE(piped_rows[n]);
        EXPECT_TRUE(piped_rows[n].starts_with(row_start(n)));
        EXPECT_EQ(count_of(piped_rows[n], kGlyph), n + 1);
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
// The built program as a user runs it without an X server: requests answered at once, option
// errors, the self-test, the missing display, and what the binary links against.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/cli/program_inputs.h"
#include "tests/options/option_test_support.h"
#include "tests/support/process.h"

namespace ts = testing_support;

// Passed to posix_spawn() below, so the child there gets the test's own environment. POSIX leaves
// this declaration to the program.
extern char** environ;

namespace {

// Taken from the application's own function, so a reworded usage text needs no change here; what
// the cases check is when it appears and on which stream.
const std::string usage = airplot::usage_text();

const std::string theme_list = option_tests::expected_theme_list;

// The self-test's whole output, in which only the interface name varies. The name fills a field of
// eight columns: "wlan0" gets three spaces, "eth9" four, and a longer name is kept uncut.
std::string selftest_output(const std::string& name) {
    // The size is compared first because 8 - name.size() is unsigned and would wrap to a huge
    // count for a longer name.
    std::string field = name.size() < 8 ? name + std::string(8 - name.size(), ' ') : name;
    return "[0] " + field + "  -45 dBm excellent link  78% |###############-----| ▆\n" + "[1] " +
           field + "  -52 dBm good      link  78% |############--------| ▆▆\n" + "[2] " + field +
           "  -48 dBm excellent link  78% |##############------| ▆▆▆\n" + "[3] " + field +
           "  -60 dBm good      link  78% |##########----------| ▆▆▆▄\n" + "[4] " + field +
           "  -55 dBm good      link  78% |###########---------| ▆▆▆▄▅\n" +
           "selftest: ok (5 mock samples)\n";
}

// Together with exit status 1 this also shows that a command line was taken as a windowed run and
// not as a self-test.
const std::string no_display = "airplot: cannot open display\n";

using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct RunCase {
    // Becomes the last part of the test's name, so it must be unique within its suite and hold
    // only letters, digits and underscores.
    const char* what;
    std::vector<std::string> args;
    // An empty string sets a variable to nothing, while nullopt stands for a variable that is not
    // set at all.
    Environment env;
    int status;
    std::string out;
    std::string err;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RunCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.what;
}

// Without these a variable of the test's own environment could change the outcome.
Environment quiet_environment(Environment extra) {
    Environment env = {{"TILEKIT_THEME", std::nullopt},
                       {"TILEKIT_RENDER_MODE", std::nullopt},
                       {"AIRPLOT_IFACE", std::nullopt}};
    // The case's entries follow the removals, so a variable can be named twice, as TILEKIT_THEME
    // is in theme_from_environment; there the later entry has to win.
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Holds no state of its own. The one test below runs for the cases of all four suites: Answered,
// Errors, Selftest and NoDisplay.
class Cli : public testing::TestWithParam<RunCase> {};

TEST_P(Cli, Runs) {
    const RunCase& c = GetParam();
    ts::ProcessSpec command;
    command.argv = {ts::airplot_binary()};
    command.argv.insert(command.argv.end(), c.args.begin(), c.args.end());
    command.env = quiet_environment(c.env);
    // Ends a run that unexpectedly opens a window and stays up, so that it fails here instead of
    // holding up the suite.
    command.timeout_seconds = 60;
    ts::ProcessResult r = ts::run_process(command);
    // Stops the test at once, since the status and the output of a run that was cut off say
    // nothing about the case.
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, c.status);
    // Both streams are compared whole, so a stray line on the stream that should be empty fails
    // the case too.
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
}

// The text of an option error: the message, then the usage. Theme errors are spelled out in their
// cases instead, because the theme list follows them and not the usage.
std::string error(const std::string& message) {
    return "error: " + message + "\n" + usage;
}

// Each request is answered on standard output with status 0. A help request wins over an earlier
// --selftest, but a bare --theme before it is answered first, and "--help" is not taken for the
// theme's name.
INSTANTIATE_TEST_SUITE_P(
    Answered, Cli,
    testing::Values(RunCase{"help", {"--help"}, {}, 0, usage, ""},
                    RunCase{"short_help", {"-h"}, {}, 0, usage, ""},
                    RunCase{"help_after_selftest", {"--selftest", "--help"}, {}, 0, usage, ""},
                    RunCase{"version", {"--version"}, {}, 0, "airplot 1.0.0\n", ""},
                    RunCase{"bare_theme", {"--theme"}, {}, 0, theme_list, ""},
                    RunCase{"theme_then_help", {"--theme", "--help"}, {}, 0, theme_list, ""}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.what); });

// Each error ends with status 2 and leaves standard output empty. In bad_geometry only the width
// is out of range, 199 against a least of 200, as the height of 150 is just allowed. The last case
// shows that a theme from the environment is checked even for a self-test.
INSTANTIATE_TEST_SUITE_P(
    Errors, Cli,
    testing::Values(
        RunCase{"unknown_option", {"--bogus"}, {}, 2, "", error("unknown option --bogus")},
        RunCase{"selftest_with_letters",
                {"--selftestx"},
                {},
                2,
                "",
                error("unknown option --selftestx")},
        RunCase{"geometry_without_value", {"--geometry"}, {}, 2, "", error("--geometry needs WxH")},
        RunCase{"bad_geometry",
                {"--geometry", "199x150"},
                {},
                2,
                "",
                error("invalid --geometry '199x150' (want WxH, 200x150..7680x4320)")},
        RunCase{"bad_interval",
                {"--interval=0"},
                {},
                2,
                "",
                error("invalid --interval '0' (must be a number > 0)")},
        RunCase{"empty_logging", {"--logging="}, {}, 2, "", error("--logging needs a file")},
        RunCase{"bad_render_mode",
                {"--render-mode", "fast"},
                {},
                2,
                "",
                error("invalid --render-mode 'fast' (want immediate|dirty|retained)")},
        // Parsing ends before the self-test could run.
        RunCase{"bad_option_after_selftest",
                {"--selftest", "--screenshot"},
                {},
                2,
                "",
                error("--screenshot needs a file")},
        RunCase{"unknown_theme",
                {"--theme", "nope"},
                {},
                2,
                "",
                "error: unknown theme 'nope'\n" + theme_list},
        RunCase{"theme_case_matters",
                {"--theme=GitHub-Dark"},
                {},
                2,
                "",
                "error: unknown theme 'GitHub-Dark'\n" + theme_list},
        RunCase{"unknown_theme_from_environment",
                {"--selftest"},
                {{"TILEKIT_THEME", "nope"}},
                2,
                "",
                "error: unknown theme 'nope'\n" + theme_list}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.what); });

// The self-test runs only as the first app argument. Common options such as --theme or --geometry
// do not count as one and may stand on either side, while "word", "-x" and "--logic" do count and
// push it out of first place. An empty AIRPLOT_IFACE gives the same name as an unset one.
INSTANTIATE_TEST_SUITE_P(
    Selftest, Cli,
    testing::Values(
        RunCase{"alone", {"--selftest"}, {}, 0, selftest_output("wlan0"), ""},
        RunCase{"common_options_around",
                {"--theme", "nord", "--quiet", "--selftest", "--geometry", "800x600",
                 "--render-mode=dirty"},
                {},
                0,
                selftest_output("wlan0"),
                ""},
        RunCase{"theme_from_environment",
                {"--selftest"},
                {{"TILEKIT_THEME", "dracula"}},
                0,
                selftest_output("wlan0"),
                ""},
        RunCase{"interface_variable",
                {"--selftest"},
                {{"AIRPLOT_IFACE", "eth9"}},
                0,
                selftest_output("eth9"),
                ""},
        RunCase{"empty_interface_variable",
                {"--selftest"},
                {{"AIRPLOT_IFACE", ""}},
                0,
                selftest_output("wlan0"),
                ""},
        RunCase{"second_app_argument_ignored",
                {"--selftest", "extra"},
                {},
                0,
                selftest_output("wlan0"),
                ""},
        // From here on the self-test is not the first app argument: the windowed run starts
        // and finds no display.
        RunCase{"after_another_app_argument", {"word", "--selftest"}, {}, 1, "", no_display},
        RunCase{"after_single_dash_word", {"-x", "--selftest"}, {}, 1, "", no_display},
        RunCase{"after_logic", {"--logic", "--selftest"}, {}, 1, "", no_display},
        RunCase{"with_a_value", {"--selftest=1"}, {}, 1, "", no_display}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.what); });

// No display name, an empty one and one that no server answers end alike. In the last case --bogus
// comes after --logic and is not refused: the run reaches the display and ends with 1, where
// --bogus alone ends with 2.
INSTANTIATE_TEST_SUITE_P(
    NoDisplay, Cli,
    testing::Values(RunCase{"display_unset", {}, {}, 1, "", no_display},
                    RunCase{"display_empty", {}, {{"DISPLAY", ""}}, 1, "", no_display},
                    RunCase{"display_nowhere", {}, {{"DISPLAY", ":999"}}, 1, "", no_display},
                    RunCase{"display_nowhere_with_options",
                            {"--theme=nord", "--geometry=800x600", "--logic", "--bogus"},
                            {{"DISPLAY", ":999"}},
                            1,
                            "",
                            no_display}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.what); });

// The self-test with standard output that cannot be written; stderr goes to /dev/null.
enum class Output { closed, full, broken_pipe };

struct Outcome {
    // Stays -1 when the pipe, the spawn or the wait fails or a signal ends the child, so none of
    // these can pass for a successful exit.
    int status = -1;
    int signal = 0;
};

// Spawns the program directly because the case needs its own descriptor 1 and signal settings in
// the child. The file actions are only recorded here; they run in the child, in the order they
// were added, before the program starts.
Outcome selftest_with_output(Output output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // -1 marks that no pipe was made, which the close after the spawn relies on.
    int pipe_fds[2] = {-1, -1};
    switch (output) {
        case Output::closed:
            posix_spawn_file_actions_addclose(&actions, 1);
            break;
        case Output::full:
            // On Linux /dev/full opens normally, but each write to it fails with ENOSPC, so the
            // error appears only once output is written or flushed.
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
            break;
        case Output::broken_pipe:
            if (pipe(pipe_fds) != 0) return {};
            // This has to happen before the spawn: the child would otherwise inherit a read end of
            // its own, and its writes would go into the pipe instead of failing.
            close(pipe_fds[0]);  // nobody will ever read
            // The copy comes before the close of the original, which would leave nothing to copy.
            // Afterwards descriptor 1 is the child's only write end.
            posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
            posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
            break;
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The child gets SIGPIPE at its default, as it would from a shell.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // An ignored signal stays ignored across exec, so a test runner that ignores SIGPIPE would
    // hide a program that dies of it. The set takes effect only with the flag below.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    // The argument array wants writable char pointers, hence data() on local strings, which must
    // live until the spawn returns.
    std::string binary = ts::airplot_binary();
    std::string selftest = "--selftest";
    char* argv[] = {binary.data(), selftest.data(), nullptr};
    pid_t pid = -1;
    // The result is an error number and not -1 with errno, so any value other than 0 means that
    // there is no child to wait for.
    int spawned = posix_spawn(&pid, binary.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child has its own copy by now; without this the parent would keep one descriptor open
    // after the broken-pipe case.
    if (pipe_fds[1] >= 0) close(pipe_fds[1]);
    Outcome outcome;
    if (spawned != 0) return outcome;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return outcome;
    // At most one of the two applies. A child killed by SIGPIPE gives that signal and leaves the
    // status at -1.
    if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    return outcome;
}

// Losing its output must neither kill the program nor change its exit status: a death by SIGPIPE
// fails both checks, an error exit only the second.
TEST(CliOutput, UnwritableStandardOutputDoesNotStopTheProgram) {
    struct Case {
        const char* what;
        Output output;
    } cases[] = {
        {"closed", Output::closed},
        {"full", Output::full},
        {"broken pipe", Output::broken_pipe},
    };
    for (const Case& c : cases) {
        Outcome outcome = selftest_with_output(c.output);
        EXPECT_EQ(outcome.signal, 0) << c.what;
        EXPECT_EQ(outcome.status, 0) << c.what;
    }
}

// The C and C++ runtime, and the sanitizer runtimes of an instrumented build.
bool runtime_library(const std::string& library) {
    const char* exact[] = {"libstdc++.so.6",  "libm.so.6",  "libgcc_s.so.1", "libc.so.6",
                           "libpthread.so.0", "libdl.so.2", "librt.so.1"};
    for (const char* name : exact)
        if (library == name) return true;
    // These names go on with a part that differs between systems, such as the architecture after
    // "ld-linux" or the version number of a sanitizer runtime, so only their beginning is
    // compared.
    const char* prefixes[] = {"ld-linux", "libasan.so.", "libubsan.so.", "libtsan.so.",
                              "liblsan.so."};
    for (const char* prefix : prefixes)
        if (library.rfind(prefix, 0) == 0) return true;
    return false;
}

// What the program itself may link: Xlib, libnl for the nl80211 source, libnl-route for the
// gateway the echo probes ping, prometheus-cpp for the metrics, and libpng (with its zlib, which
// some builds name as well) and libjpeg for the floor plans and the maps.
bool program_library(const std::string& library) {
    // The names are compared with their version numbers, so a library whose soname changes counts
    // as unexpected until it is listed here.
    return library == "libX11.so.6" || library == "libnl-3.so.200" ||
           library == "libnl-genl-3.so.200" || library == "libnl-route-3.so.200" ||
           library == "libprometheus-cpp-core.so.1.0" ||
           library == "libprometheus-cpp-pull.so.1.0" || library == "libpng16.so.16" ||
           library == "libz.so.1" || library == "libjpeg.so.62";
}

TEST(CliBinary, LinksOnlyXlibLibnlAndTheRuntime) {
    ts::ProcessSpec command;
    // readelf lists the dynamic section, whose NEEDED entries are the binary's direct
    // dependencies; what those libraries load in turn does not appear.
    command.argv = {"readelf", "-d", ts::airplot_binary()};
    ts::ProcessResult r = ts::run_process(command);
    ASSERT_EQ(r.exit_status, 0) << r.err;

    const std::string marker = "(NEEDED)";
    const std::string opening = "Shared library: [";
    std::vector<std::string> needed;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(marker) == std::string::npos) continue;
        // From "Shared library: [libX11.so.6]" this cuts out "libX11.so.6": `begin` is moved past
        // the opening text, and `end` is the last bracket of the line.
        std::size_t begin = line.find(opening);
        std::size_t end = line.rfind(']');
        // A NEEDED line in another wording stops the test rather than dropping a library from the
        // check.
        ASSERT_TRUE(begin != std::string::npos && end != std::string::npos) << line;
        begin += opening.size();
        needed.push_back(line.substr(begin, end - begin));
    }
    // Also guards the loop below, which would pass without checking anything if no entry had been
    // found.
    EXPECT_NE(std::find(needed.begin(), needed.end(), "libX11.so.6"), needed.end()) << r.out;
    for (const std::string& library : needed)
        EXPECT_TRUE(program_library(library) || runtime_library(library))
            << "unexpected dependency " << library;
}

}  // namespace

// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/program_inputs.h"
#include "tests/options/option_test_support.h"
#include "toolkit/options/options.h"
#include "toolkit/render/settings.h"

using option_tests::CapturedStream;
using option_tests::expected_theme_list;
using option_tests::ScopedEnvironment;
using tilekit::AppInputs;
using tilekit::CommonOptions;
using tilekit::find_theme;
using tilekit::Theme;

namespace {

using Environment = std::vector<ScopedEnvironment::Setting>;

// Taken from the program itself, so cases that compare with it only show that the usage was
// printed. The AirplotText test checks the wording against a typed copy.
const std::string airplot_usage = airplot::usage_text();

// A program without sampled state and without options of its own.
const std::string plain_usage =
    "usage: plain [common options] [app options]\n"
    "common options:\n"
    "  --help                 show this help and exit 0 (no GUI)\n"
    "  --version              print app name + version and exit 0\n"
    "  --theme <name>         color theme (bare --theme lists themes, exit 0)\n"
    "  --theme=<name>         same; TILEKIT_THEME env fallback, CLI wins\n"
    "  --geometry WxH         window size, 200x150..7680x4320\n"
    "  --fullscreen           fullscreen window\n"
    "  --screenshot FILE.png  capture own window after settle, then exit\n"
    "  --verbose / --quiet    log verbosity\n"
    "  --render-mode MODE     immediate|dirty|retained (default retained;\n"
    "                         TILEKIT_RENDER_MODE env fallback)\n"
    "  --prerender            retained + warm caches on first frame\n"
    "  --logging/--interval   not supported by this app: one-shot file/content\n"
    "operation, no sampled state (see README)\n";

// The program's own inputs: the common parser's cases run as airplot runs them.
AppInputs airplot_inputs() {
    return airplot::program_inputs();
}

// With no log columns the parser refuses --logging and --interval, and with no options of its own
// every unknown word starting with two dashes is an error. Both are tested in
// LoggingRefusedWithoutColumns.
AppInputs plain_inputs() {
    return {"plain", "0.3", "", {}, {}};
}

// The text expected on the error stream for a bad option or value: one message line, then the
// whole usage. Tests that run another program's inputs must pass that program's usage, as the
// default is airplot's.
std::string usage_error(const std::string& message, const std::string& usage = airplot_usage) {
    return "error: " + message + "\n" + usage;
}

// A bad theme name is answered with the theme list in place of the usage, whether the name came
// from the command line or from TILEKIT_THEME.
std::string unknown_theme(const std::string& name) {
    return "error: unknown theme '" + name + "'\n" + expected_theme_list;
}

// What one parse left behind. The theme, render mode, prerender switch and shape style are
// process-wide and the next parse resets them, so they are copied here; comparing two runs needs
// two of these records.
struct Outcome {
    int result = -1;
    CommonOptions options;
    std::string out;
    std::string err;
    const Theme* current = nullptr;
    int render_mode = -1;
    bool prerender = false;
    tilekit::ShapeStyle shape;
};

// Runs the parser on "airplot" + `args` with the toolkit's variables unset unless `env` sets
// them, from freshly reset process-wide state.
Outcome parse(const std::vector<std::string>& args, const Environment& env = {},
              const AppInputs& app = airplot_inputs()) {
    // The unset entries come first and the test's own are appended, so a name in both ends up with
    // the test's value. With TILEKIT_THEME=nord in `env` the variable is first unset, then set to
    // nord. Unsetting keeps the developer's shell from changing results.
    Environment settings = {{"TILEKIT_THEME", std::nullopt},
                            {"TILEKIT_RENDER_MODE", std::nullopt},
                            {"TILEKIT_ROUNDED", std::nullopt}};
    settings.insert(settings.end(), env.begin(), env.end());
    ScopedEnvironment scoped(settings);
    // All tests in the binary share this state. Without the reset a failed parse would still show
    // the shape style of an earlier successful one, and run_cases expects it to be off.
    tilekit::reset_drawing_settings();
    tilekit::set_current_theme(nullptr);

    // Owns the characters that argv points to. It must be complete before the first pointer is
    // taken, because a growing vector moves its strings and short ones carry their characters with
    // them.
    std::vector<std::string> storage = {"airplot"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    // Ends the list with null as main's argv does; the count passed to the parser leaves this
    // entry out.
    argv.push_back(nullptr);

    CapturedStream out;
    CapturedStream err;
    Outcome o;
    o.result = tilekit::parse_common_options(int(storage.size()), argv.data(), app, o.options,
                                             out.file(), err.file());
    // As the program does: a command line that goes on decides the drawing settings.
    if (o.result == 0)
        tilekit::apply_drawing_settings(o.options.render_mode_arg, o.options.prerender,
                                        o.options.theme);
    // Read before the streams go out of scope, which closes and removes their files.
    o.out = out.text();
    o.err = err.text();
    o.current = tilekit::current_theme();
    o.render_mode = tilekit::render_mode();
    o.prerender = tilekit::prerender_switch();
    o.shape = tilekit::shape_style();
    return o;
}

// Compares field by field so that a failure names the field. Themes are compared by address:
// find_theme must give the same object the parser stored. A field added to CommonOptions goes
// unchecked until it is added here.
void expect_same_options(const CommonOptions& got, const CommonOptions& want) {
    EXPECT_EQ(got.theme, want.theme) << (got.theme ? got.theme->name : "no theme");
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.fullscreen, want.fullscreen);
    EXPECT_EQ(got.screenshot_path, want.screenshot_path);
    EXPECT_EQ(got.verbosity, want.verbosity);
    EXPECT_EQ(got.logging_path, want.logging_path);
    EXPECT_EQ(got.interval_seconds, want.interval_seconds);
    EXPECT_EQ(got.render_mode_arg, want.render_mode_arg);
    EXPECT_EQ(got.prerender, want.prerender);
    EXPECT_EQ(got.app_args, want.app_args);
}

using Fields = std::function<void(CommonOptions&)>;

// One row of a table test, filled in by position, so the order of the members is part of every
// table below. `result` is 0 when the program goes on, 1 when a request such as --help was
// answered and 2 after an error. The two texts must match exactly, so an empty one demands silence
// on that stream.
struct Case {
    const char* label;
    std::vector<std::string> args;
    Environment env;
    int result;
    Fields fields;  // how the record differs from its initial value; empty: not at all
    std::string out;
    std::string err;
};

// The lookup happens when the row is checked, not when the table is built. Only the pointer to the
// name is kept, so pass a string literal or something that lives as long.
Fields theme(const char* name) {
    return [name](CommonOptions& o) { o.theme = find_theme(name); };
}

// The list is captured by value because the returned function outlives this call's parameter.
Fields app_args(std::vector<std::string> args) {
    return [args](CommonOptions& o) { o.app_args = args; };
}

Fields geometry(int width, int height) {
    return [=](CommonOptions& o) {
        o.width = width;
        o.height = height;
    };
}

// Checks the whole record after errors and answered requests too, not just after success. That
// pins down what was stored before the parser stopped: --fullscreen followed by --bogus gives
// result 2 and still leaves fullscreen set.
void run_cases(const std::vector<Case>& cases, const AppInputs& app = airplot_inputs()) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Outcome o = parse(c.args, c.env, app);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, c.err);
        CommonOptions want;
        // Calling an empty std::function throws, and rows that expect an untouched record leave it
        // empty.
        if (c.fields) c.fields(want);
        expect_same_options(o.options, want);
        // Only a parse that returns 0 is followed by apply_drawing_settings, so the selected theme
        // can show in the shape style only here. The rows leave TILEKIT_ROUNDED unset; with "off"
        // a theme would not turn the style on.
        if (o.result == 0) {
            EXPECT_EQ(o.current, o.options.theme);
            // The shape style follows the selected theme as the parse's last step.
            EXPECT_EQ(o.shape.enabled, o.options.theme != nullptr);
            if (o.options.theme) {
                EXPECT_EQ(o.shape.backdrop_rgb, o.options.theme->colors[tilekit::role::background]);
                // Dark themes get the stronger shadow, 0.45 against 0.18 for light ones. The
                // comparison is exact, as these are set values and not results of arithmetic.
                EXPECT_EQ(o.shape.shadow_alpha, o.options.theme->dark ? 0.45 : 0.18);
            }
        } else {
            // After an answer or an error nothing was applied, so the style must still be as the
            // reset left it. A parser that switched it on by itself would fail here.
            EXPECT_FALSE(o.shape.enabled);
        }
    }
}

// A request ends the parse at once with result 1 and writes to the output stream only. Options
// before it are already stored, later ones are not looked at, and TILEKIT_THEME is not read, so a
// bogus value there cannot spoil --help. Since --help takes no value, --help=x counts as an
// unknown option.
TEST(CommonOptions, AnsweredRequests) {
    run_cases({
        {"help", {"--help"}, {}, 1, {}, airplot_usage, ""},
        {"short help", {"-h"}, {}, 1, {}, airplot_usage, ""},
        {"help after other options",
         {"--fullscreen", "--help"},
         {},
         1,
         [](CommonOptions& o) { o.fullscreen = true; },
         airplot_usage,
         ""},
        {"version", {"--version"}, {}, 1, {}, "airplot 1.0.0\n", ""},
        {"first request wins", {"--version", "--help"}, {}, 1, {}, "airplot 1.0.0\n", ""},
        {"help before a bad theme variable",
         {"--help"},
         {{"TILEKIT_THEME", "bogus"}},
         1,
         {},
         airplot_usage,
         ""},
        {"help with a value is unknown",
         {"--help=x"},
         {},
         2,
         {},
         "",
         usage_error("unknown option --help=x")},
        {"no arguments", {}, {}, 0, {}, "", ""},
    });
}

// A bare --theme asks for the list when it comes last or when the next word starts with two
// dashes. One dash is not enough: -x is taken as a name and refused. Names must match exactly,
// without prefixes, other case or blanks. In the case with nord and then nope the expected record
// is untouched, so a failed lookup also drops the theme chosen before.
TEST(CommonOptions, ThemeForms) {
    run_cases({
        {"separate name", {"--theme", "nord"}, {}, 0, theme("nord"), "", ""},
        {"= form", {"--theme=github-light"}, {}, 0, theme("github-light"), "", ""},
        {"bare, last argument", {"--theme"}, {}, 1, {}, expected_theme_list, ""},
        {"bare, before --help which is never examined",
         {"--theme", "--help"},
         {},
         1,
         {},
         expected_theme_list,
         ""},
        {"bare, before an unknown option",
         {"--theme", "--bogus"},
         {},
         1,
         {},
         expected_theme_list,
         ""},
        {"single-dash word is a name", {"--theme", "-x"}, {}, 2, {}, "", unknown_theme("-x")},
        {"empty = form", {"--theme="}, {}, 2, {}, "", unknown_theme("")},
        {"empty separate name", {"--theme", ""}, {}, 2, {}, "", unknown_theme("")},
        {"wrong case", {"--theme", "GitHub-Dark"}, {}, 2, {}, "", unknown_theme("GitHub-Dark")},
        {"prefix", {"--theme=github"}, {}, 2, {}, "", unknown_theme("github")},
        {"trailing blank",
         {"--theme", "github-dark "},
         {},
         2,
         {},
         "",
         unknown_theme("github-dark ")},
        {"unknown theme clears an earlier one",
         {"--theme=nord", "--theme=nope"},
         {},
         2,
         {},
         "",
         unknown_theme("nope")},
        {"later theme wins",
         {"--theme", "nord", "--theme=dracula"},
         {},
         0,
         theme("dracula"),
         "",
         ""},
        {"--themes is not --theme",
         {"--themes"},
         {},
         2,
         {},
         "",
         usage_error("unknown option --themes")},
    });
}

// The variable is a fallback, read after the arguments and only if they parsed without error and
// chose no theme. So a bad value goes unnoticed behind --theme=dracula, and --bogus is reported
// ahead of it. An empty value counts as no theme, unlike an empty --theme= on the command line,
// which is an error.
TEST(CommonOptions, ThemeVariable) {
    run_cases({
        {"variable alone", {}, {{"TILEKIT_THEME", "nord"}}, 0, theme("nord"), "", ""},
        {"empty variable means no theme", {}, {{"TILEKIT_THEME", ""}}, 0, {}, "", ""},
        {"bad variable", {}, {{"TILEKIT_THEME", "Nord"}}, 2, {}, "", unknown_theme("Nord")},
        {"command line wins, variable not read",
         {"--theme=dracula"},
         {{"TILEKIT_THEME", "bad"}},
         0,
         theme("dracula"),
         "",
         ""},
        {"variable after app arguments",
         {"word"},
         {{"TILEKIT_THEME", "monokai"}},
         0,
         [](CommonOptions& o) {
             o.theme = find_theme("monokai");
             o.app_args = {"word"};
         },
         "",
         ""},
        {"variable also after --logic",
         {"--logic", "--theme", "dracula"},
         {{"TILEKIT_THEME", "nord"}},
         0,
         [](CommonOptions& o) {
             o.theme = find_theme("nord");
             // Words after --logic belong to the program, so --theme dracula selects nothing here
             // and the variable still decides.
             o.app_args = {"--logic", "--theme", "dracula"};
         },
         "",
         ""},
        {"bad variable is not read before an option error",
         {"--bogus"},
         {{"TILEKIT_THEME", "bad"}},
         2,
         {},
         "",
         usage_error("unknown option --bogus")},
    });
}

// Both limits are inclusive: 200x150 and 7680x4320 pass, and one less or one more on either side
// fails. Each number may have leading blanks and a plus sign, so " +800x 600" is 800 by 600. A
// lower-case x must follow the width directly and nothing may follow the height. After a refusal
// width and height keep their initial values, and the message quotes the value as it was given.
TEST(CommonOptions, Geometry) {
    run_cases({
        {"smallest, = form", {"--geometry=200x150"}, {}, 0, geometry(200, 150), "", ""},
        {"smallest, separate", {"--geometry", "200x150"}, {}, 0, geometry(200, 150), "", ""},
        {"largest, = form", {"--geometry=7680x4320"}, {}, 0, geometry(7680, 4320), "", ""},
        {"largest, separate", {"--geometry", "7680x4320"}, {}, 0, geometry(7680, 4320), "", ""},
        {"%d skips leading blanks and takes a sign",
         {"--geometry= +800x 600"},
         {},
         0,
         geometry(800, 600),
         "",
         ""},
        {"later geometry wins",
         {"--geometry=800x600", "--geometry", "1024x768"},
         {},
         0,
         geometry(1024, 768),
         "",
         ""},
        {"missing", {"--geometry"}, {}, 2, {}, "", usage_error("--geometry needs WxH")},
        {"width too small",
         {"--geometry=199x150"},
         {},
         2,
         {},
         "",
         usage_error("invalid --geometry '199x150' (want WxH, 200x150..7680x4320)")},
        {"height too large",
         {"--geometry", "200x4321"},
         {},
         2,
         {},
         "",
         usage_error("invalid --geometry '200x4321' (want WxH, 200x150..7680x4320)")},
        {"width too large",
         {"--geometry=7681x150"},
         {},
         2,
         {},
         "",
         usage_error("invalid --geometry '7681x150' (want WxH, 200x150..7680x4320)")},
        {"height too small",
         {"--geometry=200x149"},
         {},
         2,
         {},
         "",
         usage_error("invalid --geometry '200x149' (want WxH, 200x150..7680x4320)")},
        {"trailing x",
         {"--geometry=800x600x"},
         {},
         2,
         {},
         "",
         usage_error("invalid --geometry '800x600x' (want WxH, 200x150..7680x4320)")},
        {"trailing blank",
         {"--geometry", "800x600 "},
         {},
         2,
         {},
         "",
         usage_error("invalid --geometry '800x600 ' (want WxH, 200x150..7680x4320)")},
        {"blank before x",
         {"--geometry=800 x600"},
         {},
         2,
         {},
         "",
         usage_error("invalid --geometry '800 x600' (want WxH, 200x150..7680x4320)")},
        {"capital X",
         {"--geometry=800X600"},
         {},
         2,
         {},
         "",
         usage_error("invalid --geometry '800X600' (want WxH, 200x150..7680x4320)")},
        {"one number",
         {"--geometry=800"},
         {},
         2,
         {},
         "",
         usage_error("invalid --geometry '800' (want WxH, 200x150..7680x4320)")},
        {"empty = form",
         {"--geometry="},
         {},
         2,
         {},
         "",
         usage_error("invalid --geometry '' (want WxH, 200x150..7680x4320)")},
        {"negative",
         {"--geometry=-800x600"},
         {},
         2,
         {},
         "",
         usage_error("invalid --geometry '-800x600' (want WxH, 200x150..7680x4320)")},
        {"consumes the next option as its value",
         {"--geometry", "--fullscreen"},
         {},
         2,
         {},
         "",
         usage_error("invalid --geometry '--fullscreen' (want WxH, 200x150..7680x4320)")},
        // 4294968096 is 800 modulo 2^32: a wrapping conversion would let it through.
        {"huge width does not wrap",
         {"--geometry=4294968096x600"},
         {},
         2,
         {},
         "",
         usage_error("invalid --geometry '4294968096x600' (want WxH, 200x150..7680x4320)")},
        {"huge height",
         {"--geometry=800x99999999999999999999999"},
         {},
         2,
         {},
         "",
         usage_error("invalid --geometry '800x99999999999999999999999' "
                     "(want WxH, 200x150..7680x4320)")},
    });
}

// The file name is whatever follows the first equals sign, or else the next word, even one like
// --verbose, which then no longer acts as an option. An empty name gets the same message as a
// missing one. --verbose stores 1 and --quiet stores -1, and the later of the two wins.
TEST(CommonOptions, ScreenshotAndLogging) {
    run_cases({
        {"screenshot separate",
         {"--screenshot", "shot.png"},
         {},
         0,
         [](CommonOptions& o) { o.screenshot_path = "shot.png"; },
         "",
         ""},
        {"screenshot value keeps later '='",
         {"--screenshot=a=b.png"},
         {},
         0,
         [](CommonOptions& o) { o.screenshot_path = "a=b.png"; },
         "",
         ""},
        {"screenshot takes a -- word",
         {"--screenshot", "--verbose"},
         {},
         0,
         [](CommonOptions& o) { o.screenshot_path = "--verbose"; },
         "",
         ""},
        {"screenshot missing",
         {"--screenshot"},
         {},
         2,
         {},
         "",
         usage_error("--screenshot needs a file")},
        {"screenshot empty = form",
         {"--screenshot="},
         {},
         2,
         {},
         "",
         usage_error("--screenshot needs a file")},
        {"screenshot empty separate",
         {"--screenshot", ""},
         {},
         2,
         {},
         "",
         usage_error("--screenshot needs a file")},
        {"logging",
         {"--logging=log/a.csv"},
         {},
         0,
         [](CommonOptions& o) { o.logging_path = "log/a.csv"; },
         "",
         ""},
        {"logging missing", {"--logging"}, {}, 2, {}, "", usage_error("--logging needs a file")},
        {"logging empty", {"--logging="}, {}, 2, {}, "", usage_error("--logging needs a file")},
        {"verbose then quiet",
         {"--verbose", "--quiet"},
         {},
         0,
         [](CommonOptions& o) { o.verbosity = -1; },
         "",
         ""},
        {"quiet then verbose",
         {"--quiet", "--verbose"},
         {},
         0,
         [](CommonOptions& o) { o.verbosity = 1; },
         "",
         ""},
    });
}

// The value must be a finite number above zero with nothing after it. What strtod accepts is
// accepted: 1e1 is 10, and the hexadecimal 0x1p-2 is 1 times 2 to the power -2, or 0.25. Results
// are compared exactly, which works because 0.25, 2, 3 and 10 have exact binary forms. NaN,
// infinity and 1e999, which overflows to infinity, are refused like any other bad value.
TEST(CommonOptions, Interval) {
    // The return type is spelled out because a row needs a Fields, not the lambda's own type.
    auto seconds = [](double value) -> Fields {
        return [value](CommonOptions& o) { o.interval_seconds = value; };
    };
    auto invalid = [](const std::string& value) {
        return usage_error("invalid --interval '" + value + "' (must be a number > 0)");
    };
    run_cases({
        {"fraction", {"--interval", "0.25"}, {}, 0, seconds(0.25), "", ""},
        {"= form", {"--interval=2"}, {}, 0, seconds(2), "", ""},
        {"strtod exponent", {"--interval=1e1"}, {}, 0, seconds(10), "", ""},
        {"strtod hex float", {"--interval=0x1p-2"}, {}, 0, seconds(0.25), "", ""},
        {"strtod skips leading blanks", {"--interval= 3"}, {}, 0, seconds(3), "", ""},
        {"zero", {"--interval=0"}, {}, 2, {}, "", invalid("0")},
        {"negative", {"--interval", "-1"}, {}, 2, {}, "", invalid("-1")},
        {"unit suffix", {"--interval=5s"}, {}, 2, {}, "", invalid("5s")},
        {"trailing blank", {"--interval=5 "}, {}, 2, {}, "", invalid("5 ")},
        {"empty", {"--interval="}, {}, 2, {}, "", invalid("")},
        {"not a number", {"--interval=nan"}, {}, 2, {}, "", invalid("nan")},
        {"infinity", {"--interval=inf"}, {}, 2, {}, "", invalid("inf")},
        {"overflow to infinity", {"--interval=1e999"}, {}, 2, {}, "", invalid("1e999")},
        {"consumes the next option",
         {"--interval", "--verbose"},
         {},
         2,
         {},
         "",
         invalid("--verbose")},
        {"missing", {"--interval"}, {}, 2, {}, "", usage_error("--interval needs seconds")},
    });
}

// An unsupported option is refused before its value is looked for. A bare --logging therefore
// reports that it is not supported, where airplot would say that it needs a file. The errors must
// carry the plain program's usage, so it is passed each time.
TEST(CommonOptions, LoggingRefusedWithoutColumns) {
    const std::string no_logging = "--logging not supported by this app";
    const std::string no_interval =
        "--interval not supported by this app (logging is N/A, see README)";
    run_cases(
        {
            {"help text", {"--help"}, {}, 1, {}, plain_usage, ""},
            {"version", {"--version"}, {}, 1, {}, "plain 0.3\n", ""},
            {"logging with value",
             {"--logging", "a.csv"},
             {},
             2,
             {},
             "",
             usage_error(no_logging, plain_usage)},
            {"refused before the value is looked for",
             {"--logging"},
             {},
             2,
             {},
             "",
             usage_error(no_logging, plain_usage)},
            {"logging = form",
             {"--logging=a.csv"},
             {},
             2,
             {},
             "",
             usage_error(no_logging, plain_usage)},
            {"interval", {"--interval=5"}, {}, 2, {}, "", usage_error(no_interval, plain_usage)},
            {"interval without value",
             {"--interval"},
             {},
             2,
             {},
             "",
             usage_error(no_interval, plain_usage)},
            {"no app options: every -- word is unknown",
             {"--selftest"},
             {},
             2,
             {},
             "",
             usage_error("unknown option --selftest", plain_usage)},
        },
        plain_inputs());
}

// The parser checks the word and stores it as text; apply_drawing_settings turns it into a mode,
// which RenderModeRules tests. "prerender" is accepted as a value although the messages name just
// three. The match is case-sensitive, and the next word is taken as the value even if it is an
// option, so --render-mode --prerender is a bad value.
TEST(CommonOptions, RenderModeValues) {
    auto mode = [](const char* value) -> Fields {
        return [value](CommonOptions& o) { o.render_mode_arg = value; };
    };
    run_cases({
        {"immediate", {"--render-mode", "immediate"}, {}, 0, mode("immediate"), "", ""},
        {"dirty", {"--render-mode=dirty"}, {}, 0, mode("dirty"), "", ""},
        {"retained", {"--render-mode=retained"}, {}, 0, mode("retained"), "", ""},
        {"prerender", {"--render-mode=prerender"}, {}, 0, mode("prerender"), "", ""},
        {"missing",
         {"--render-mode"},
         {},
         2,
         {},
         "",
         usage_error("--render-mode needs immediate|dirty|retained")},
        {"empty",
         {"--render-mode="},
         {},
         2,
         {},
         "",
         usage_error("--render-mode needs immediate|dirty|retained")},
        {"wrong case",
         {"--render-mode", "Retained"},
         {},
         2,
         {},
         "",
         usage_error("invalid --render-mode 'Retained' (want immediate|dirty|retained)")},
        {"consumes the next option",
         {"--render-mode", "--prerender"},
         {},
         2,
         {},
         "",
         usage_error("invalid --render-mode '--prerender' (want immediate|dirty|retained)")},
    });
}

// Only words starting with two dashes are checked against the program's own options. A known name
// passes alone or followed by an equals sign, so --selftest= is kept while --selftestx and --self
// are errors. Accepted words are stored whole and in order, empty ones included. From --logic on,
// everything is copied unread, --logic itself included, so a later --help prints nothing.
TEST(CommonOptions, AppArguments) {
    run_cases({
        {"selftest", {"--selftest"}, {}, 0, app_args({"--selftest"}), "", ""},
        {"selftest= with a value", {"--selftest=x"}, {}, 0, app_args({"--selftest=x"}), "", ""},
        {"selftest= alone", {"--selftest="}, {}, 0, app_args({"--selftest="}), "", ""},
        {"selftest with letters appended",
         {"--selftestx"},
         {},
         2,
         {},
         "",
         usage_error("unknown option --selftestx")},
        {"prefix of an app option",
         {"--self"},
         {},
         2,
         {},
         "",
         usage_error("unknown option --self")},
        {"double dash alone", {"--"}, {}, 2, {}, "", usage_error("unknown option --")},
        {"plain, single-dash and empty words pass unchecked",
         {"word", "-x", "", "-"},
         {},
         0,
         app_args({"word", "-x", "", "-"}),
         "",
         ""},
        {"common options between app arguments",
         {"word", "--fullscreen", "--selftest"},
         {},
         0,
         [](CommonOptions& o) {
             o.fullscreen = true;
             // The common option is taken out of the list, and the words around it keep their
             // order.
             o.app_args = {"word", "--selftest"};
         },
         "",
         ""},
        {"--logic is verbatim",
         {"--logic", "--bogus", "word"},
         {},
         0,
         app_args({"--logic", "--bogus", "word"}),
         "",
         ""},
        {"--logic hides requests",
         {"--selftest", "--logic", "--help", "--theme"},
         {},
         0,
         app_args({"--selftest", "--logic", "--help", "--theme"}),
         "",
         ""},
        {"--logic= is not --logic",
         {"--logic=1"},
         {},
         2,
         {},
         "",
         usage_error("unknown option --logic=1")},
    });
}

// One error gives one message, and nothing after it is read. With --fullscreen --bogus --verbose
// --help, fullscreen stays set, the verbosity is untouched and no help appears. The output stream
// stays empty even if a later word would have asked for the theme list.
TEST(CommonOptions, StopsAtFirstError) {
    run_cases({
        {"nothing after an unknown option",
         {"--fullscreen", "--bogus", "--verbose", "--help"},
         {},
         2,
         [](CommonOptions& o) { o.fullscreen = true; },
         "",
         usage_error("unknown option --bogus")},
        {"no list after a bad value",
         {"--geometry=1x1", "--theme"},
         {},
         2,
         {},
         "",
         usage_error("invalid --geometry '1x1' (want WxH, 200x150..7680x4320)")},
        {"no usage after an unknown theme",
         {"--theme=x", "--bogus"},
         {},
         2,
         {},
         "",
         unknown_theme("x")},
        {"first of two errors",
         {"--interval=0", "--geometry"},
         {},
         2,
         {},
         "",
         usage_error("invalid --interval '0' (must be a number > 0)")},
    });
}

// The order of precedence is prerender, then --render-mode, then TILEKIT_RENDER_MODE, then
// retained as the default. Asking for prerender forces the retained mode wherever it stands on the
// line, so it beats --render-mode=dirty. The variable is more lenient than the option: an unknown
// word such as "Dirty" falls back to retained without an error. It cannot switch prerendering on
// either, as "prerender" is no mode to it.
TEST(CommonOptions, RenderModeRules) {
    struct ModeCase {
        const char* label;
        std::vector<std::string> args;
        std::optional<std::string> variable;  // TILEKIT_RENDER_MODE
        int mode;
        bool prerender;
    };
    const ModeCase cases[] = {
        {"default", {}, std::nullopt, tilekit::render_retained, false},
        {"variable immediate", {}, "immediate", tilekit::render_immediate, false},
        {"variable dirty", {}, "dirty", tilekit::render_dirty, false},
        {"variable is case-sensitive", {}, "Dirty", tilekit::render_retained, false},
        {"variable never raises prerender", {}, "prerender", tilekit::render_retained, false},
        {"command line wins", {"--render-mode=dirty"}, "immediate", tilekit::render_dirty, false},
        {"retained over the variable",
         {"--render-mode", "retained"},
         "immediate",
         tilekit::render_retained,
         false},
        {"immediate", {"--render-mode=immediate"}, std::nullopt, tilekit::render_immediate, false},
        {"--prerender beats immediate",
         {"--render-mode=immediate", "--prerender"},
         std::nullopt,
         tilekit::render_retained,
         true},
        {"--prerender before the mode",
         {"--prerender", "--render-mode=dirty"},
         std::nullopt,
         tilekit::render_retained,
         true},
        {"mode value prerender",
         {"--render-mode=prerender"},
         "immediate",
         tilekit::render_retained,
         true},
        {"--prerender alone", {"--prerender"}, "dirty", tilekit::render_retained, true},
        {"options after --logic are not applied",
         {"--logic", "--render-mode=immediate"},
         "dirty",
         tilekit::render_dirty,
         false},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A case without a value passes the name with no value, which keeps the variable unset.
        Outcome o = parse(c.args, {{"TILEKIT_RENDER_MODE", c.variable}});
        // Settings are applied only for result 0; otherwise the checks below would compare what
        // the reset left.
        ASSERT_EQ(o.result, 0) << o.err;
        EXPECT_EQ(o.render_mode, c.mode);
        EXPECT_EQ(o.prerender, c.prerender);
    }
}

// Follows the style through its three inputs: a theme from the command line, the TILEKIT_ROUNDED
// switch and a theme from the variable.
TEST(CommonOptions, RoundedStyleFromTheme) {
    Outcome light = parse({"--theme=github-light"});
    EXPECT_TRUE(light.shape.enabled);
    EXPECT_EQ(light.shape.shadow_alpha, 0.18);
    EXPECT_EQ(light.shape.backdrop_rgb, (tilekit::Rgb{255, 255, 255}));

    // "off" keeps the shape style disabled although a theme is selected; the parse itself still
    // succeeds.
    Outcome switched_off = parse({"--theme=nord"}, {{"TILEKIT_ROUNDED", "off"}});
    EXPECT_EQ(switched_off.result, 0);
    EXPECT_FALSE(switched_off.shape.enabled);

    // A theme found through the variable must style the window just as --theme does. The backdrop
    // is nord's background, 0x2E3440 split into its red, green and blue bytes.
    Outcome from_variable = parse({}, {{"TILEKIT_THEME", "nord"}});
    EXPECT_TRUE(from_variable.shape.enabled);
    EXPECT_EQ(from_variable.shape.backdrop_rgb, (tilekit::Rgb{0x2e, 0x34, 0x40}));
}

// Repeated calls must return the same object, since callers share one record by reference. Setting
// null is a valid way to say that no theme is selected, and doing it last leaves no theme behind
// for other tests.
TEST(CommonOptions, ProcessWideRecord) {
    EXPECT_EQ(&tilekit::common_options(), &tilekit::common_options());
    tilekit::set_current_theme(find_theme("dracula"));
    EXPECT_EQ(tilekit::current_theme(), find_theme("dracula"));
    tilekit::set_current_theme(nullptr);
    EXPECT_EQ(tilekit::current_theme(), nullptr);
}

// Argument lists a caller might get wrong must never be read past their end.
TEST(CommonOptions, OddArgumentLists) {
    // These calls bypass parse(), so the variable has to be cleared here; a bad theme name in the
    // developer's shell would turn the expected 0 into 2.
    ScopedEnvironment scoped({{"TILEKIT_THEME", std::nullopt}});
    AppInputs app = airplot_inputs();
    CapturedStream out;
    CapturedStream err;

    // With a count of zero or less the list must not be touched at all, as the pointer is null.
    // That is a normal start without arguments, not an error.
    CommonOptions none;
    EXPECT_EQ(tilekit::parse_common_options(0, nullptr, app, none, out.file(), err.file()), 0);
    EXPECT_EQ(tilekit::parse_common_options(-3, nullptr, app, none, out.file(), err.file()), 0);

    // Arrays, because argv holds pointers to writable characters and a string literal does not
    // convert to one.
    char program[] = "airplot";
    char fullscreen[] = "--fullscreen";
    char geometry[] = "--geometry";
    char* only_name[] = {program, nullptr};
    CommonOptions alone;
    EXPECT_EQ(tilekit::parse_common_options(1, only_name, app, alone, out.file(), err.file()), 0);
    // The program's name is not an argument: it must not end up in app_args.
    expect_same_options(alone, CommonOptions{});

    // argc claims more than the list holds: the null entry ends it.
    char* short_list[] = {program, fullscreen, nullptr};
    CommonOptions cut;
    EXPECT_EQ(tilekit::parse_common_options(6, short_list, app, cut, out.file(), err.file()), 0);
    EXPECT_TRUE(cut.fullscreen);

    // The count says 4 but the list ends after --geometry. The null entry has to be treated as a
    // missing value and not handed on as one.
    char* value_cut_off[] = {program, geometry, nullptr};
    CommonOptions missing;
    EXPECT_EQ(tilekit::parse_common_options(4, value_cut_off, app, missing, out.file(), err.file()),
              2);
    // One error stream serves all the calls above, so an exact match also shows that the earlier
    // ones wrote nothing to it.
    EXPECT_EQ(err.text(), usage_error("--geometry needs WxH"));
}

// Arguments of 1,048,576 characters. Messages must repeat them in full, so a fixed-size buffer
// that cut them short would fail the exact comparison. That many nines are far above the largest
// double, about 1.8e308, so as an interval they become infinity and are refused; as a width they
// are out of range.
TEST(CommonOptions, HugeArguments) {
    const std::string digits(1 << 20, '9');
    const std::string word(1 << 20, 'w');
    run_cases({
        {"huge geometry",
         {"--geometry", digits + "x600"},
         {},
         2,
         {},
         "",
         usage_error("invalid --geometry '" + digits + "x600' (want WxH, 200x150..7680x4320)")},
        {"huge interval",
         {"--interval=" + digits},
         {},
         2,
         {},
         "",
         usage_error("invalid --interval '" + digits + "' (must be a number > 0)")},
        {"huge unknown option",
         {"--" + word},
         {},
         2,
         {},
         "",
         usage_error("unknown option --" + word)},
        {"huge theme name", {"--theme", word}, {}, 2, {}, "", unknown_theme(word)},
        {"huge app argument", {word}, {}, 0, app_args({word}), "", ""},
    });
}

// The index names the option on entry. If the value stands after an equals sign the index stays,
// and if it is the next argument the index moves onto it, from 1 to 2. When there is no value the
// index is left alone, also when it was outside the list to begin with.
TEST(TakeOptionValue, ValueRule) {
    struct ValueCase {
        const char* label;
        std::vector<std::string> args;  // argv[1..]
        int index;
        // No value means that none was found. An empty string is a value that was given, and
        // telling the two apart is left to the caller.
        std::optional<std::string> value;
        int index_after;
    };
    const ValueCase cases[] = {
        {"after =", {"--geometry=800x600", "next"}, 1, "800x600", 1},
        {"empty after =", {"--geometry=", "next"}, 1, "", 1},
        {"after the first =", {"--logging=a=b", "next"}, 1, "a=b", 1},
        {"next argument", {"--geometry", "800x600"}, 1, "800x600", 2},
        {"next argument even with --", {"--geometry", "--help"}, 1, "--help", 2},
        {"next empty argument", {"--geometry", ""}, 1, "", 2},
        {"last argument", {"--geometry"}, 1, std::nullopt, 1},
        {"index past the end", {"--geometry"}, 2, std::nullopt, 2},
        {"negative index", {"--geometry"}, -1, std::nullopt, -1},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The program's name fills position 0, so index 1 is the first of the case's own words. As
        // in parse(), all strings are in place before pointers to them are taken.
        std::vector<std::string> storage = {"airplot"};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        // A copy, because the function changes the index through a reference and the case is
        // constant.
        int index = c.index;
        EXPECT_EQ(tilekit::take_option_value(int(storage.size()), argv.data(), index), c.value);
        EXPECT_EQ(index, c.index_after);
    }
}

// The message is written as it is and never used as a format: "%s" must come out unchanged. User
// input ends up in these messages, so treating it as a format would read arguments that do not
// exist. The return value 2 is the parser's error result, so a caller can return it directly.
TEST(ReportUsageError, WritesMessageThenUsage) {
    CapturedStream err;
    EXPECT_EQ(tilekit::report_usage_error("boom %s", "usage text\n", err.file()), 2);
    EXPECT_EQ(err.text(), "error: boom %s\nusage text\n");
}

TEST(CommonUsage, AirplotText) {
    // Typed out by hand: the one place that says what the text is.
    const std::string typed_out =
        "usage: airplot [common options] [app options]\n"
        "app options: --selftest --console --duration SECONDS --place NAME --readings FILE.csv "
        "--report FILE.csv --scan --metrics [ADDR:]PORT --metrics-file PATH.prom --ping TARGETS "
        "--at X,Y --plan FLOOR.png --spot SECONDS --map OUT.png --map-radius PIXELS --map-by bssid "
        "(common options come first; --logic ... is verbatim)\n"
        "common options:\n"
        "  --help                 show this help and exit 0 (no GUI)\n"
        "  --version              print app name + version and exit 0\n"
        "  --theme <name>         color theme (bare --theme lists themes, exit 0)\n"
        "  --theme=<name>         same; TILEKIT_THEME env fallback, CLI wins\n"
        "  --geometry WxH         window size, 200x150..7680x4320\n"
        "  --fullscreen           fullscreen window\n"
        "  --screenshot FILE.png  capture own window after settle, then exit\n"
        "  --verbose / --quiet    log verbosity\n"
        "  --render-mode MODE     immediate|dirty|retained (default retained;\n"
        "                         TILEKIT_RENDER_MODE env fallback)\n"
        "  --prerender            retained + warm caches on first frame\n"
        "  --logging FILE.csv     CSV log (append; header timestamp,app,event,rx_bytes,tx_bytes)\n"
        "  --interval SECONDS     logging sample interval (default 5, must be > 0)\n";
    // Checks both ways to the text, the one built from the inputs and the program's own function.
    // Since the other tests take airplot_usage from that function, this is what ties them to fixed
    // wording.
    AppInputs app = airplot_inputs();
    EXPECT_EQ(tilekit::common_usage(app.app_name, app.app_usage, app.log_columns), typed_out);
    EXPECT_EQ(airplot::usage_text(), typed_out);
    // Without a usage of its own the program gets no "app options" line, and without columns the
    // --logging and --interval lines give way to the note that they are not supported.
    EXPECT_EQ(tilekit::common_usage("plain", "", {}), plain_usage);
}

// The columns follow the fixed timestamp, app and event in the order given, not sorted: b stays
// before a. The closing bracket and line end in the searched text make sure nothing comes after
// them.
TEST(CommonUsage, ColumnsInOrder) {
    std::string usage = tilekit::common_usage("x", "", {"b", "a"});
    EXPECT_NE(usage.find("header timestamp,app,event,b,a)\n"), std::string::npos) << usage;
}

}  // namespace

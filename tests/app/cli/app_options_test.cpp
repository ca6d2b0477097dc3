// SPDX-License-Identifier: MIT
// The program's own options as a user types them: both value forms, the errors and their
// usage text, "--selftest" only first, and what "--logic" and the common options do to them.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/app_options.h"
#include "app/cli/program_inputs.h"
#include "tests/options/option_test_support.h"
#include "toolkit/options/options.h"
#include "toolkit/render/settings.h"

namespace {

using airplot::AppOptions;
using option_tests::CapturedStream;

// Runs command lines through the common parser and then the app parser, and checks either the
// option values they yield or the exact error output. parse() builds an argv, hands the arguments
// the common parser leaves over to the app parser, and returns the last result, the options and
// the error text. run_cases() does this for each row of a table and compares with the defaults as
// changed by that row. The environment and the drawing settings are reset before each parse, so
// rows do not depend on their order. The last test asks the place rule directly, without a parser.
struct Parsed {
    int result = -1;  // of the common parser, then of the app parser
    // Keeps its defaults when the common parser returns anything but 0, because the app parser is
    // not called then.
    AppOptions app;
    std::string err;
};

// "airplot" + `args` through both parsers, as main runs them.
Parsed parse(const std::vector<std::string>& args) {
    // Both variables are listed without a value, so that a theme or render mode set in the shell
    // that runs the tests cannot change a result.
    option_tests::ScopedEnvironment scoped(
        {{"TILEKIT_THEME", std::nullopt}, {"TILEKIT_RENDER_MODE", std::nullopt}});
    // Drawing settings live outside this function, so what one row selects, such as "--theme
    // nord", would otherwise carry over into the next row.
    tilekit::reset_drawing_settings();
    // Owns the characters argv points to. It must be filled completely before the pointers are
    // taken, because growing the vector moves the strings, and it must outlive both parser calls.
    std::vector<std::string> storage = {"airplot"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    // Ends argv with a null pointer as main's argv does. The count passed on is storage.size(),
    // which leaves it out: for "--console" that is 2, while argv holds 3 entries.
    argv.push_back(nullptr);
    CapturedStream out, err;
    tilekit::CommonOptions common;
    Parsed parsed;
    parsed.result =
        tilekit::parse_common_options(static_cast<int>(storage.size()), argv.data(),
                                      airplot::program_inputs(), common, out.file(), err.file());
    // The app parser gets only the arguments left in app_args, and only after the common parser
    // returned 0. Otherwise the common parser's own result and message are what the test sees.
    if (parsed.result == 0)
        parsed.result = airplot::parse_app_options(common.app_args, common, parsed.app, err.file());
    // Both parsers write to the same stream, so this holds the messages of whichever one refused
    // the arguments. What goes to `out` is captured but not compared.
    parsed.err = err.text();
    return parsed;
}

// The full error output expected for `message`: for "--place needs a name" it is "error: --place
// needs a name", a line break and the whole usage text. As run_cases compares for equality, a
// second message or a missing usage text fails too.
std::string usage_error(const std::string& message) {
    return "error: " + message + "\n" + airplot::usage_text();
}

struct Case {
    const char* what;
    // Without the program name, which parse() puts in front.
    std::vector<std::string> args;
    // May be nullptr when a parsed row is expected to leave every option at its default, and in
    // rows that expect an error, where it is not called.
    std::function<void(AppOptions&)> fields;  // what differs from the defaults
    std::string err;                          // empty: parsed; else the whole error output
};

// Parses each row afresh and judges it by its `err`: an empty one asks for result 0, silence on
// the error stream and matching options, any other for result 2 and exactly that text.
void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Parsed parsed = parse(c.args);
        EXPECT_EQ(parsed.result, c.err.empty() ? 0 : 2);
        EXPECT_EQ(parsed.err, c.err);
        // After an expected error the options are not compared, so these tests promise nothing
        // about what a failed parse leaves in them.
        if (!c.err.empty()) continue;
        AppOptions want;
        // A nullptr in the table becomes an empty std::function, and calling that would throw
        // std::bad_function_call.
        if (c.fields) c.fields(want);
        // Each row compares all the fields listed here, also those it does not mention, so an
        // option that spills into another field is noticed. A field added to AppOptions needs its
        // own line here, or no row will check it.
        EXPECT_EQ(parsed.app.selftest, want.selftest);
        EXPECT_EQ(parsed.app.console, want.console);
        EXPECT_EQ(parsed.app.duration_seconds, want.duration_seconds);
        EXPECT_EQ(parsed.app.place, want.place);
        EXPECT_EQ(parsed.app.readings_path, want.readings_path);
        EXPECT_EQ(parsed.app.report_path, want.report_path);
        EXPECT_EQ(parsed.app.metrics, want.metrics);
        EXPECT_EQ(parsed.app.metrics_file_path, want.metrics_file_path);
        EXPECT_EQ(parsed.app.ping, want.ping);
        EXPECT_EQ(parsed.app.at, want.at);
        EXPECT_EQ(parsed.app.plan_path, want.plan_path);
        EXPECT_EQ(parsed.app.spot_seconds, want.spot_seconds);
        EXPECT_EQ(parsed.app.map_path, want.map_path);
        EXPECT_EQ(parsed.app.map_radius, want.map_radius);
        EXPECT_EQ(parsed.app.map_by_bssid, want.map_by_bssid);
    }
}

// Values may follow as the next argument or after "=". These rows also fix what happens to
// repeated options and to values that look like options: "--place --console" names a place and
// leaves console off.
TEST(AppOptions, BothValueForms) {
    run_cases({
        {"nothing", {}, nullptr, ""},
        {"a survey run",
         {"--console", "--duration", "30", "--place", "kitchen", "--readings", "survey.csv"},
         [](AppOptions& o) {
             o.console = true;
             o.duration_seconds = 30.0;
             o.place = "kitchen";
             o.readings_path = "survey.csv";
         },
         ""},
        {"= forms",
         {"--duration=0.5", "--place=living room", "--readings=a=b.csv", "--report=r.csv"},
         [](AppOptions& o) {
             o.duration_seconds = 0.5;
             o.place = "living room";
             o.readings_path = "a=b.csv";  // the value begins after the first "="
             o.report_path = "r.csv";
         },
         ""},
        {"ping targets, both forms",
         {"--ping", "gateway,192.0.2.1", "--ping=example.org"},
         [](AppOptions& o) {
             o.ping = {false, "example.org"};
         },
         ""},
        {"a later occurrence wins",
         {"--place", "hall", "--place", "attic"},
         [](AppOptions& o) { o.place = "attic"; },
         ""},
        {"apostrophes, commas, quotes and UTF-8 make a place: the file quotes them",
         {"--place", "kid's room, \"north\" \xc3\xa9"},
         [](AppOptions& o) { o.place = "kid's room, \"north\" \xc3\xa9"; },
         ""},
        {"the next argument is a value whatever it looks like",
         {"--place", "--console"},
         [](AppOptions& o) { o.place = "--console"; },
         ""},
    });
}

// "First" is counted after the common parser has taken out its own options, so "--theme nord
// --selftest" still runs the self-test. In any other place, or with a value, --selftest is passed
// over without an error: "--console --selftest" returns 0 with only console set.
TEST(AppOptions, SelftestOnlyAsTheFirstAppArgument) {
    run_cases({
        {"alone", {"--selftest"}, [](AppOptions& o) { o.selftest = true; }, ""},
        {"common options before it",
         {"--theme", "nord", "--selftest"},
         [](AppOptions& o) { o.selftest = true; },
         ""},
        {"after another app argument",
         {"--console", "--selftest"},
         [](AppOptions& o) { o.console = true; },
         ""},
        {"after a plain word", {"word", "--selftest"}, nullptr, ""},
        {"with a value", {"--selftest=x"}, nullptr, ""},
    });
}

// Unlike the --duration errors, this message does not quote the value, so a refused escape
// sequence is not echoed to the terminal.
const char* const kNoControls = "--place must not contain control characters";

// For --duration a missing value and an empty one are told apart: "--duration" needs seconds,
// while "--duration=" is an invalid ''. For --place, --readings and --report both give the same
// message.
TEST(AppOptions, Errors) {
    run_cases({
        {"duration without a value",
         {"--duration"},
         nullptr,
         usage_error("--duration needs seconds")},
        {"empty duration",
         {"--duration="},
         nullptr,
         usage_error("invalid --duration '' (must be a number > 0)")},
        {"zero",
         {"--duration", "0"},
         nullptr,
         usage_error("invalid --duration '0' (must be a number > 0)")},
        {"negative",
         {"--duration", "-3"},
         nullptr,
         usage_error("invalid --duration '-3' (must be a number > 0)")},
        {"units",
         {"--duration=10s"},
         nullptr,
         usage_error("invalid --duration '10s' (must be a number > 0)")},
        {"not finite",
         {"--duration=inf"},
         nullptr,
         usage_error("invalid --duration 'inf' (must be a number > 0)")},
        {"place without a value", {"--place"}, nullptr, usage_error("--place needs a name")},
        {"empty place", {"--place="}, nullptr, usage_error("--place needs a name")},
        {"tab", {"--place", "kid's\troom"}, nullptr, usage_error(kNoControls)},
        {"escape", {"--place", "a\x1b[2Jb"}, nullptr, usage_error(kNoControls)},
        {"bell", {"--place=\a"}, nullptr, usage_error(kNoControls)},
        {"line break", {"--place", "up\nstairs"}, nullptr, usage_error(kNoControls)},
        {"carriage return", {"--place", "up\r"}, nullptr, usage_error(kNoControls)},
        {"delete", {"--place", "up\x7f"}, nullptr, usage_error(kNoControls)},
        {"readings without a file",
         {"--readings"},
         nullptr,
         usage_error("--readings needs a file")},
        {"empty readings", {"--readings="}, nullptr, usage_error("--readings needs a file")},
        {"report without a file", {"--report"}, nullptr, usage_error("--report needs a file")},
        {"empty report", {"--report="}, nullptr, usage_error("--report needs a file")},
        {"ping without targets",
         {"--ping"},
         nullptr,
         usage_error("--ping needs targets (gateway, a host)")},
        {"three ping targets",
         {"--ping", "gateway,a,b"},
         nullptr,
         usage_error("--ping takes at most two targets: gateway and one host")},
        {"screenshot of no window",
         {"--screenshot", "a.png", "--console"},
         nullptr,
         usage_error("--screenshot needs a window (not with --console)")},
        {"the first error wins",
         {"--duration", "x", "--place", "a,b"},
         nullptr,
         usage_error("invalid --duration 'x' (must be a number > 0)")},
        {"app option with letters appended",
         {"--consoles"},
         nullptr,
         usage_error("unknown option --consoles")},
        {"console takes no value",
         {"--console=1"},
         nullptr,
         usage_error("unknown option --console=1")},
    });
}

TEST(AppOptions, Metrics) {
    // Follows the quoted value in each message about a malformed address.
    const std::string want_address = "(want [ADDR:]PORT)";
    run_cases({
        {"a bare port, on the loopback address only",
         {"--metrics", "9100", "--metrics-file", "/var/lib/node/airplot.prom"},
         [](AppOptions& o) {
             o.metrics = airplot::MetricsAddress{"127.0.0.1", false, 9100};
             o.metrics_file_path = "/var/lib/node/airplot.prom";
         },
         ""},
        {"= forms",
         {"--metrics=0.0.0.0:9101", "--metrics-file=a.prom"},
         [](AppOptions& o) {
             o.metrics = airplot::MetricsAddress{"0.0.0.0", false, 9101};
             o.metrics_file_path = "a.prom";
         },
         ""},
        {"metrics without a value",
         {"--metrics"},
         nullptr,
         usage_error("--metrics needs [ADDR:]PORT")},
        {"a host name",
         {"--metrics", "localhost:9100"},
         nullptr,
         usage_error("invalid --metrics 'localhost:9100' " + want_address)},
        {"empty", {"--metrics="}, nullptr, usage_error("invalid --metrics '' " + want_address)},
        {"metrics file without a value",
         {"--metrics-file"},
         nullptr,
         usage_error("--metrics-file needs a file")},
        {"empty metrics file",
         {"--metrics-file="},
         nullptr,
         usage_error("--metrics-file needs a file")},
    });
}

TEST(AppOptions, SurveyOnAFloorPlan) {
    // Supplies the two options --at depends on, so that a row built on it can fail only for the
    // reason it names.
    const std::vector<std::string> survey = {"--place", "hall", "--readings", "s.csv"};
    // Puts the survey options in front, not behind: in the row with a bare "--at" that option has
    // to stay the last argument, or the next one would be taken as its value. `args` is a copy, so
    // it can be changed and returned.
    auto with_survey = [&](std::vector<std::string> args) {
        args.insert(args.begin(), survey.begin(), survey.end());
        return args;
    };
    // The fields that the survey options set. Rows built with with_survey call it first and then
    // add their own.
    auto at_hall = [](AppOptions& o) {
        o.place = "hall";
        o.readings_path = "s.csv";
    };
    // Starts with the quote that closes the value, so a row writes "invalid --at '12" + bad_at to
    // get: invalid --at '12' (want X,Y in pixels).
    const std::string bad_at = "' (want X,Y in pixels)";
    run_cases({
        {"a position before a run", with_survey({"--console", "--at", "120,45"}),
         [&](AppOptions& o) {
             at_hall(o);
             o.console = true;
             o.at = airplot::PlacePosition{120, 45};
         },
         ""},
        {"the = form and the plan's last pixel", with_survey({"--at=8191,0"}),
         [&](AppOptions& o) {
             at_hall(o);
             // 8191 is the largest coordinate taken. Positions count from 0, and 8192 is refused
             // further down.
             o.at = airplot::PlacePosition{8191, 0};
         },
         ""},
        {"a plan and the spot's length for the window",
         {"--plan", "floor.jpg", "--spot=2.5"},
         [](AppOptions& o) {
             // Without --report a plan needs no other option. Together with --report it needs
             // --map, as the last row of this table shows.
             o.plan_path = "floor.jpg";
             o.spot_seconds = 2.5;
         },
         ""},
        {"the report's maps",
         {"--report", "s.csv", "--map", "out.png", "--plan=floor.png", "--map-radius", "150.5",
          "--map-by", "bssid"},
         [](AppOptions& o) {
             o.report_path = "s.csv";
             o.map_path = "out.png";
             o.plan_path = "floor.png";
             o.map_radius = 150.5;
             // "bssid" is the word that sets this flag. The similar "ssid" is an error and does
             // not count as false.
             o.map_by_bssid = true;
         },
         ""},
        {"--at without --place",
         {"--readings", "s.csv", "--at", "1,2"},
         nullptr,
         usage_error("--at needs --place and --readings")},
        {"--at without --readings",
         {"--place", "hall", "--at", "1,2"},
         nullptr,
         usage_error("--at needs --place and --readings")},
        {"--at with the report", with_survey({"--report", "s.csv", "--at", "1,2"}), nullptr,
         usage_error("--at writes a position before a run (not with --report)")},
        {"--at without a value", with_survey({"--at"}), nullptr,
         usage_error("--at needs X,Y in pixels")},
        {"--at empty", with_survey({"--at="}), nullptr, usage_error("invalid --at '" + bad_at)},
        {"one number", with_survey({"--at", "12"}), nullptr,
         usage_error("invalid --at '12" + bad_at)},
        {"three numbers", with_survey({"--at", "1,2,3"}), nullptr,
         usage_error("invalid --at '1,2,3" + bad_at)},
        {"negative", with_survey({"--at", "-1,2"}), nullptr,
         usage_error("invalid --at '-1,2" + bad_at)},
        {"a sign", with_survey({"--at", "+1,2"}), nullptr,
         usage_error("invalid --at '+1,2" + bad_at)},
        {"fractions", with_survey({"--at", "1.5,2"}), nullptr,
         usage_error("invalid --at '1.5,2" + bad_at)},
        {"spaces", with_survey({"--at", "1, 2"}), nullptr,
         usage_error("invalid --at '1, 2" + bad_at)},
        {"beyond the largest plan", with_survey({"--at", "8192,0"}), nullptr,
         usage_error("invalid --at '8192,0" + bad_at)},
        {"overflow", with_survey({"--at", "1,99999999999999999999"}), nullptr,
         usage_error("invalid --at '1,99999999999999999999" + bad_at)},
        {"empty plan", {"--plan="}, nullptr, usage_error("--plan needs a file")},
        {"spot of zero",
         {"--spot", "0"},
         nullptr,
         usage_error("invalid --spot '0' (must be a number > 0)")},
        {"spot without a value", {"--spot"}, nullptr, usage_error("--spot needs seconds")},
        {"map without the report",
         {"--map", "out.png"},
         nullptr,
         usage_error("--map needs --report")},
        {"empty map", {"--report", "s.csv", "--map="}, nullptr, usage_error("--map needs a file")},
        {"radius without a map",
         {"--report", "s.csv", "--map-radius", "5"},
         nullptr,
         usage_error("--map-radius needs --map")},
        {"radius of zero",
         {"--report", "s.csv", "--map", "o.png", "--map-radius=0"},
         nullptr,
         usage_error("invalid --map-radius '0' (must be a number > 0)")},
        {"radius in other units",
         {"--report", "s.csv", "--map", "o.png", "--map-radius", "5m"},
         nullptr,
         usage_error("invalid --map-radius '5m' (must be a number > 0)")},
        {"map-by without a map",
         {"--report", "s.csv", "--map-by", "bssid"},
         nullptr,
         usage_error("--map-by needs --map")},
        {"map-by something else",
         {"--report", "s.csv", "--map", "o.png", "--map-by", "ssid"},
         nullptr,
         usage_error("invalid --map-by 'ssid' (want bssid)")},
        {"a plan for a report without a map",
         {"--report", "s.csv", "--plan", "floor.png"},
         nullptr,
         usage_error("--plan with --report needs --map")},
    });
}

// "--logic" ends the app parser's work: the "x" and the second --place behind it would otherwise
// be read as option values, yet the row parses and the place stays "hall".
TEST(AppOptions, LogicAndCommonOptions) {
    run_cases({
        {"everything after --logic is left alone",
         {"--place", "hall", "--logic", "--duration", "x", "--place", "a,b"},
         [](AppOptions& o) { o.place = "hall"; },
         ""},
        {"--logic is never taken as a value",
         {"--place", "--logic", "x"},
         nullptr,
         usage_error("--place needs a name")},
        // The common parser takes its own options out wherever they stand.
        {"common options between app options",
         {"--duration", "--fullscreen"},
         nullptr,
         usage_error("--duration needs seconds")},
        {"common options around them",
         {"--quiet", "--duration", "5", "--geometry", "800x600", "--readings", "r.csv"},
         [](AppOptions& o) {
             // --quiet and --geometry with its 800x600 are gone before the app parser starts, so
             // it sees just "--duration 5 --readings r.csv". For the same reason "--duration
             // --fullscreen" above lacks a value, whereas an app option in that position would be
             // taken as one.
             o.duration_seconds = 5.0;
             o.readings_path = "r.csv";
         },
         ""},
    });
}

// Checks the rule itself, apart from the message that --place prints when it is broken.
TEST(AppOptions, Places) {
    EXPECT_TRUE(airplot::valid_place("kitchen"));
    EXPECT_TRUE(airplot::valid_place("2nd floor / east"));
    // The bytes of a UTF-8 character lie above 0x7f and are negative where char is signed, so a
    // plain comparison with the space character would wrongly refuse "café". "~" is 0x7e, the last
    // character before the refused 0x7f.
    for (const char* fine : {",", "\"", "a,b", "caf\xc3\xa9", "~"})
        EXPECT_TRUE(airplot::valid_place(fine)) << fine;
    // 0x01 and 0x1f are the two ends of the refused range below the space, and 0x7f stands apart
    // from it. "a\x1f" shows that characters after the first are looked at too.
    for (const char* bad : {"\n", "\r", "\t", "\x1b", "\x01", "\x7f", "a\x1f"})
        EXPECT_FALSE(airplot::valid_place(bad)) << bad;
}

}  // namespace

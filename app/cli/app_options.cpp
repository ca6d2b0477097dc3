// SPDX-License-Identifier: MIT
#include "app/cli/app_options.h"

#include <algorithm>
#include <string_view>

#include "app/cli/program_inputs.h"

namespace airplot {

// Turns the app arguments into an AppOptions, ending at the first error with the status of its
// report. parse_app_options walks the arguments once, handles its own options and offers the
// others to parse_map_option, whose -1 means that the argument is none of its own. Both take
// values through a callback that can move the loop's index, and both report through the same
// `fail`. What options need of each other is checked after the loop, so their order on the command
// line does not matter there. Fields are written along the way, so after an error `options` may be
// partly filled.
bool valid_place(const std::string& place) {
    return std::none_of(place.begin(), place.end(), [](char c) {
        // Where plain char is signed, the bytes of UTF-8 text are negative and would count as
        // below 0x20; as unsigned, the 0xC3 0xA4 of "ä" passes. An empty string passes too, so the
        // caller refuses it separately.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

namespace {

// The options of the survey on a floor plan: -1 when `argument` is none of them (its value not
// taken), else 0 or the status of the error reported.
template <typename Fail, typename Value>
int parse_map_option(std::string_view argument, Value&& value_of, AppOptions& options, Fail& fail) {
    // Calls value_of exactly once, as each call may use up an argument, and gives a missing value
    // and a malformed one different messages.
    auto positive = [&](const char* name, const char* needs, double& number) {
        const std::optional<std::string> value = value_of();
        if (!value) return fail(std::string(name) + " needs " + needs);
        if (!tilekit::parse_positive_seconds(*value, number))
            return fail("invalid " + std::string(name) + " '" + *value +
                        "' (must be a number > 0)");
        return 0;
    };
    // A value is taken only inside the branch that matched; taken earlier, it could swallow the
    // argument of another option.
    if (tilekit::is_option(argument, "--at")) {
        const std::optional<std::string> value = value_of();
        PlacePosition position;
        if (!value) return fail("--at needs X,Y in pixels");
        if (!parse_position(*value, position))
            return fail("invalid --at '" + *value + "' (want X,Y in pixels)");
        options.at = position;
    } else if (tilekit::is_option(argument, "--plan")) {
        const std::optional<std::string> value = value_of();
        if (!value || value->empty()) return fail("--plan needs a file");
        options.plan_path = *value;
    } else if (tilekit::is_option(argument, "--spot")) {
        // Parsed straight into the field, which keeps its default of 10 when the option is not
        // given.
        return positive("--spot", "seconds", options.spot_seconds);
    } else if (tilekit::is_option(argument, "--map-radius")) {
        // Goes through a local so that the optional is set only by a valid number;
        // check_map_options reads a set value as "--map-radius was given".
        double radius = 0;
        const int status = positive("--map-radius", "pixels", radius);
        if (status == 0) options.map_radius = radius;
        return status;
    } else if (tilekit::is_option(argument, "--map-by")) {
        const std::optional<std::string> value = value_of();
        if (!value) return fail("--map-by needs bssid");
        if (*value != "bssid") return fail("invalid --map-by '" + *value + "' (want bssid)");
        options.map_by_bssid = true;
    } else if (tilekit::is_option(argument, "--map")) {
        const std::optional<std::string> value = value_of();
        if (!value || value->empty()) return fail("--map needs a file");
        options.map_path = *value;
    } else {
        return -1;
    }
    return 0;
}

// What the survey's options need of each other, once all are read.
template <typename Fail>
int check_map_options(const AppOptions& options, Fail& fail) {
    // Only the first broken rule is reported. An empty string or an unset optional counts as "not
    // given".
    if (options.at && (options.place.empty() || options.readings_path.empty()))
        return fail("--at needs --place and --readings");
    if (options.at && !options.report_path.empty())
        return fail("--at writes a position before a run (not with --report)");
    if (!options.map_path.empty() && options.report_path.empty())
        return fail("--map needs --report");
    // With --map present, --report is already known to be there, so this rule and the next need to
    // test only the map.
    if (options.map_radius && options.map_path.empty()) return fail("--map-radius needs --map");
    if (options.map_by_bssid && options.map_path.empty()) return fail("--map-by needs --map");
    // "--plan a.png" alone passes, with "--report r.csv" it fails, and adding "--map m.png" makes
    // it pass again.
    if (!options.plan_path.empty() && !options.report_path.empty() && options.map_path.empty())
        return fail("--plan with --report needs --map");
    return 0;
}

}  // namespace

int parse_app_options(const std::vector<std::string>& app_args,
                      const tilekit::CommonOptions& common, AppOptions& options, std::FILE* err) {
    const std::string usage = usage_text();
    auto fail = [&](const std::string& message) {
        return tilekit::report_usage_error(message, usage, err);
    };
    // The common value rule works on an argv: the next argument may be taken as a value, but
    // never "--logic" or what follows it, which stay verbatim.
    std::vector<char*> argv;
    // Cutting the list here also bounds the value rule: for "--place --logic x" it holds one
    // entry, so --place finds no next argument to take.
    for (const std::string& argument : app_args) {
        if (argument == "--logic") break;
        // The pointers borrow the strings of `app_args`, which must stay unchanged while argv is
        // in use.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    const int count = static_cast<int>(argv.size());
    // `i` goes by reference so that a value taken from the next argument is skipped by the loop:
    // in "--place Hall --scan", --place at 0 moves `i` to 1 and the loop goes on at 2.
    auto value_of = [&](int& i) { return tilekit::take_option_value(count, argv.data(), i); };

    for (int i = 0; i < count; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--selftest") {
            // Counts only as the first argument; the "or" keeps that result when the word comes
            // again later.
            options.selftest = options.selftest || i == 0;
        } else if (argument == "--console") {
            options.console = true;
        } else if (argument == "--scan") {
            options.scan = true;
        } else if (tilekit::is_option(argument, "--duration")) {
            const std::optional<std::string> value = value_of(i);
            if (!value) return fail("--duration needs seconds");
            double seconds = 0;
            if (!tilekit::parse_positive_seconds(*value, seconds))
                return fail("invalid --duration '" + *value + "' (must be a number > 0)");
            options.duration_seconds = seconds;
        } else if (tilekit::is_option(argument, "--place")) {
            const std::optional<std::string> value = value_of(i);
            // An empty value, as in "--place=", is refused because an empty `place` means that
            // none was given.
            if (!value || value->empty()) return fail("--place needs a name");
            if (!valid_place(*value)) return fail("--place must not contain control characters");
            options.place = *value;
        } else if (tilekit::is_option(argument, "--readings")) {
            const std::optional<std::string> value = value_of(i);
            if (!value || value->empty()) return fail("--readings needs a file");
            options.readings_path = *value;
        } else if (tilekit::is_option(argument, "--report")) {
            const std::optional<std::string> value = value_of(i);
            if (!value || value->empty()) return fail("--report needs a file");
            options.report_path = *value;
        } else if (tilekit::is_option(argument, "--metrics")) {
            const std::optional<std::string> value = value_of(i);
            if (!value) return fail("--metrics needs [ADDR:]PORT");
            options.metrics = parse_metrics_address(*value);
            if (!options.metrics)
                return fail("invalid --metrics '" + *value + "' (want [ADDR:]PORT)");
        } else if (tilekit::is_option(argument, "--metrics-file")) {
            const std::optional<std::string> value = value_of(i);
            if (!value || value->empty()) return fail("--metrics-file needs a file");
            options.metrics_file_path = *value;
        } else if (tilekit::is_option(argument, "--ping")) {
            const std::optional<std::string> value = value_of(i);
            if (!value || value->empty()) return fail("--ping needs targets (gateway, a host)");
            std::string error;
            if (!parse_ping_targets(*value, options.ping, error)) return fail(error);
        } else if (const int status = parse_map_option(
                       argument, [&] { return value_of(i); }, options, fail);
                   status >= 0) {
            // Zero means the option was handled; a positive status belongs to an error already
            // reported, so it is passed up without a second message.
            if (status != 0) return status;
        }
        // Anything else ("--selftest=..." and plain words) is accepted and has no effect.
    }
    // With both --console and --scan given, this message is the one shown.
    if (options.console && !common.screenshot_path.empty())
        return fail("--screenshot needs a window (not with --console)");
    if (options.scan && !common.screenshot_path.empty())
        return fail("--screenshot needs a window (not with --scan)");
    return check_map_options(options, fail);
}

}  // namespace airplot

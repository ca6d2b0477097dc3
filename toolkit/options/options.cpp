// SPDX-License-Identifier: MIT
#include "toolkit/options/options.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "toolkit/record/printable_text.h"

namespace tilekit {
namespace {

// One object for the whole program, handed out by common_options(). The parser does not write here
// by itself: it fills whichever CommonOptions its caller passes in.
CommonOptions common_options_value;

// substr clips to the text's length, so a text shorter than the prefix compares unequal instead of
// reading past its end.
bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool is_scanf_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One "%d" conversion: blanks, an optional sign, at least one digit. Values beyond the int
// range saturate instead of wrapping, so that a huge number can never pass as a small one.
bool scan_int(const char*& cursor, long long& value) {
    // Works on a copy of the cursor, so a failed conversion leaves both cursor and value as they
    // were.
    const char* p = cursor;
    while (is_scanf_space(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    long long magnitude = 0;
    // Digits past the limit are consumed but no longer added, so the magnitude stays below about
    // 2.2e10 and cannot overflow long long. "4294968096" would wrap to 800 in a 32-bit int; here
    // it stays 4294968096 and fails the range check.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (magnitude <= INT_MAX) magnitude = magnitude * 10 + (*p - '0');
    value = negative ? -magnitude : magnitude;
    cursor = p;
    return true;
}

// The number of conversions "%dx%d%c" would make of `text`.
int scan_geometry(const char* text, long long& width, long long& height) {
    // "800x600" gives 2, "800x" and "800" give 1, and "800x600px" gives 3 because of the trailing
    // text. Blanks may precede either number but not the 'x', so "800 x600" gives 1.
    const char* p = text;
    if (!scan_int(p, width)) return 0;
    if (*p++ != 'x') return 1;
    if (!scan_int(p, height)) return 1;
    return *p == '\0' ? 2 : 3;
}

bool parse_geometry(const std::string& value, int& width, int& height) {
    long long w = 0;
    long long h = 0;
    // Exactly 2 means both numbers were read and nothing follows them; 3 is refused as well as 0
    // and 1.
    if (scan_geometry(value.c_str(), w, h) != 2) return false;
    // The range is checked while the values are still long long, which makes the narrowing below
    // lossless. The outputs are written only on success, so a rejected size leaves the previous
    // one in place.
    if (w < min_geometry_width || w > max_geometry_width || h < min_geometry_height ||
        h > max_geometry_height)
        return false;
    width = int(w);
    height = int(h);
    return true;
}

bool matches_app_option(std::string_view argument, const std::vector<std::string>& app_options) {
    for (const std::string& entry : app_options) {
        if (argument == entry) return true;
        // An entry ending in '=' accepts any value: "--size=" matches "--size=4" and "--size=",
        // but not a bare "--size". The empty check must come first, because back() on an empty
        // string is undefined.
        if (!entry.empty() && entry.back() == '=' && starts_with(argument, entry)) return true;
    }
    return false;
}

// Lists the available themes instead of the usage text, yet returns 2 just as report_usage_error
// does.
int report_unknown_theme(const std::string& name, std::FILE* err) {
    // The name may come from the environment: escaped before it reaches the terminal.
    std::fprintf(err, "error: unknown theme '%s'\n", printable_text(name).c_str());
    print_theme_list(err);
    std::fflush(err);
    return 2;
}

}  // namespace

// Returns a reference, so changes made through it are seen by every later caller.
CommonOptions& common_options() {
    return common_options_value;
}

std::string common_usage(const std::string& app_name, const std::string& app_usage,
                         const std::vector<std::string>& log_columns) {
    std::string usage = "usage: " + app_name + " [common options] [app options]\n";
    if (!app_usage.empty()) usage += app_usage + "\n";
    usage +=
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
        "  --prerender            retained + warm caches on first frame\n";
    // The logging columns double as the switch for logging support: with none, the help says so
    // here and ArgumentParser refuses both --logging and --interval.
    if (log_columns.empty()) {
        usage +=
            "  --logging/--interval   not supported by this app: one-shot file/content\n"
            "operation, no sampled state (see README)\n";
    } else {
        usage += "  --logging FILE.csv     CSV log (append; header timestamp,app,event";
        // Columns "cpu" and "mem" extend the shown header to "timestamp,app,event,cpu,mem".
        for (const std::string& column : log_columns) usage += "," + column;
        usage += ")\n";
        usage += "  --interval SECONDS     logging sample interval (default 5, must be > 0)\n";
    }
    return usage;
}

int report_usage_error(const std::string& message, const std::string& usage, std::FILE* err) {
    // The message is passed as an argument, not as the format, because it can contain user text
    // with '%' in it.
    std::fprintf(err, "error: %s\n%s", message.c_str(), usage.c_str());
    std::fflush(err);
    return 2;
}

// Matches the bare name or the name followed by '=': for "--theme", both "--theme" and
// "--theme=dark" match but "--themes" does not. The size test guards the index after it.
bool is_option(std::string_view argument, std::string_view name) {
    return argument == name || (starts_with(argument, name) && argument.size() > name.size() &&
                                argument[name.size()] == '=');
}

// Infinity and NaN pass strtod but are no number of seconds at all.
bool parse_positive_seconds(const std::string& value, double& seconds) {
    const char* start = value.c_str();
    char* end = nullptr;
    double number = std::strtod(start, &end);
    // The first test catches text with no number, including an empty value; the second catches
    // leftovers, as in "5s".
    if (end == start || *end != '\0') return false;
    // Overflowing input such as "1e999" comes back from strtod as infinity and is dropped here,
    // along with zero and negative numbers.
    if (!std::isfinite(number) || !(number > 0)) return false;
    seconds = number;
    return true;
}

std::optional<std::string> take_option_value(int argc, char** argv, int& index) {
    if (!argv || index < 0 || index >= argc || !argv[index]) return std::nullopt;
    const char* argument = argv[index];
    // Splits at the first '=', so "--screenshot=a=b.png" yields "a=b.png". "--screenshot=" yields
    // an empty string rather than nullopt, and callers that need text test for both.
    if (const char* equals = std::strchr(argument, '=')) return std::string(equals + 1);
    // Moves index onto the value so that the caller's loop does not read it again as an argument.
    // The next argument is taken even when it starts with "--".
    if (index + 1 < argc && argv[index + 1]) return std::string(argv[++index]);
    return std::nullopt;
}

namespace {

// What one argument did to the parse: it goes on, or it ends with this result.
constexpr int keep_going = -1;

// The argument loop's state and its steps, one kind of argument each.
struct ArgumentParser {
    int count;
    char** argv;
    const AppInputs& app;
    // A reference, so the const methods below can still store results through it. Values set
    // before a later failure remain set.
    CommonOptions& options;
    std::FILE* out;
    std::FILE* err;
    std::string usage;

    int fail(const std::string& message) const { return report_usage_error(message, usage, err); }
    bool logging_supported() const { return !app.log_columns.empty(); }

    // "--help", "-h" and "--version" are answered at once.
    int request(std::string_view argument) const {
        if (argument == "--help" || argument == "-h") {
            std::fputs(usage.c_str(), out);
            std::fflush(out);
            return 1;
        }
        if (argument == "--version") {
            std::fprintf(out, "%s %s\n", app.app_name.c_str(), app.app_version.c_str());
            std::fflush(out);
            return 1;
        }
        return keep_going;
    }

    // Only exact spellings match, so "--quiet=1" falls through to the later steps. When both
    // --verbose and --quiet are given, the last one wins.
    bool flag(std::string_view argument) const {
        if (argument == "--fullscreen") {
            options.fullscreen = true;
        } else if (argument == "--verbose") {
            options.verbosity = 1;
        } else if (argument == "--quiet") {
            options.verbosity = -1;
        } else if (argument == "--prerender") {
            options.prerender = true;
        } else {
            return false;
        }
        return true;
    }

    // "--theme NAME", "--theme=NAME", or the bare "--theme" that lists the themes.
    int theme(std::string_view argument, int& i) const {
        std::string name;
        // step() calls this only after is_option matched, so anything other than the bare name
        // starts with "--theme=" and the substr offset is in range.
        if (argument != "--theme") {
            // "--theme=" gives an empty name that is looked up like any other; it does not list
            // the themes.
            name = std::string(argument.substr(std::strlen("--theme=")));
        } else if (i + 1 < count && !starts_with(argv[i + 1], "--")) {
            name = argv[++i];
        } else {
            print_theme_list(out);
            std::fflush(out);
            return 1;
        }
        // Stored before the check, so an unknown name also clears an earlier choice and the
        // current theme. With several valid --theme options the last one wins.
        options.theme = find_theme(name);
        set_current_theme(options.theme);
        if (!options.theme) return report_unknown_theme(name, err);
        return keep_going;
    }

    // The options that take a value; nullopt when `argument` is none of them.
    std::optional<int> valued(std::string_view argument, int& i) const {
        if (is_option(argument, "--geometry")) {
            std::optional<std::string> value = take_option_value(count, argv, i);
            if (!value) return fail("--geometry needs WxH");
            if (!parse_geometry(*value, options.width, options.height))
                return fail("invalid --geometry '" + *value + "' (want WxH, 200x150..7680x4320)");
        } else if (is_option(argument, "--screenshot")) {
            std::optional<std::string> value = take_option_value(count, argv, i);
            if (!value || value->empty()) return fail("--screenshot needs a file");
            options.screenshot_path = *value;
        } else if (is_option(argument, "--logging")) {
            // Support is tested before the value is taken, so an app without log columns reports
            // that even when the file name is missing too.
            if (!logging_supported()) return fail("--logging not supported by this app");
            std::optional<std::string> value = take_option_value(count, argv, i);
            if (!value || value->empty()) return fail("--logging needs a file");
            options.logging_path = *value;
        } else if (is_option(argument, "--interval")) {
            if (!logging_supported())
                return fail("--interval not supported by this app (logging is N/A, see README)");
            std::optional<std::string> value = take_option_value(count, argv, i);
            if (!value) return fail("--interval needs seconds");
            if (!parse_positive_seconds(*value, options.interval_seconds))
                return fail("invalid --interval '" + *value + "' (must be a number > 0)");
        } else if (is_option(argument, "--render-mode")) {
            std::optional<std::string> value = take_option_value(count, argv, i);
            if (!value || value->empty())
                return fail("--render-mode needs immediate|dirty|retained");
            if (*value != "immediate" && *value != "dirty" && *value != "retained" &&
                *value != "prerender")
                return fail("invalid --render-mode '" + *value +
                            "' (want immediate|dirty|retained)");
            options.render_mode_arg = *value;
        } else {
            return std::nullopt;
        }
        return keep_going;
    }

    // Argument `i` (which a value may move on), or everything from "--logic" on.
    int step(int& i) const {
        const std::string_view argument = argv[i];
        if (argument == "--logic") {
            // "--logic" itself is passed on too, and nothing after it is interpreted, not even
            // "--help". This leaves i at count, which ends the caller's loop normally, so the
            // theme fallback still runs.
            for (; i < count; ++i) options.app_args.emplace_back(argv[i]);
            return keep_going;
        }
        if (const int answered = request(argument); answered != keep_going) return answered;
        if (is_option(argument, "--theme")) return theme(argument, i);
        if (flag(argument)) return keep_going;
        if (const std::optional<int> result = valued(argument, i)) return *result;
        // Only unknown arguments starting with "--" are errors. Plain words and single-dash
        // arguments such as "-x" go to the app, as do the options it declared.
        if (starts_with(argument, "--") && !matches_app_option(argument, app.app_options))
            return fail("unknown option " + std::string(argument));
        options.app_args.emplace_back(argument);
        return keep_going;
    }
};

// The final step: TILEKIT_THEME when the command line chose no theme. 0, or 2 for an unknown
// theme in the variable.
int apply_fallbacks(CommonOptions& options, std::FILE* err) {
    // A theme already in options keeps the variable from being read at all, so a bad TILEKIT_THEME
    // does no harm when the command line chose a theme.
    if (!options.theme) {
        const char* name = std::getenv("TILEKIT_THEME");
        // A variable that is set but empty counts as unset.
        if (name && *name) {
            options.theme = find_theme(name);
            if (!options.theme) {
                set_current_theme(nullptr);
                return report_unknown_theme(name, err);
            }
        }
    }
    // Also runs when no theme was chosen, in which case it sets the current theme to null.
    set_current_theme(options.theme);
    return 0;
}

}  // namespace

// Returns 0 to carry on, 1 when a request such as --help was answered, and 2 for an error.
// keep_going is negative so that it cannot be confused with these, and it never leaves this
// function.
int parse_common_options(int argc, char** argv, const AppInputs& app, CommonOptions& options,
                         std::FILE* out, std::FILE* err) {
    // A list cut short by a null entry ends there, as argv itself does.
    int count = 0;
    if (argv)
        while (count < argc && argv[count]) ++count;

    const ArgumentParser parser{count,
                                argv,
                                app,
                                options,
                                out,
                                err,
                                common_usage(app.app_name, app.app_usage, app.log_columns)};
    // Starts after the program name. An early result skips apply_fallbacks, so "--help" is
    // answered without looking at TILEKIT_THEME.
    for (int i = 1; i < count; ++i)
        if (const int result = parser.step(i); result != keep_going) return result;
    return apply_fallbacks(options, err);
}

}  // namespace tilekit

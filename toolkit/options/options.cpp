// SPDX-License-Identifier: MIT
#include "toolkit/options/options.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "toolkit/render/settings.h"

namespace tilekit {
namespace {

CommonOptions common_options_value;
const Theme* current_theme_value = nullptr;

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// True for the option itself or for its "=" form: "--theme" or "--theme=...".
bool is_option(std::string_view argument, std::string_view name) {
    return argument == name || (starts_with(argument, name) && argument.size() > name.size() &&
                                argument[name.size()] == '=');
}

bool is_scanf_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One "%d" conversion: blanks, an optional sign, at least one digit. Values beyond the int
// range saturate instead of wrapping, so that a huge number can never pass as a small one.
bool scan_int(const char*& cursor, long long& value) {
    const char* p = cursor;
    while (is_scanf_space(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    long long magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (magnitude <= INT_MAX) magnitude = magnitude * 10 + (*p - '0');
    value = negative ? -magnitude : magnitude;
    cursor = p;
    return true;
}

// The number of conversions "%dx%d%c" would make of `text`.
int scan_geometry(const char* text, long long& width, long long& height) {
    const char* p = text;
    if (!scan_int(p, width)) return 0;
    if (*p++ != 'x') return 1;
    if (!scan_int(p, height)) return 1;
    return *p == '\0' ? 2 : 3;
}

bool parse_geometry(const std::string& value, int& width, int& height) {
    long long w = 0;
    long long h = 0;
    if (scan_geometry(value.c_str(), w, h) != 2) return false;
    if (w < 200 || w > 7680 || h < 150 || h > 4320) return false;
    width = int(w);
    height = int(h);
    return true;
}

bool matches_app_option(std::string_view argument, const std::vector<std::string>& app_options) {
    for (const std::string& entry : app_options) {
        if (argument == entry) return true;
        if (!entry.empty() && entry.back() == '=' && starts_with(argument, entry)) return true;
    }
    return false;
}

int report_unknown_theme(const std::string& name, std::FILE* err) {
    std::fprintf(err, "error: unknown theme '%s'\n", name.c_str());
    print_theme_list(err);
    std::fflush(err);
    return 2;
}

void apply_render_mode(const CommonOptions& options) {
    int& mode = render_mode();  // the first call takes the environment default
    const std::string& arg = options.render_mode_arg;
    bool prerender = options.prerender || arg == "prerender";
    if (prerender) {
        mode = render_retained;
        prerender_switch() = true;
    } else if (arg == "immediate") {
        mode = render_immediate;
    } else if (arg == "dirty") {
        mode = render_dirty;
    } else if (arg == "retained") {
        mode = render_retained;
    }
}

}  // namespace

CommonOptions& common_options() {
    return common_options_value;
}

const Theme* current_theme() {
    return current_theme_value;
}

void set_current_theme(const Theme* theme) {
    current_theme_value = theme;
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
    if (log_columns.empty()) {
        usage +=
            "  --logging/--interval   not supported by this app: one-shot file/content\n"
            "operation, no sampled state (see README)\n";
    } else {
        usage += "  --logging FILE.csv     CSV log (append; header timestamp,app,event";
        for (const std::string& column : log_columns) usage += "," + column;
        usage += ")\n";
        usage += "  --interval SECONDS     logging sample interval (default 5, must be > 0)\n";
    }
    return usage;
}

int report_usage_error(const std::string& message, const std::string& usage, std::FILE* err) {
    std::fprintf(err, "error: %s\n%s", message.c_str(), usage.c_str());
    std::fflush(err);
    return 2;
}

// Infinity and NaN pass strtod but are no number of seconds at all.
bool parse_positive_seconds(const std::string& value, double& seconds) {
    const char* start = value.c_str();
    char* end = nullptr;
    double number = std::strtod(start, &end);
    if (end == start || *end != '\0') return false;
    if (!std::isfinite(number) || !(number > 0)) return false;
    seconds = number;
    return true;
}

std::optional<std::string> take_option_value(int argc, char** argv, int& index) {
    if (!argv || index < 0 || index >= argc || !argv[index]) return std::nullopt;
    const char* argument = argv[index];
    if (const char* equals = std::strchr(argument, '=')) return std::string(equals + 1);
    if (index + 1 < argc && argv[index + 1]) return std::string(argv[++index]);
    return std::nullopt;
}

int parse_common_options(int argc, char** argv, const AppInputs& app, CommonOptions& options,
                         std::FILE* out, std::FILE* err) {
    // A list cut short by a null entry ends there, as argv itself does.
    int count = 0;
    if (argv)
        while (count < argc && argv[count]) ++count;

    const std::string usage = common_usage(app.app_name, app.app_usage, app.log_columns);
    auto fail = [&](const std::string& message) { return report_usage_error(message, usage, err); };
    const bool logging_supported = !app.log_columns.empty();

    for (int i = 1; i < count; ++i) {
        const std::string_view argument = argv[i];

        if (argument == "--logic") {
            for (; i < count; ++i) options.app_args.emplace_back(argv[i]);
            break;
        }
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
        if (is_option(argument, "--theme")) {
            std::string name;
            if (argument != "--theme") {
                name = std::string(argument.substr(std::strlen("--theme=")));
            } else if (i + 1 < count && !starts_with(argv[i + 1], "--")) {
                name = argv[++i];
            } else {
                print_theme_list(out);
                std::fflush(out);
                return 1;
            }
            options.theme = find_theme(name);
            set_current_theme(options.theme);
            if (!options.theme) return report_unknown_theme(name, err);
            continue;
        }
        if (is_option(argument, "--geometry")) {
            std::optional<std::string> value = take_option_value(count, argv, i);
            if (!value) return fail("--geometry needs WxH");
            if (!parse_geometry(*value, options.width, options.height))
                return fail("invalid --geometry '" + *value + "' (want WxH, 200x150..7680x4320)");
            continue;
        }
        if (argument == "--fullscreen") {
            options.fullscreen = true;
            continue;
        }
        if (is_option(argument, "--screenshot")) {
            std::optional<std::string> value = take_option_value(count, argv, i);
            if (!value || value->empty()) return fail("--screenshot needs a file");
            options.screenshot_path = *value;
            continue;
        }
        if (argument == "--verbose") {
            options.verbosity = 1;
            continue;
        }
        if (argument == "--quiet") {
            options.verbosity = -1;
            continue;
        }
        if (is_option(argument, "--logging")) {
            if (!logging_supported) return fail("--logging not supported by this app");
            std::optional<std::string> value = take_option_value(count, argv, i);
            if (!value || value->empty()) return fail("--logging needs a file");
            options.logging_path = *value;
            continue;
        }
        if (is_option(argument, "--interval")) {
            if (!logging_supported)
                return fail("--interval not supported by this app (logging is N/A, see README)");
            std::optional<std::string> value = take_option_value(count, argv, i);
            if (!value) return fail("--interval needs seconds");
            if (!parse_positive_seconds(*value, options.interval_seconds))
                return fail("invalid --interval '" + *value + "' (must be a number > 0)");
            continue;
        }
        if (argument == "--prerender") {
            options.prerender = true;
            continue;
        }
        if (is_option(argument, "--render-mode")) {
            std::optional<std::string> value = take_option_value(count, argv, i);
            if (!value || value->empty())
                return fail("--render-mode needs immediate|dirty|retained");
            if (*value != "immediate" && *value != "dirty" && *value != "retained" &&
                *value != "prerender")
                return fail("invalid --render-mode '" + *value +
                            "' (want immediate|dirty|retained)");
            options.render_mode_arg = *value;
            continue;
        }
        if (starts_with(argument, "--") && !matches_app_option(argument, app.app_options))
            return fail("unknown option " + std::string(argument));
        options.app_args.emplace_back(argument);
    }

    if (!options.theme) {
        const char* name = std::getenv("TILEKIT_THEME");
        if (name && *name) {
            options.theme = find_theme(name);
            if (!options.theme) {
                set_current_theme(nullptr);
                return report_unknown_theme(name, err);
            }
        }
    }
    set_current_theme(options.theme);
    apply_render_mode(options);
    apply_shape_style(options.theme);
    return 0;
}

}  // namespace tilekit

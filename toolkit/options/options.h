// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/render/theme.h"

namespace tilekit {

struct CommonOptions {
    const Theme* theme = nullptr;
    int width = 0;   // from --geometry; 0 = not given
    int height = 0;  // from --geometry; 0 = not given
    bool fullscreen = false;
    std::string screenshot_path;
    int verbosity = 0;  // 1 --verbose, -1 --quiet; the later one wins
    std::string logging_path;
    double interval_seconds = 5.0;
    std::string render_mode_arg;
    bool prerender = false;
    std::vector<std::string> app_args;
};

// What a program tells the shared parser about itself.
struct AppInputs {
    std::string app_name;
    std::string app_version;
    std::string app_usage;                 // one line about the program's own options; may be empty
    std::vector<std::string> app_options;  // accepted spellings; an entry ending in "=" is a prefix
    std::vector<std::string> log_columns;  // extra CSV columns; empty refuses --logging/--interval
};

// The window sizes --geometry accepts, bounds included.
inline constexpr int min_geometry_width = 200;
inline constexpr int min_geometry_height = 150;
inline constexpr int max_geometry_width = 7680;
inline constexpr int max_geometry_height = 4320;

// The process-wide record, filled once at start-up and only read afterwards.
CommonOptions& common_options();

// 0: go on; 1: request answered (exit 0); 2: error written to `err` (exit 2).
int parse_common_options(int argc, char** argv, const AppInputs& app, CommonOptions& options,
                         std::FILE* out = stdout, std::FILE* err = stderr);

std::string common_usage(const std::string& app_name, const std::string& app_usage,
                         const std::vector<std::string>& log_columns);

// Writes "error: <message>\n<usage>" to `err`; returns 2.
int report_usage_error(const std::string& message, const std::string& usage,
                       std::FILE* err = stderr);

// True for the option itself or for its "=" form: "--theme" or "--theme=...".
bool is_option(std::string_view argument, std::string_view name);

// A whole strtod number of seconds above 0, finite; false leaves `seconds` as it was.
bool parse_positive_seconds(const std::string& value, double& seconds);

// The value of argv[index]: after its first "=", else the next argument (consumed by
// advancing `index`), else none.
std::optional<std::string> take_option_value(int argc, char** argv, int& index);

}  // namespace tilekit

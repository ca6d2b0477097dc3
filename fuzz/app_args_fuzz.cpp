// SPDX-License-Identifier: MIT
// The program's own arguments, as the common parser hands them on: the input, split at its NUL
// bytes, is the list of app arguments (and a --screenshot path when the first byte says so).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/cli/app_options.h"
#include "fuzz/fuzz_input.h"
#include "toolkit/options/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tilekit::CommonOptions common;
    if (size > 0 && (data[0] & 1)) common.screenshot_path = "shot.png";
    const std::vector<std::string> arguments = fuzz_input::split_at_nul(data, size);
    airplot::AppOptions options;
    const int result =
        airplot::parse_app_options(arguments, common, options, fuzz_input::null_stream());
    if (result != 0 && result != 2) std::abort();
    if (result != 0) return 0;
    // What the parser lets through is what the rest of the program relies on.
    if (options.duration_seconds &&
        (!std::isfinite(*options.duration_seconds) || !(*options.duration_seconds > 0)))
        std::abort();
    if (!airplot::valid_place(options.place)) std::abort();
    if (options.console && !common.screenshot_path.empty()) std::abort();
    if (options.selftest && (arguments.empty() || arguments[0] != "--selftest")) std::abort();
    if (options.metrics && (options.metrics->port < 1 || options.metrics->port > 65535 ||
                            options.metrics->host.empty()))
        std::abort();
    return 0;
}

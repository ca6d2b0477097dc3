// SPDX-License-Identifier: MIT
// The common option parser on any command line: the input, split at its NUL bytes, is the
// list of arguments after argv[0].
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/cli/program_inputs.h"
#include "fuzz/fuzz_input.h"
#include "toolkit/options/options.h"
#include "toolkit/render/settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The parser falls back on these; a fuzzing run must not depend on who started it.
    for (const char* name : {"TILEKIT_THEME", "TILEKIT_RENDER_MODE", "TILEKIT_ROUNDED"})
        unsetenv(name);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments = {"airplot"};
    for (std::string& argument : fuzz_input::split_at_nul(data, size))
        arguments.push_back(std::move(argument));
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The process-wide state the parser leaves behind, as the option tests reset it.
    tilekit::reset_drawing_settings();
    tilekit::set_current_theme(nullptr);
    tilekit::CommonOptions options;
    const int result = tilekit::parse_common_options(
        static_cast<int>(arguments.size()), argv.data(), airplot::program_inputs(), options,
        fuzz_input::null_stream(), fuzz_input::null_stream());
    if (result < 0 || result > 2) std::abort();
    if (result == 0) {
        // What the parser lets through is within the ranges the program relies on.
        if (options.width != 0 && (options.width < 200 || options.width > 7680)) std::abort();
        if (options.height != 0 && (options.height < 150 || options.height > 4320)) std::abort();
        if (!std::isfinite(options.interval_seconds) || !(options.interval_seconds > 0))
            std::abort();
        if (tilekit::current_theme() != options.theme) std::abort();
        if (options.app_args.size() >= arguments.size()) std::abort();
    }
    return 0;
}

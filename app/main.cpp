// SPDX-License-Identifier: MIT
#include <X11/Xlib.h>

#include <csignal>
#include <string>
#include <vector>

#include "app/console_rows.h"
#include "app/program_inputs.h"
#include "app/windowed_run.h"
#include "toolkit/options/options.h"

namespace {

// argv[0] and the app arguments, kept for the whole run; released by the exit handlers.
std::vector<std::string> program_arguments;

}  // namespace

int main(int argc, char** argv) {
    // Before any other X call: the background worker later shares this display connection.
    XInitThreads();
    // Rows keep being written to a closed pipe without ending the program; Xlib then sees EPIPE
    // on a lost server connection instead of the process dying silently.
    std::signal(SIGPIPE, SIG_IGN);

    tilekit::CommonOptions& options = tilekit::common_options();
    switch (tilekit::parse_common_options(argc, argv, airplot::program_inputs(), options)) {
        case 0:
            break;
        case 1:
            return 0;
        default:
            return 2;
    }

    program_arguments.emplace_back(argc > 0 && argv[0] ? argv[0] : "airplot");
    program_arguments.insert(program_arguments.end(), options.app_args.begin(),
                             options.app_args.end());

    if (program_arguments.size() >= 2 && program_arguments[1] == "--selftest") {
        airplot::run_selftest();
        return 0;
    }
    return airplot::run_windowed();
}

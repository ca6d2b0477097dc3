#include <X11/Xlib.h>

#include <csignal>
#include <string>
#include <vector>

#include "app/console_rows.h"
#include "app/program_inputs.h"
#include "app/windowed_run.h"
#include "toolkit/options/options.h"
#include "toolkit/record/csv_file.h"
#include "toolkit/record/standard_streams.h"

namespace {

// argv[0] and the app arguments, kept for the whole run; released by the exit handlers.
std::vector<std::string> program_arguments;

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a descriptor: a closed standard output would otherwise become the
    // display connection, and every console row would go into the X protocol stream.
    tilekit::open_closed_standard_streams();
    // Before any other X call: the background worker later shares this display connection.
    XInitThreads();
    // Rows keep being written to a closed pipe without ending the program; Xlib then sees EPIPE
    // on a lost server connection instead of the process dying silently.
    std::signal(SIGPIPE, SIG_IGN);
    // A log or screenshot that reaches the file size limit then fails its write, which is
    // reported, instead of killing the program before the log's last row.
    std::signal(SIGXFSZ, SIG_IGN);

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
    // A log write that failed during the run turns the normal end into status 1.
    return tilekit::exit_status_after_writes(airplot::run_windowed());
}

// SPDX-License-Identifier: MIT
#include "app/cli/program_inputs.h"

namespace airplot {

// Keeps the one table of names, usage line, option spellings and log columns that the program
// hands to the toolkit, and builds the usage text from that same table. The table is made on the
// first call, and later calls return the same object.
const tilekit::AppInputs& program_inputs() {
    // An option with a value is listed twice, bare and with "=". A new option needs its entries
    // here, its words in the usage line and its branch in the parser.
    static const tilekit::AppInputs inputs{
        "airplot",
        "1.0.0",
        "app options: --selftest --console --duration SECONDS --place NAME --readings FILE.csv "
        "--report FILE.csv --scan --metrics [ADDR:]PORT --metrics-file PATH.prom --ping TARGETS "
        "--at X,Y --plan FLOOR.png --spot SECONDS --map OUT.png --map-radius PIXELS --map-by bssid "
        "(common options come first; --logic ... is verbatim)",
        {"--selftest",      "--selftest=",  "--console",     "--duration",  "--duration=",
         "--place",         "--place=",     "--readings",    "--readings=", "--report",
         "--report=",       "--scan",       "--metrics",     "--metrics=",  "--metrics-file",
         "--metrics-file=", "--ping",       "--ping=",       "--at",        "--at=",
         "--plan",          "--plan=",      "--spot",        "--spot=",     "--map",
         "--map=",          "--map-radius", "--map-radius=", "--map-by",    "--map-by="},
        {"rx_bytes", "tx_bytes"},
    };
    return inputs;
}

std::string usage_text() {
    const tilekit::AppInputs& inputs = program_inputs();
    return tilekit::common_usage(inputs.app_name, inputs.app_usage, inputs.log_columns);
}

}  // namespace airplot

// SPDX-License-Identifier: MIT
#include "app/cli/program_inputs.h"

namespace airplot {

const tilekit::AppInputs& program_inputs() {
    static const tilekit::AppInputs inputs{
        "airplot",
        "1.0.0",
        "app options: --selftest --console --duration SECONDS --place NAME --readings FILE.csv "
        "--report FILE.csv --scan (common options come first; --logic ... is verbatim)",
        {"--selftest", "--selftest=", "--console", "--duration", "--duration=", "--place",
         "--place=", "--readings", "--readings=", "--report", "--report=", "--scan"},
        {"rx_bytes", "tx_bytes"},
    };
    return inputs;
}

}  // namespace airplot

// SPDX-License-Identifier: MIT
#include "app/program_inputs.h"

namespace airplot {

// Builds the program's name, version, help line and option spellings once, on the first call, and
// returns that same object afterwards.
const tilekit::AppInputs& program_inputs() {
    static const tilekit::AppInputs inputs{
        "airplot",
        "1.0.0",
        "app options: --selftest (common options come first; --logic ... is verbatim)",
        {"--selftest", "--selftest="},
        {"rx_bytes", "tx_bytes"},
    };
    return inputs;
}

}  // namespace airplot

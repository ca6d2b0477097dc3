// SPDX-License-Identifier: MIT
#pragma once

#include "toolkit/options/options.h"

namespace airplot {

// What this program tells the shared option parser about itself; the log's app value and
// extra columns come from here too.
const tilekit::AppInputs& program_inputs();

}  // namespace airplot

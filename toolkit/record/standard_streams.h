// SPDX-License-Identifier: MIT
#pragma once

namespace tilekit {

// Opens "/dev/null" on each of the descriptors 0, 1 and 2 that is closed. Call it before
// anything else opens a descriptor: one of them would otherwise take the lowest free number and
// be used as a standard stream (the display connection as standard output, for one). False
// when a closed one could not be opened; it then stays closed.
bool open_closed_standard_streams();

}  // namespace tilekit

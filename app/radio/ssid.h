// SPDX-License-Identifier: MIT
#pragma once

// A network's name as the program shows it anywhere: the scan's table and file, the live
// messages, the window and the report. The air carries any 32 bytes.

#include <string>
#include <string_view>

namespace airplot {

// Empty or all NUL bytes: a network that hides its name.
bool hidden_ssid(std::string_view raw);

// "(hidden)" for a hidden name; otherwise the name as printable_text shows it (control
// characters and bytes outside UTF-8 as \xHH).
std::string shown_ssid(std::string_view raw);

}  // namespace airplot

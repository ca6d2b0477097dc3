// SPDX-License-Identifier: MIT
#include "app/radio/ssid.h"

#include <algorithm>

#include "toolkit/record/printable_text.h"

namespace airplot {

// Makes raw network names showable; all_of() also holds for no bytes, so empty and all-NUL names
// both become "(hidden)".
bool hidden_ssid(std::string_view raw) {
    return std::all_of(raw.begin(), raw.end(), [](char c) { return c == '\0'; });
}

std::string shown_ssid(std::string_view raw) {
    return hidden_ssid(raw) ? "(hidden)" : tilekit::printable_text(raw);
}

}  // namespace airplot

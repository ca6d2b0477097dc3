// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/signal_source.h"

namespace airplot {

// Which source the monitor reads, from AIRPLOT_SOURCE.
enum class SourceChoice {
    automatic,  // the wireless table with nl80211's link details, else nl80211 alone
    table,
    nl80211,
};

// Unset, empty or "auto": automatic; "table" or "nl80211": that source alone. Anything else is
// false with `error` = "invalid AIRPLOT_SOURCE 'X' (want auto|table|nl80211)", X escaped as
// printable_text shows it.
bool parse_source_choice(const char* value, SourceChoice& choice, std::string& error);

// The wireless table first, its level and link exactly as the table gives them, with the BSSID,
// frequency, bitrate and the link's details of the same interface from nl80211 when that
// answers (within its own bound); nl80211 alone when the table has no row for the wanted interface
// (or no rows at all).
class TableThenNl80211 final : public SignalSource {
  public:
    TableThenNl80211(std::unique_ptr<SignalSource> table, std::unique_ptr<SignalSource> nl80211)
        : table_(std::move(table)), nl80211_(std::move(nl80211)) {}
    bool read(std::string_view wanted, Sample& sample) override;
    // The table's names, then those only nl80211 sees.
    std::vector<std::string> names() override;

  private:
    std::unique_ptr<SignalSource> table_;
    std::unique_ptr<SignalSource> nl80211_;
};

// The real source for `choice`: the kernel's wireless table and nl80211.
std::unique_ptr<SignalSource> make_signal_source(SourceChoice choice);

}  // namespace airplot

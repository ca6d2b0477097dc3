// SPDX-License-Identifier: MIT
#include "app/sources/source_choice.h"

#include <algorithm>

#include "app/sources/nl80211_source.h"
#include "app/sources/wireless.h"
#include "toolkit/record/printable_text.h"

namespace airplot {

// Turns the setting's text into a choice, and the choice into the object that delivers readings.
// In the automatic case two sources are joined: the table is asked first and settles which
// interface the reading is for, then nl80211 adds details to it, or supplies the whole reading
// when the table has none.
bool parse_source_choice(const char* value, SourceChoice& choice, std::string& error) {
    const std::string_view text = value ? value : "";
    if (text.empty() || text == "auto") {
        choice = SourceChoice::automatic;
    } else if (text == "table") {
        choice = SourceChoice::table;
    } else if (text == "nl80211") {
        choice = SourceChoice::nl80211;
    } else {
        error = "invalid AIRPLOT_SOURCE '" + tilekit::printable_text(text) +
                "' (want auto|table|nl80211)";
        return false;
    }
    return true;
}

bool TableThenNl80211::read(std::string_view wanted, Sample& sample) {
    if (!table_->read(wanted, sample)) return nl80211_->read(wanted, sample);
    Sample details;
    // Asked by the name the table returned, since `wanted` may be empty; the name check keeps
    // another interface's details out. If nl80211 fails here, the table's reading still stands.
    if (nl80211_->read(sample.interface, details) && details.interface == sample.interface)
        take_link_details(sample, details);
    return true;
}

std::vector<std::string> TableThenNl80211::names() {
    std::vector<std::string> names = table_->names();
    // Table names wlan0 and nl80211 names wlan0 and wlan1 give wlan0, wlan1.
    for (std::string& name : nl80211_->names())
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    return names;
}

std::unique_ptr<SignalSource> make_signal_source(SourceChoice choice) {
    switch (choice) {
        case SourceChoice::table:
            return std::make_unique<WirelessTable>();
        case SourceChoice::nl80211:
            return std::make_unique<Nl80211Source>();
        case SourceChoice::automatic:
            break;
    }
    return std::make_unique<TableThenNl80211>(std::make_unique<WirelessTable>(),
                                              std::make_unique<Nl80211Source>());
}

}  // namespace airplot

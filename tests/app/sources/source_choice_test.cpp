// SPDX-License-Identifier: MIT
// Which source the monitor reads: AIRPLOT_SOURCE's values, and the wireless table before
// nl80211 with the names of both in the listed-names message.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/sampling_run.h"
#include "app/sources/nl80211_source.h"
#include "app/sources/source_choice.h"
#include "app/sources/wireless.h"

namespace {

using airplot::Sample;
using airplot::SourceChoice;

// An unset variable, an empty one and "auto" all mean automatic. Other values must match exactly:
// a capital letter or a trailing space is refused, and the message quotes the value as given.
TEST(SourceChoice, TheVariablesValues) {
    struct Case {
        const char* value;
        bool valid;
        // Compared for valid rows only, so the empty braces in the refused rows stand for no
        // expectation.
        SourceChoice choice;
    };
    const Case cases[] = {
        {nullptr, true, SourceChoice::automatic},
        {"", true, SourceChoice::automatic},
        {"auto", true, SourceChoice::automatic},
        {"table", true, SourceChoice::table},
        {"nl80211", true, SourceChoice::nl80211},
        {"Table", false, {}},
        {"nl80211 ", false, {}},
        {"iw", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        // Starts at a value other than automatic, so a parser that accepted an unset variable
        // without writing the choice would fail the first rows.
        SourceChoice choice = SourceChoice::table;
        std::string error;
        EXPECT_EQ(airplot::parse_source_choice(c.value, choice, error), c.valid);
        if (c.valid) {
            EXPECT_EQ(choice, c.choice);
            EXPECT_EQ(error, "");
        } else {
            // Building a string from a null pointer is undefined, so a row with a null value has
            // to be a valid one and stay out of this branch.
            EXPECT_EQ(error, "invalid AIRPLOT_SOURCE '" + std::string(c.value) +
                                 "' (want auto|table|nl80211)");
        }
    }
}

// A source that lists `levels` by name in order and counts what it was asked. With
// `details`, each reading carries a BSSID made from its level, 2437 MHz and 72.2 Mb/s, as
// nl80211 gives them.
struct FakeSource : airplot::SignalSource {
    // Order matters: the first entry answers a read that names no interface.
    std::vector<std::pair<std::string, int>> levels;
    // The counter belongs to whoever sets up the fake, so it can still be read after the fake has
    // been moved into another owner. Null means reads are not counted.
    int* reads = nullptr;
    bool details = false;

    bool read(std::string_view wanted, Sample& sample) override {
        // Counted before the search, so a read that finds nothing counts too.
        if (reads) ++*reads;
        for (const auto& [name, level] : levels) {
            if (!wanted.empty() && name != wanted) continue;
            sample.interface = name;
            sample.level = level;
            // Derived from the level, so a link and a level taken from different sources would not
            // agree: -50 gives 20, -40 gives 30.
            sample.link = 70 + level;
            if (details) {
                // The level becomes the last byte, -40 giving "02:00:00:00:00:40", which shows
                // which entry the details came from. Levels need two digits to keep the address
                // well formed.
                sample.bssid = "02:00:00:00:00:" + std::to_string(-level);
                sample.freq_mhz = 2437;
                sample.bitrate_mbps = 72.2;
                sample.details.noise_dbm = -90;
            }
            return true;
        }
        // The sample is left as it was, which the "neither" row below relies on when it expects an
        // empty interface and level 0.
        return false;
    }
    std::vector<std::string> names() override {
        std::vector<std::string> names;
        for (const auto& entry : levels) names.push_back(entry.first);
        return names;
    }
};

// The fakes hold pointers to the two counters here, so this object must stay in place and outlive
// any read through them, even once `both` has been moved out.
struct Sources {
    int table_reads = 0;
    int nl80211_reads = 0;
    std::unique_ptr<airplot::TableThenNl80211> both;

    Sources(std::vector<std::pair<std::string, int>> table,
            std::vector<std::pair<std::string, int>> nl80211) {
        auto t = std::make_unique<FakeSource>();
        t->levels = std::move(table);
        t->reads = &table_reads;
        auto n = std::make_unique<FakeSource>();
        n->levels = std::move(nl80211);
        n->reads = &nl80211_reads;
        // Only the nl80211 fake gives details, so a BSSID in the combined sample can have come
        // from nowhere else.
        n->details = true;
        both = std::make_unique<airplot::TableThenNl80211>(std::move(t), std::move(n));
    }
};

// The level and link are the table's whenever it has the row; nl80211 adds the link details of
// the same interface, or reads alone where the table has no row.
TEST(TableThenNl80211, TheTablesLevelWithNl80211sDetails) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int>> table, nl80211;
        std::string wanted;
        bool found;
        std::string interface;
        int level;
        std::string bssid;  // empty: no details
    };
    // The two sources give different levels for the same name, so the origin of each field shows:
    // in the first row level -50 is the table's, while the BSSID ending in 40 is nl80211's.
    const Case cases[] = {
        {"both list it",
         {{"wlan0", -50}},
         {{"wlan0", -40}},
         "wlan0",
         true,
         "wlan0",
         -50,
         "02:00:00:00:00:40"},
        {"first of the table, details of the same",
         {{"wlan0", -50}},
         {{"wlp2s0", -30}, {"wlan0", -40}},
         "",
         true,
         "wlan0",
         -50,
         "02:00:00:00:00:40"},
        {"nl80211 knows another", {{"wlan0", -50}}, {{"wlp2s0", -40}}, "", true, "wlan0", -50, ""},
        {"no nl80211 at all", {{"wlan0", -50}}, {}, "wlan0", true, "wlan0", -50, ""},
        {"only nl80211 sees it",
         {{"wlan0", -50}},
         {{"wlp2s0", -40}},
         "wlp2s0",
         true,
         "wlp2s0",
         -40,
         "02:00:00:00:00:40"},
        {"an empty table", {}, {{"wlp2s0", -40}}, "", true, "wlp2s0", -40, "02:00:00:00:00:40"},
        {"neither", {{"wlan0", -50}}, {{"wlp2s0", -40}}, "eth0", false, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sources sources(c.table, c.nl80211);
        Sample sample;
        EXPECT_EQ(sources.both->read(c.wanted, sample), c.found);
        EXPECT_EQ(sample.interface, c.interface);
        EXPECT_EQ(sample.level, c.level);
        if (c.found) {
            EXPECT_EQ(sample.link, 70 + c.level);
        }
        EXPECT_EQ(sample.bssid, c.bssid);
        // Frequency, bit rate and noise come and go with the BSSID: details of another interface
        // must not be mixed in, not even in part.
        EXPECT_EQ(sample.freq_mhz.has_value(), !c.bssid.empty());
        EXPECT_EQ(sample.bitrate_mbps.has_value(), !c.bssid.empty());
        EXPECT_EQ(sample.details.noise_dbm.has_value(), !c.bssid.empty());
        // One read of each source per combined read, whether the table has the row or not; a
        // second nl80211 read to look for a match would fail here.
        EXPECT_EQ(sources.table_reads, 1);
        EXPECT_EQ(sources.nl80211_reads, 1);
    }
}

TEST(TableThenNl80211, TheListedNamesOfBoth) {
    airplot::SamplingRun monitor;
    Sources sources({{"wlan0", -50}, {"wlan1", -60}}, {{"wlan1", -61}, {"wlp2s0", -40}});
    // The table's names come first in their order, then those only nl80211 has; wlan1, listed by
    // both, appears once.
    EXPECT_EQ(sources.both->names(), (std::vector<std::string>{"wlan0", "wlan1", "wlp2s0"}));
    // The move leaves `both` null, so the names are checked before it.
    monitor.source = std::move(sources.both);
    EXPECT_EQ(airplot::no_reading_message(monitor, "eth0"),
              "airplot: no WiFi interface eth0 in /proc/net/wireless (listed: wlan0, wlan1, "
              "wlp2s0)");
}

// The messages name the source that was asked: nl80211 never reads the table.
TEST(SourceMessages, NameTheSourceAsked) {
    struct Case {
        const char* what;
        std::unique_ptr<airplot::SignalSource> source;
        std::string none_found, listed;
    };
    // Not const, because each row owns its source and the loop moves it into the monitor.
    Case cases[] = {
        {"table", std::make_unique<airplot::WirelessTable>("/nonexistent/wireless"),
         "airplot: no WiFi interface found (no rows in /proc/net/wireless)", ""},
        {"nl80211", std::make_unique<airplot::Nl80211Source>(),
         "airplot: no WiFi interface found (none associated, asked nl80211)", ""},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        airplot::SamplingRun monitor;
        monitor.source = std::move(c.source);
        // Nothing is associated on a test machine, so no name is listed either way.
        if (!monitor.source->names().empty()) GTEST_SKIP() << "this machine has WiFi";
        EXPECT_EQ(airplot::no_reading_message(monitor, ""), c.none_found);
        // With no names to list, asking for a particular interface gives the same message as
        // asking for any.
        EXPECT_EQ(airplot::no_reading_message(monitor, "wlan9"), c.none_found);
    }
}

// A source that words its messages as nl80211 does, listing names of its own.
struct ListingNl80211 : FakeSource {
    // This text follows "in" when names are listed, where the combined source above gives
    // /proc/net/wireless.
    std::string_view where() const override { return "nl80211"; }
    std::string_view why_none() const override { return "none associated, asked nl80211"; }
};

TEST(SourceMessages, TheListedNamesIn) {
    airplot::SamplingRun monitor;
    auto source = std::make_unique<ListingNl80211>();
    // The names are deliberately out of alphabetical order: the message keeps the source's order.
    source->levels = {{"wlp2s0", -40}, {"wlan1", -50}};
    monitor.source = std::move(source);
    EXPECT_EQ(airplot::no_reading_message(monitor, "eth0"),
              "airplot: no WiFi interface eth0 in nl80211 (listed: wlp2s0, wlan1)");
}

}  // namespace

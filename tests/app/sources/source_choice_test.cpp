// SPDX-License-Identifier: MIT
// Which source the monitor reads: AIRPLOT_SOURCE's values, and the wireless table before
// nl80211 with the names of both in the listed-names message.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/sampling_run.h"
#include "app/sources/source_choice.h"

namespace {

using airplot::Sample;
using airplot::SourceChoice;

TEST(SourceChoice, TheVariablesValues) {
    struct Case {
        const char* value;
        bool valid;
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
        SourceChoice choice = SourceChoice::table;
        std::string error;
        EXPECT_EQ(airplot::parse_source_choice(c.value, choice, error), c.valid);
        if (c.valid) {
            EXPECT_EQ(choice, c.choice);
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(error, "invalid AIRPLOT_SOURCE '" + std::string(c.value) +
                                 "' (want auto|table|nl80211)");
        }
    }
}

// A source that lists `levels` by name in order and counts what it was asked.
struct FakeSource : airplot::SignalSource {
    std::vector<std::pair<std::string, int>> levels;
    int* reads = nullptr;
    std::string bssid;  // given with every reading

    bool read(std::string_view wanted, Sample& sample) override {
        if (reads) ++*reads;
        for (const auto& [name, level] : levels) {
            if (!wanted.empty() && name != wanted) continue;
            sample.interface = name;
            sample.level = level;
            sample.bssid = bssid;
            sample.details.noise_dbm = bssid.empty() ? std::nullopt : std::optional<int>(-90);
            return true;
        }
        return false;
    }
    std::vector<std::string> names() override {
        std::vector<std::string> names;
        for (const auto& entry : levels) names.push_back(entry.first);
        return names;
    }
};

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
        n->bssid = "02:00:00:00:01:00";
        both = std::make_unique<airplot::TableThenNl80211>(std::move(t), std::move(n));
    }
};

TEST(TableThenNl80211, TheTableFirstAndNl80211ForWhatItDoesNotList) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int>> table, nl80211;
        std::string wanted;
        bool found;
        std::string interface;
        int level;
        bool nl80211_details;  // the access point and the link's details are nl80211's
    };
    const Case cases[] = {
        {"the table lists it",
         {{"wlan0", -50}},
         {{"wlan0", -40}},
         "wlan0",
         true,
         "wlan0",
         -50,
         true},
        {"first of the table, nl80211 knows it",
         {{"wlan0", -50}},
         {{"wlp2s0", -30}, {"wlan0", -40}},
         "",
         true,
         "wlan0",
         -50,
         true},
        {"first of the table, nl80211 does not know it",
         {{"wlan0", -50}},
         {{"wlp2s0", -40}},
         "",
         true,
         "wlan0",
         -50,
         false},
        {"only nl80211 sees it",
         {{"wlan0", -50}},
         {{"wlp2s0", -40}},
         "wlp2s0",
         true,
         "wlp2s0",
         -40,
         true},
        {"an empty table", {}, {{"wlp2s0", -40}}, "", true, "wlp2s0", -40, true},
        {"neither", {{"wlan0", -50}}, {{"wlp2s0", -40}}, "eth0", false, "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sources sources(c.table, c.nl80211);
        Sample sample;
        EXPECT_EQ(sources.both->read(c.wanted, sample), c.found);
        EXPECT_EQ(sample.interface, c.interface);
        EXPECT_EQ(sample.level, c.level);
        EXPECT_EQ(sample.bssid, c.nl80211_details ? "02:00:00:00:01:00" : "");
        EXPECT_EQ(sample.details.noise_dbm.has_value(), c.nl80211_details);
        EXPECT_EQ(sources.table_reads, 1);
        EXPECT_EQ(sources.nl80211_reads, 1);
    }
}

TEST(TableThenNl80211, TheListedNamesOfBoth) {
    airplot::SamplingRun monitor;
    Sources sources({{"wlan0", -50}, {"wlan1", -60}}, {{"wlan1", -61}, {"wlp2s0", -40}});
    EXPECT_EQ(sources.both->names(), (std::vector<std::string>{"wlan0", "wlan1", "wlp2s0"}));
    monitor.source = std::move(sources.both);
    EXPECT_EQ(airplot::no_reading_message(monitor, "eth0"),
              "airplot: no WiFi interface eth0 in /proc/net/wireless (listed: wlan0, wlan1, "
              "wlp2s0)");
}

}  // namespace

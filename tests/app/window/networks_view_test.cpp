// SPDX-License-Identifier: MIT
// The Networks view's logic without a server: the toggle by key and by button, the refresh
// from cached results, the fresh scan on request, and the readings going on meanwhile.
#include <gtest/gtest.h>
// Xlib after GoogleTest: its None and Bool macros would break GoogleTest's headers.
#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/window/controls.h"
#include "app/window/event_dispatch.h"
#include "app/window/monitor_window.h"
#include "app/window/networks_view.h"
#include "tests/app/window/monitor_test_support.h"
#include "tests/app/window/scan_test_source.h"

namespace {

using monitor_testing::MonitorFixture;
using scan_testing::ConstructedScans;

// The clock lambda reads now through this, so the fixture must stay where it was built. Time moves
// only when a test assigns now, which makes the refresh deadlines exact.
struct NetworksFixture {
    MonitorFixture m;
    // Not owned: the window holds the source. The pointer is no longer good once networks.source
    // is replaced, so a test that does this must leave scans alone.
    ConstructedScans* scans = nullptr;
    double now = 100.0;

    NetworksFixture() {
        auto source = std::make_unique<ConstructedScans>();
        // Taken before the move below, which empties source.
        scans = source.get();
        scans->set(scan_testing::three_networks());
        m->networks.source = std::move(source);
        m->run.clock = [this] { return now; };
    }
    airplot::MonitorWindow& operator*() { return *m; }
    airplot::MonitorWindow* operator->() { return &*m; }

    // Waits (on the real clock) for a fresh scan's thread, then lets the loop take it.
    bool finish_fresh_scan() {
        // 500 tries of 10 ms give the thread about five seconds. The loop also ends, with false,
        // when no fresh scan is pending. While now stands short of the next periodic refresh, a
        // true step means that the scan's result was taken.
        for (int i = 0; i < 500 && m->networks.fresh_scan.valid(); ++i) {
            if (airplot::networks_step(*m)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

// The two views exclude each other, so one flag settles the visibility of both sets of widgets.
// The toggle button belongs to both and names the view a press leads to, not the one on screen.
void expect_shown(airplot::MonitorWindow& m, bool networks) {
    EXPECT_EQ(m.networks.shown, networks);
    EXPECT_EQ(m.chart.visible, !networks);
    EXPECT_EQ(m.list.visible, !networks);
    EXPECT_EQ(m.networks.table.visible, networks);
    EXPECT_EQ(m.networks.chart.visible, networks);
    EXPECT_EQ(m.networks.note.visible, networks);
    EXPECT_EQ(m.networks.scan_button.visible, networks);
    EXPECT_TRUE(m.networks.toggle_button.visible);
    EXPECT_EQ(m.networks.toggle_button.text, networks ? "Readings" : "Networks");
}

TEST(NetworksView, KeyTogglesAndShowsTheCachedResults) {
    NetworksFixture f;
    expect_shown(*f, false);
    // Building the window asks the source for nothing; the first cached scan comes with the first
    // toggle.
    EXPECT_EQ(f.scans->cached_scans, 0);
    EXPECT_TRUE(airplot::dispatch_key(*f, XK_n, "n"));
    expect_shown(*f, true);
    EXPECT_EQ(f.scans->cached_scans, 1);
    const airplot::NetworksView& view = f->networks;
    ASSERT_EQ(view.table.rows.size(), 3u);
    EXPECT_EQ(view.table.rows[0][0], "* home");  // strongest first
    EXPECT_EQ(view.table.rows[1][0], "  upstairs");
    EXPECT_EQ(view.table.rows[0].size(), view.table.columns.size());
    // Bars are ordered by channel and rows by strength, so "home" is row 0 of the table but bar 1
    // of the chart.
    ASSERT_EQ(view.chart.bars.size(), 3u);
    EXPECT_TRUE(view.chart.bars[1].associated);  // channel 6
    EXPECT_EQ(view.chart.caption,
              "advice: 2.4 GHz: channel 6 (free); 5 GHz: channels 149-161 (free)");
    EXPECT_EQ(view.note.text,
              "scan: cached results from 0 s ago (a fresh scan needs CAP_NET_ADMIN)");

    // The shifted key is accepted too, and it leaves the view as well as entering it.
    EXPECT_TRUE(airplot::dispatch_key(*f, XK_N, "N"));
    expect_shown(*f, false);
}

TEST(NetworksView, FourthButtonTogglesAndIsLeftTheSameWay) {
    NetworksFixture f;
    const tilekit::Button& toggle = f->networks.toggle_button;
    const int x = (toggle.left + toggle.right) / 2, y = (toggle.top + toggle.bottom) / 2;
    // Three clicks end with the view shown. The last check of this test relies on that: an "n"
    // taken as the shortcut would hide the view again.
    for (bool shown : {true, false, true}) {
        EXPECT_TRUE(airplot::dispatch_button_press(*f, x, y, 1));
        EXPECT_TRUE(airplot::dispatch_button_release(*f, x, y, 1));
        expect_shown(*f, shown);
    }
    // The entry, moved to make room, still takes its clicks and then the typed "n".
    tilekit::Entry& entry = f->entry;
    EXPECT_GE(entry.left, toggle.right);
    // The click moves the focus to the entry, which decides where the next key goes: into the text
    // instead of to the toggle.
    EXPECT_TRUE(airplot::dispatch_button_press(*f, entry.left + 10, entry.top + 10, 1));
    airplot::dispatch_button_release(*f, entry.left + 10, entry.top + 10, 1);
    EXPECT_TRUE(airplot::dispatch_key(*f, XK_n, "n"));
    EXPECT_EQ(entry.text, "n");
    expect_shown(*f, true);
}

// No network is selected until the user selects one; the arrows then move the selection of
// the focused table, and Enter shows the selected network's details in the note.
TEST(NetworksView, TheTablesSelectionAndItsDetailsLine) {
    NetworksFixture f;
    airplot::dispatch_key(*f, XK_n, "n");
    // A reference to the window's own table, so the checks below see what each key and refresh did
    // to it.
    const tilekit::ListView& table = f->networks.table;
    EXPECT_EQ(table.selected, tilekit::no_selection);
    EXPECT_FALSE(airplot::dispatch_key(*f, XK_Down, ""));  // "Scan now" has the focus
    EXPECT_TRUE(airplot::dispatch_key(*f, XK_Tab, "\t"));
    ASSERT_TRUE(table.focused);
    EXPECT_FALSE(airplot::dispatch_key(*f, XK_Return, "\r"));  // nothing selected yet
    EXPECT_TRUE(airplot::dispatch_key(*f, XK_Down, ""));
    EXPECT_EQ(table.selected, 0);
    EXPECT_TRUE(airplot::dispatch_key(*f, XK_Down, ""));
    EXPECT_TRUE(airplot::dispatch_key(*f, XK_Return, "\r"));
    // Two presses of Down went from no selection to row 0 and then to row 1, "upstairs".
    EXPECT_EQ(f->networks.note.text, airplot::network_details_line(table.rows[1]));
    EXPECT_EQ(f->networks.note.text.rfind("upstairs  ", 0), 0u) << f->networks.note.text;
    // A refresh keeps the selection; fewer rows pull it to the last.
    airplot::refresh_networks(*f);
    EXPECT_EQ(table.selected, 1);
    // One network is left, so the selected index 1 is past the end and is pulled back to 0.
    f.scans->set({scan_testing::three_networks()[0]});
    airplot::refresh_networks(*f);
    EXPECT_EQ(table.selected, 0);
}

TEST(NetworksView, TheDetailsLineOfANetwork) {
    struct Case {
        std::vector<std::string> cells;
        std::string line;
    };
    // The cells follow the table's column order. A leading "* " turns into "(connected)" and the
    // two-space indent is dropped. An unknown width or age, "--", takes its whole phrase with it,
    // while an unknown signal stays as a bare "--". Cells missing from a short row read as "--".
    const Case cases[] = {
        {{"* home", "02:00:00:00:01:00", "2437", "6", "2.4", "20", "-45", "3.0s", "WPA2"},
         "home (connected)  02:00:00:00:01:00  2437 MHz  ch 6 (2.4 GHz, 20 MHz)  -45 dBm  seen "
         "3.0s ago  WPA2"},
        {{"  (hidden)", "02:00:00:00:02:00", "5180", "36", "5", "--", "--", "--", "open"},
         "(hidden)  02:00:00:00:02:00  5180 MHz  ch 36 (5 GHz)  --  open"},
        {{"  short"}, "short  --  -- MHz  ch -- (-- GHz)  --  --"},
    };
    for (const Case& c : cases) EXPECT_EQ(airplot::network_details_line(c.cells), c.line);
}

TEST(NetworksView, RefreshesEveryFiveSecondsWhileShownOnly) {
    NetworksFixture f;
    // Infinity means that the view asks for no wake-up, so while hidden it adds no deadline to the
    // loop.
    EXPECT_EQ(airplot::networks_wake_time(*f), std::numeric_limits<double>::infinity());
    EXPECT_FALSE(airplot::networks_step(*f));
    airplot::toggle_networks_view(*f);
    EXPECT_DOUBLE_EQ(airplot::networks_wake_time(*f), 105.0);
    // Just short of the deadline nothing happens; at exactly 105.0 the refresh is due, so the
    // comparison includes the deadline itself.
    f.now = 104.9;
    EXPECT_FALSE(airplot::networks_step(*f));
    // The networks change before the refresh is due, so the single new row can only come from a
    // second read of the source.
    f.scans->set({scan_testing::network("newcomer", scan_testing::mhz_2_4(11), -50)});
    f.now = 105.0;
    EXPECT_TRUE(airplot::networks_step(*f));
    EXPECT_EQ(f.scans->cached_scans, 2);
    ASSERT_EQ(f->networks.table.rows.size(), 1u);
    EXPECT_EQ(f->networks.table.rows[0][0], "  newcomer");
    // The next deadline counts from the refresh just made: 105 + 5.
    EXPECT_DOUBLE_EQ(airplot::networks_wake_time(*f), 110.0);
    // Back on the readings: no more scans.
    airplot::toggle_networks_view(*f);
    // Well past 110, where a refresh left scheduled by the hidden view would be overdue.
    f.now = 200.0;
    EXPECT_FALSE(airplot::networks_step(*f));
    EXPECT_EQ(f.scans->cached_scans, 2);
}

TEST(NetworksView, FreshScanOnlyOnRequestAndWhereAllowed) {
    NetworksFixture f;
    airplot::toggle_networks_view(*f);
    // Not allowed: the cached results again, and the note says why.
    EXPECT_TRUE(airplot::dispatch_key(*f, XK_s, "s"));
    EXPECT_EQ(f.scans->fresh_scans, 0);
    // One cached read came from the toggle and one from the refused request, which falls back to
    // the cache instead of doing nothing.
    EXPECT_EQ(f.scans->cached_scans, 2);
    EXPECT_EQ(f->networks.note.text,
              "scan: a fresh scan needs CAP_NET_ADMIN; these are the cached results");
    // Allowed: the periodic refresh still reads the cache and says how to scan afresh...
    f.scans->allowed = true;
    f.now = 105.0;
    EXPECT_TRUE(airplot::networks_step(*f));
    EXPECT_EQ(f.scans->fresh_scans, 0);
    EXPECT_EQ(f->networks.note.text,
              "scan: cached results from 0 s ago (\"Scan now\" or s scans afresh)");
    // ...and the button scans on its own thread, the loop waking often meanwhile.
    const tilekit::Button& scan = f->networks.scan_button;
    const int x = (scan.left + scan.right) / 2, y = (scan.top + scan.bottom) / 2;
    EXPECT_TRUE(airplot::dispatch_button_press(*f, x, y, 1));
    EXPECT_TRUE(airplot::dispatch_button_release(*f, x, y, 1));
    // The release starts the scan and returns at once; a valid future marks it as running until
    // networks_step takes the result.
    EXPECT_TRUE(f->networks.fresh_scan.valid());
    EXPECT_EQ(f->networks.note.text, "scan: scanning...");
    // While a scan runs the loop wakes after a quarter of a second, 105 + 0.25, rather than at the
    // next five-second refresh, so the result is picked up soon after the thread ends.
    EXPECT_DOUBLE_EQ(airplot::networks_wake_time(*f), 105.25);
    ASSERT_TRUE(f.finish_fresh_scan());
    EXPECT_EQ(f.scans->fresh_scans, 1);
    EXPECT_EQ(f->networks.note.text, "scan: fresh results of wlan0 (3 networks)");
    // Without the view shown, "s" is no key of it.
    airplot::toggle_networks_view(*f);
    // The view's own key handler is called directly, so false says that this handler declined the
    // key, whatever else might take an "s".
    EXPECT_FALSE(airplot::dispatch_networks_key(*f, XK_s));
    EXPECT_EQ(f.scans->fresh_scans, 1);
}

TEST(NetworksView, NoInterfaceAndFailuresAreSaidInTheNote) {
    NetworksFixture f;
    // The status is set before the first toggle, so the view opens straight into the empty state:
    // a note and a placeholder text, with no rows or bars.
    f.scans->set({}, airplot::ScanStatus::no_interface);
    airplot::toggle_networks_view(*f);
    EXPECT_EQ(f->networks.note.text,
              "no station interface to scan: connect to a network, or run as root for a fresh "
              "scan");
    EXPECT_EQ(f->networks.chart.empty_text, "no networks seen");
    EXPECT_TRUE(f->networks.table.rows.empty());
    EXPECT_TRUE(f->networks.chart.bars.empty());
    f.scans->set({}, airplot::ScanStatus::failed);
    // Refreshing directly needs no step of the clock; the note changes from the missing interface
    // to the error.
    airplot::refresh_networks(*f);
    EXPECT_EQ(f->networks.note.text, "error: scan on wlan0 failed: Network is down");
}

TEST(NetworksView, ReadingsGoOnWhileShown) {
    NetworksFixture f;
    // The table must exist before sampling starts, because the first sample is read there and the
    // test needs it to be live.
    f.m.write_table({{"wlan0", 54, -56}});
    airplot::start_sampling(*f);
    ASSERT_TRUE(f->run.state.live);
    airplot::toggle_networks_view(*f);
    airplot::sampling_tick(*f);
    airplot::sampling_tick(*f);
    // One sample from start_sampling and two from the ticks made while the list was hidden: hiding
    // the list does not stop it from filling.
    EXPECT_EQ(f->list.rows.size(), 3u);
    EXPECT_EQ(f->run.state.sample_count, 3);
    airplot::toggle_networks_view(*f);
    EXPECT_TRUE(f->list.visible);
    EXPECT_EQ(f->list.rows.size(), 3u);
}

TEST(ChannelChartLayout, BarsStandOnThePlotWithTheirSignalAsHeight) {
    std::vector<airplot::ChannelBar> bars(3);
    // -20 dBm fills the plot and -60 dBm half of it, which on a linear scale puts the foot at -100
    // dBm. The third bar keeps its default strength and gets no height.
    bars[0].strongest_dbm = -20;
    bars[1].strongest_dbm = -60;
    const airplot::ChannelChartLayout layout =
        airplot::channel_chart_layout(20, 86, 920, 216, bars);
    const int bottom = layout.plot.y + layout.plot.height;
    ASSERT_EQ(layout.bars.size(), 3u);
    EXPECT_EQ(layout.bars[0].height, layout.plot.height);
    EXPECT_EQ(layout.bars[1].height, layout.plot.height / 2);
    EXPECT_EQ(layout.bars[2].height, 0);
    // Holds for the bar without height too: its y is then the plot's bottom, and it keeps a width
    // and a place of its own.
    for (const airplot::BarBox& box : layout.bars) {
        EXPECT_EQ(box.y + box.height, bottom);
        EXPECT_GE(box.x, layout.plot.x);
        EXPECT_LE(box.x + box.width, layout.plot.x + layout.plot.width);
        EXPECT_GT(box.width, 0);
    }
    // Strictly less, so at least one pixel separates neighbouring bars.
    EXPECT_LT(layout.bars[0].x + layout.bars[0].width, layout.bars[1].x);
    EXPECT_TRUE(airplot::channel_chart_layout(20, 86, 920, 216, {}).bars.empty());
    // Many channels on a small chart still fit.
    const std::vector<airplot::ChannelBar> many(200);
    // 200 bars on 300 pixels leave at most 1.5 pixels for a bar and its gap, so rounding each one
    // up would run past the right edge.
    for (const airplot::BarBox& box : airplot::channel_chart_layout(0, 0, 300, 100, many).bars)
        EXPECT_LE(box.x + box.width, 300);
}

// A fresh scan that will not end (a kernel that never answers) holds up closing the window
// by closing_scan_wait at most; it ends later on its own thread, with the source it shares.
TEST(NetworksView, ClosingWaitsForARunningScanOneSecondAtMost) {
    // Blocks inside scan until the test sets released. The scan's thread and the test share both
    // flags, so these are read and written under the mutex.
    struct Stuck final : airplot::ScanSource {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        bool ended = false;
        airplot::ScanStatus scan(std::string_view, airplot::ScanRequest, airplot::ScanResult&,
                                 std::string&) override {
            std::unique_lock lock(mutex);
            // The predicate guards against spurious wake-ups and against a release that comes
            // before the wait.
            changed.wait(lock, [this] { return released; });
            ended = true;
            changed.notify_all();
            return airplot::ScanStatus::no_interface;
        }
        bool fresh_allowed() override { return true; }
    };
    // Shared, because the test and the scan's thread both need the source after the window is
    // gone.
    auto stuck = std::make_shared<Stuck>();
    // On the heap, so that the test chooses the moment of destruction and can time it.
    auto fixture = std::make_unique<NetworksFixture>();
    (*fixture)->networks.source = stuck;
    airplot::request_fresh_scan(**fixture);
    ASSERT_TRUE((*fixture)->networks.fresh_scan.valid());
    // Real time, not the fixture's clock: the wait being measured is a real one.
    const auto start = std::chrono::steady_clock::now();
    fixture.reset();
    const auto waited = std::chrono::steady_clock::now() - start;
    // The wait has to run its full length, since the scan cannot end by itself. The margins allow
    // for timer rounding below and a busy machine above.
    EXPECT_GE(waited, airplot::closing_scan_wait - std::chrono::milliseconds(50));
    EXPECT_LT(waited, airplot::closing_scan_wait + std::chrono::milliseconds(500));
    // The lock is held while released changes; wait_for then gives it up, which lets the scan's
    // thread wake and set ended. The five-second limit turns a thread that does not end into a
    // failed check rather than a hang.
    std::unique_lock lock(stuck->mutex);
    stuck->released = true;
    stuck->changed.notify_all();
    EXPECT_TRUE(
        stuck->changed.wait_for(lock, std::chrono::seconds(5), [&] { return stuck->ended; }));
}

}  // namespace

// SPDX-License-Identifier: MIT
// The Plan view without a server: its button and key come with a plan, the focus goes through
// what it shows, a click measures a spot whose rows carry its place and whose end writes the
// places file and draws the map again, and Escape, Stop or the lack of a readings file keep a
// spot from being placed.
#include <gtest/gtest.h>

#include "app/window/plan_view.h"

#include <X11/keysym.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/survey/readings_log.h"
#include "app/window/controls.h"
#include "app/window/event_dispatch.h"
#include "app/window/layout.h"
#include "tests/app/window/monitor_test_support.h"

namespace {

using monitor_testing::MonitorFixture;
namespace ts = testing_support;

constexpr int kPlanWidth = 400;
constexpr int kPlanHeight = 200;

// A window with a 400 x 200 plan, reading -56 dBm, at 960 x 680, on a clock of the test's.
struct PlanFixture {
    MonitorFixture m;
    double now = 100.0;
    airplot::ReadingsLog log;
    std::string readings;

    explicit PlanFixture(bool with_readings = true, const std::string& place = "") {
        m.write_table({{"wlan0", 54, -56}});
        m->run.clock = [this] { return now; };
        m->run.place = place;
        airplot::FloorPlanSurvey floor;
        floor.plan = {kPlanWidth, kPlanHeight,
                      std::vector<std::uint8_t>(kPlanWidth * kPlanHeight * 3, 230)};
        floor.plan_width = kPlanWidth;
        floor.plan_height = kPlanHeight;
        floor.spot_seconds = 2;
        if (with_readings) {
            readings = m.dir.file("survey.csv");
            std::string error;
            EXPECT_TRUE(airplot::open_readings_log(log, readings, place, error)) << error;
            m->run.readings = &log;
            floor.readings_path = readings;
        }
        airplot::enable_plan_view(*m, std::move(floor), with_readings ? &log : nullptr);
        airplot::apply_layout(*m, airplot::monitor_layout(960, 680, 1.0, {.plan_button = true}));
        airplot::start_sampling(*m);
    }

    airplot::PlanView& plan() { return m->plan; }
    // The window pixel where plan pixel (x, y) is shown.
    std::pair<int, int> shown(int x, int y) { return airplot::shown_at(plan(), {x, y}); }
    void click(std::pair<int, int> at) {
        airplot::dispatch_button_press(*m, at.first, at.second, 1);
    }
    void tick() {
        now += 1.0;
        airplot::sampling_tick(*m);
        airplot::plan_step(*m);
    }
    std::string places_file() const { return ts::read_file(airplot::places_file_path(readings)); }
    // The place column of the readings file's rows, in order.
    std::vector<std::string> row_places() const { return ts::csv_column(readings, 1); }
};

TEST(PlanView, TheButtonAndTheKeyComeWithAPlan) {
    MonitorFixture without;
    EXPECT_TRUE(airplot::monitor_layout(960, 680, 1.0).plan().empty());
    EXPECT_FALSE(without->plan.toggle_button.visible);
    EXPECT_FALSE(airplot::dispatch_key(*without, XK_p, "p"));
    EXPECT_EQ(without->view, airplot::readings_view);

    PlanFixture f;
    EXPECT_TRUE(f.m->plan.toggle_button.visible);
    ASSERT_TRUE(airplot::dispatch_key(*f.m, XK_p, "p"));
    EXPECT_EQ(f.m->view, airplot::plan_view);
    EXPECT_EQ(f.plan().toggle_button.text, "Readings");
    EXPECT_TRUE(f.plan().map.visible);
    EXPECT_FALSE(f.m->chart.visible);
    EXPECT_TRUE(f.plan().map.focused);  // the view's first widget
    // Tab: the five buttons, the entry, the map, round.
    const std::vector<tilekit::Widget*> order = airplot::focus_order(*f.m);
    const std::vector<tilekit::Widget*> expected = {&f.m->rescan_button,
                                                    &f.m->stop_button,
                                                    &f.m->example_button,
                                                    &f.m->networks.toggle_button,
                                                    &f.plan().toggle_button,
                                                    &f.m->entry,
                                                    &f.plan().map};
    EXPECT_EQ(order, expected);
    // The Networks view in its place: each toggle says where it leads.
    ASSERT_TRUE(airplot::dispatch_key(*f.m, XK_n, "n"));
    EXPECT_EQ(f.m->view, airplot::networks_view);
    EXPECT_EQ(f.plan().toggle_button.text, "Plan");
    EXPECT_EQ(f.m->networks.toggle_button.text, "Readings");
    EXPECT_FALSE(f.plan().map.visible);
    ASSERT_TRUE(airplot::dispatch_key(*f.m, XK_p, "p"));
    ASSERT_TRUE(airplot::dispatch_key(*f.m, XK_p, "p"));
    EXPECT_EQ(f.m->view, airplot::readings_view);
    EXPECT_EQ(f.plan().toggle_button.text, "Plan");
    EXPECT_EQ(f.m->networks.toggle_button.text, "Networks");
}

TEST(PlanView, AClickMeasuresASpotWhoseEndWritesItsPositionAndDrawsTheMap) {
    PlanFixture f(true, "hall");
    airplot::dispatch_key(*f.m, XK_p, "p");
    const std::uint64_t first_picture = f.plan().map.picture_id;
    EXPECT_EQ(f.plan().map.picture.width, f.plan().fit.picture_width);
    f.click(f.shown(120, 50));
    EXPECT_EQ(f.m->status.text, "measuring hall 1: 2 s left");
    ASSERT_TRUE(f.plan().map.live);
    EXPECT_EQ(*f.plan().map.live, f.shown(120, 50));
    // A second click while it runs starts nothing.
    f.click(f.shown(300, 150));
    EXPECT_EQ(f.plan().survey.running->place, "hall 1");
    f.tick();
    EXPECT_EQ(f.m->status.text, "measuring hall 1: 1 s left");
    EXPECT_EQ(f.plan().map.picture_id, first_picture);  // the map waits for the spot's end
    f.tick();
    EXPECT_FALSE(f.plan().survey.running);
    EXPECT_FALSE(f.plan().map.live);
    EXPECT_EQ(f.m->status.text, airplot::live_status_text("wlan0", "hall"));
    EXPECT_EQ(f.places_file(), "place,x,y\nhall 1,120,50\n");
    EXPECT_NE(f.plan().map.picture_id, first_picture);
    EXPECT_EQ(f.plan().note.text.rfind("hall 1 at 120,50: median -56 dBm; ", 0), 0u)
        << f.plan().note.text;
    // The first reading before the spot, the spot's two, then the run's own place again.
    f.tick();
    EXPECT_EQ(f.row_places(), (std::vector<std::string>{"hall", "hall 1", "hall 1", "hall"}));

    // Within 8 px of the spot as shown: the same spot again, at its own position.
    const auto [x, y] = f.shown(120, 50);
    f.click({x + 5, y - 5});
    EXPECT_EQ(f.m->status.text, "measuring hall 1: 2 s left");
    f.tick();
    f.tick();
    EXPECT_EQ(f.places_file(), "place,x,y\nhall 1,120,50\nhall 1,120,50\n");
    // Farther: a new one.
    f.click({x + 9, y});
    EXPECT_EQ(f.plan().survey.running->place, "hall 2");
}

TEST(PlanView, EscapeCancelsASpotWhoseRowsStay) {
    PlanFixture f;
    airplot::dispatch_key(*f.m, XK_p, "p");
    f.click(f.shown(10, 190));
    f.tick();
    ASSERT_TRUE(airplot::dispatch_key(*f.m, XK_Escape, ""));
    EXPECT_FALSE(f.plan().survey.running);
    EXPECT_FALSE(f.plan().map.live);
    EXPECT_EQ(f.log.place, "");
    EXPECT_EQ(f.m->status.text, airplot::live_status_text("wlan0"));
    EXPECT_EQ(f.plan().note.text.rfind("P1 cancelled: its readings stay", 0), 0u);
    f.tick();
    f.tick();
    f.tick();
    EXPECT_EQ(f.row_places(), (std::vector<std::string>{"", "P1", "", "", ""}));
    EXPECT_FALSE(std::filesystem::exists(airplot::places_file_path(f.readings)));
    // Its name is taken by its rows.
    f.click(f.shown(10, 190));
    EXPECT_EQ(f.plan().survey.running->place, "P2");
    // Without a spot Escape only clears the focus.
    ASSERT_TRUE(airplot::dispatch_key(*f.m, XK_Escape, ""));
    EXPECT_FALSE(f.plan().survey.running);
    EXPECT_TRUE(f.plan().map.focused);
    EXPECT_TRUE(airplot::dispatch_key(*f.m, XK_Escape, ""));
    EXPECT_FALSE(f.plan().map.focused);
}

// A spot measures live readings only: none starts without them, and one whose run stops
// ends without a position.
TEST(PlanView, ASpotNeedsLiveReadings) {
    PlanFixture f;
    airplot::dispatch_key(*f.m, XK_p, "p");
    f.click(f.shown(200, 100));
    airplot::stop_sampling(*f.m);
    EXPECT_TRUE(airplot::plan_step(*f.m));
    EXPECT_FALSE(f.plan().survey.running);
    f.now += 5;
    airplot::plan_step(*f.m);
    EXPECT_FALSE(std::filesystem::exists(airplot::places_file_path(f.readings)));
    f.click(f.shown(200, 100));
    EXPECT_FALSE(f.plan().survey.running);
    EXPECT_EQ(f.plan().note.text, airplot::plan_not_live_note);
    // A click beside the plan (the legend under it) is no click on it.
    airplot::rescan(*f.m);
    const airplot::PlanFit& fit = f.plan().fit;
    f.click({fit.x + 5, fit.y + fit.height + 10});
    EXPECT_FALSE(f.plan().survey.running);
}

TEST(PlanView, WithoutAReadingsFileTheViewSaysItNeedsOne) {
    PlanFixture f(false);
    airplot::dispatch_key(*f.m, XK_p, "p");
    EXPECT_EQ(f.plan().note.text, airplot::plan_needs_readings_note);
    EXPECT_TRUE(f.plan().note.visible);
    EXPECT_GT(f.plan().map.picture.width, 0);  // the plan itself shows
    f.click(f.shown(200, 100));
    EXPECT_FALSE(f.plan().survey.running);
    EXPECT_EQ(f.m->status.text, airplot::live_status_text("wlan0"));
}

}  // namespace

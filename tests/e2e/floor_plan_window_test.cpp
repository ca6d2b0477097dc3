// SPDX-License-Identifier: MIT
// The survey on the floor plan in the window, as a user runs it: the real program on Xvfb with
// a faked wireless table, the Plan view shown with its key, a spot measured where xdotool
// clicks, then the places file's row, the readings file's places and the window's own pixels
// read back; Escape cancelling a spot; and a plan that cannot be read, before any window.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/image/png_file.h"
#include "app/image/scaled_image.h"
#include "app/map/heat_map.h"
#include "app/map/map_field.h"
#include "app/map/map_scale.h"
#include "app/map/map_style.h"
#include "app/plan/plan_fit.h"
#include "app/survey/places_file.h"
#include "app/window/layout.h"
#include "app/window/plan_map.h"
#include "app/window/plan_view.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/program_window.h"
#include "tests/support/region_capture.h"
#include "tests/support/wireless_fixture.h"
#include "tests/support/x_helpers.h"
#include "tests/support/xvfb.h"

namespace ts = testing_support;

namespace {

constexpr double kTimeout = 30;
constexpr int kPlanWidth = 400;
constexpr int kPlanHeight = 300;
constexpr int kLevel = -56;

// A light plan with a dark wall across its upper left, so that a flip would show.
airplot::RgbImage floor_plan() {
    airplot::RgbImage plan{kPlanWidth, kPlanHeight,
                           std::vector<std::uint8_t>(kPlanWidth * kPlanHeight * 3, 235)};
    for (int x = 20; x < 180; ++x)
        for (int y = 40; y < 46; ++y) {
            std::uint8_t* p = plan.at(x, y);
            p[0] = 60, p[1] = 60, p[2] = 90;
        }
    return plan;
}

// Where the window shows the plan: the default window's Plan view.
airplot::PlanFit window_fit() {
    const airplot::MonitorLayout layout =
        airplot::monitor_layout(960, 680, 1.0, {.plan_button = true});
    return airplot::fit_plan(kPlanWidth, kPlanHeight, airplot::plan_area(layout.plan_map));
}

// The place column of the readings file's rows.
std::vector<std::string> row_places(const std::string& readings) {
    return ts::csv_column(readings, 1);
}

class PlanRun {
  public:
    explicit PlanRun(double spot_seconds) {
        const ts::XvfbServer& server = ts::shared_xvfb();
        if (!server.running()) return;
        display_name_ = server.display_name();
        std::string error;
        EXPECT_TRUE(airplot::write_png_file(plan_path(), floor_plan(), "plan", error)) << error;
        ts::write_wireless_table(dir_.file("wireless"), {{"wlan0", 54, kLevel}});
        ts::ProcessSpec command =
            ts::airplot_command(display_name_, {"--plan", plan_path(), "--readings", readings(),
                                                "--spot", std::to_string(spot_seconds)});
        command.timeout_seconds = 120;
        program_ = std::make_unique<ts::ProgramWindow>(
            display_name_, ts::with_fake_proc_net(command, dir_.path()), kTimeout);
        id_ = std::to_string(program_->window());
    }

    bool ready() const { return program_ && program_->ready(); }
    std::string failure() const { return program_ ? program_->failure() : "no Xvfb"; }
    std::string plan_path() const { return dir_.file("floor.png"); }
    std::string readings() const { return dir_.file("survey.csv"); }
    std::string places() const { return airplot::places_file_path(readings()); }

    void key(const std::string& name) const {
        ts::xdotool(display_name_, {"key", "--window", id_, name});
    }
    void click(int x, int y) const {
        ts::xdotool(display_name_, {"mousemove", "--window", id_, std::to_string(x),
                                    std::to_string(y), "click", "1"});
    }
    std::uint32_t pixel(int x, int y) const {
        XSync(program_->display(), False);
        return ts::read_pixel(program_->display(), program_->window(), x, y);
    }
    ts::Region region(int x, int y, int width, int height) const {
        XSync(program_->display(), False);
        return ts::capture_region(program_->display(), program_->window(), x, y, width, height);
    }
    // Waits until the readings file has a row at `place`.
    bool wait_for_row_at(const std::string& place) const {
        return ts::eventually(
            [&] {
                const std::vector<std::string> rows = row_places(readings());
                return std::find(rows.begin(), rows.end(), place) != rows.end();
            },
            kTimeout);
    }
    bool wait_for_places_rows(std::size_t rows) const {
        return ts::eventually(
            [&] { return ts::lines_of(ts::read_file(places())).size() >= rows + 1; }, kTimeout);
    }
    // Shows the Plan view and waits until the plan's wall is there.
    bool show_plan() const {
        key("p");
        const airplot::PlanFit fit = window_fit();
        const airplot::WindowPoint wall = airplot::to_window(fit, 100, 42);
        return ts::eventually(
            [&] {
                const std::uint32_t shown = pixel(static_cast<int>(std::lround(wall.x)),
                                                  static_cast<int>(std::lround(wall.y)));
                return (shown & 0xFF) > ((shown >> 16) & 0xFF) + 10;  // the wall's blue tint
            },
            kTimeout);
    }

  private:
    ts::TempDir dir_;
    std::string display_name_;
    std::unique_ptr<ts::ProgramWindow> program_;
    std::string id_;
};

std::uint32_t packed(tilekit::Rgb c) {
    return static_cast<std::uint32_t>(c.red << 16 | c.green << 8 | c.blue);
}

#define REQUIRE_PLAN_SETUP()             \
    do {                                 \
        REQUIRE_XVFB(ts::shared_xvfb()); \
        REQUIRE_FAKE_PROC_NET();         \
    } while (0)

// A click at a known window pixel: the live ring while the spot runs, then the place's row at
// the plan pixel under the click, the spot's rows at its place, and the same heat map the
// report draws, with the spot's marker, over the plan in the window.
TEST(FloorPlanWindow, AClickMeasuresASpotThereAndTheMapShowsIt) {
    REQUIRE_PLAN_SETUP();
    PlanRun run(2);
    ASSERT_TRUE(run.ready()) << run.failure();
    ASSERT_TRUE(run.wait_for_row_at("")) << run.failure();
    ASSERT_TRUE(run.show_plan()) << run.failure();

    const airplot::PlanFit fit = window_fit();
    const int click_x = fit.x + fit.width * 3 / 4, click_y = fit.y + fit.height / 3;
    run.click(click_x, click_y);
    EXPECT_TRUE(ts::eventually(
        [&] {
            return run.pixel(click_x + airplot::live_ring_radius, click_y) ==
                   packed(airplot::live_spot_rgb);
        },
        kTimeout))
        << "no live ring around the running spot";

    ASSERT_TRUE(run.wait_for_places_rows(1)) << run.failure();
    const std::vector<std::string> lines = ts::lines_of(ts::read_file(run.places()));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "place,x,y");
    ASSERT_EQ(lines[1].rfind("P1,", 0), 0u) << lines[1];
    airplot::PlacePosition at;
    ASSERT_TRUE(airplot::parse_position(lines[1].substr(3), at)) << lines[1];
    EXPECT_NEAR(at.x, (click_x + 0.5 - fit.x) / fit.scale - 0.5, 2.0);
    EXPECT_NEAR(at.y, (click_y + 0.5 - fit.y) / fit.scale - 0.5, 2.0);

    // The run's rows before and after, the spot's between: as many as its two seconds had.
    const std::vector<std::string> places = row_places(run.readings());
    const auto first = std::find(places.begin(), places.end(), "P1");
    const long spot_rows = std::count(places.begin(), places.end(), "P1");
    EXPECT_GE(spot_rows, 1);
    EXPECT_LE(spot_rows, 3);
    EXPECT_TRUE(std::all_of(first, first + spot_rows, [](auto& p) { return p == "P1"; }));
    EXPECT_TRUE(std::all_of(places.begin(), first, [](auto& p) { return p.empty(); }));

    // The report's drawing at the window's scale: the plan, the field, the ring and the label.
    airplot::MapOptions options;
    options.view = airplot::map_view(fit);
    options.legend = fit.legend;
    options.radius = airplot::default_map_radius(kPlanWidth, kPlanHeight, 1);
    const airplot::MapSpot spot{"P1", static_cast<double>(at.x), static_cast<double>(at.y), kLevel};
    const airplot::RgbImage expected = airplot::draw_heat_map(
        airplot::scaled_image(floor_plan(), fit.width, fit.height), {&spot, 1}, options);
    ASSERT_EQ(expected.width, fit.picture_width);
    ASSERT_EQ(expected.height, fit.picture_height);
    auto differing = [&] {
        const ts::Region shown = run.region(fit.x, fit.y, expected.width, expected.height);
        if (!shown.ok()) return -1;
        int count = 0;
        for (int y = 0; y < expected.height; ++y)
            for (int x = 0; x < expected.width; ++x)
                if (shown.at(fit.x + x, fit.y + y) != packed(airplot::pixel_colour(expected, x, y)))
                    ++count;
        return count;
    };
    EXPECT_TRUE(ts::eventually([&] { return differing() == 0; }, kTimeout))
        << differing() << " pixels differ from the report's drawing";
    // The marker where the click was: a dark ring 4 px around it, the spot's colour inside.
    const airplot::WindowPoint centre = airplot::to_window(fit, at.x, at.y);
    const int cx = static_cast<int>(std::lround(centre.x)),
              cy = static_cast<int>(std::lround(centre.y));
    EXPECT_LE(std::abs(cx - click_x), 1);
    EXPECT_LE(std::abs(cy - click_y), 1);
    for (const auto& [dx, dy] : {std::pair{4, 0}, {-4, 0}, {0, 4}, {0, -4}})
        EXPECT_EQ(run.pixel(cx + dx, cy + dy), packed(airplot::map_ink)) << dx << "," << dy;
    EXPECT_EQ(run.pixel(cx, cy),
              packed(airplot::over_plan({235, 235, 235}, airplot::map_colour(kLevel))));
    EXPECT_NE(run.pixel(click_x + airplot::live_ring_radius, click_y),
              packed(airplot::live_spot_rgb));
}

// Escape ends the running spot: its rows stay, its position is never written, and the next
// spot takes the next name.
TEST(FloorPlanWindow, EscapeCancelsTheRunningSpot) {
    REQUIRE_PLAN_SETUP();
    PlanRun run(3);
    ASSERT_TRUE(run.ready()) << run.failure();
    ASSERT_TRUE(run.wait_for_row_at("")) << run.failure();
    ASSERT_TRUE(run.show_plan()) << run.failure();
    const airplot::PlanFit fit = window_fit();
    run.click(fit.x + 40, fit.y + 40);
    ASSERT_TRUE(run.wait_for_row_at("P1")) << run.failure();
    run.key("Escape");
    ASSERT_TRUE(ts::eventually(
        [&] {
            return run.pixel(fit.x + 40 + airplot::live_ring_radius, fit.y + 40) !=
                   packed(airplot::live_spot_rgb);
        },
        kTimeout));
    run.click(fit.x + fit.width - 40, fit.y + fit.height - 40);
    ASSERT_TRUE(run.wait_for_places_rows(1)) << run.failure();
    const std::vector<std::string> lines = ts::lines_of(ts::read_file(run.places()));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("P2,", 0), 0u) << lines[1];
    const std::vector<std::string> places = row_places(run.readings());
    EXPECT_GE(std::count(places.begin(), places.end(), "P1"), 1);
    EXPECT_GE(std::count(places.begin(), places.end(), "P2"), 1);
}

// A plan that cannot be read ends the program before any window or file: no display is needed
// to tell.
TEST(FloorPlanWindow, AnUnreadablePlanIsAnErrorBeforeTheWindow) {
    ts::TempDir dir;
    ts::write_file(dir.file("plan.png"), "\x89PNG\r\n\x1a\n");
    ts::ProcessSpec command;
    command.argv = {ts::airplot_binary(), "--plan", dir.file("plan.png"), "--readings",
                    dir.file("survey.csv")};
    const ts::ProcessResult r = ts::run_process(command);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err,
              "error: cannot read floor plan " + dir.file("plan.png") + ": the file ends early\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir.file("survey.csv")));
}

}  // namespace

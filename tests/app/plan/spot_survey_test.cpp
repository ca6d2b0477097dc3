// SPDX-License-Identifier: MIT
// The survey on the plan without any window: the names of new spots, which spot a click
// measures again, the countdown, and how a spot ends or is cancelled.
#include "app/plan/spot_survey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using airplot::PlacePosition;
using airplot::SpotSurvey;

void add_position(SpotSurvey& survey, const std::string& place, int x, int y) {
    std::string row = airplot::places_row(place, {x, y});
    row.pop_back();
    airplot::add_places_row(survey.places, row);
}

void add_rows(SpotSurvey& survey, const std::string& place, std::vector<int> levels) {
    for (int level : levels) {
        airplot::ReadingsRecord record;
        record.place = place;
        record.level = level;
        airplot::add_levels(survey.levels, record);
    }
}

TEST(SpotNames, TheNextFreeNumberAfterEveryPlaceTheSurveyKnows) {
    struct Case {
        const char* what;
        std::string run_place;
        std::vector<std::string> positioned, only_read;
        std::string next;
    };
    const Case cases[] = {
        {"a new survey", "", {}, {}, "P1"},
        {"after positioned spots", "", {"P1", "P2"}, {}, "P3"},
        {"after the highest, not into a gap", "", {"P1", "P4"}, {}, "P5"},
        // A spot that was cancelled has rows but no position: its name stays taken.
        {"a name only the readings know", "", {"P1"}, {"P2"}, "P3"},
        {"other names do not count", "", {"kitchen", "P01", "P2x", "p7", "P 9"}, {"P"}, "P1"},
        {"with a run place", "hall", {"hall 1", "P5"}, {"hall 3", "hall"}, "hall 4"},
        {"the run place's own name is no spot", "hall", {"hall"}, {}, "hall 1"},
        {"numbers too long to be a spot's", "", {"P1234567890"}, {}, "P1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpotSurvey survey;
        survey.run_place = c.run_place;
        for (const std::string& place : c.positioned) add_position(survey, place, 1, 1);
        for (const std::string& place : c.only_read) add_rows(survey, place, {-60});
        EXPECT_EQ(airplot::next_spot_name(survey), c.next);
    }
}

// Spots at plan pixels (100, 100) and (120, 100); a click within 8 px of one as shown (at the
// view's scale) picks the nearer one.
TEST(SpotNear, WithinEightPixelsOfTheSpotAsShown) {
    SpotSurvey survey;
    add_position(survey, "A", 100, 100);
    add_position(survey, "B", 120, 100);
    struct Case {
        double scale;
        double dx, dy;  // window pixels from A as shown
        std::optional<std::size_t> spot;
    };
    const Case cases[] = {
        {1.0, 0, 0, 0},
        {1.0, 8, 0, 0},  // 20 px apart as shown
        {1.0, 9, 0, std::nullopt},
        {1.0, 0, 8, 0},
        {1.0, 6, 6, std::nullopt},  // 8.5 px away
        {1.0, 12, 0, 1},
        {2.0, 8, 0, 0},  // 40 px apart
        {2.0, 0, 9, std::nullopt},
        {0.5, 4, 0, 0},  // 10 px apart: the nearer
        {0.5, 6, 0, 1},
        {0.5, 0, -7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + " " + std::to_string(c.dx) + "," +
                     std::to_string(c.dy));
        airplot::PlanFit fit;
        fit.scale = c.scale;
        fit.x = 30;
        fit.y = 40;
        fit.width = fit.height = 1000;
        const airplot::WindowPoint a = airplot::to_window(fit, 100, 100);
        EXPECT_EQ(airplot::spot_near(survey, fit, static_cast<int>(a.x + c.dx),
                                     static_cast<int>(a.y + c.dy)),
                  c.spot);
    }
}

TEST(SpotCountdown, WholeSecondsLeftRoundedUpAndWhenTheTextChanges) {
    SpotSurvey survey;
    EXPECT_EQ(airplot::countdown_text(survey, 0), "");
    EXPECT_FALSE(airplot::next_countdown_change(survey, 0));
    add_position(survey, "P2", 5, 5);
    survey.spot_seconds = 10;
    ASSERT_TRUE(airplot::start_spot(survey, {50, 60}, std::nullopt, 100.0));
    struct Case {
        double now;
        const char* text;
        double next;
    };
    const Case cases[] = {
        {100.0, "measuring P3: 10 s left", 101.0}, {100.4, "measuring P3: 10 s left", 101.0},
        {103.0, "measuring P3: 7 s left", 104.0},  {103.2, "measuring P3: 7 s left", 104.0},
        {109.5, "measuring P3: 1 s left", 110.0},  {110.0, "measuring P3: 0 s left", 110.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        EXPECT_EQ(airplot::countdown_text(survey, c.now), c.text);
        EXPECT_DOUBLE_EQ(*airplot::next_countdown_change(survey, c.now), c.next);
    }
}

TEST(SpotRun, ItsRowsCarryItsPlaceAndItsEndAddsItsPosition) {
    SpotSurvey survey;
    survey.run_place = "hall";
    survey.spot_seconds = 2;
    airplot::count_tick(survey, -40);  // between spots: the run's own place
    ASSERT_TRUE(airplot::start_spot(survey, {50, 60}, std::nullopt, 10.0));
    EXPECT_EQ(airplot::row_place(survey), "hall 1");
    // Nothing else starts meanwhile.
    EXPECT_FALSE(airplot::start_spot(survey, {1, 1}, std::nullopt, 10.5));
    airplot::count_tick(survey, -60);
    airplot::count_tick(survey, std::nullopt);  // a gap counts the place, with no level
    airplot::count_tick(survey, -70);
    EXPECT_FALSE(airplot::finish_due_spot(survey, 11.9));
    const std::optional<airplot::PlacedSpot> done = airplot::finish_due_spot(survey, 12.0);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->place, "hall 1");
    EXPECT_EQ(done->position, (PlacePosition{50, 60}));
    EXPECT_EQ(airplot::row_place(survey), "hall");
    const std::vector<airplot::MapSpot> spots = airplot::survey_map_spots(survey);
    ASSERT_EQ(spots.size(), 1u);
    EXPECT_EQ(spots[0].place, "hall 1");
    EXPECT_EQ(spots[0].x, 50);
    EXPECT_EQ(spots[0].y, 60);
    EXPECT_EQ(spots[0].median_dbm, -65.0);  // the gap left out

    // A click on it measures it again: its own name and position, the new levels with the old.
    ASSERT_TRUE(airplot::start_spot(survey, {53, 58}, 0, 20.0));
    EXPECT_EQ(airplot::row_place(survey), "hall 1");
    airplot::count_tick(survey, -50);
    airplot::count_tick(survey, -50);
    ASSERT_TRUE(airplot::finish_due_spot(survey, 22.0));
    ASSERT_EQ(airplot::survey_map_spots(survey).size(), 1u);
    EXPECT_EQ(airplot::survey_map_spots(survey)[0].x, 50);
    EXPECT_EQ(airplot::survey_map_spots(survey)[0].median_dbm, -55.0);
    EXPECT_EQ(airplot::next_spot_name(survey), "hall 2");
}

TEST(SpotRun, ACancelledSpotKeepsItsRowsButGetsNoPosition) {
    SpotSurvey survey;
    EXPECT_FALSE(airplot::cancel_spot(survey));
    ASSERT_TRUE(airplot::start_spot(survey, {7, 8}, std::nullopt, 0.0));
    airplot::count_tick(survey, -80);
    EXPECT_TRUE(airplot::cancel_spot(survey));
    EXPECT_FALSE(survey.running);
    EXPECT_FALSE(airplot::finish_due_spot(survey, 100.0));
    EXPECT_TRUE(survey.places.spots.empty());
    EXPECT_TRUE(airplot::survey_map_spots(survey).empty());
    // Its rows keep its name: the next spot does not take it.
    EXPECT_EQ(survey.levels.by_place.at("P1").count(), 1);
    EXPECT_EQ(airplot::next_spot_name(survey), "P2");
}

// A place of the places file without any row is measured as nothing: a dead spot.
TEST(SpotRun, APositionWithoutRowsIsADeadSpot) {
    SpotSurvey survey;
    add_position(survey, "attic", 3, 4);
    add_rows(survey, "kitchen", {-50});
    const std::vector<airplot::MapSpot> spots = airplot::survey_map_spots(survey);
    ASSERT_EQ(spots.size(), 1u);
    EXPECT_EQ(spots[0].place, "attic");
    EXPECT_FALSE(spots[0].median_dbm);
}

}  // namespace

// SPDX-License-Identifier: MIT
#pragma once

// The survey on the floor plan as the window runs it, without any X: the spots measured so far
// (their positions and the levels read there), the names new spots get, which spot a click
// measures again, and the spot being measured with its countdown.

#include <optional>
#include <string>
#include <vector>

#include "app/map/heat_map.h"
#include "app/plan/plan_fit.h"
#include "app/survey/places_file.h"
#include "app/survey/survey_map.h"

namespace airplot {

// A click this near a spot as shown (window pixels) measures that spot again.
inline constexpr double spot_hit_radius = 8.0;

// The spot being measured.
struct RunningSpot {
    std::string place;
    PlacePosition position;
    double ends_at = 0;  // on the run's clock
};

struct SpotSurvey {
    // --place: the rows between spots carry it, and new spots are "NAME <n>"; empty: "P<n>".
    std::string run_place;
    double spot_seconds = 10;
    PlacesFile places;    // every position, the places file's and this run's
    SurveyLevels levels;  // every place's levels, the readings file's and this run's
    std::optional<RunningSpot> running;
};

// The name of the next new spot: "P<n>", or "NAME <n>" with a run place, n one more than the
// highest such number any place of the survey (positioned or only read) already has.
std::string next_spot_name(const SpotSurvey& survey);

// The positioned spot nearest to window pixel (x, y) within spot_hit_radius of it as shown;
// none when no spot is that near.
std::optional<std::size_t> spot_near(const SpotSurvey& survey, const PlanFit& fit, int x, int y);

// Starts measuring at `position` at time `now`: the spot `near` (spot_near's) again under its
// own name and at its own position, else a new spot under next_spot_name. Nothing while a spot
// runs: false.
bool start_spot(SpotSurvey& survey, PlacePosition position, std::optional<std::size_t> near,
                double now);

// The place the readings file's rows carry now: the running spot's, else the run's own.
const std::string& row_place(const SpotSurvey& survey);

// Counts one tick of the run for the place its row carries: a level, or none for a gap.
void count_tick(SpotSurvey& survey, std::optional<int> level);

// "measuring P3: 7 s left", the seconds rounded up; empty without a running spot.
std::string countdown_text(const SpotSurvey& survey, double now);

// When the countdown's text changes next, or the spot ends; none without a running spot.
std::optional<double> next_countdown_change(const SpotSurvey& survey, double now);

// The running spot once its time is up: it ends, its position joins the survey (a later
// position of a place moves it) and it is returned for the places file. None otherwise.
std::optional<PlacedSpot> finish_due_spot(SpotSurvey& survey, double now);

// Ends the running spot without its position; the rows it had stay counted. False when none
// was running.
bool cancel_spot(SpotSurvey& survey);

// The positioned spots with the medians of their levels, as the heat map takes them.
std::vector<MapSpot> survey_map_spots(const SpotSurvey& survey);

}  // namespace airplot

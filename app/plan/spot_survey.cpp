// SPDX-License-Identifier: MIT
#include "app/plan/spot_survey.h"

#include <cmath>
#include <string_view>

#include "toolkit/record/printable_text.h"

namespace airplot {
namespace {

// The number n of a name "<prefix><n>" (digits only, no leading zero); 0 for any other name.
long spot_number(std::string_view name, std::string_view prefix) {
    // A name that is just the prefix stops here too, so digits[0] below always exists.
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return 0;
    const std::string_view digits = name.substr(prefix.size());
    // Nine digits at most: the next number still fits, whatever the names say.
    if (digits.size() > 9 || digits[0] == '0') return 0;
    long number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + (c - '0');
    }
    return number;
}

std::string spot_prefix(const SpotSurvey& survey) {
    // With a run place "Hall" the names run "Hall 1", "Hall 2"; the space belongs to the prefix
    // that spot_number() strips.
    return survey.run_place.empty() ? "P" : survey.run_place + " ";
}

}  // namespace

std::string next_spot_name(const SpotSurvey& survey) {
    const std::string prefix = spot_prefix(survey);
    long highest = 0;
    for (const PlacedSpot& spot : survey.places.spots)
        highest = std::max(highest, spot_number(spot.place, prefix));
    // Places that were only read count too, so a new spot does not share its rows with one of
    // them. Gaps are not filled: P1 and P4 give P5.
    for (const std::string& place : survey.levels.places)
        highest = std::max(highest, spot_number(place, prefix));
    return prefix + std::to_string(highest + 1);
}

std::optional<std::size_t> spot_near(const SpotSurvey& survey, const PlanFit& fit, int x, int y) {
    std::optional<std::size_t> nearest;
    // Squared distances, so no root is needed, with the limit itself included: 5 and 6 pixels off
    // give 61 of 64, a hit; 6 and 6 give 72, a miss. At equal distance the later spot wins.
    double best = spot_hit_radius * spot_hit_radius;
    for (std::size_t i = 0; i < survey.places.spots.size(); ++i) {
        const PlacePosition& at = survey.places.spots[i].position;
        const WindowPoint shown = to_window(fit, at.x, at.y);
        const double dx = shown.x - x, dy = shown.y - y;
        const double distance2 = dx * dx + dy * dy;
        if (distance2 <= best) {
            best = distance2;
            nearest = i;
        }
    }
    return nearest;
}

bool start_spot(SpotSurvey& survey, PlacePosition position, std::optional<std::size_t> near,
                double now) {
    if (survey.running) return false;
    RunningSpot spot;
    // An index past the end counts as no spot. A repeat keeps the stored position rather than the
    // click's, so measuring again does not move the spot.
    if (near && *near < survey.places.spots.size()) {
        spot.place = survey.places.spots[*near].place;
        spot.position = survey.places.spots[*near].position;
    } else {
        spot.place = next_spot_name(survey);
        spot.position = position;
    }
    spot.ends_at = now + survey.spot_seconds;
    survey.running = std::move(spot);
    return true;
}

// The reference points into the survey; finishing or cancelling the spot ends the life of a
// running spot's name.
const std::string& row_place(const SpotSurvey& survey) {
    return survey.running ? survey.running->place : survey.run_place;
}

void count_tick(SpotSurvey& survey, std::optional<int> level) {
    ReadingsRecord record;
    record.place = row_place(survey);
    record.gap = !level;
    record.level = level.value_or(0);
    add_levels(survey.levels, record);
}

std::string countdown_text(const SpotSurvey& survey, double now) {
    if (!survey.running) return {};
    // Held at 0 when the spot is overdue but not yet finished.
    const double left = std::max(0.0, std::ceil(survey.running->ends_at - now));
    return "measuring " + tilekit::printable_text(survey.running->place) + ": " +
           std::to_string(static_cast<long>(left)) + " s left";
}

std::optional<double> next_countdown_change(const SpotSurvey& survey, double now) {
    if (!survey.running) return std::nullopt;
    const double ends_at = survey.running->ends_at;
    const double left = std::ceil(ends_at - now);
    // For a spot that ends at 20, the text at 13.4 says 7 and turns to 6 at 20 - 6 = 14. In the
    // last second the next change is the end itself.
    return left <= 1 ? ends_at : ends_at - (left - 1);
}

std::optional<PlacedSpot> finish_due_spot(SpotSurvey& survey, double now) {
    // Due at ends_at exactly, the time next_countdown_change() gives for the end.
    if (!survey.running || now < survey.running->ends_at) return std::nullopt;
    PlacedSpot done{survey.running->place, survey.running->position};
    survey.running.reset();
    // The same rule as the places file's rows: a later position of a place moves it.
    std::string row = places_row(done.place, done.position);
    row.pop_back();
    add_places_row(survey.places, row);
    return done;
}

bool cancel_spot(SpotSurvey& survey) {
    if (!survey.running) return false;
    survey.running.reset();
    return true;
}

std::vector<MapSpot> survey_map_spots(const SpotSurvey& survey) {
    return survey_spots(survey.places, survey.levels.by_place, false);
}

}  // namespace airplot

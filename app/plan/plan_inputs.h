// SPDX-License-Identifier: MIT
#pragma once

// What the window's survey on the floor plan starts from: the plan (--plan) and, with
// --readings, the survey so far: the positions of the places file and the levels of the
// readings file.

#include <string>

#include "app/image/rgb_image.h"
#include "app/survey/places_file.h"
#include "app/survey/survey_map.h"

namespace airplot {

// The plan is kept at most this large on a side, enough for any window; positions still count
// in the file's pixels.
inline constexpr int shown_plan_longest_side = 4096;

struct FloorPlanSurvey {
    RgbImage plan;  // empty: no --plan
    int plan_width = 0;
    int plan_height = 0;
    std::string readings_path;  // empty: no --readings, so no spots can be recorded
    PlacesFile places;
    SurveyLevels levels;
    double spot_seconds = 10;  // --spot

    bool has_plan() const { return plan_width > 0 && plan_height > 0; }
};

// Reads the plan at `plan_path` and, with a `readings_path`, the places file beside it (none
// yet: no positions) and the levels of the readings file's rows (a file that is not there, or
// not a regular file, has none). False with `error` holding the plan's message ("cannot read
// floor plan PATH: reason", or its size past the limit) or the places file's.
bool load_floor_plan_survey(const std::string& plan_path, const std::string& readings_path,
                            FloorPlanSurvey& survey, std::string& error);

}  // namespace airplot

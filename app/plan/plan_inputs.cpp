// SPDX-License-Identifier: MIT
#include "app/plan/plan_inputs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "app/image/floor_plan.h"
#include "app/image/scaled_image.h"
#include "app/survey/survey_report.h"

namespace airplot {
namespace {

// A stream that takes everything and keeps nothing: the report's own text is not wanted here,
// only its rows.
std::FILE* discarding_stream() {
    cookie_io_functions_t functions{};
    functions.write = [](void*, const char*, std::size_t size) -> ssize_t {
        return static_cast<ssize_t>(size);
    };
    return fopencookie(nullptr, "w", functions);
}

// The levels of the rows of a regular readings file, read as the report reads them.
void read_earlier_levels(const std::string& readings_path, SurveyLevels& levels) {
    struct stat status {};
    if (stat(readings_path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return;
    std::FILE* discard = discarding_stream();
    if (!discard) return;
    run_report(readings_path, discard, discard,
               [&levels](const ReadingsRecord& record) { add_levels(levels, record); });
    std::fclose(discard);
}

bool read_earlier_places(const std::string& readings_path, PlacesFile& places, std::string& error) {
    const std::string path = places_file_path(readings_path);
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 && errno == ENOENT) return true;
    return read_places_file(path, places, error);
}

}  // namespace

bool load_floor_plan_survey(const std::string& plan_path, const std::string& readings_path,
                            FloorPlanSurvey& survey, std::string& error) {
    RgbImage plan;
    if (!read_floor_plan(plan_path, plan, error)) return false;
    survey.plan_width = plan.width;
    survey.plan_height = plan.height;
    survey.plan = shrunk_to_fit(std::move(plan), shown_plan_longest_side);
    survey.readings_path = readings_path;
    if (readings_path.empty()) return true;
    if (!read_earlier_places(readings_path, survey.places, error)) return false;
    read_earlier_levels(readings_path, survey.levels);
    return true;
}

}  // namespace airplot

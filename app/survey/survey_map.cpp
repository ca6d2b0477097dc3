// SPDX-License-Identifier: MIT
#include "app/survey/survey_map.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/image/floor_plan.h"
#include "app/image/png_file.h"
#include "app/map/map_field.h"
#include "app/map/map_legend.h"
#include "toolkit/record/printable_text.h"

namespace airplot {
namespace {

// Turns the readings of a survey into heat map images and a printed line about each.
// run_report_with_maps collects levels per place and per BSSID through add_levels while run_report
// reads the file; run_survey_map then joins their medians with the positions of the places file.
// map_jobs lists the images with their spots, and map_ground prepares the one background they
// share. The levels have to be complete before run_survey_map starts, since it takes the medians
// at once.
std::string shown_place(const std::string& place) {
    return place.empty() ? "(none)" : tilekit::printable_text(place);
}

// "2 place(s) without a position left out: hall, attic" for the places with rows but no
// position; empty when every one has one.
std::string left_out_line(const SurveyLevels& levels, const PlacesFile& places) {
    std::string names;
    long count = 0;
    for (const std::string& place : levels.places) {
        if (places.index.count(place)) continue;
        if (count++) names += ", ";
        names += shown_place(place);
    }
    if (count == 0) return "";
    return "map: " + std::to_string(count) + " place(s) without a position left out: " + names +
           "\n";
}

// One map to write: its file and its spots.
struct MapJob {
    std::string path;
    std::vector<MapSpot> spots;
};

// The map of all access points comes first, and run_survey_map relies on that: it takes
// jobs.front() for the check for positions and for the canvas.
std::vector<MapJob> map_jobs(const SurveyLevels& levels, const PlacesFile& places,
                             const SurveyMapOptions& request) {
    std::vector<MapJob> jobs;
    // Places without a level stay in as spots without a median, so a place with nothing but gaps
    // still shows on this map.
    jobs.push_back({request.out_path, survey_spots(places, levels.by_place, false)});
    if (!request.by_bssid) return jobs;
    for (const std::string& bssid : levels.bssids) {
        // at() finds every entry, because add_levels extends `bssids` and by_bssid together.
        std::vector<MapSpot> spots = survey_spots(places, levels.by_bssid.at(bssid), true);
        // An access point measured at fewer than two positioned places gets no map of its own.
        if (spots.size() >= 2) jobs.push_back({bssid_map_path(request.out_path, bssid), spots});
    }
    return jobs;
}

// What every map of the run is drawn over: the floor plan, or the white canvas of all spots.
bool map_ground(const SurveyMapOptions& request, std::span<const MapSpot> spots, MapCanvas& ground,
                std::string& error) {
    if (request.plan_path.empty()) {
        // Sized from the first job's spots. The spots of a BSSID map are a subset of these, so the
        // same canvas holds them.
        ground = blank_map_canvas(spots, map_legend_height);
        return true;
    }
    FloorPlanLimits limits;
    limits.spare_rows = map_legend_height;  // the legend goes below without copying the plan
    ground.view = MapView{};
    return read_floor_plan(request.plan_path, ground.plan, error, limits);
}

// A copy of `plan` with room for the legend's rows, so that drawing it does not grow it again.
RgbImage copy_with_room(const RgbImage& plan) {
    RgbImage copy{plan.width, plan.height, {}};
    // Reserved before the pixels are assigned, as assigning fewer bytes keeps the capacity. A row
    // takes three bytes a pixel, so a plan 800 wide gets 2400 more bytes for each legend row.
    copy.pixels.reserve(plan.pixels.size() +
                        static_cast<std::size_t>(plan.width) * 3 * map_legend_height);
    copy.pixels.assign(plan.pixels.begin(), plan.pixels.end());
    return copy;
}

}  // namespace

// Clamping bounds the map to 513 levels, from -256 to 256: a level of 300 is counted as 256.
void LevelHistogram::add(int level) {
    ++counts_[std::clamp(level, histogram_lowest_dbm, histogram_highest_dbm)];
    ++count_;
}

std::optional<double> LevelHistogram::median() const {
    if (count_ == 0) return std::nullopt;
    // The levels at positions (count - 1) / 2 and count / 2 of the sorted readings.
    const long low_rank = (count_ - 1) / 2, high_rank = count_ / 2;
    std::optional<int> low, high;
    long seen = 0;
    for (const auto& [level, count] : counts_) {
        // `seen` is the number of readings up to this level, so the level holds a rank once `seen`
        // exceeds it. With -70 twice and -60 twice the ranks are 1 and 2: after -70 `seen` is 2,
        // which sets low; after -60 it is 4, which sets high, and the median is -65.
        seen += count;
        if (!low && seen > low_rank) low = level;
        if (seen > high_rank) {
            high = level;
            break;
        }
    }
    // Both are set here, since high_rank is below count_. Dividing by 2.0 keeps halves: -65 and
    // -60 give -62.5.
    return (*low + *high) / 2.0;
}

void add_levels(SurveyLevels& levels, const ReadingsRecord& record) {
    // The place is registered before the gap check, so one with gaps alone still has an entry,
    // with an empty histogram and thus no median.
    const auto [place, added] = levels.by_place.try_emplace(record.place);
    if (added) levels.places.push_back(record.place);
    if (record.gap) return;
    place->second.add(record.level);
    // A reading without a well-formed BSSID still counts for its place. The check also limits what
    // bssid_map_path puts into a file name to hex digits and separators.
    if (!valid_bssid(record.bssid)) return;
    const auto [bssid, new_bssid] = levels.by_bssid.try_emplace(record.bssid);
    if (new_bssid) levels.bssids.push_back(record.bssid);
    bssid->second[record.place].add(record.level);
}

bool valid_bssid(const std::string& bssid) {
    if (bssid.size() != 17) return false;
    for (std::size_t i = 0; i < bssid.size(); ++i) {
        // Colons belong at 2, 5, 8, 11 and 14. The cast below matters because isxdigit is
        // undefined for a negative char.
        const bool colon = i % 3 == 2;
        if (colon ? bssid[i] != ':' : !std::isxdigit(static_cast<unsigned char>(bssid[i])))
            return false;
    }
    return true;
}

std::string bssid_map_path(const std::string& out_path, const std::string& bssid) {
    std::string stem = out_path;
    // The match is case-sensitive: "map.PNG" keeps its ending and gets the BSSID and ".png" after
    // it.
    if (stem.size() >= 4 && stem.compare(stem.size() - 4, 4, ".png") == 0)
        stem.resize(stem.size() - 4);
    std::string dashed = bssid;
    std::replace(dashed.begin(), dashed.end(), ':', '-');
    return stem + "-" + dashed + ".png";
}

std::vector<MapSpot> survey_spots(const PlacesFile& places, const PlaceLevels& levels,
                                  bool measured_only) {
    std::vector<MapSpot> spots;
    for (const PlacedSpot& placed : places.spots) {
        const auto found = levels.find(placed.place);
        std::optional<double> median;
        // A place missing from `levels` and one with an empty histogram both end up without a
        // median.
        if (found != levels.end()) median = found->second.median();
        if (measured_only && !median) continue;
        spots.push_back({placed.place, static_cast<double>(placed.position.x),
                         static_cast<double>(placed.position.y), median});
    }
    return spots;
}

std::string map_line(const std::string& path, const RgbImage& map, std::span<const MapSpot> spots,
                     double radius, const MapCoverage& coverage) {
    const long percent = rounded_percent(static_cast<long>(coverage.fair_pixels),
                                         static_cast<long>(coverage.mapped_pixels));
    std::string weakest = "none";
    // Without a weakest spot the line says "none", while a spot without a median reads "no
    // signal".
    if (const MapSpot* spot = weakest_spot(spots)) {
        const std::string level = spot->median_dbm
                                      ? std::to_string(std::lround(*spot->median_dbm)) + " dBm"
                                      : "no signal";
        weakest = "near " + shown_place(spot->place) + " (" + level + ")";
    }
    // The buffer takes just the numbers; the path and the place name can be of any length and are
    // joined as strings.
    char figures[128];
    std::snprintf(figures, sizeof figures, " (%d x %d, %zu spot%s, %.0f px); coverage: %ld%%",
                  map.width, map.height, spots.size(), spots.size() == 1 ? "" : "s", radius,
                  percent);
    return "map: " + path + figures + " of the mapped area fair or better; weakest: " + weakest +
           "\n";
}

// Failures before the drawing loop return 2 with no map written. Inside it, a failed write is
// reported, sets the status to 1 and lets the next map go ahead.
int run_survey_map(const std::string& readings_path, const SurveyLevels& levels,
                   const SurveyMapOptions& request, std::FILE* out, std::FILE* err) {
    auto fail = [&](const std::string& message) {
        std::fprintf(err, "error: %s\n", message.c_str());
        return 2;
    };
    PlacesFile places;
    std::string error;
    const std::string places_path = places_file_path(readings_path);
    if (!read_places_file(places_path, places, error)) return fail(error);
    if (places.malformed > 0)
        std::fprintf(err, "map: %ld malformed row(s) of the places file skipped\n",
                     places.malformed);
    std::vector<MapJob> jobs = map_jobs(levels, places, request);
    if (jobs.front().spots.empty())
        return fail("no place has a position in " + places_path + "; no map written");
    MapCanvas ground;
    if (!map_ground(request, jobs.front().spots, ground, error)) return fail(error);

    std::fputs("\n", out);
    std::fputs(left_out_line(levels, places).c_str(), out);
    std::fflush(out);
    int status = 0;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const MapJob& job = jobs[i];
        MapOptions options;
        options.view = ground.view;
        // Worked out before ground.plan may be moved away below. The default depends on the job's
        // own number of spots, so maps of one run can differ in radius.
        options.radius = request.radius ? *request.radius
                                        : default_map_radius(ground.plan.width, ground.plan.height,
                                                             job.spots.size());
        MapCoverage coverage;
        // The last map takes the plan itself; those before it a copy each.
        RgbImage under =
            i + 1 == jobs.size() ? std::move(ground.plan) : copy_with_room(ground.plan);
        const RgbImage map = draw_heat_map(std::move(under), job.spots, options, &coverage);
        if (!write_png_file(job.path, map, "map", error)) {
            std::fprintf(err, "error: %s\n", error.c_str());
            std::fflush(err);
            // Later successes do not reset this, so one failed map is enough for an exit status of
            // 1.
            status = 1;
            continue;
        }
        std::fputs(map_line(job.path, map, job.spots, options.radius, coverage).c_str(), out);
        std::fflush(out);
    }
    return status;
}

int run_report_with_maps(const std::string& readings_path, const SurveyMapOptions& request,
                         std::FILE* out, std::FILE* err) {
    SurveyLevels levels;
    // The callback fills `levels` while run_report reads, so they are complete when it returns.
    // With a status other than 0 the maps are skipped and that status is passed on.
    const int status = run_report(
        readings_path, out, err, [&](const ReadingsRecord& record) { add_levels(levels, record); });
    if (status != 0) return status;
    return run_survey_map(readings_path, levels, request, out, err);
}

}  // namespace airplot

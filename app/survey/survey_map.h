// SPDX-License-Identifier: MIT
#pragma once

// The report's heat maps (--map): each place's median level from the readings file, its
// position from the places file, the floor plan or a white canvas under them, and the lines
// the report prints about each map.

#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/map/heat_map.h"
#include "app/survey/places_file.h"
#include "app/survey/survey_report.h"

namespace airplot {

// Whole dBm levels counted, so that a median needs memory for the levels seen, not for every
// reading. Levels below histogram_lowest_dbm or above histogram_highest_dbm count as those.
class LevelHistogram {
  public:
    void add(int level);
    long count() const { return count_; }
    // The median (the mean of the middle two of an even count); none without any level.
    std::optional<double> median() const;

  private:
    std::map<int, long> counts_;
    long count_ = 0;
};

inline constexpr int histogram_lowest_dbm = -256;
inline constexpr int histogram_highest_dbm = 256;

using PlaceLevels = std::unordered_map<std::string, LevelHistogram>;

// The levels of a readings file as the maps need them; gaps count as places only.
struct SurveyLevels {
    std::vector<std::string> places;  // every place with rows, in order of its first row
    PlaceLevels by_place;
    std::vector<std::string> bssids;  // of the readings that name one, in order of the first
    std::unordered_map<std::string, PlaceLevels> by_bssid;
};

void add_levels(SurveyLevels& levels, const ReadingsRecord& record);

// True for a BSSID as the readings file writes one: six pairs of hex digits between colons.
bool valid_bssid(const std::string& bssid);

// The map of one access point beside `out_path`: "map.png" and "aa:bb:cc:dd:ee:ff" give
// "map-aa-bb-cc-dd-ee-ff.png" (a name without ".png" gets the suffix after the BSSID).
std::string bssid_map_path(const std::string& out_path, const std::string& bssid);

// The spots of the places that have a position, in the places file's order, each with the
// median of its levels in `levels`, none where it has none. With `measured_only`, places
// without a level are left out instead.
std::vector<MapSpot> survey_spots(const PlacesFile& places, const PlaceLevels& levels,
                                  bool measured_only);

// "map: OUT.png (W x H, N spots, R px); coverage: A% of the mapped area fair or better;
// weakest: near PLACE (-81 dBm)" and its line end; "(no signal)" for a dead spot.
std::string map_line(const std::string& path, const RgbImage& map, std::span<const MapSpot> spots,
                     double radius, const MapCoverage& coverage);

struct SurveyMapOptions {
    std::string out_path;          // --map
    std::string plan_path;         // --plan; empty: a white canvas
    std::optional<double> radius;  // --map-radius; none: default_map_radius
    bool by_bssid = false;         // --map-by bssid
};

// Writes the maps of the readings file `readings_path` whose levels are `levels`, and prints
// their lines on `out` after a blank line: first "map: 2 place(s) without a position left
// out: hall, attic" where places with rows have no position, then one line per map written.
// 0; 1 when a map could not be written ("error: cannot write map PATH: reason" on `err`, the
// other maps still written); 2 after "error: " and the message on `err` when the places file
// or the floor plan cannot be read, or no place has a position.
int run_survey_map(const std::string& readings_path, const SurveyLevels& levels,
                   const SurveyMapOptions& request, std::FILE* out = stdout,
                   std::FILE* err = stderr);

// The report of `readings_path` (run_report) and, when it could be read, its maps.
int run_report_with_maps(const std::string& readings_path, const SurveyMapOptions& request,
                         std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace airplot

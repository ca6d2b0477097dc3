// SPDX-License-Identifier: MIT
#pragma once

// The places file of a survey, "<readings>.places.csv" beside the readings file: where on the
// floor plan each place was measured, in the plan's pixels from its top left corner. A later
// row for the same place moves it.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace airplot {

inline constexpr const char* places_file_header = "place,x,y";

// Where the places file of the readings file `readings_path` lies.
std::string places_file_path(std::string_view readings_path);

struct PlacePosition {
    int x = 0;
    int y = 0;

    friend bool operator==(const PlacePosition&, const PlacePosition&) = default;
};

// "X,Y": two whole numbers of pixels, each from 0 to below floor_plan_max_side (a pixel of the
// largest plan), with nothing else around them. False leaves `position` as it was.
bool parse_position(std::string_view text, PlacePosition& position);

// One row and its line feed, the place a CSV field as every file's.
std::string places_row(const std::string& place, PlacePosition position);

// Appends the row of `place` to the places file of `readings_path`, opened and locked as the
// readings file is (a new or empty file gets the header; another header is refused) and
// closed again. False, with `error` holding the message, when the file cannot be opened; a
// failed write is reported as every CSV file's is and makes the exit status 1.
bool record_place_position(const std::string& readings_path, const std::string& place,
                           PlacePosition position, std::string& error);

struct PlacedSpot {
    std::string place;
    PlacePosition position;
};

struct PlacesFile {
    std::vector<PlacedSpot> spots;  // in order of their first row, at their last row's position
    long malformed = 0;
    std::unordered_map<std::string, std::size_t> index;  // place to its spot
};

// Takes one data row (without its line end): three fields, a place that is not empty and a
// position parse_position takes; else it counts as malformed.
void add_places_row(PlacesFile& places, std::string_view row);

// Reads the places file at `path` with the bounds of the readings file's report. False with
// `error` holding "cannot read places file PATH: reason" or "places file PATH has header
// '...', expected 'place,x,y'".
bool read_places_file(const std::string& path, PlacesFile& places, std::string& error);

}  // namespace airplot

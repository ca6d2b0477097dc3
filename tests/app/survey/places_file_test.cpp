// SPDX-License-Identifier: MIT
// The places file: its rows (the place quoted as every CSV field), appended under its header as
// the readings file is, and read back for the maps: a later row moves a place, malformed rows
// are counted and skipped, and the file's errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/survey/places_file.h"
#include "app/survey/survey_report.h"
#include "tests/support/files.h"
#include "toolkit/record/csv_file.h"

namespace {

namespace ts = testing_support;
using airplot::PlacePosition;

TEST(PlacesFile, RowsAndPath) {
    EXPECT_EQ(airplot::places_file_path("survey/s.csv"), "survey/s.csv.places.csv");
    EXPECT_EQ(airplot::places_row("kitchen", {120, 45}), "kitchen,120,45\n");
    EXPECT_EQ(airplot::places_row("hall, \"north\"", {0, 8191}),
              "\"hall, \"\"north\"\"\",0,8191\n");
}

TEST(PlacesFile, AppendedUnderItsHeader) {
    ts::TempDir dir;
    const std::string readings = dir.file("new/survey.csv");
    std::string error;
    ASSERT_TRUE(airplot::record_place_position(readings, "kitchen", {10, 20}, error)) << error;
    ASSERT_TRUE(airplot::record_place_position(readings, "hall, north", {30, 40}, error)) << error;
    const std::string places = readings + ".places.csv";
    EXPECT_EQ(ts::read_file(places), "place,x,y\nkitchen,10,20\n\"hall, north\",30,40\n");

    const std::string foreign = dir.file("other.csv");
    ts::write_file(foreign + ".places.csv", "name,x,y\nhall,1,2\n");
    EXPECT_FALSE(airplot::record_place_position(foreign, "attic", {1, 1}, error));
    EXPECT_EQ(error, "places file " + foreign +
                         ".places.csv exists with different header 'name,x,y', expected "
                         "'place,x,y'; refusing to append/truncate");
    EXPECT_EQ(ts::read_file(foreign + ".places.csv"), "name,x,y\nhall,1,2\n");
}

TEST(PlacesFile, ReadBack) {
    ts::TempDir dir;
    const std::string path = dir.file("s.csv.places.csv");
    ts::write_file(path,
                   "place,x,y\r\n"
                   "kitchen,10,20\r\n"
                   "\"hall, north\",30,40\n"
                   "attic,5\n"          // two fields
                   ",7,7\n"             // no place
                   "cellar,-1,3\n"      // off the plan
                   "cellar,8192,3\n"    // beyond the largest plan
                   "cellar,1.5,3\n"     // not whole pixels
                   "\n"                 // a blank line is no row
                   "kitchen,11,21\n" +  // moves the kitchen
                       std::string(70000, 'x') +
                       ",1,2\n" +            // longer than a row may be
                       "\"open quote,1,2\n"  // a quote never closed, at the end
    );
    airplot::PlacesFile places;
    std::string error;
    ASSERT_TRUE(airplot::read_places_file(path, places, error)) << error;
    ASSERT_EQ(places.spots.size(), 2u);
    EXPECT_EQ(places.spots[0].place, "kitchen");
    EXPECT_EQ(places.spots[0].position, (PlacePosition{11, 21}));
    EXPECT_EQ(places.spots[1].place, "hall, north");
    EXPECT_EQ(places.spots[1].position, (PlacePosition{30, 40}));
    EXPECT_EQ(places.malformed, 7);
}

TEST(PlacesFile, ReadErrors) {
    ts::TempDir dir;
    ts::write_file(dir.file("foreign.csv"), "timestamp,place\n");
    ts::write_file(dir.file("empty.csv"), "");
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {dir.file("missing.csv"),
         "cannot read places file " + dir.file("missing.csv") + ": No such file or directory"},
        {dir.path(), "cannot read places file " + dir.path() + ": Is a directory"},
        {dir.file("foreign.csv"), "places file " + dir.file("foreign.csv") +
                                      " has header 'timestamp,place', expected 'place,x,y'"},
        {dir.file("empty.csv"),
         "places file " + dir.file("empty.csv") + " has header '', expected 'place,x,y'"},
    };
    for (const Case& c : cases) {
        airplot::PlacesFile places;
        std::string error;
        EXPECT_FALSE(airplot::read_places_file(c.path, places, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace

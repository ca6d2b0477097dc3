// SPDX-License-Identifier: MIT
// The report's maps: medians from a histogram of whole dBm (gaps left out), the spots from the
// places file, the report's lines, and a small survey written as maps and decoded again at
// chosen pixels, with and without a floor plan, per access point, and the errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/image/png_file.h"
#include "app/map/heat_map.h"
#include "app/map/map_field.h"
#include "app/map/map_legend.h"
#include "app/map/map_scale.h"
#include "app/map/map_style.h"
#include "app/survey/places_file.h"
#include "app/survey/readings_log.h"
#include "app/survey/survey_map.h"
#include "tests/options/option_test_support.h"
#include "tests/support/files.h"

namespace {

namespace ts = testing_support;
using airplot::MapSpot;
using option_tests::CapturedStream;

constexpr std::int64_t kMorning = 1797930902481;  // 2026-12-22T09:15:02.481Z
// A first byte of 02 marks a locally administered address, so these belong to no manufacturer's
// range.
const std::string kRouter = "02:00:00:00:01:00";
const std::string kRepeater = "02:00:00:00:02:00";

TEST(LevelHistogram, Medians) {
    struct Case {
        const char* what;
        std::vector<int> levels;
        std::optional<double> median;
    };
    // With the -90 added there are 100002 levels; the median is the mean of the two in the middle,
    // both -60, and one outlier must not move it.
    std::vector<int> many(100001, -60);
    many.push_back(-90);
    // An even count takes the mean of the two middle levels, so -60 and -71 give -65.5, and -80,
    // -70, -60, -50 give -65. Levels outside the range are counted in the end bins: -1000 and
    // -2000 both land on -256, which makes -256 the middle of three.
    const Case cases[] = {
        {"none", {}, std::nullopt},
        {"one", {-60}, -60},
        {"two: their mean", {-60, -71}, -65.5},
        {"odd, unsorted", {-90, -50, -60}, -60},
        {"even, unsorted", {-70, -50, -60, -80}, -65},
        {"repeated middle", {-60, -60, -60, -40}, -60},
        {"levels far out count at the ends", {-1000, -2000, 500}, -256},
        {"many readings", many, -60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        airplot::LevelHistogram histogram;
        for (const int level : c.levels) histogram.add(level);
        // Levels beyond the ends are moved, not dropped, so the count still equals the number
        // added.
        EXPECT_EQ(histogram.count(), static_cast<long>(c.levels.size()));
        // Both sides are optionals, so the empty histogram has to return no value; a median of 0
        // would fail.
        EXPECT_EQ(histogram.median(), c.median);
    }
}

// Without a level the record is a gap whose level field holds 0. That 0 is not a reading, so code
// that adds levels must look at the gap flag first.
airplot::ReadingsRecord record(const std::string& place, std::optional<int> level,
                               const std::string& bssid = "") {
    airplot::ReadingsRecord r;
    r.place = place;
    r.gap = !level;
    r.level = level.value_or(0);
    r.bssid = bssid;
    return r;
}

TEST(SurveyLevels, ByPlaceAndByAccessPoint) {
    airplot::SurveyLevels levels;
    // The places are interleaved so that the order of first appearance differs from both
    // alphabetical order and the order of the levels.
    for (const airplot::ReadingsRecord& r :
         {record("hall", -60, kRouter), record("attic", std::nullopt), record("hall", -70, kRouter),
          record("kitchen", -50, kRepeater), record("kitchen", -52, "../../etc/x"),
          record("hall", std::nullopt), record("kitchen", -40, kRouter)})
        airplot::add_levels(levels, r);
    EXPECT_EQ(levels.places, (std::vector<std::string>{"hall", "attic", "kitchen"}));
    EXPECT_EQ(levels.by_place.at("hall").median(), -65);  // its gap left out
    // A place with nothing but gaps still has an entry, with an empty histogram, so it can be
    // shown as having no signal.
    EXPECT_EQ(levels.by_place.at("attic").median(), std::nullopt);
    // The three levels are -52, -50 and -40. The one with the unusable BSSID still counts for the
    // place; without it the median would be -45.
    EXPECT_EQ(levels.by_place.at("kitchen").median(), -50);
    // Only BSSIDs as the file writes them name an access point (and so a file).
    EXPECT_EQ(levels.bssids, (std::vector<std::string>{kRouter, kRepeater}));
    EXPECT_EQ(levels.by_bssid.at(kRouter).at("hall").median(), -65);
    // The kitchen was read through both access points, and the router's histogram must hold its
    // one level there, not the place's three.
    EXPECT_EQ(levels.by_bssid.at(kRouter).at("kitchen").median(), -40);
    // The repeater was read in the kitchen alone, so places it was not seen at must not get empty
    // entries.
    EXPECT_EQ(levels.by_bssid.at(kRepeater).size(), 1u);
}

TEST(SurveyMap, BssidsAndTheirFiles) {
    // Hex digits of either case are accepted.
    EXPECT_TRUE(airplot::valid_bssid("a4:2b:B0:11:22:ff"));
    // The address becomes part of a file name, so the length, the separators and each digit are
    // checked; a slash or a relative path must not get through.
    for (const char* bad : {"", "a4:2b:b0:11:22", "a4:2b:b0:11:22:ff:00", "a4-2b-b0-11-22-ff",
                            "g4:2b:b0:11:22:ff", "a4:2b:b0:11:22:f/", "../../../../../x"})
        EXPECT_FALSE(airplot::valid_bssid(bad)) << bad;
    struct Case {
        const char* out;
        const char* path;
    };
    // The address goes before a final .png, with its colons turned into dashes, and directories
    // and spaces stay as they are. The ending is matched in lower case only: map.PNG keeps its
    // whole name and gets a second ending, and a name without an ending gets one.
    const Case cases[] = {
        {"map.png", "map-a4-2b-b0-11-22-ff.png"},
        {"maps/floor 1.png", "maps/floor 1-a4-2b-b0-11-22-ff.png"},
        {"map", "map-a4-2b-b0-11-22-ff.png"},
        {"map.PNG", "map.PNG-a4-2b-b0-11-22-ff.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(airplot::bssid_map_path(c.out, "a4:2b:b0:11:22:ff"), c.path);
}

TEST(SurveyMap, TheLineOfAMap) {
    // The pixels are left empty because the line needs just the width and height of the image.
    const airplot::RgbImage map{800, 656, {}};
    const std::vector<MapSpot> spots = {
        {"kitchen", 0, 0, -50.0}, {"garden shed", 0, 0, -80.6}, {"hall", 0, 0, -61.0}};
    // The numbers are chosen for their rounding: a radius of 219.6 prints as 220, 655 of 1000 is
    // 65.5% and prints as 66%, and -80.6 dBm prints as -81.
    EXPECT_EQ(airplot::map_line("out.png", map, spots, 219.6, {1000, 655}),
              "map: out.png (800 x 656, 3 spots, 220 px); coverage: 66% of the mapped area fair "
              "or better; weakest: near garden shed (-81 dBm)\n");
    // A spot without signal counts as the weakest, a single spot is written in the singular, and a
    // mapped area of 0 gives 0% without a division by zero. The place's escape character must come
    // out escaped.
    const std::vector<MapSpot> dead = {{"att\x1bic", 0, 0, std::nullopt}};
    EXPECT_EQ(airplot::map_line("m.png", map, dead, 50, {0, 0}),
              "map: m.png (800 x 656, 1 spot, 50 px); coverage: 0% of the mapped area fair or "
              "better; weakest: near att\\x1bic (no signal)\n");
}

// Splits a packed value with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. Red is not
// masked, so the top byte has to be zero.
tilekit::Rgb pixel(const ts::DecodedPng& png, int x, int y) {
    const std::uint32_t p = png.pixel(x, y);
    return {int(p >> 16), int(p >> 8 & 0xff), int(p & 0xff)};
}

// A survey as the program writes it: the readings file with its rows and the places file
// with its positions; the hall has readings but no position, the attic only gaps.
struct SmallSurvey : testing::Test {
    // Declared first because the readings path below is built from it during initialisation.
    ts::TempDir dir;
    const std::string readings = dir.file("survey.csv");
    // One counter for the whole file: the eleven rows get samples 0 to 10, across places and gaps
    // alike.
    long sample = 0;

    // Runs before each test on a new fixture object, so a test may overwrite or remove these files
    // without affecting the others.
    void SetUp() override {
        std::string text = std::string(airplot::readings_header) + "\n";
        // Without a level the row builder gets a null pointer and writes a gap; the 0 put into the
        // sample then never reaches the file.
        auto add = [&](const std::string& place, std::optional<int> level,
                       const std::string& bssid) {
            airplot::Sample s;
            s.interface = "wlan0";
            s.link = 50;
            s.level = level.value_or(0);
            s.bssid = bssid;
            text += airplot::readings_row(kMorning, place, "wlan0", sample++, level ? &s : nullptr);
        };
        // Median -46. The gap that follows must not change it.
        for (const int level : {-44, -46, -48}) add("kitchen", level, kRouter);
        add("kitchen", std::nullopt, "");
        // The router's three levels have the median -68. The repeater's -58 below makes it four
        // for the place, and the median becomes (-68 + -66) / 2 = -67. The two values show which
        // readings a map was drawn from.
        for (const int level : {-66, -70, -68}) add("living room", level, kRouter);
        add("living room", -58, kRepeater);
        add("hall", -60, kRouter);
        // Two gaps and no reading: this place has a position but no median, so the maps draw it as
        // a spot without signal.
        add("attic", std::nullopt, "");
        add("attic", std::nullopt, "");
        ts::write_file(readings, text);
        std::string error;
        // The hall is missing here on purpose. The first element states the pair's type and the
        // braces after it are converted to that type. A failed assertion in SetUp keeps the test's
        // body from running.
        for (const auto& [place, at] : {std::pair{"kitchen", airplot::PlacePosition{100, 80}},
                                        {"living room", {220, 90}},
                                        {"attic", {160, 200}}})
            ASSERT_TRUE(airplot::record_place_position(readings, place, at, error)) << error;
    }

    struct Run {
        int status;
        std::string out, err;
    };
    // Runs the whole report on the fixture's files. Both streams are collected, since the map
    // lines go to the output while problems go to the error stream.
    Run report(const airplot::SurveyMapOptions& options) {
        CapturedStream out, err;
        const int status = airplot::run_report_with_maps(readings, options, out.file(), err.file());
        return {status, out.text(), err.text()};
    }

    // The spots as the maps place them, for the program's own geometry.
    const std::vector<MapSpot> spots = {{"kitchen", 100, 80, -46.0},
                                        {"living room", 220, 90, -67.0},
                                        {"attic", 160, 200, std::nullopt}};
};

TEST_F(SmallSurvey, AMapOnAWhiteCanvas) {
    const std::string out = dir.file("maps/out.png");
    // The options are the output path, no floor plan, no radius of its own and no maps per access
    // point.
    const Run run = report({out, "", std::nullopt, false});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The file is the drawing of the spots on the canvas around them, R by default.
    const airplot::MapCanvas canvas = airplot::blank_map_canvas(spots);
    // The default radius depends on the size of the canvas and the number of spots; the attic is
    // one of the three although it has no signal.
    const double radius = airplot::default_map_radius(canvas.plan.width, canvas.plan.height, 3);
    airplot::MapCoverage coverage;
    const airplot::RgbImage drawn =
        airplot::draw_heat_map(canvas.plan, spots, {radius, canvas.view, true}, &coverage);
    // The search includes the line feed before the first map line, so everything from there to the
    // end of the output can be compared at once.
    const std::size_t maps = run.out.find("\nmap: ");
    ASSERT_NE(maps, std::string::npos) << run.out;
    // The hall is named in the output rather than as an error: a place without a position does not
    // fail the run.
    EXPECT_EQ(run.out.substr(maps), "\nmap: 1 place(s) without a position left out: hall\n" +
                                        airplot::map_line(out, drawn, spots, radius, coverage));
    // The spots span x 100 to 220 and y 80 to 200. With 40 px on each side the canvas is 201 x
    // 201; the legend adds 56 to the height, giving 257, and its own width of 296 sets the width.
    EXPECT_NE(run.out.find(" (296 x 257, 3 spots, "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("weakest: near attic (no signal)\n"), std::string::npos);
    const ts::DecodedPng png = ts::decode_png_file(out);
    ASSERT_TRUE(png.ok) << png.error;
    ASSERT_EQ(png.width, drawn.width);
    ASSERT_EQ(png.height, drawn.height);
    // Compares each byte with a drawing made by the program's own functions. That shows the file
    // holds this drawing, and the pixel checks below test the drawing itself.
    EXPECT_EQ(png.rgb, drawn.pixels);

    // And at chosen pixels: the canvas starts 40 px left of and above the kitchen. At each
    // spot its own median over white, its ring around it; the dead attic's red cross.
    EXPECT_EQ(pixel(png, 40, 40), airplot::over_plan(airplot::map_white, airplot::map_colour(-46)));
    // Four pixels above the kitchen's centre lies its ring, in ink, not in the colour of the
    // level.
    EXPECT_EQ(pixel(png, 40, 36), airplot::map_ink);
    // The living room at 220, 90 moves to 160, 50 because the canvas starts at 60, 40. Its median
    // here is over both access points, -67.
    EXPECT_EQ(pixel(png, 160, 50),
              airplot::over_plan(airplot::map_white, airplot::map_colour(-67)));
    EXPECT_EQ(pixel(png, 100, 160), airplot::map_dead);
    // The legend under the canvas, the canvas widened to the legend's width.
    EXPECT_EQ(pixel(png, 100, canvas.plan.height), airplot::map_rule);
    // Right of the 201 px canvas and above the legend: the part added to reach the legend's width
    // is plain white.
    EXPECT_EQ(pixel(png, 250, 5), airplot::map_white);
}

TEST_F(SmallSurvey, AMapOnAFloorPlan) {
    // A 300 x 240 plan whose pixels all differ; R = 20 leaves most of it as it is.
    airplot::RgbImage plan{300, 240, std::vector<std::uint8_t>(300 * 240 * 3)};
    // The colour encodes the position, so a shifted or scaled plan would show at the sampled
    // points. The remainder keeps x within a byte; y stays below 240 and needs none.
    for (int y = 0; y < plan.height; ++y)
        for (int x = 0; x < plan.width; ++x) airplot::put_pixel(plan, x, y, {x % 256, y, 200});
    const std::string plan_path = dir.file("floor.png");
    std::string error;
    ASSERT_TRUE(airplot::write_png_file(plan_path, plan, "plan", error)) << error;
    const std::string out = dir.file("out.png");
    const Run run = report({out, plan_path, 20.0, false});
    ASSERT_EQ(run.status, 0) << run.err;
    // With a radius of 20 the three discs do not touch and have equal areas. Two are fair or
    // better and the attic has no signal, so 2 / 3 gives 67%.
    EXPECT_NE(run.out.find("map: " + out + " (300 x 296, 3 spots, 20 px); coverage: 67% "),
              std::string::npos)
        << run.out;
    const ts::DecodedPng png = ts::decode_png_file(out);
    ASSERT_TRUE(png.ok) << png.error;
    ASSERT_EQ(png.width, 300);
    ASSERT_EQ(png.height, 240 + airplot::map_legend_height);
    // Reads the plan in memory, which the report never touches, as the reference for both the
    // blended and the untouched pixels.
    auto plan_at = [&](int x, int y) { return airplot::pixel_colour(plan, x, y); };
    EXPECT_EQ(pixel(png, 100, 80), airplot::over_plan(plan_at(100, 80), airplot::map_colour(-46)));
    // 14 px above the kitchen, and in the next check 12 px left of it, the colour is still that of
    // -46: a lone spot's level does not fade within its radius.
    EXPECT_EQ(pixel(png, 100, 66), airplot::over_plan(plan_at(100, 66), airplot::map_colour(-46)));
    EXPECT_EQ(pixel(png, 88, 80), airplot::over_plan(plan_at(88, 80), airplot::map_colour(-46)));
    // 15 px above the attic. A spot without signal colours its surroundings like a level of -95
    // dBm.
    EXPECT_EQ(pixel(png, 160, 185),
              airplot::over_plan(plan_at(160, 185), airplot::map_colour(-95)));
    // The point 100, 101 is 21 px below the kitchen, just past the radius. The others are well
    // away from the spots, one of them the plan's last corner. Outside the discs the plan must
    // come through unchanged.
    for (const auto& [x, y] : {std::pair{100, 101}, {10, 10}, {299, 239}, {160, 150}})
        EXPECT_EQ(pixel(png, x, y), plan_at(x, y)) << x << "," << y;
}

TEST_F(SmallSurvey, AMapPerAccessPoint) {
    const std::string out = dir.file("out.png");
    const Run run = report({out, "", std::nullopt, true});
    ASSERT_EQ(run.status, 0) << run.err;
    // The router was read at the kitchen and the living room; the repeater at one spot only.
    const std::string router = dir.file("out-02-00-00-00-01-00.png");
    EXPECT_NE(run.out.find("map: " + out + " ("), std::string::npos) << run.out;
    // The attic's gaps name no access point, so the router has two spots. The size still matches
    // the main map, because the canvas is laid out from the places and not from the router's
    // spots.
    EXPECT_NE(run.out.find("map: " + router + " (296 x 257, 2 spots, "), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(router + " (296 x 257, 2 spots, "), std::string::npos);
    EXPECT_EQ(ts::count_of(run.out, "\nmap: "), 3u);  // the left-out line and two maps
    // A missing file reads as empty here, so this holds when no map of the repeater was written.
    EXPECT_FALSE(ts::read_file(dir.file("out-02-00-00-00-02-00.png")).size());
    // On the router's map the living room has the router's median only, over the same canvas.
    const ts::DecodedPng png = ts::decode_png_file(router);
    ASSERT_TRUE(png.ok) << png.error;
    // The same pixel as on the main map, where it has the colour of -67.
    EXPECT_EQ(pixel(png, 160, 50),
              airplot::over_plan(airplot::map_white, airplot::map_colour(-68)));
    EXPECT_NE(run.out.find("weakest: near living room (-68 dBm)\n"), std::string::npos);
}

TEST_F(SmallSurvey, Errors) {
    // The name the program derives from the readings path; the fixture's positions were recorded
    // there.
    const std::string places = readings + ".places.csv";
    const std::string out = dir.file("out.png");
    // A plain file that the last case uses as if it were a directory, so that creating a map below
    // it fails.
    ts::write_file(dir.file("file"), "x");
    ts::write_file(dir.file("notes.png"), "not a picture");
    struct Case {
        const char* what;
        std::string places;  // the places file's content; empty: none
        airplot::SurveyMapOptions options;
        int status;
        std::string err;
    };
    // The attic is left out, but both places read through the router remain, so the last case has
    // a router map to attempt as well.
    const std::string placed = "place,x,y\nkitchen,100,80\nliving room,220,90\n";
    // Status 2 stands for input that cannot be used and status 1 for a map that could not be
    // written. In the last case the first failure does not stop the run: the map per access point
    // is tried too and gets its own error line.
    const Case cases[] = {
        {"no places file",
         "",
         {out, "", {}, false},
         2,
         "error: cannot read places file " + places + ": No such file or directory\n"},
        {"no position in it",
         "place,x,y\n",
         {out, "", {}, false},
         2,
         "error: no place has a position in " + places + "; no map written\n"},
        {"malformed rows only",
         "place,x,y\nkitchen,a,b\n",
         {out, "", {}, false},
         2,
         "map: 1 malformed row(s) of the places file skipped\nerror: no place has a position in " +
             places + "; no map written\n"},
        {"a plan that is none",
         placed,
         {out, dir.file("notes.png"), {}, false},
         2,
         "error: cannot read floor plan " + dir.file("notes.png") + ": not a PNG or JPEG file\n"},
        {"a missing plan",
         placed,
         {out, dir.file("none.png"), {}, false},
         2,
         "error: cannot read floor plan " + dir.file("none.png") + ": No such file or directory\n"},
        {"a map that cannot be written",
         placed,
         {dir.file("file/out.png"), "", {}, true},
         1,
         "error: cannot write map " + dir.file("file/out.png") +
             ": Not a directory\nerror: cannot write map " +
             dir.file("file/out-02-00-00-00-01-00.png") + ": Not a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the file the fixture or the case before left. The result is ignored because the
        // file may already be gone.
        std::remove(places.c_str());
        if (!c.places.empty()) ts::write_file(places, c.places);
        const Run run = report(c.options);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        // The report itself is printed whatever the maps do.
        EXPECT_EQ(run.out.rfind("place            readings", 0), 0u);
    }
    // The cases with unusable places or plans all named this path, and none of them may leave a
    // map behind.
    EXPECT_FALSE(ts::read_file(out).size());
}

}  // namespace

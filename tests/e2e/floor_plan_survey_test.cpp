// SPDX-License-Identifier: MIT
// A survey on a floor plan as a user runs it, without any X server: console runs that put
// their place on the plan with --at under a faked wireless table, then the report that draws
// the map from them; and the usage errors and a plan that cannot be read, with their statuses.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/cli/program_inputs.h"
#include "app/map/map_scale.h"
#include "app/map/map_style.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/wireless_fixture.h"

namespace ts = testing_support;

namespace {

// The program with `args` and no DISPLAY at all.
ts::ProcessSpec command_of(const std::vector<std::string>& args) {
    ts::ProcessSpec command;
    command.argv = {ts::airplot_binary()};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.env = {{"TILEKIT_THEME", std::nullopt}, {"AIRPLOT_SOURCE", "table"}};
    command.timeout_seconds = 60;
    return command;
}

// The same under a faked /proc/net in `dir`.
ts::ProcessSpec command_in(const ts::TempDir& dir, const std::vector<std::string>& args) {
    return ts::with_fake_proc_net(command_of(args), dir.path());
}

TEST(FloorPlanSurvey, ConsoleRunsPlaceTheirSpotsAndTheReportMapsThem) {
    REQUIRE_FAKE_PROC_NET();
    ts::TempDir dir;
    const std::string readings = dir.file("survey/readings.csv");
    struct Spot {
        const char* place;
        const char* at;
        int level;
    };
    for (const Spot& spot : {Spot{"kitchen", "120,80", -48}, Spot{"hall, north", "300,90", -75}}) {
        ts::write_wireless_table(dir.file("wireless"), {{"wlan0", 50, spot.level}});
        const ts::ProcessResult r =
            ts::run_process(command_in(dir, {"--console", "--duration", "1.2", "--place",
                                             spot.place, "--readings", readings, "--at", spot.at}));
        ASSERT_EQ(r.exit_status, 0) << r.err;
        // Only the run's closing line.
        EXPECT_TRUE(r.err.starts_with("airplot: " + std::string(spot.place) + ": ")) << r.err;
        EXPECT_TRUE(r.err.ends_with(" gaps, median " + std::to_string(spot.level) + " dBm\n"))
            << r.err;
    }
    EXPECT_EQ(ts::read_file(readings + ".places.csv"),
              "place,x,y\nkitchen,120,80\n\"hall, north\",300,90\n");

    const std::string map = dir.file("maps/survey.png");
    const ts::ProcessResult r = ts::run_process(command_of({"--report", readings, "--map", map}));
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The canvas: 180 x 10 px between the spots, 40 px around them (the least margin).
    EXPECT_NE(r.out.find("\nmap: " + map + " (296 x 147, 2 spots, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("; coverage: "), std::string::npos);
    EXPECT_NE(
        r.out.find("% of the mapped area fair or better; weakest: near hall, north (-75 dBm)\n"),
        std::string::npos)
        << r.out;
    const ts::DecodedPng png = ts::decode_png_file(map);
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.width, 296);
    EXPECT_EQ(png.height, 91 + 56);
    auto colour_at = [&](int x, int y) {
        const std::uint32_t p = png.pixel(x, y);
        return tilekit::Rgb{int(p >> 16), int(p >> 8 & 0xff), int(p & 0xff)};
    };
    EXPECT_EQ(colour_at(40, 40), airplot::over_plan(airplot::map_white, airplot::map_colour(-48)));
    EXPECT_EQ(colour_at(220, 50), airplot::over_plan(airplot::map_white, airplot::map_colour(-75)));
    EXPECT_EQ(colour_at(40, 36), airplot::map_ink);
}

TEST(FloorPlanSurvey, UsageErrorsAndAPlanThatCannotBeRead) {
    ts::TempDir dir;
    const std::string readings = dir.file("r.csv");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string err;  // its first line
    };
    const Case cases[] = {
        {"--at without a place",
         {"--console", "--readings", readings, "--at", "1,2"},
         "error: --at needs --place and --readings"},
        {"--at not in pixels",
         {"--console", "--place", "a", "--readings", readings, "--at", "1;2"},
         "error: invalid --at '1;2' (want X,Y in pixels)"},
        {"--map without --report", {"--map", "o.png"}, "error: --map needs --report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ts::ProcessResult r = ts::run_process(command_of(c.args));
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(r.err, c.err + "\n" + airplot::usage_text());
        EXPECT_EQ(r.out, "");
    }
    ts::write_file(readings,
                   "timestamp,place,interface,sample,level_dbm,link_percent,quality,"
                   "bssid,freq_mhz,bitrate_mbps\n");
    ts::write_file(readings + ".places.csv", "place,x,y\nkitchen,1,2\n");
    ts::write_file(dir.file("plan.png"), "\x89PNG\r\n\x1a\n");
    const ts::ProcessResult r = ts::run_process(command_of(
        {"--report", readings, "--map", dir.file("o.png"), "--plan", dir.file("plan.png")}));
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err,
              "error: cannot read floor plan " + dir.file("plan.png") + ": the file ends early\n");
}

}  // namespace

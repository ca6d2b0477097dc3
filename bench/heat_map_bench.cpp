// SPDX-License-Identifier: MIT
// The heat map of 1,000 spots on an 8192 x 8192 plan, the largest there is: the drawing alone
// beside one blend of every pixel of the plan (what touching each pixel once costs), and the
// report's whole map (reading the plan's PNG, drawing, deflating and writing the map) in a
// process of its own whose peak memory is compared with the plan's own pixels (201 MB).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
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
#include "tests/support/files.h"

namespace {

constexpr int side = 8192;
constexpr int spot_count = 1000;

// A floor plan: white, with walls every 512 px and a door in each.
airplot::RgbImage floor_plan() {
    airplot::RgbImage plan{side, side, {}};
    plan.pixels.reserve(std::size_t(side) * (side + airplot::map_legend_height) * 3);
    plan.pixels.assign(std::size_t(side) * side * 3, 255);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const bool wall = (x % 512 < 6 || y % 512 < 6) && (x + y) % 512 > 64;
            if (wall) airplot::put_pixel(plan, x, y, {40, 40, 40});
        }
    return plan;
}

const airplot::RgbImage& shared_plan() {
    static const airplot::RgbImage plan = floor_plan();
    return plan;
}

// 1,000 spots spread at random over the plan, one in twenty without any reading.
std::vector<airplot::MapSpot> spots() {
    std::mt19937 random(1000);
    std::uniform_int_distribution<int> position(0, side - 1), level(-92, -35);
    std::vector<airplot::MapSpot> spots;
    for (int i = 0; i < spot_count; ++i) {
        airplot::MapSpot spot;
        spot.place = "P";
        spot.place += std::to_string(i + 1);
        spot.x = position(random);
        spot.y = position(random);
        spot.median_dbm = level(random);
        if (i % 20 == 19) spot.median_dbm.reset();
        spots.push_back(spot);
    }
    return spots;
}

airplot::RgbImage copy_with_room(const airplot::RgbImage& plan) {
    airplot::RgbImage copy{plan.width, plan.height, {}};
    copy.pixels.reserve(plan.pixels.capacity());
    copy.pixels.assign(plan.pixels.begin(), plan.pixels.end());
    return copy;
}

void BM_draw_map_1000_spots(benchmark::State& state) {
    const std::vector<airplot::MapSpot> placed = spots();
    const double radius = airplot::default_map_radius(side, side, placed.size());
    for (auto _ : state) {
        state.PauseTiming();
        airplot::RgbImage plan = copy_with_room(shared_plan());
        state.ResumeTiming();
        airplot::MapCoverage coverage;
        airplot::RgbImage map =
            airplot::draw_heat_map(std::move(plan), placed, {radius, {}, true}, &coverage);
        benchmark::DoNotOptimize(map.pixels.data());
        state.counters["mapped_share"] = double(coverage.mapped_pixels) / (double(side) * side);
    }
}
BENCHMARK(BM_draw_map_1000_spots)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every pixel of the plan blended once with the scale's colour of one level.
void BM_blend_every_plan_pixel(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        airplot::RgbImage plan = copy_with_room(shared_plan());
        state.ResumeTiming();
        const tilekit::Rgb colour = airplot::map_colour(-65);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                airplot::put_pixel(plan, x, y,
                                   airplot::over_plan(airplot::pixel_colour(plan, x, y), colour));
        benchmark::DoNotOptimize(plan.pixels.data());
    }
}
BENCHMARK(BM_blend_every_plan_pixel)->Unit(benchmark::kMillisecond)->Iterations(3);

// The report's map from files: the report of a readings file read, the plan's PNG read, the
// map drawn, deflated and written, in a process of its own (this program again) whose peak
// resident memory tells what the whole takes.
constexpr const char* child_option = "--report-map-child";

int report_map_child(const std::string& dir) {
    std::FILE* quiet = std::fopen("/dev/null", "w");
    const int status = airplot::run_report_with_maps(
        dir + "/survey.csv", {dir + "/map.png", dir + "/plan.png", std::nullopt, false}, quiet,
        quiet);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld\n", status == 0 ? usage.ru_maxrss : -1L);
    return status;
}

// The survey's files: the plan's PNG, five readings a spot, the places file.
bool write_survey(const testing_support::TempDir& dir, std::string& error) {
    if (!airplot::write_png_file(dir.file("plan.png"), shared_plan(), "plan", error)) return false;
    std::string readings = std::string(airplot::readings_header) + "\n";
    long sample = 0;
    for (const airplot::MapSpot& spot : spots()) {
        if (!airplot::record_place_position(dir.file("survey.csv"), spot.place,
                                            {int(spot.x), int(spot.y)}, error))
            return false;
        airplot::Sample reading;
        reading.interface = "wlan0";
        for (int i = 0; i < 5; ++i) {
            reading.level = int(spot.median_dbm.value_or(0)) + i % 3 - 1;
            readings += airplot::readings_row(0, spot.place, "wlan0", sample++,
                                              spot.median_dbm ? &reading : nullptr);
        }
    }
    testing_support::write_file(dir.file("survey.csv"), readings);
    return true;
}

void BM_report_map_1000_spots(benchmark::State& state) {
    testing_support::TempDir dir;
    std::string error;
    if (!write_survey(dir, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        const std::string command =
            "/proc/" + std::to_string(getpid()) + "/exe " + child_option + " '" + dir.path() + "'";
        const auto start = std::chrono::steady_clock::now();
        std::FILE* child = popen(command.c_str(), "r");
        long peak_kb = -1;
        if (child && std::fscanf(child, "%ld", &peak_kb) != 1) peak_kb = -1;
        if (child) pclose(child);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        if (peak_kb < 0) {
            state.SkipWithError("the map was not written");
            return;
        }
        const double plan_bytes = double(side) * side * 3;
        state.counters["peak_MB"] = peak_kb / 1024.0;
        state.counters["peak_over_plan_pixels"] = peak_kb * 1024.0 / plan_bytes;
        state.counters["map_file_MB"] =
            double(testing_support::read_file(dir.file("map.png")).size()) / (1024 * 1024);
    }
}
BENCHMARK(BM_report_map_1000_spots)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == child_option) return report_map_child(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// SPDX-License-Identifier: MIT
// The report of large surveys, run as a user runs it ("airplot --report FILE", its output
// thrown away): wall time and peak memory (the child's maximum resident set) of
// - a readings file of 1 M rows at 100,000 places with 100,000 BSSIDs (the target: under 10 s
//   and 200 MB), beside one a tenth of its size, whose ratio shows how the time grows;
// - a scan file of 3 M rows, about 231 MB (the target: under 100 MB), beside one a tenth of it.
// The files are written once, with the program's own row builders, into a folder under /tmp.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/survey/readings_log.h"
#include "app/survey/scan_log.h"
#include "tests/support/process.h"

extern char** environ;

namespace {

constexpr std::int64_t noon = 1798200000000;

struct Run {
    double seconds = 0;
    double peak_mb = 0;
    int status = -1;
};

// One `airplot --report path`, its output to /dev/null.
Run run_report(const std::string& path) {
    const std::string program = testing_support::airplot_binary();
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("--report"),
                               const_cast<char*>(path.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = -1;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        return run;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// "place 12": a prefix and a number.
std::string named(const char* prefix, long n) {
    std::string name = prefix;
    name += std::to_string(n);
    return name;
}

const std::string& folder() {
    static const std::string made = [] {
        const std::string name = named("/tmp/airplot-report-bench-", getpid());
        std::filesystem::create_directories(name);
        return name;
    }();
    return made;
}

std::string bssid_of(long n) {
    char text[18];
    std::snprintf(text, sizeof text, "02:00:00:%02lx:%02lx:%02lx", (n >> 16) & 0xff,
                  (n >> 8) & 0xff, n & 0xff);
    return text;
}

// A readings file of `rows` rows at `places` places: each place hears three of `bssids`
// access points in turn, with levels, bitrates and counts that move.
std::string readings_file(long rows, long places, long bssids) {
    const std::string path = folder() + named("/readings-", rows) + named("-", places) + ".csv";
    std::FILE* file = std::fopen(path.c_str(), "w");
    std::fputs((std::string(airplot::readings_header) + "\n").c_str(), file);
    static const double bitrates[] = {54.0, 65.0, 130.0, 200.0, 433.3, 866.7};
    for (long r = 0; r < rows; ++r) {
        const long place = r % places;
        airplot::Sample reading;
        reading.interface = "wlan0";
        reading.link = 40 + r % 30;
        reading.level = -40 - static_cast<int>(r % 45);
        reading.bssid = bssid_of((place + (r / places) % 3) % bssids);
        reading.freq_mhz = r % 2 ? 2412 : 5180;
        reading.bitrate_mbps = bitrates[r % 6];
        reading.details.ssid = "home";
        reading.details.tx_packets = 100 + r % 50;
        reading.details.tx_retries = r % 7;
        const std::string row = airplot::readings_row(noon + r * 1000, named("place ", place),
                                                      "wlan0", r / places, &reading);
        std::fputs(row.c_str(), file);
    }
    std::fclose(file);
    return path;
}

// A readings file of one row beside a scan file of `rows` rows: scans of 30 networks at 1,000
// places, one of them the place's own.
std::string scan_survey(long rows) {
    const std::string path = folder() + named("/scans-", rows) + ".csv";
    std::FILE* readings = std::fopen(path.c_str(), "w");
    airplot::Sample reading;
    reading.interface = "wlan0";
    reading.level = -50;
    reading.link = 60;
    std::fputs((std::string(airplot::readings_header) + "\n" +
                airplot::readings_row(noon, "p0", "wlan0", 0, &reading))
                   .c_str(),
               readings);
    std::fclose(readings);
    std::FILE* file = std::fopen(airplot::scan_file_path(path).c_str(), "w");
    std::fputs((std::string(airplot::scan_file_header) + "\n").c_str(), file);
    for (long r = 0; r < rows; ++r) {
        const long network = r % 30, scan = r / 30;
        airplot::ScanNetwork seen;
        seen.bssid = bssid_of(network + 30 * (scan % 1000));
        seen.ssid = network == 0 ? "home" : named("net", network);
        seen.freq_mhz = 2412 + 5 * static_cast<int>(network % 3) * 5;
        seen.channel =
            airplot::Channel{airplot::WifiBand::ghz_2_4, 1 + 5 * static_cast<int>(network % 3)};
        seen.signal_dbm = -40 - static_cast<int>((r * 7) % 50);
        seen.associated = network == 0;
        seen.security = airplot::Security::wpa2;
        std::fputs(airplot::scan_row(noon + scan * 1000, named("p", scan % 1000), seen).c_str(),
                   file);
    }
    std::fclose(file);
    return path;
}

double file_mb(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return static_cast<double>(status.st_size) / 1e6;
}

// Seconds of each case, so that the larger one can show its ratio to the smaller.
std::map<std::string, double> seconds_of;

void report_case(benchmark::State& state, const std::string& name, const std::string& smaller,
                 const std::string& path, double file_size_mb, double seconds_target,
                 double mb_target) {
    Run run;
    for (auto _ : state) {
        run = run_report(path);
        state.SetIterationTime(run.seconds);
    }
    if (run.status != 0) state.SkipWithError("the report did not end with status 0");
    seconds_of[name] = run.seconds;
    state.counters["file_MB"] = file_size_mb;
    state.counters["seconds"] = run.seconds;
    state.counters["peak_MB"] = run.peak_mb;
    if (seconds_target > 0) state.counters["seconds_of_target"] = run.seconds / seconds_target;
    state.counters["MB_of_target"] = run.peak_mb / mb_target;
    if (!smaller.empty() && seconds_of.count(smaller) && seconds_of[smaller] > 0)
        state.counters["x_time_of_tenth"] = run.seconds / seconds_of[smaller];
}

void BM_ReadingsTenth(benchmark::State& state) {
    const std::string path = readings_file(100000, 10000, 10000);
    report_case(state, "readings tenth", "", path, file_mb(path), 0, 200);
}

void BM_Readings1MRows100kPlaces100kBssids(benchmark::State& state) {
    const std::string path = readings_file(1000000, 100000, 100000);
    report_case(state, "readings", "readings tenth", path, file_mb(path), 10, 200);
}

void BM_ScanTenth(benchmark::State& state) {
    const std::string path = scan_survey(300000);
    report_case(state, "scan tenth", "", path, file_mb(airplot::scan_file_path(path)), 0, 100);
}

void BM_Scan3MRows(benchmark::State& state) {
    const std::string path = scan_survey(3000000);
    report_case(state, "scan", "scan tenth", path, file_mb(airplot::scan_file_path(path)), 0, 100);
}

}  // namespace

BENCHMARK(BM_ReadingsTenth)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Readings1MRows100kPlaces100kBssids)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_ScanTenth)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Scan3MRows)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder());
    return 0;
}

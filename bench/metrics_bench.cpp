// SPDX-License-Identifier: MIT
// What the metrics cost, in one run, side by side: four console runs of airplot reading a faked
// wireless table once a second, at the same time over the same 20 s (after 3 s to settle):
// without metrics, with --metrics never scraped, with --metrics scraped once a second, and with
// --metrics-file. For each: CPU per second and wake-ups (voluntary context switches) per
// second. Then the CPU the program spends per scrape: the median of 5 batches of 200 scrapes
// back to back, with the scraper's wall time per scrape. Needs a faked /proc/net (root, or
// user namespaces). Not a test: nothing here passes or fails.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/http_client.h"
#include "tests/support/process.h"
#include "tests/support/process_cost.h"
#include "tests/support/wireless_fixture.h"

namespace {

namespace ts = testing_support;
using Clock = std::chrono::steady_clock;

constexpr int settle_ms = 3000;
constexpr int idle_ms = 20000;
constexpr int batches = 5;
constexpr int scrapes_per_batch = 200;

struct Run {
    Run(const char* what, std::vector<std::string> arguments)
        : name(what), args(std::move(arguments)) {}
    const char* name;
    std::vector<std::string> args;
    ts::TempDir dir;
    std::unique_ptr<ts::RunningProcess> process;
    double cpu_ms_per_second = 0;
    double wake_ups_per_second = 0;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? NAN : values[values.size() / 2];
}

void start(Run& run) {
    ts::write_wireless_table(run.dir.file("wireless"), {{"wlan0", 54, -56}});
    ts::ProcessSpec command;
    command.argv = {ts::airplot_binary(), "--console"};
    command.argv.insert(command.argv.end(), run.args.begin(), run.args.end());
    command.env = {{"AIRPLOT_SOURCE", std::nullopt}};
    command.timeout_seconds = 600;
    run.process =
        std::make_unique<ts::RunningProcess>(ts::with_fake_proc_net(command, run.dir.path()));
}

}  // namespace

int main() {
    if (!ts::fake_proc_net_available()) {
        std::puts("metrics_bench: cannot fake /proc/net here (needs root or user namespaces)");
        return 0;
    }
    const int unscraped = ts::free_tcp_port(), scraped = ts::free_tcp_port();
    Run runs[4] = {{"no metrics", {}},
                   {"--metrics, not scraped", {"--metrics", std::to_string(unscraped)}},
                   {"--metrics, scraped 1/s", {"--metrics", std::to_string(scraped)}},
                   {"--metrics-file", {}}};
    runs[3].args = {"--metrics-file", runs[3].dir.file("airplot.prom")};
    for (Run& run : runs) start(run);
    for (Run& run : runs) {
        if (!run.process->wait_for_out("[1] wlan0", 20)) {
            std::printf("metrics_bench: %s did not start: %s\n", run.name,
                        run.process->err().c_str());
            return 1;
        }
    }
    std::atomic<bool> measuring = true;
    std::thread scraper([&] {
        while (measuring) {
            ts::http_get(scraped, "/metrics");
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
    std::vector<double> cpu0, wake0;
    for (const Run& run : runs) {
        cpu0.push_back(ts::cpu_seconds(run.process->pid()));
        wake0.push_back(ts::wake_ups(run.process->pid()));
    }
    const Clock::time_point t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(idle_ms));
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    for (std::size_t i = 0; i < std::size(runs); ++i) {
        const pid_t pid = runs[i].process->pid();
        runs[i].cpu_ms_per_second = (ts::cpu_seconds(pid) - cpu0[i]) * 1e3 / seconds;
        runs[i].wake_ups_per_second = (ts::wake_ups(pid) - wake0[i]) / seconds;
    }
    measuring = false;
    scraper.join();

    // Back to back on the run that was never scraped.
    const pid_t pid = runs[1].process->pid();
    std::vector<double> cpu_us, wall_us;
    std::size_t bytes = 0;
    for (int batch = 0; batch < batches; ++batch) {
        const double c0 = ts::cpu_seconds(pid);
        const Clock::time_point w0 = Clock::now();
        for (int i = 0; i < scrapes_per_batch; ++i)
            if (const auto reply = ts::http_get(unscraped, "/metrics")) bytes = reply->body.size();
        const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
        cpu_us.push_back((ts::cpu_seconds(pid) - c0) * 1e6 / scrapes_per_batch);
        wall_us.push_back(wall * 1e6 / scrapes_per_batch);
    }

    std::printf("%-24s %12s %12s\n", "run", "CPU ms/s", "wake-ups/s");
    for (const Run& run : runs)
        std::printf("%-24s %12.3f %12.1f\n", run.name, run.cpu_ms_per_second,
                    run.wake_ups_per_second);
    std::printf("\nper scrape (%zu bytes): program CPU %.0f us, wall %.0f us (median of %d x %d)\n",
                bytes, median(cpu_us), median(wall_us), batches, scrapes_per_batch);
    const double base = runs[0].cpu_ms_per_second;
    if (base > 0)
        for (std::size_t i = 1; i < std::size(runs); ++i)
            std::printf("  %-22s CPU / without metrics: %.2f\n", runs[i].name,
                        runs[i].cpu_ms_per_second / base);
    for (Run& run : runs) run.process->send_signal(SIGTERM);
    for (Run& run : runs) run.process->finish(10);
    return 0;
}

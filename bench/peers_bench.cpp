// SPDX-License-Identifier: MIT
// airplot side by side with small X monitors that sit in a panel all day, in one run on this
// bench's own Xvfb: airplot without a theme and with nord (live readings, one a second),
// conky (a 1 s update, its own X window), xload and xosview. Each program runs alone on the
// server while it is measured:
// - idle: client plus X server CPU per second and the client's wake-ups (voluntary context
//   switches) per second, over 10 s after 3 s to settle;
// - per pointer motion (through a counting proxy, median of 40 motions 80 ms apart): client and
//   server CPU, bytes to the server; airplot also over a part of the window that never changes;
//   the pointer warp's own cost to the server (with no program on the screen) is printed
//   apart, for reading the server's figures net of it;
// idle and motion as medians of three turns, the programs taking turns;
// - start to first painted frame: from the start of the process to the end of its first burst
//   of drawing requests (the last request before 30 ms of quiet), median of 5 runs taken in
//   turn with the others; every program started the same way, airplot on the machine's own
//   wireless table (without an interface it shows its example data, as many rows).
// A peer that is not installed is named as missing and left out. Prints a table and the
// ratios against the targets. Not a test: nothing here passes or fails.
#include <X11/Xlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/process_cost.h"
#include "tests/support/wireless_fixture.h"
#include "tests/support/x_proxy.h"
#include "tests/support/xvfb.h"

namespace {

namespace ts = testing_support;
using Clock = std::chrono::steady_clock;
using testing_support::cpu_seconds;
using testing_support::wake_ups;

double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

struct Peer {
    std::string name;
    std::vector<std::string> argv;
    const char* theme = nullptr;  // airplot only
    bool airplot = false;
    int chart_x = 0, chart_y = 0;    // where a motion goes, in the window
    int static_x = 0, static_y = 0;  // airplot: a part that never changes
};

struct Figures {
    bool ran = false;
    double idle_client_ms = NAN, idle_server_ms = NAN, wakeups = NAN;
    double motion_client_us = NAN, motion_server_us = NAN, motion_bytes = NAN;
    double static_bytes = NAN;
    double first_frame_ms = NAN;
};

// The program's window: on a server without a manager, the topmost mapped top-level window.
Window topmost_window(Display* display) {
    Window root_return, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count))
        return 0;
    for (unsigned i = count; i-- > 0;) {
        XWindowAttributes a;
        if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
            a.c_class == InputOutput && a.width > 40) {
            found = children[i];
            break;
        }
    }
    if (children) XFree(children);
    return found;
}

// One program running on `display_name`, with a wireless table that changes every second for
// airplot.
class Running {
  public:
    // `live`: airplot reads a table of its own (through a wrapper that mounts it), else the
    // machine's, started as directly as the peers are.
    Running(const Peer& peer, const std::string& display_name, bool live = true) {
        ts::ProcessSpec command;
        command.argv = peer.argv;
        if (peer.theme) command.argv.insert(command.argv.end(), {"--theme", peer.theme});
        command.env = {{"DISPLAY", display_name},
                       {"TILEKIT_THEME", std::nullopt},
                       {"TILEKIT_RENDER_MODE", std::nullopt},
                       {"TILEKIT_ROUNDED", std::nullopt},
                       {"HOME", dir_.path()}};
        command.timeout_seconds = 600;
        if (peer.airplot && live) {
            write_table(0);
            writer_ = std::thread([this] {
                for (int second = 1; !stop_.load(); ++second) {
                    for (int i = 0; i < 20 && !stop_.load(); ++i) sleep_ms(50);
                    write_table(second);
                }
            });
            command = ts::with_fake_proc_net(command, dir_.path());
        }
        started_ = Clock::now();
        process_ = std::make_unique<ts::RunningProcess>(command);
    }
    ~Running() {
        stop_ = true;
        if (writer_.joinable()) writer_.join();
        if (process_ && process_->started()) ts::stop_child(process_->pid());
    }
    pid_t pid() const { return process_->pid(); }
    Clock::time_point started() const { return started_; }

  private:
    void write_table(int second) {
        const int level = -60 + static_cast<int>(std::lround(8 * std::sin(second / 5.0)));
        ts::write_wireless_table(dir_.file("wireless"), {{"wlan0", 70 + level / 4, level}});
    }
    ts::TempDir dir_;
    std::unique_ptr<ts::RunningProcess> process_;
    std::atomic<bool> stop_{false};
    std::thread writer_;
    Clock::time_point started_;
};

void measure_idle(const Peer& peer, Figures& f) {
    ts::XvfbServer& server = ts::shared_xvfb();
    Running run(peer, server.display_name());
    sleep_ms(3000);
    const double c0 = cpu_seconds(run.pid()), s0 = cpu_seconds(server.pid());
    const double w0 = wake_ups(run.pid());
    const Clock::time_point t0 = Clock::now();
    sleep_ms(10000);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    f.idle_client_ms = (cpu_seconds(run.pid()) - c0) * 1e3 / seconds;
    f.idle_server_ms = (cpu_seconds(server.pid()) - s0) * 1e3 / seconds;
    f.wakeups = (wake_ups(run.pid()) - w0) / seconds;
}

// Median cost of a motion to (x, y) and back, alternating, in window coordinates.
void motions(Display* display, Window window, pid_t pid, const ts::XProxy& proxy, int x, int y,
             double& client_us, double& server_us, double& bytes) {
    const pid_t server = ts::shared_xvfb().pid();
    std::vector<double> client, server_cpu, sent;
    for (int i = 0; i < 40; ++i) {
        const double c0 = cpu_seconds(pid), s0 = cpu_seconds(server);
        const ts::XTraffic before = proxy.traffic();
        XWarpPointer(display, 0, window, 0, 0, 0, 0, x + (i % 2) * 7, y + (i % 2) * 5);
        XSync(display, False);
        sleep_ms(80);
        const ts::XTraffic t = proxy.traffic() - before;
        client.push_back((cpu_seconds(pid) - c0) * 1e6);
        server_cpu.push_back((cpu_seconds(server) - s0) * 1e6);
        sent.push_back(static_cast<double>(t.bytes_to_server));
    }
    client_us = median(client);
    server_us = median(server_cpu);
    bytes = median(sent);
}

// What warping the pointer costs the server by itself, with no program on the screen: taken
// off every program's figure, so that the figures are what the program's own work costs.
double warp_server_us() {
    Display* display = ts::open_display(ts::shared_xvfb());
    if (!display) return 0.0;
    const pid_t server = ts::shared_xvfb().pid();
    std::vector<double> costs;
    for (int i = 0; i < 40; ++i) {
        const double s0 = cpu_seconds(server);
        XWarpPointer(display, 0, DefaultRootWindow(display), 0, 0, 0, 0, 300 + (i % 2) * 7,
                     200 + (i % 2) * 5);
        XSync(display, False);
        sleep_ms(80);
        costs.push_back((cpu_seconds(server) - s0) * 1e6);
    }
    XCloseDisplay(display);
    return median(costs);
}

void measure_motion(const Peer& peer, Figures& f) {
    ts::XProxy proxy(ts::shared_xvfb());
    Display* display = ts::open_display(ts::shared_xvfb());
    if (!proxy.running() || !display) return;
    {
        Running run(peer, proxy.display_name());
        sleep_ms(3000);
        const Window window = topmost_window(display);
        if (window) {
            motions(display, window, run.pid(), proxy, peer.chart_x, peer.chart_y,
                    f.motion_client_us, f.motion_server_us, f.motion_bytes);
            if (peer.airplot) {
                double c = 0, s = 0;
                motions(display, window, run.pid(), proxy, peer.static_x, peer.static_y, c, s,
                        f.static_bytes);
            }
        }
    }
    XCloseDisplay(display);
}

// From the start of the process to the last request of its first drawing burst.
double first_frame_ms(const Peer& peer) {
    ts::XProxy proxy(ts::shared_xvfb());
    if (!proxy.running()) return NAN;
    Running run(peer, proxy.display_name(), false);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        const ts::XTiming t = proxy.timing();
        if (t.drew && Clock::now() - t.last_to_server > std::chrono::milliseconds(30))
            return std::chrono::duration<double, std::milli>(t.last_to_server - run.started())
                .count();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return NAN;
}

std::string conky_config(const std::string& directory) {
    const std::string path = directory + "/conky.conf";
    std::ofstream(path) << "conky.config = {\n"
                           "  out_to_x = true, out_to_console = false, own_window = true,\n"
                           "  own_window_type = 'normal', update_interval = 1,\n"
                           "  double_buffer = false, use_xft = false, font = 'fixed',\n"
                           "  minimum_width = 300, minimum_height = 200, background = false,\n"
                           "}\n"
                           "conky.text = [[\n"
                           "${time %H:%M:%S}\n"
                           "CPU ${cpu}% ${cpubar 6,120}\n"
                           "RAM ${memperc}% ${membar 6,120}\n"
                           "${cpugraph 40,280}\n"
                           "]]\n";
    return path;
}

std::string cell(double v, const char* format = "%.2f") {
    if (std::isnan(v)) return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

void print_ratio(const char* what, double value, double against, double limit) {
    if (std::isnan(value) || std::isnan(against) || against <= 0) {
        std::printf("  %-58s n/a\n", what);
        return;
    }
    const double ratio = value / against;
    std::printf("  %-58s %6.2f (target <= %.2f): %s\n", what, ratio, limit,
                ratio <= limit ? "met" : "NOT met");
}

}  // namespace

int main() {
    if (!ts::shared_xvfb().running()) {
        std::puts("no Xvfb: nothing measured");
        return 0;
    }
    if (!ts::fake_proc_net_available()) {
        std::puts("cannot fake /proc/net (needs root and mount namespaces): nothing measured");
        return 0;
    }
    ts::TempDir dir;
    std::vector<Peer> peers = {
        {"airplot, no theme", {ts::airplot_binary()}, nullptr, true, 400, 170, 400, 20},
        {"airplot, nord", {ts::airplot_binary()}, "nord", true, 400, 170, 400, 20},
    };
    struct Wanted {
        const char* name;
        const char* binary;
        std::vector<std::string> args;
    };
    const Wanted wanted[] = {
        {"conky (X, 1 s)", "/usr/bin/conky", {"-c", conky_config(dir.path())}},
        {"xload", "/usr/bin/xload", {}},
        {"xosview", "/usr/bin/xosview", {}},
    };
    for (const Wanted& w : wanted) {
        if (access(w.binary, X_OK) != 0) {
            std::printf("%s is not installed (%s): left out\n", w.name, w.binary);
            continue;
        }
        Peer peer{w.name, {w.binary}, nullptr, false, 60, 40, 0, 0};
        peer.argv.insert(peer.argv.end(), w.args.begin(), w.args.end());
        peers.push_back(peer);
    }
    const double warp_us = warp_server_us();
    std::vector<Figures> figures(peers.size());
    std::vector<std::vector<double>> starts(peers.size());
    for (int round = 0; round < 5; ++round)
        for (std::size_t i = 0; i < peers.size(); ++i)
            starts[i].push_back(first_frame_ms(peers[i]));
    // Three turns of idle and motion, each program in turn: the medians.
    std::vector<std::vector<Figures>> turns(peers.size());
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < peers.size(); ++i) {
            Figures f;
            measure_idle(peers[i], f);
            measure_motion(peers[i], f);
            turns[i].push_back(f);
        }
    }
    for (std::size_t i = 0; i < peers.size(); ++i) {
        auto of = [&](double Figures::*field) {
            std::vector<double> values;
            for (const Figures& f : turns[i]) values.push_back(f.*field);
            return median(values);
        };
        Figures& f = figures[i];
        f.first_frame_ms = median(starts[i]);
        f.idle_client_ms = of(&Figures::idle_client_ms);
        f.idle_server_ms = of(&Figures::idle_server_ms);
        f.wakeups = of(&Figures::wakeups);
        f.motion_client_us = of(&Figures::motion_client_us);
        f.motion_server_us = of(&Figures::motion_server_us);
        f.motion_bytes = of(&Figures::motion_bytes);
        f.static_bytes = of(&Figures::static_bytes);
    }
    std::printf(
        "\nper-motion server CPU includes the pointer warp itself, which costs the server "
        "%.1f us with no program on the screen\n",
        warp_us);

    std::printf("\n%-20s %11s %11s %11s %9s %13s %13s %12s %11s\n", "program", "idle client",
                "idle server", "idle sum", "wake-ups", "motion client", "motion server",
                "motion bytes", "first frame");
    std::printf("%-20s %11s %11s %11s %9s %13s %13s %12s %11s\n", "", "ms/s", "ms/s", "ms/s", "/s",
                "us", "us", "to server", "ms");
    for (std::size_t i = 0; i < peers.size(); ++i) {
        const Figures& f = figures[i];
        std::printf("%-20s %11s %11s %11s %9s %13s %13s %12s %11s\n", peers[i].name.c_str(),
                    cell(f.idle_client_ms).c_str(), cell(f.idle_server_ms).c_str(),
                    cell(f.idle_client_ms + f.idle_server_ms).c_str(), cell(f.wakeups).c_str(),
                    cell(f.motion_client_us, "%.1f").c_str(),
                    cell(f.motion_server_us, "%.1f").c_str(), cell(f.motion_bytes, "%.0f").c_str(),
                    cell(f.first_frame_ms, "%.1f").c_str());
    }
    for (std::size_t i = 0; i < 2; ++i)
        std::printf("%s: bytes to the server per motion over the title: %s\n",
                    peers[i].name.c_str(), cell(figures[i].static_bytes, "%.0f").c_str());

    auto find = [&](const std::string& prefix) -> const Figures* {
        for (std::size_t i = 0; i < peers.size(); ++i)
            if (peers[i].name.rfind(prefix, 0) == 0) return &figures[i];
        return nullptr;
    };
    const Figures* conky = find("conky");
    const Figures* xosview = find("xosview");
    std::puts("\nratios (airplot against the peer):");
    for (std::size_t i = 0; i < 2; ++i) {
        const Figures& a = figures[i];
        std::printf("%s\n", peers[i].name.c_str());
        if (conky) {
            print_ratio("idle client+server CPU / conky's", a.idle_client_ms + a.idle_server_ms,
                        conky->idle_client_ms + conky->idle_server_ms, 1.0);
            print_ratio("server CPU per chart motion / conky's per motion", a.motion_server_us,
                        conky->motion_server_us, 3.0);
        } else {
            std::puts("  conky missing: no CPU ratios");
        }
        if (xosview)
            print_ratio("start to first frame / xosview's", a.first_frame_ms,
                        xosview->first_frame_ms, 0.8);
        else
            std::puts("  xosview missing: no start-up ratio");
        std::printf("  %-58s %6s (target <= 2): %s\n", "wake-ups per second",
                    cell(a.wakeups).c_str(), a.wakeups <= 2 ? "met" : "NOT met");
        std::printf("  %-58s %6s (target <= 2048): %s\n", "bytes to the server per chart motion",
                    cell(a.motion_bytes, "%.0f").c_str(),
                    a.motion_bytes <= 2048 ? "met" : "NOT met");
        std::printf("  %-58s %6s (target 0): %s\n", "bytes per motion over the title",
                    cell(a.static_bytes, "%.0f").c_str(), a.static_bytes == 0 ? "met" : "NOT met");
    }
    return 0;
}

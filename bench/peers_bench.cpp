// SPDX-License-Identifier: MIT
// airplot side by side with small X monitors that sit in a panel all day, in one run on this
// bench's own Xvfb: airplot without a theme and with nord (live readings, one a second), each
// at the start and with its chart full (512 readings stored), two conkys (the reference, a
// clock and the wireless table's last line, and one that draws a CPU graph and two bars),
// xload and xosview. Each program runs alone on the server while it is measured, through a
// counting proxy:
// - idle: client plus X server CPU per second and the client's wake-ups (voluntary context
//   switches) per second, over 10 s after 3 s to settle; in the same 10 s, per reading (per
//   second for the peers): bytes and requests to the server, by request type, and the server's
//   CPU;
// - per pointer motion (median of 40 motions 80 ms apart): client and server CPU, bytes to the
//   server; airplot also over a part of the window that never changes; the pointer warp's own
//   cost to the server (with no program on the screen) is printed apart, for reading the
//   server's figures net of it;
// idle and motion as medians of three turns, the programs taking turns;
// - start to first painted frame: from the start of the process to the end of its first burst
//   of drawing requests (the last request before 30 ms of quiet), median of 5 runs taken in
//   turn with the others; every program started the same way, straight from exec, airplot on
//   the machine's own wireless table (without an interface it shows its example data, as many
//   rows).
// The full chart comes from a time source (fast_clock.cpp) that runs airplot's monotonic clock
// 26 times faster for its first 520 seconds, while the faked table changes as often; the
// program itself is the same. A peer that is not installed is named as missing and left out.
// Prints tables and the ratios against the targets, each PASS or FAIL. Not a test: nothing
// here fails.
#include <X11/Xlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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

// The window keeps this many readings; the chart is full once they are all there.
constexpr int full_chart_readings = 512;
// Seconds of fast clock before measuring: the chart full, with a little over.
constexpr int fill_seconds = 520;
constexpr int fill_factor = 26;  // 20 s of real time for the fill

// The targets: ratios to the reference conky's and to xosview's, and figures of airplot's own.
constexpr double idle_target = 1.0;           // idle client + server CPU / the reference's
constexpr double motion_server_target = 2.0;  // server CPU per chart motion / the reference's
constexpr double first_frame_target = 0.8;    // start to first frame / xosview's
constexpr double bytes_target = 2048;         // to the server per reading, per chart motion
constexpr double wakeups_target = 2;          // per second

double median(std::vector<double> v) {
    std::erase_if(v, [](double x) { return std::isnan(x); });
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The rows airplot has printed on standard output so far: one per reading or gap.
int printed_rows(const std::string& out) {
    return static_cast<int>(ts::count_of("\n" + out, "\n["));
}

struct Peer {
    std::string name;
    std::vector<std::string> argv;
    const char* theme = nullptr;  // airplot only
    bool airplot = false;
    bool reads_table = false;        // reads the faked wireless table (airplot, the reference)
    bool full_chart = false;         // airplot: measured with 512 readings stored
    int chart_x = 0, chart_y = 0;    // where a motion goes, in the window
    int static_x = 0, static_y = 0;  // airplot: a part that never changes
};

// What one reading (for a peer: one second) sends the server, request type by request type.
struct PerReading {
    double bytes = NAN, requests = NAN, server_us = NAN;
    std::array<double, 256> count{}, type_bytes{};
};

struct Figures {
    double idle_client_ms = NAN, idle_server_ms = NAN, wakeups = NAN;
    double motion_client_us = NAN, motion_server_us = NAN, motion_bytes = NAN;
    double static_bytes = NAN;
    double first_frame_ms = NAN;
    PerReading reading;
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

// airplot's command with the fast clock loaded into the program alone (not the wrapper that
// mounts its table).
std::vector<std::string> with_fast_clock(const std::vector<std::string>& argv) {
    std::vector<std::string> command = {"env", std::string("LD_PRELOAD=") + FAST_CLOCK_LIBRARY,
                                        "FAST_CLOCK_FACTOR=" + std::to_string(fill_factor),
                                        "FAST_CLOCK_SECONDS=" + std::to_string(fill_seconds)};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

// One program running on `display_name`, with a wireless table that changes every second (of
// its own clock) for airplot.
class Running {
  public:
    // `live`: a program that reads the wireless table gets one of its own (through a wrapper
    // that mounts it), else airplot reads the machine's, started as directly as the peers.
    Running(const Peer& peer, const std::string& display_name, bool live = true)
        : fast_(peer.full_chart) {
        ts::ProcessSpec command;
        command.argv = fast_ ? with_fast_clock(peer.argv) : peer.argv;
        if (peer.theme) command.argv.insert(command.argv.end(), {"--theme", peer.theme});
        command.env = {{"DISPLAY", display_name},
                       {"TILEKIT_THEME", std::nullopt},
                       {"TILEKIT_RENDER_MODE", std::nullopt},
                       {"TILEKIT_ROUNDED", std::nullopt},
                       {"HOME", dir_.path()}};
        command.timeout_seconds = 600;
        if (peer.reads_table && live) {
            write_table(0);
            table_origin_ = Clock::now();
            writer_ = std::thread([this] { write_every_second(); });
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
    int rows() const { return printed_rows(process_->out()); }
    // Waits until airplot has taken the fast clock's readings; false if it never did.
    bool wait_until_full() const {
        return process_->wait_for(
            [](const std::string& out, const std::string&) {
                return printed_rows(out) >= fill_seconds;
            },
            60.0);
    }

  private:
    // A second of the program's clock: the fast clock's while it runs fast.
    int program_second() const {
        const double real = std::chrono::duration<double>(Clock::now() - table_origin_).count();
        const double fast_part = static_cast<double>(fill_seconds) / fill_factor;
        if (!fast_) return static_cast<int>(real);
        return static_cast<int>(real < fast_part ? real * fill_factor
                                                 : fill_seconds + (real - fast_part));
    }
    void write_every_second() {
        int written = 0;
        while (!stop_.load()) {
            sleep_ms(fast_ ? 10 : 50);
            const int second = program_second();
            if (second != written) write_table(written = second);
        }
    }
    void write_table(int second) {
        const int level = -60 + static_cast<int>(std::lround(8 * std::sin(second / 5.0)));
        ts::write_wireless_table(dir_.file("wireless"), {{"wlan0", 70 + level / 4, level}});
    }
    bool fast_ = false;
    ts::TempDir dir_;
    std::unique_ptr<ts::RunningProcess> process_;
    std::atomic<bool> stop_{false};
    std::thread writer_;
    Clock::time_point table_origin_;  // about when the program's clock starts
    Clock::time_point started_;
};

PerReading per_reading(const ts::XTraffic& t, double readings, double server_seconds) {
    PerReading r;
    if (readings <= 0) return r;
    r.bytes = static_cast<double>(t.bytes_to_server) / readings;
    r.requests = static_cast<double>(t.all_requests()) / readings;
    r.server_us = server_seconds * 1e6 / readings;
    for (std::size_t i = 0; i < r.count.size(); ++i) {
        r.count[i] = static_cast<double>(t.requests[i]) / readings;
        r.type_bytes[i] = static_cast<double>(t.request_bytes[i]) / readings;
    }
    return r;
}

// 10 s at rest: CPU, wake-ups, and what each reading (each second for a peer) sent.
void measure_idle(const Peer& peer, const Running& run, const ts::XProxy& proxy, Figures& f) {
    const pid_t server = ts::shared_xvfb().pid();
    const double c0 = cpu_seconds(run.pid()), s0 = cpu_seconds(server);
    const double w0 = wake_ups(run.pid());
    const int rows0 = run.rows();
    const ts::XTraffic before = proxy.traffic();
    const Clock::time_point t0 = Clock::now();
    sleep_ms(10000);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const double server_seconds = cpu_seconds(server) - s0;
    f.idle_client_ms = (cpu_seconds(run.pid()) - c0) * 1e3 / seconds;
    f.idle_server_ms = server_seconds * 1e3 / seconds;
    f.wakeups = (wake_ups(run.pid()) - w0) / seconds;
    const double readings = peer.airplot ? run.rows() - rows0 : seconds;
    f.reading = per_reading(proxy.traffic() - before, readings, server_seconds);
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

// One turn of one program: started (and, for a full chart, filled), left to settle, idle,
// then the motions; the proxy counts only that program's own connection and the bench's.
Figures measure_turn(const Peer& peer) {
    Figures f;
    ts::XProxy proxy(ts::shared_xvfb());
    Display* display = ts::open_display(ts::shared_xvfb());
    if (!proxy.running() || !display) return f;
    {
        Running run(peer, proxy.display_name());
        if (!peer.full_chart || run.wait_until_full()) {
            sleep_ms(3000);
            measure_idle(peer, run, proxy, f);
            if (const Window window = topmost_window(display)) {
                motions(display, window, run.pid(), proxy, peer.chart_x, peer.chart_y,
                        f.motion_client_us, f.motion_server_us, f.motion_bytes);
                if (peer.airplot) {
                    double c = 0, s = 0;
                    motions(display, window, run.pid(), proxy, peer.static_x, peer.static_y, c, s,
                            f.static_bytes);
                }
            }
        }
    }
    XCloseDisplay(display);
    return f;
}

// From the start of the process to the last request of its first drawing burst; not for the
// reference conky, which needs the faked table and so a wrapper.
double first_frame_ms(const Peer& peer) {
    if (peer.reads_table && !peer.airplot) return NAN;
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

// The reference: a clock and the wireless table's last line, redrawn every second.
std::string reference_conky_config(const std::string& directory) {
    const std::string path = directory + "/reference.conf";
    std::ofstream(path) << "conky.config = {\n"
                           "    out_to_x = true, out_to_console = false,\n"
                           "    own_window = true, own_window_type = 'normal', "
                           "own_window_title = 'ref-conky',\n"
                           "    update_interval = 1, double_buffer = true, use_xft = false, "
                           "font = 'fixed',\n"
                           "    minimum_width = 400, minimum_height = 120, background = false, "
                           "total_run_times = 0,\n"
                           "};\n"
                           "conky.text = [[\n"
                           "WiFi monitor ${time %H:%M:%S}\n"
                           "${tail /proc/net/wireless 1}\n"
                           "]];\n";
    return path;
}

// A conky that draws: a CPU graph and two bars.
std::string graph_conky_config(const std::string& directory) {
    const std::string path = directory + "/graph.conf";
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

// airplot without a theme and with nord, at the start and with a full chart, then the peers
// that are installed.
std::vector<Peer> installed_peers(const std::string& directory) {
    std::vector<Peer> peers;
    for (bool full : {false, true}) {
        const std::string state =
            full ? ", " + std::to_string(full_chart_readings) + " readings" : ", start";
        for (const char* theme : {static_cast<const char*>(nullptr), "nord"})
            peers.push_back(
                {.name = std::string("airplot, ") + (theme ? theme : "no theme") + state,
                 .argv = {ts::airplot_binary()},
                 .theme = theme,
                 .airplot = true,
                 .reads_table = true,
                 .full_chart = full,
                 .chart_x = 400,
                 .chart_y = 170,
                 .static_x = 400,
                 .static_y = 20});
    }
    struct Wanted {
        const char* name;
        const char* binary;
        std::vector<std::string> args;
        bool reads_table = false;
    };
    const Wanted wanted[] = {
        {"conky, reference", "/usr/bin/conky", {"-c", reference_conky_config(directory)}, true},
        {"conky, graph", "/usr/bin/conky", {"-c", graph_conky_config(directory)}},
        {"xload", "/usr/bin/xload", {}},
        {"xosview", "/usr/bin/xosview", {}},
    };
    for (const Wanted& w : wanted) {
        if (access(w.binary, X_OK) != 0) {
            std::printf("%s is not installed (%s): left out\n", w.name, w.binary);
            continue;
        }
        Peer peer{.name = w.name, .argv = {w.binary}, .reads_table = w.reads_table};
        peer.argv.insert(peer.argv.end(), w.args.begin(), w.args.end());
        peer.chart_x = 60;
        peer.chart_y = 40;
        peers.push_back(peer);
    }
    return peers;
}

// The medians of the turns, field by field.
Figures median_figures(const std::vector<Figures>& turns, double first_frame_ms) {
    auto of = [&](auto field) {
        std::vector<double> values;
        for (const Figures& f : turns) values.push_back(field(f));
        return median(values);
    };
    Figures m;
    m.first_frame_ms = first_frame_ms;
    m.idle_client_ms = of([](const Figures& f) { return f.idle_client_ms; });
    m.idle_server_ms = of([](const Figures& f) { return f.idle_server_ms; });
    m.wakeups = of([](const Figures& f) { return f.wakeups; });
    m.motion_client_us = of([](const Figures& f) { return f.motion_client_us; });
    m.motion_server_us = of([](const Figures& f) { return f.motion_server_us; });
    m.motion_bytes = of([](const Figures& f) { return f.motion_bytes; });
    m.static_bytes = of([](const Figures& f) { return f.static_bytes; });
    m.reading.bytes = of([](const Figures& f) { return f.reading.bytes; });
    m.reading.requests = of([](const Figures& f) { return f.reading.requests; });
    m.reading.server_us = of([](const Figures& f) { return f.reading.server_us; });
    for (std::size_t i = 0; i < m.reading.count.size(); ++i) {
        m.reading.count[i] = of([i](const Figures& f) { return f.reading.count[i]; });
        m.reading.type_bytes[i] = of([i](const Figures& f) { return f.reading.type_bytes[i]; });
    }
    return m;
}

std::string cell(double v, const char* format = "%.2f") {
    if (std::isnan(v)) return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

void print_figures(const std::vector<Peer>& peers, const std::vector<Figures>& figures) {
    std::printf("\n%-32s %11s %11s %11s %9s %13s %13s %12s %11s\n", "program", "idle client",
                "idle server", "idle sum", "wake-ups", "motion client", "motion server",
                "motion bytes", "first frame");
    std::printf("%-32s %11s %11s %11s %9s %13s %13s %12s %11s\n", "", "ms/s", "ms/s", "ms/s", "/s",
                "us", "us", "to server", "ms");
    for (std::size_t i = 0; i < peers.size(); ++i) {
        const Figures& f = figures[i];
        std::printf("%-32s %11s %11s %11s %9s %13s %13s %12s %11s\n", peers[i].name.c_str(),
                    cell(f.idle_client_ms).c_str(), cell(f.idle_server_ms).c_str(),
                    cell(f.idle_client_ms + f.idle_server_ms).c_str(), cell(f.wakeups).c_str(),
                    cell(f.motion_client_us, "%.1f").c_str(),
                    cell(f.motion_server_us, "%.1f").c_str(), cell(f.motion_bytes, "%.0f").c_str(),
                    cell(f.first_frame_ms, "%.1f").c_str());
    }
    for (std::size_t i = 0; i < peers.size(); ++i)
        if (peers[i].airplot)
            std::printf("%s: bytes to the server per motion over the title: %s\n",
                        peers[i].name.c_str(), cell(figures[i].static_bytes, "%.0f").c_str());
}

// Per reading (per second for the peers), and airplot's by request type, the most bytes first.
void print_per_reading(const std::vector<Peer>& peers, const std::vector<Figures>& figures) {
    std::printf("\n%-32s %12s %10s %14s   (airplot per reading, the peers per second)\n",
                "to the server", "bytes", "requests", "server CPU us");
    for (std::size_t i = 0; i < peers.size(); ++i) {
        const PerReading& r = figures[i].reading;
        std::printf("%-32s %12s %10s %14s\n", peers[i].name.c_str(), cell(r.bytes, "%.0f").c_str(),
                    cell(r.requests, "%.1f").c_str(), cell(r.server_us, "%.0f").c_str());
    }
    for (std::size_t i = 0; i < peers.size(); ++i) {
        if (!peers[i].airplot) continue;
        const PerReading& r = figures[i].reading;
        std::vector<int> opcodes;
        for (int op = 0; op < 256; ++op)
            if (r.count[op] > 0) opcodes.push_back(op);
        std::sort(opcodes.begin(), opcodes.end(),
                  [&](int a, int b) { return r.type_bytes[a] > r.type_bytes[b]; });
        std::printf("\n%s, per reading, by request type:\n", peers[i].name.c_str());
        for (int op : opcodes)
            std::printf("  %-24s %8.1f requests %10.0f bytes\n", ts::x_request_name(op).c_str(),
                        r.count[op], r.type_bytes[op]);
    }
}

// `value / against` against `limit`, as PASS or FAIL.
void print_ratio(const std::string& what, double value, double against, double limit) {
    if (std::isnan(value) || std::isnan(against) || against <= 0) {
        std::printf("  %-66s n/a\n", what.c_str());
        return;
    }
    const double ratio = value / against;
    std::printf("  %-66s %7.2f (target <= %.2f): %s\n", what.c_str(), ratio, limit,
                ratio <= limit ? "PASS" : "FAIL");
}

// For information: a ratio without a target.
void print_plain_ratio(const std::string& what, double value, double against) {
    if (std::isnan(value) || std::isnan(against) || against <= 0)
        std::printf("  %-66s n/a\n", what.c_str());
    else
        std::printf("  %-66s %7.2f\n", what.c_str(), value / against);
}

void print_targets(const std::vector<Peer>& peers, const std::vector<Figures>& figures) {
    auto find = [&](const std::string& name) -> const Figures* {
        for (std::size_t i = 0; i < peers.size(); ++i)
            if (peers[i].name == name) return &figures[i];
        return nullptr;
    };
    const Figures* reference = find("conky, reference");
    const Figures* graph = find("conky, graph");
    const Figures* xload = find("xload");
    const Figures* xosview = find("xosview");
    const auto idle = [](const Figures& f) { return f.idle_client_ms + f.idle_server_ms; };
    std::puts("\nratios (airplot against the peer, or against the target's figure):");
    for (std::size_t i = 0; i < peers.size(); ++i) {
        if (!peers[i].airplot) continue;
        const Figures& a = figures[i];
        std::printf("%s\n", peers[i].name.c_str());
        if (reference) {
            print_ratio("idle client+server CPU / the reference conky's", idle(a), idle(*reference),
                        idle_target);
            print_ratio("server CPU per chart motion / the reference conky's per motion",
                        a.motion_server_us, reference->motion_server_us, motion_server_target);
        } else {
            std::puts("  conky missing: no ratios to the reference");
        }
        if (graph)
            print_plain_ratio("idle client+server CPU / the graph conky's", idle(a), idle(*graph));
        if (xload) print_plain_ratio("idle client+server CPU / xload's", idle(a), idle(*xload));
        if (xosview && !peers[i].full_chart)
            print_ratio("start to first frame / xosview's", a.first_frame_ms,
                        xosview->first_frame_ms, first_frame_target);
        const std::string bytes = " / " + cell(bytes_target, "%.0f");
        print_ratio(
            "bytes to the server per reading (" + cell(a.reading.bytes, "%.0f") + ")" + bytes,
            a.reading.bytes, bytes_target, 1.0);
        print_ratio(
            "bytes to the server per chart motion (" + cell(a.motion_bytes, "%.0f") + ")" + bytes,
            a.motion_bytes, bytes_target, 1.0);
        print_ratio(
            "wake-ups per second (" + cell(a.wakeups) + ") / " + cell(wakeups_target, "%.0f"),
            a.wakeups, wakeups_target, 1.0);
        std::printf("  %-66s %7s (target 0): %s\n", "bytes per motion over the title",
                    cell(a.static_bytes, "%.0f").c_str(), a.static_bytes == 0 ? "PASS" : "FAIL");
    }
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
    const std::vector<Peer> peers = installed_peers(dir.path());
    const double warp_us = warp_server_us();
    std::vector<std::vector<double>> starts(peers.size());
    for (int round = 0; round < 5; ++round)
        for (std::size_t i = 0; i < peers.size(); ++i)
            if (!peers[i].full_chart) starts[i].push_back(first_frame_ms(peers[i]));
    // Three turns of idle and motion, each program in turn: the medians.
    std::vector<std::vector<Figures>> turns(peers.size());
    for (int round = 0; round < 3; ++round)
        for (std::size_t i = 0; i < peers.size(); ++i) turns[i].push_back(measure_turn(peers[i]));
    std::vector<Figures> figures;
    for (std::size_t i = 0; i < peers.size(); ++i)
        figures.push_back(median_figures(turns[i], median(starts[i])));

    std::printf(
        "\nper-motion server CPU includes the pointer warp itself, which costs the server "
        "%.1f us with no program on the screen\n",
        warp_us);
    print_figures(peers, figures);
    print_per_reading(peers, figures);
    print_targets(peers, figures);
    return 0;
}

// SPDX-License-Identifier: MIT
#include "app/sampling.h"

#include <string_view>

#include "app/console_rows.h"
#include "app/views.h"

namespace airplot {
namespace {

// The status line and the summary line are formatted into buffers of these sizes and cut
// there.
constexpr std::size_t status_buffer_size = 160;
constexpr std::size_t summary_buffer_size = 256;

// Flushed at once, so the line shows while the run goes on even when the output is a pipe or file.
void print_message(std::FILE* out, const char* message) {
    std::fputs(message, out);
    std::fputc('\n', out);
    std::fflush(out);
}

// Stores what a successful reading says about the run and records its level.
void take_reading(MonitorWindow& monitor, const Sample& sample, std::FILE* out) {
    // Name and link are stored before the level is recorded, so record_sample() finds the state
    // already describing this reading.
    store_interface_name(monitor.state, sample.interface);
    monitor.state.link = sample.link;
    record_sample(monitor, sample.level, out);
}

// The first reading of a run: live sampling of the interface found, else example data.
void begin_run(MonitorWindow& monitor, std::string_view wanted, const std::string& table_path,
               std::FILE* out) {
    Sample sample;
    // Anything but 0 means no reading; the example data then sets the status text and leaves live
    // false.
    if (read_wireless(wanted, sample, table_path) != 0) {
        print_message(out, no_interface_message);
        show_example_data(monitor, out);
        return;
    }
    take_reading(monitor, sample, out);
    monitor.state.live = true;
    monitor.status.text = live_status_text(monitor.state.interface_name);
}

}  // namespace

std::string live_status_text(const std::string& interface_name) {
    char text[status_buffer_size];
    // A longer text is cut to 159 characters, as snprintf keeps one byte for the ending NUL.
    std::snprintf(text, sizeof text, "airplot: live sampling %s (interval 1.0s)",
                  interface_name.c_str());
    return text;
}

void start_sampling(MonitorWindow& monitor, const std::string& table_path, std::FILE* out) {
    // The empty name leaves the choice of interface to read_wireless(); the entry's text is not
    // used here.
    begin_run(monitor, {}, table_path, out);
}

void sampling_tick(MonitorWindow& monitor, const std::string& table_path, std::FILE* out) {
    // A view of the entry's text, which must stay unchanged until read_wireless() returns.
    std::string_view wanted(monitor.entry.text);
    wanted = wanted.substr(0, max_interface_name);
    Sample sample;
    if (read_wireless(wanted, sample, table_path) != 0) {
        // The levels recorded so far stay, so stop_sampling() can still sum them up.
        monitor.state.live = false;
        print_message(out, interface_disappeared_message);
        monitor.status.text = interface_disappeared_message;
        return;
    }
    take_reading(monitor, sample, out);
    monitor.status.text = live_status_text(monitor.state.interface_name);
}

void rescan(MonitorWindow& monitor, const std::string& table_path, std::FILE* out) {
    monitor.state.live = false;
    // A copy, as begin_run() takes only a view and runs on while the monitor changes.
    const std::string wanted = monitor.entry.text;
    reset_history(monitor.state);
    begin_run(monitor, wanted, table_path, out);
}

void stop_sampling(MonitorWindow& monitor, std::FILE* out) {
    MonitorState& state = monitor.state;
    const bool was_live = state.live;
    state.live = false;
    // Without a level there is nothing to sum up, and levels.back() below needs at least one. The
    // summary text stays as it was.
    if (state.levels.empty()) return;
    char message[summary_buffer_size];
    std::snprintf(message, sizeof message, "airplot: stopped%s after %ld sample(s) on %s (%d dBm)",
                  was_live ? "" : " (not sampling)", state.sample_count,
                  state.interface_name.c_str(), state.levels.back());
    print_message(out, message);
    monitor.summary.text = message;
}

void show_example_data(MonitorWindow& monitor, std::FILE* out) {
    MonitorState& state = monitor.state;
    state.live = false;
    store_interface_name(state, monitor.entry.text.empty()
                                    ? std::string_view(example_interface_name)
                                    : std::string_view(monitor.entry.text));
    state.link = example_link;
    // The old levels go first, so the example levels do not join a real run's history.
    reset_history(state);
    for (int level : example_levels) record_sample(monitor, level, out);
    char text[status_buffer_size];
    std::snprintf(text, sizeof text, "airplot: mock data (%s, 10 samples)",
                  state.interface_name.c_str());
    monitor.status.text = text;
}

}  // namespace airplot

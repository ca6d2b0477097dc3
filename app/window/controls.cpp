// SPDX-License-Identifier: MIT
#include "app/window/controls.h"

#include <string_view>

#include "app/core/console_rows.h"
#include "app/window/views.h"

namespace airplot {
namespace {

// The status line is formatted into a buffer of this size and cut there.
constexpr std::size_t status_buffer_size = 160;

// The entry's text as the tick's wanted name: its first max_interface_name bytes.
std::string_view wanted_name(const MonitorWindow& monitor) {
    return std::string_view(monitor.entry.text).substr(0, max_interface_name);
}

// The first reading of a run on `wanted`: live sampling of the interface found, else the
// reason on standard output and example data.
void begin_run(MonitorWindow& monitor, std::string_view wanted) {
    if (!begin_live_run(monitor.run, wanted)) {
        print_message(monitor.run.out, no_reading_message(monitor.run, wanted));
        show_example_data(monitor);
        return;
    }
    refresh_views(monitor);
    monitor.status.text = live_status_text(monitor.run.state.interface_name, monitor.run.place);
}

}  // namespace

std::string live_status_text(const std::string& interface_name, const std::string& place) {
    const std::string at = place.empty() ? "" : " at " + place;
    char text[status_buffer_size];
    std::snprintf(text, sizeof text, "airplot: live sampling %s (interval 1.0s)%s",
                  interface_name.c_str(), at.c_str());
    return text;
}

void start_sampling(MonitorWindow& monitor) {
    begin_run(monitor, {});
}

void sampling_tick(MonitorWindow& monitor) {
    const TickOutcome outcome = run_tick(monitor.run, wanted_name(monitor));
    refresh_views(monitor);
    switch (outcome) {
        case TickOutcome::outage_started:
            monitor.status.text = interface_disappeared_message;
            break;
        case TickOutcome::gap:
            break;
        case TickOutcome::reading:
        case TickOutcome::back:
            monitor.status.text =
                live_status_text(monitor.run.state.interface_name, monitor.run.place);
            break;
    }
}

void rescan(MonitorWindow& monitor) {
    monitor.run.state.live = false;
    const std::string wanted = monitor.entry.text;
    reset_history(monitor.run.state);
    begin_run(monitor, wanted);
}

void stop_sampling(MonitorWindow& monitor) {
    RunState& state = monitor.run.state;
    const bool was_live = state.live;
    state.live = false;
    const std::string message = stop_message(state, was_live);
    if (message.empty()) return;
    print_message(monitor.run.out, message);
    monitor.summary.text = message;
}

void show_example_data(MonitorWindow& monitor) {
    SamplingRun& run = monitor.run;
    run.state.live = false;
    const std::string_view name = monitor.entry.text.empty()
                                      ? std::string_view(example_interface_name)
                                      : std::string_view(monitor.entry.text);
    reset_history(run.state);
    Sample example;
    example.interface = name;
    example.link = example_link;
    for (int level : example_levels) {
        example.level = level;
        record_reading(run, example);
    }
    refresh_views(monitor);
    char text[status_buffer_size];
    std::snprintf(text, sizeof text, "airplot: mock data (%s, 10 samples)",
                  run.state.interface_name.c_str());
    monitor.status.text = text;
}

}  // namespace airplot

// SPDX-License-Identifier: MIT
#include "app/window/controls.h"

#include <string_view>

#include "app/core/console_rows.h"
#include "app/core/link_change.h"
#include "app/window/views.h"
#include "toolkit/record/printable_text.h"

namespace airplot {
namespace {

// The status line is formatted into a buffer of this size and cut there.
constexpr std::size_t status_buffer_size = 160;

// The run's interface as the tick's wanted name: its first max_interface_name bytes.
std::string_view wanted_name(const MonitorWindow& monitor) {
    return std::string_view(monitor.wanted_interface).substr(0, max_interface_name);
}

// The live run has begun: its first reading shown, the views starting over.
void show_live_run(MonitorWindow& monitor) {
    monitor.looking_for_interface = false;
    monitor.showing_example = false;
    monitor.chart.caption.clear();
    restart_views(monitor);
    monitor.status.text = live_status_text(monitor.run.state.interface_name, monitor.run.place);
}

// The first reading of a run on the wanted interface: live sampling of the interface found,
// else the reason on standard output and example data while the window keeps looking.
void begin_run(MonitorWindow& monitor) {
    const std::string_view wanted = monitor.wanted_interface;
    if (!begin_live_run(monitor.run, wanted)) {
        // The window says what standard output says.
        const std::string message = no_reading_message(monitor.run, wanted);
        print_message(monitor.run.out, message);
        show_example_data(monitor);
        monitor.status.text = tilekit::printable_text(message);
        monitor.looking_for_interface = true;
        monitor.next_look = monitor.run.clock() + interface_look_seconds;
        return;
    }
    show_live_run(monitor);
}

}  // namespace

std::string live_status_text(const std::string& interface_name, const std::string& place) {
    const std::string at = place.empty() ? "" : " at " + place;
    char text[status_buffer_size];
    std::snprintf(text, sizeof text, "airplot: live sampling %s (interval 1.0s)%s",
                  tilekit::printable_text(interface_name).c_str(), at.c_str());
    return text;
}

void start_sampling(MonitorWindow& monitor) {
    monitor.wanted_interface.clear();
    begin_run(monitor);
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
            // A roam stays on the status line until another message takes its place.
            if (!monitor.run.link_change.empty())
                monitor.status.text = monitor.run.link_change;
            else if (!is_link_change_message(monitor.status.text))
                monitor.status.text =
                    live_status_text(monitor.run.state.interface_name, monitor.run.place);
            break;
    }
}

void rescan(MonitorWindow& monitor) {
    monitor.run.state.live = false;
    monitor.wanted_interface = monitor.entry.text;
    reset_history(monitor.run.state);
    begin_run(monitor);
}

bool look_for_interface(MonitorWindow& monitor) {
    if (!monitor.looking_for_interface || monitor.run.state.live) return false;
    const double now = monitor.run.clock();
    if (now < monitor.next_look) return false;
    monitor.next_look = now + interface_look_seconds;
    // The example data stays until a reading starts the new run.
    RunState kept = monitor.run.state;
    reset_history(monitor.run.state);
    if (!begin_live_run(monitor.run, wanted_name(monitor))) {
        monitor.run.state = std::move(kept);
        return false;
    }
    show_live_run(monitor);
    return true;
}

void stop_sampling(MonitorWindow& monitor) {
    RunState& state = monitor.run.state;
    const bool was_live = state.live;
    state.live = false;
    monitor.looking_for_interface = false;
    monitor.status.text = stopped_status_text;
    const std::string message = stop_message(state, was_live);
    if (message.empty()) return;
    print_message(monitor.run.out, message);
    monitor.summary.text = message;
}

void show_example_data(MonitorWindow& monitor) {
    SamplingRun& run = monitor.run;
    run.state.live = false;
    run.last_reading.reset();  // example data has no link
    run.last_linked.reset();
    monitor.looking_for_interface = false;
    monitor.showing_example = true;
    run.after_example = true;
    reset_history(run.state);
    Sample example;
    example.interface = example_interface_name;
    example.link = example_link;
    for (int level : example_levels) {
        example.level = level;
        record_reading(run, example);
    }
    monitor.chart.caption = example_caption_text;
    restart_views(monitor);
    monitor.status.text = example_status_text;
}

}  // namespace airplot

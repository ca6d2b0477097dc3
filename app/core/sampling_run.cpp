// SPDX-License-Identifier: MIT
#include "app/core/sampling_run.h"

#include <cmath>

#include "app/core/console_rows.h"
#include "app/core/link_change.h"
#include "toolkit/record/printable_text.h"

namespace airplot {
namespace {

// The stop message is formatted into a buffer of this size and cut there.
constexpr std::size_t stop_message_buffer_size = 256;

std::string back_message(const std::string& interface_name, long missed) {
    return "airplot: WiFi interface " + tilekit::printable_text(interface_name) + " back after " +
           std::to_string(missed) + " missed reading(s)";
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) text += ", ";
        text += tilekit::printable_text(name);
    }
    return text;
}

// The readings file's row, and the watchers' tick, for the entry about to be counted;
// `reading` and `ping` nullptr for a gap. In the console its number is that of the console
// row; in the window it goes on across runs.
void log_tick(SamplingRun& monitor, const Sample* reading, const PingFigures* ping = nullptr) {
    if (!monitor.readings && monitor.watchers.empty()) return;
    const LiveTick tick{monitor.wall_clock(),
                        monitor.state.interface_name,
                        monitor.readings_sample++,
                        reading,
                        ping,
                        reading && is_roam_message(monitor.link_change)};
    if (monitor.readings) monitor.readings->take(tick);
    for (TickSink* watcher : monitor.watchers) watcher->take(tick);
}

// A measured reading into the run's tally; the first after example data is announced.
void count_reading(SamplingRun& monitor, const Sample& sample) {
    ++monitor.tally.readings;
    ++monitor.tally.levels[sample.level];
    if (!monitor.after_example) return;
    monitor.after_example = false;
    const std::string_view name = std::string_view(sample.interface).substr(0, max_interface_name);
    print_message(monitor.out, live_readings_message(std::string(name)));
}

// A reading into the state; a `measured` one (live, not example data) also into the readings
// file, numbered like its console row.
void store_reading(SamplingRun& monitor, const Sample& sample, bool measured) {
    if (measured) count_reading(monitor, sample);
    RunState& state = monitor.state;
    store_interface_name(state, sample.interface);
    state.link = sample.link;
    HistoryEntry entry = reading_entry(sample.level, sample.link);
    entry.bssid = sample.bssid;
    entry.bitrate_mbps = sample.bitrate_mbps;
    if (measured) {
        if (monitor.ping) entry.ping = monitor.ping->reading_second();
        log_tick(monitor, &sample, &entry.ping);
        monitor.last_reading = sample;
        if (!sample.bssid.empty()) monitor.last_linked = sample;
    }
    store_entry(state, entry);
    print_sample_row(state, entry, monitor.out);
    ++state.sample_count;
}

// The probes ping the gateway of the interface read: it is looked up again when a run starts
// (`new_link`), the interface changes, the link roams or it comes back after a gap.
void follow_link(SamplingRun& monitor, const Sample& sample, bool new_link) {
    if (!monitor.ping) return;
    if (new_link || !monitor.last_reading || monitor.last_reading->interface != sample.interface)
        monitor.ping->link_changed(sample.interface);
}

}  // namespace

void print_message(std::FILE* out, const std::string& message) {
    std::fputs(message.c_str(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

void record_reading(SamplingRun& monitor, const Sample& sample) {
    store_reading(monitor, sample, false);
}

void record_gap(SamplingRun& monitor) {
    store_entry(monitor.state, gap_entry());
    ++monitor.state.sample_count;
    ++monitor.tally.gaps;
}

std::optional<int> median_level(const RunTally& tally) {
    if (tally.readings <= 0) return std::nullopt;
    // The readings at 0-based ranks (n - 1) / 2 and n / 2, the same one for an odd count.
    const long low_rank = (tally.readings - 1) / 2, high_rank = tally.readings / 2;
    std::optional<int> low, high;
    long seen = 0;
    for (const auto& [level, count] : tally.levels) {
        if (!low && seen + count > low_rank) low = level;
        if (seen + count > high_rank) {
            high = level;
            break;
        }
        seen += count;
    }
    if (!low || !high) return std::nullopt;
    return static_cast<int>(std::lround((static_cast<double>(*low) + *high) / 2.0));
}

std::string live_readings_message(const std::string& interface_name) {
    return "airplot: live readings from " + tilekit::printable_text(interface_name);
}

std::string still_no_interface_message(long seconds) {
    return "airplot: still no WiFi interface (" + std::to_string(seconds) + " s)";
}

std::string run_closing_line(const SamplingRun& monitor) {
    const RunTally& tally = monitor.tally;
    std::string place = monitor.place;
    if (place.empty())
        place = tally.readings > 0 && !monitor.state.interface_name.empty()
                    ? monitor.state.interface_name
                    : std::string("airplot");
    const std::optional<int> median = median_level(tally);
    return "airplot: " + tilekit::printable_text(place) + ": " + std::to_string(tally.readings) +
           " readings, " + std::to_string(tally.gaps) + " gaps, median " +
           (median ? std::to_string(*median) + " dBm" : std::string("-"));
}

bool begin_live_run(SamplingRun& monitor, std::string_view wanted) {
    Sample sample;
    if (!monitor.source || !monitor.source->read(wanted, sample)) return false;
    monitor.link_change.clear();
    monitor.last_linked.reset();  // a new run: no roam from the one before
    follow_link(monitor, sample, true);
    store_reading(monitor, sample, true);
    monitor.state.live = true;
    monitor.state.missed = 0;
    monitor.awaiting_first_reading = false;
    monitor.state.next_due = first_due_after(monitor.clock());
    return true;
}

bool begin_survey_run(SamplingRun& monitor, std::string_view wanted) {
    if (begin_live_run(monitor, wanted)) return true;
    RunState& state = monitor.state;
    store_interface_name(state, wanted);
    log_tick(monitor, nullptr);
    record_gap(monitor);
    state.live = true;
    // Counted as an outage, so that the gaps until the link appears say nothing.
    state.missed = 1;
    monitor.awaiting_first_reading = true;
    state.next_due = first_due_after(monitor.clock());
    return false;
}

std::string no_reading_message(SamplingRun& monitor, std::string_view wanted) {
    if (!monitor.source) return no_interface_message;
    const std::string none_found =
        "airplot: no WiFi interface found (" + std::string(monitor.source->why_none()) + ")";
    if (wanted.empty()) return none_found;
    const std::vector<std::string> listed = monitor.source->names();
    if (listed.empty()) return none_found;
    return "airplot: no WiFi interface " + std::string(wanted) + " in " +
           std::string(monitor.source->where()) + " (listed: " + joined(listed) + ")";
}

TickOutcome run_tick(SamplingRun& monitor, std::string_view wanted) {
    RunState& state = monitor.state;
    Sample sample;
    monitor.link_change.clear();
    if (!monitor.source || !monitor.source->read(wanted, sample)) {
        const bool started = state.missed == 0;
        if (started) print_message(monitor.out, interface_disappeared_message);
        ++state.missed;
        log_tick(monitor, nullptr);
        record_gap(monitor);
        return started ? TickOutcome::outage_started : TickOutcome::gap;
    }
    const long missed = state.missed;
    const bool back = missed > 0 && !monitor.awaiting_first_reading;
    state.missed = 0;
    monitor.awaiting_first_reading = false;
    if (back) {
        // Named as its row will name it.
        store_interface_name(state, sample.interface);
        print_message(monitor.out, back_message(state.interface_name, missed));
    }
    if (monitor.last_linked) {
        monitor.link_change = link_change_message(*monitor.last_linked, sample);
        if (!monitor.link_change.empty()) print_message(monitor.out, monitor.link_change);
    }
    follow_link(monitor, sample, back || !monitor.link_change.empty());
    store_reading(monitor, sample, true);
    return back ? TickOutcome::back : TickOutcome::reading;
}

bool reading_due(SamplingRun& monitor) {
    return monitor.state.live && take_due_reading(monitor.state.next_due, monitor.clock());
}

std::string stop_message(const RunState& state, bool was_live) {
    const HistoryEntry* newest = newest_reading(state);
    if (!newest) return {};
    char message[stop_message_buffer_size];
    std::snprintf(message, sizeof message, "airplot: stopped%s after %ld sample(s) on %s (%d dBm)",
                  was_live ? "" : " (not sampling)", state.sample_count,
                  tilekit::printable_text(state.interface_name).c_str(), newest->level);
    return message;
}

}  // namespace airplot

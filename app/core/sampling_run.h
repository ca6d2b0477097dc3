// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/run_state.h"
#include "app/core/signal_source.h"
#include "app/core/tick_schedule.h"
#include "app/core/tick_sink.h"
#include "app/ping/ping_source.h"

namespace airplot {

inline constexpr const char* no_interface_message =
    "airplot: no WiFi interface found (no rows in /proc/net/wireless)";
inline constexpr const char* interface_disappeared_message = "airplot: WiFi interface disappeared";

// What a whole run measured, however many entries the history keeps: the readings, the gaps
// and how often each level came.
struct RunTally {
    long readings = 0;
    long gaps = 0;
    std::map<int, long> levels;  // level in dBm -> readings at it
};

// The median level of the tallied readings, rounded half away from zero between two middle
// ones; none without a reading.
std::optional<int> median_level(const RunTally& tally);

// A sampling run as the window and the console share it: the state, where readings come from
// and where rows and messages go. Widgets are the window's business.
struct SamplingRun {
    RunState state;
    std::unique_ptr<SignalSource> source;
    std::FILE* out = stdout;          // console rows and messages, flushed at once
    TickSink* readings = nullptr;     // the readings file: every live tick's row; null: none
    std::vector<TickSink*> watchers;  // every live tick too, after the readings file
    PingSource* ping = nullptr;       // --ping: each live reading's echo figures; null: none
    std::function<double()> clock = monotonic_seconds;
    std::function<std::int64_t()> wall_clock = wall_clock_ms;  // the readings' time stamps
    std::string place;  // --place: where the run measures; empty: not said
    // The readings file's next sample number. It goes on across the window's new runs, so that
    // the file never numbers two rows alike within one process.
    long readings_sample = 0;
    // A survey run that has had no reading yet: its first reading ends no outage.
    bool awaiting_first_reading = false;
    // The newest live reading of this run, gaps passed over, and the newest that named its
    // access point: what a roam is told against (a reading whose details nl80211 did not give
    // in between hides none).
    std::optional<Sample> last_reading;
    std::optional<Sample> last_linked;
    std::string link_change;  // the newest tick's roam or network message; empty: none
    // Example data was shown: the first live reading after it is announced, so that a log
    // tells the two apart.
    bool after_example = false;
    RunTally tally;  // the live readings and gaps of the whole run
};

// "airplot: live readings from wlan0", before the first live row after example data.
std::string live_readings_message(const std::string& interface_name);

// "airplot: still no WiFi interface (N s)": a console run without a reading, every
// still_no_interface_seconds.
inline constexpr double still_no_interface_seconds = 10.0;
std::string still_no_interface_message(long seconds);

// The line that ends a console run of a --duration: "airplot: PLACE: N readings, M gaps,
// median -61 dBm", PLACE the place, else the interface's name, else "airplot" when no reading
// came; "median -" without a reading.
std::string run_closing_line(const SamplingRun& monitor);

// Prints `message` and a line end to `out`, flushed.
void print_message(std::FILE* out, const std::string& message);

// Stores a successful reading's interface and link, stores its entry, prints its console row
// and counts it (example data, which this records, never enters the tally).
void record_reading(SamplingRun& monitor, const Sample& sample);

// Stores and counts a gap (also in the tally): a tick whose reading failed. Prints nothing.
void record_gap(SamplingRun& monitor);

// The first reading of a live run of `wanted` (empty: the first interface listed): recorded
// (also in the readings file), live on and the next reading due one interval later. False when
// there is none; nothing is printed or logged then.
bool begin_live_run(SamplingRun& monitor, std::string_view wanted);

// The first tick of a run that is live from its first second, as a survey needs: a reading,
// or else a gap of `wanted` (empty: no name yet), after which the run waits for the link;
// either way a row in the readings file and the next tick due one interval later. True for a
// reading; on a gap nothing is printed.
bool begin_survey_run(SamplingRun& monitor, std::string_view wanted);

// Why there was no first reading: "airplot: no WiFi interface <wanted> in <where> (listed: a,
// b)" when a wanted name is missing while the source lists others, else "airplot: no WiFi
// interface found (<why none>)", both worded by the source (the no-interface message for the
// table and the default source).
std::string no_reading_message(SamplingRun& monitor, std::string_view wanted);

// What one live tick did.
enum class TickOutcome {
    reading,         // a reading, with no outage going on (or the survey run's first)
    back,            // the first reading after an outage
    outage_started,  // the first gap of an outage
    gap,             // a further gap of the same outage
};

// One live tick of `wanted` (empty: the first interface listed): a reading, or a gap that
// keeps the run live; either way a row in the readings file. Prints the disappeared message at the
// start of an outage and "airplot: WiFi interface <name> back after <n> missed reading(s)" before
// the row that ends one, then the roam or network message (link_change_message against the last
// reading of the run, across gaps), which `link_change` keeps until the next tick.
TickOutcome run_tick(SamplingRun& monitor, std::string_view wanted);

// True when live and a reading is due at the monitor's clock; moves the schedule on.
bool reading_due(SamplingRun& monitor);

// "airplot: stopped... after <n> sample(s) on <name> (<level> dBm)" from the newest stored
// reading; empty when none is stored.
std::string stop_message(const RunState& state, bool was_live);

}  // namespace airplot

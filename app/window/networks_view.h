// SPDX-License-Identifier: MIT
#pragma once

// The window's Networks view: the networks around as a table and a channel chart, in place of
// the readings chart and list while it is shown; the readings go on meanwhile. It refreshes
// from the kernel's cached scan results every few seconds and scans afresh only when asked.

#include <X11/Xlib.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/scan/scan_source.h"
#include "app/window/channel_chart.h"
#include "app/window/layout.h"
#include "toolkit/render/style.h"
#include "toolkit/render/theme.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/list_view.h"

namespace airplot {

struct MonitorWindow;

// While shown, the view reads the cached results this often.
inline constexpr double networks_refresh_seconds = 5.0;
// A fresh scan running on its own thread is looked at this often.
inline constexpr double fresh_scan_poll_seconds = 0.25;
// Closing the window waits this long at most for a fresh scan to end; one that takes longer
// ends on its own thread.
inline constexpr std::chrono::milliseconds closing_scan_wait{1000};

inline constexpr const char* networks_button_text = monitor_buttons[networks_button_index].text;
inline constexpr const char* readings_button_text = monitor_buttons[networks_button_index].widest;
inline constexpr const char* scan_button_text = scan_button_caption;
// The note where no interface can be scanned, and the channel chart without networks.
inline constexpr const char* no_station_interface_note =
    "no station interface to scan: connect to a network, or run as root for a fresh scan";
inline constexpr const char* no_networks_seen_text = "no networks seen";

// What a scan on its own thread hands back.
struct ScanOutcome {
    ScanStatus status = ScanStatus::failed;
    ScanResult result;
    std::string error;
};

struct NetworksView {
    tilekit::ListView table;
    ChannelChart chart;
    tilekit::Label note;  // fresh or cached results, or why there are none
    tilekit::Button toggle_button;
    tilekit::Button scan_button;
    bool shown = false;
    double next_refresh = 0.0;
    // Scans come from here; a fresh scan uses it from its own thread, which shares it so that
    // a scan still running when the window closes may end there, and nothing else uses it
    // meanwhile.
    std::shared_ptr<ScanSource> source;
    std::future<ScanOutcome> fresh_scan;  // valid while a fresh scan runs

    // Hidden until toggled; `theme` (nullptr without one) recolours the table and the chart.
    NetworksView(Display* display, int screen, Window window, GC gc, tilekit::StyleSet& styles,
                 const tilekit::Theme* theme);
    ~NetworksView();
    NetworksView(const NetworksView&) = delete;
    NetworksView& operator=(const NetworksView&) = delete;
};

// Places the view's widgets where the window's layout puts them (the chart over the readings
// chart, the table over the sample list with "Scan now" to its right, the note in the gap
// between them) with the table's columns, and connects "Scan now".
void set_up_networks_view(MonitorWindow& monitor);

// Shows the view (reading the cached results at once) or goes back to the readings.
void toggle_networks_view(MonitorWindow& monitor);

// Reads the cached results of the interface named in the entry (blank: the first) into the
// table, the chart and the note; the next refresh comes networks_refresh_seconds later.
void refresh_networks(MonitorWindow& monitor);

// "Scan now": a fresh scan on its own thread where the capability allows it, else the note
// says that it needs CAP_NET_ADMIN. Nothing while one runs.
void request_fresh_scan(MonitorWindow& monitor);

// One pass of the event loop: takes a finished fresh scan, or refreshes when due while shown.
// True when the view changed.
bool networks_step(MonitorWindow& monitor);

// When the loop must wake for the view next, on the run's clock; infinity when it need not.
double networks_wake_time(const MonitorWindow& monitor);

// "n" toggles the view; while it is shown "s" scans afresh, and the focused table's arrow keys
// move its selection and Enter shows the selected network's details in the note. True when the
// key was taken.
bool dispatch_networks_key(MonitorWindow& monitor, KeySym keysym);

// The view's buttons, in press order, and every widget of the view in drawing order.
std::vector<tilekit::Button*> networks_buttons(MonitorWindow& monitor);
std::vector<tilekit::Widget*> networks_widgets(MonitorWindow& monitor);

// The band of the note, cleared with every frame so that its text leaves nothing behind when
// it changes or the view is left.
XRectangle networks_note_band(const MonitorWindow& monitor);

// The one-line details of a network from its table cells: "home (connected)  aa:bb:cc:dd:ee:ff
// 2412 MHz  ch 1 (2.4 GHz, 20 MHz)  -45 dBm  seen 3.0s ago  WPA2", with "--" for what is
// unknown.
std::string network_details_line(const std::vector<std::string>& cells);

// The note for a scan: the cached-results line (with how to scan afresh where that is
// allowed), or "scan: fresh results of IF (N networks)".
std::string networks_note(const ScanResult& result, bool fresh_allowed);

}  // namespace airplot

// SPDX-License-Identifier: MIT
#include "app/window/networks_view.h"

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

#include "app/scan/channel_advice.h"
#include "app/scan/scan_table.h"
#include "app/sources/nl80211_scan.h"
#include "app/sources/wireless.h"
#include "app/window/monitor_window.h"

namespace airplot {
namespace {

namespace role = tilekit::role;

// Fills the Networks view from scan outcomes and steers it through buttons, keys and the event
// loop. Each scan ends in a ScanOutcome, which show_outcome spreads over table, chart and note.
// Cached scans run on the caller's thread; fresh ones run on a detached thread that answers
// through a future. While that future is valid the scan thread owns the source, so the functions
// here test it before they touch the source. The loop calls networks_step to collect results and
// networks_wake_time to learn when to come back.
std::string wanted_interface(const MonitorWindow& monitor) {
    return std::string(std::string_view(monitor.entry.text).substr(0, max_interface_name));
}

// Rows, bars and caption go first, so an outcome without results leaves nothing old beside its
// note. The early returns keep table.selected as it was: it may then point past the empty rows,
// which dispatch_networks_key checks before it reads a row.
void show_outcome(MonitorWindow& monitor, const ScanOutcome& outcome) {
    NetworksView& view = monitor.networks;
    view.table.rows.clear();
    view.chart.bars.clear();
    view.chart.caption.clear();
    switch (outcome.status) {
        case ScanStatus::no_interface:
            view.note.text = no_station_interface_note;
            return;
        case ScanStatus::failed:
            view.note.text = "error: " + outcome.error;
            return;
        case ScanStatus::done:
            break;
    }
    const std::vector<ScanNetwork>& networks = outcome.result.networks;
    // Rows are sorted by signal, so after a refresh the same row number may hold another network.
    for (const ScanNetwork& network : sorted_by_signal(networks))
        view.table.rows.push_back(network_cells(network));
    // The selection stays on its row number, or goes where the rows end; none stays none.
    const int count = static_cast<int>(view.table.rows.size());
    // With 5 rows left, a selection of 7 becomes 4; with no rows it becomes no_selection.
    if (view.table.selected >= count)
        view.table.selected = count > 0 ? count - 1 : tilekit::no_selection;
    view.chart.bars = channel_bars(networks);
    view.chart.caption = advice_line(advise_channels(networks));
    // The source is free to be asked here: refresh_networks returns early during a fresh scan, and
    // networks_step has emptied the future by now.
    view.note.text = networks_note(outcome.result, view.source->fresh_allowed());
}

void set_rect(tilekit::Widget& widget, const LayoutRect& r) {
    widget.left = r.x;
    widget.top = r.y;
    widget.right = r.x + r.width;
    widget.bottom = r.y + r.height;
}

}  // namespace

// The widgets start as 1 by 1 placeholders; set_up_networks_view gives them their places and the
// scan button its action.
NetworksView::NetworksView(Display* display, int screen, Window window, GC gc,
                           tilekit::StyleSet& styles, const tilekit::Theme* theme)
    : table(display, screen, window, gc, styles, 0, 0, 1, 1),
      chart(display, screen, window, gc, styles, 0, 0, 1, 1),
      note(display, screen, window, gc, styles, 0, 0, 1, 1),
      toggle_button(display, screen, window, gc, styles, 0, 0, 1, 1),
      scan_button(display, screen, window, gc, styles, 0, 0, 1, 1),
      source(std::make_unique<Nl80211ScanSource>()) {
    if (theme) {
        table.background_rgb = theme->colors[role::surface];
        table.selection_rgb = theme->colors[role::selection];
        table.grid_rgb = theme->colors[role::border];
        table.disabled_text_rgb = theme->colors[role::foreground];
        chart.background_rgb = theme->colors[role::background];
        chart.axis_rgb = theme->colors[role::muted];
    }
    table.columns.clear();
    for (const ColumnSpec& column : network_columns) table.add_column(column.title, column.width);
    table.selected = tilekit::no_selection;  // until the user selects one
    toggle_button.text = networks_button_text;
    scan_button.text = scan_button_text;
    chart.empty_text = no_networks_seen_text;
    note.text.clear();
    // The toggle button is left out, since it is the way into the view.
    for (tilekit::Widget* widget :
         std::initializer_list<tilekit::Widget*>{&table, &chart, &note, &scan_button})
        widget->visible = false;
}

// The future comes from a promise, so destroying it does not block as one from std::async would.
// After the wait a slower scan goes on with its own share of the source.
NetworksView::~NetworksView() {
    if (fresh_scan.valid()) fresh_scan.wait_for(closing_scan_wait);
}

void set_up_networks_view(MonitorWindow& monitor) {
    NetworksView& view = monitor.networks;
    const MonitorLayout& layout = monitor.layout;
    set_rect(view.chart, layout.networks_chart);
    set_rect(view.table, layout.networks_table);
    set_rect(view.scan_button, layout.scan_button);
    set_rect(view.note, layout.networks_note);
    // The layout must hold a width for each column: the index is bounded by the table's columns
    // alone.
    for (std::size_t i = 0; i < view.table.columns.size(); ++i)
        view.table.columns[i].width = layout.network_column_widths[i];
    // The handler keeps a reference, so the monitor must stay at its address as long as the button
    // can be clicked.
    view.scan_button.on_click = [&monitor] { request_fresh_scan(monitor); };
}

void toggle_networks_view(MonitorWindow& monitor) {
    const bool networks = !monitor.networks.shown;
    show_view(monitor, networks ? networks_view : readings_view);
    if (networks) refresh_networks(monitor);
}

void refresh_networks(MonitorWindow& monitor) {
    NetworksView& view = monitor.networks;
    // Set before the early return and before the scan, so a failing scan is also tried again only
    // after a full period: at clock 12 the next one is due at 17.
    view.next_refresh = monitor.run.clock() + networks_refresh_seconds;
    // The running fresh scan owns the source, and its results come soon anyway.
    if (view.fresh_scan.valid()) return;
    ScanOutcome outcome;
    outcome.status = view.source->scan(wanted_interface(monitor), ScanRequest::cached,
                                       outcome.result, outcome.error);
    show_outcome(monitor, outcome);
}

void request_fresh_scan(MonitorWindow& monitor) {
    NetworksView& view = monitor.networks;
    if (view.fresh_scan.valid()) return;
    if (!view.source->fresh_allowed()) {
        // The refresh writes its own note, so the message about the capability has to come after
        // it.
        refresh_networks(monitor);
        view.note.text = "scan: a fresh scan needs CAP_NET_ADMIN; these are the cached results";
        return;
    }
    // Copied here because the entry's text belongs to the window's thread.
    const std::string wanted = wanted_interface(monitor);
    view.note.text = "scan: scanning...";
    std::promise<ScanOutcome> outcome;
    // Taken before the promise moves into the thread, as a moved-from promise has no future to
    // give. From here on the valid future keeps others off the source.
    view.fresh_scan = outcome.get_future();
    // The thread gets its own share of the source and no reference to the monitor, so it touches
    // no widget and may outlive the window. The lambda is mutable because set_value changes the
    // captured promise.
    std::thread([source = view.source, wanted, outcome = std::move(outcome)]() mutable {
        ScanOutcome scanned;
        scanned.status = source->scan(wanted, ScanRequest::fresh, scanned.result, scanned.error);
        outcome.set_value(std::move(scanned));
    }).detach();
}

// A running fresh scan is looked at before `shown`, so its result is taken even when the user has
// gone back to the readings.
bool networks_step(MonitorWindow& monitor) {
    NetworksView& view = monitor.networks;
    if (view.fresh_scan.valid()) {
        // A wait of zero only asks whether the result is there, so the loop never blocks on the
        // scan.
        if (view.fresh_scan.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return false;
        // get() leaves the future invalid before show_outcome runs, which hands the source back to
        // this thread.
        show_outcome(monitor, view.fresh_scan.get());
        // Gives the fresh results a full period on screen before cached ones replace them.
        view.next_refresh = monitor.run.clock() + networks_refresh_seconds;
        return true;
    }
    if (!view.shown || monitor.run.clock() < view.next_refresh) return false;
    refresh_networks(monitor);
    return true;
}

double networks_wake_time(const MonitorWindow& monitor) {
    const NetworksView& view = monitor.networks;
    // The finished future does not wake the loop, so it is polled: at clock 40 the next look comes
    // at 40.25.
    if (view.fresh_scan.valid()) return monitor.run.clock() + fresh_scan_poll_seconds;
    if (view.shown) return view.next_refresh;
    return std::numeric_limits<double>::infinity();
}

bool dispatch_networks_key(MonitorWindow& monitor, KeySym keysym) {
    NetworksView& view = monitor.networks;
    // Tested before `shown`, so the key works from both views.
    if (keysym == XK_n || keysym == XK_N) {
        toggle_networks_view(monitor);
        return true;
    }
    if (!view.shown) return false;
    if (keysym == XK_s || keysym == XK_S) {
        request_fresh_scan(monitor);
        return true;
    }
    tilekit::ListView& table = view.table;
    if ((keysym == XK_Return || keysym == XK_KP_Enter) && table.visible && table.focused) {
        // Covers no selection as well as one left over from rows that a failed scan has cleared.
        if (table.selected < 0 || table.selected >= static_cast<int>(table.rows.size()))
            return false;
        view.note.text = network_details_line(table.rows[static_cast<std::size_t>(table.selected)]);
        return true;
    }
    return table.move_selection(keysym);
}

std::string network_details_line(const std::vector<std::string>& cells) {
    auto cell = [&cells](std::size_t i) { return i < cells.size() ? cells[i] : std::string("--"); };
    // The SSID cell starts with "* " for the connected network, two spaces otherwise.
    std::string ssid = cell(0);
    // Read before the erase below removes the mark. Calling rfind from position 0 tests the start
    // of the text only.
    const bool connected = ssid.rfind("* ", 0) == 0;
    if (ssid.size() >= 2 && (connected || ssid.rfind("  ", 0) == 0)) ssid.erase(0, 2);
    std::string line = ssid + (connected ? " (connected)" : "");
    line += "  " + cell(1) + "  " + cell(2) + " MHz  ch " + cell(3) + " (" + cell(4) + " GHz";
    const std::string width = cell(5);
    // An unknown width just closes the bracket: "(5 GHz)" instead of "(5 GHz, 80 MHz)".
    line += width == "--" ? ")" : ", " + width + " MHz)";
    const std::string signal = cell(6);
    line += "  " + (signal == "--" ? signal : signal + " dBm");
    const std::string seen = cell(7);
    if (seen != "--") line += "  seen " + seen + " ago";
    return line + "  " + cell(8);
}

std::vector<tilekit::Button*> networks_buttons(MonitorWindow& monitor) {
    return {&monitor.networks.toggle_button, &monitor.networks.scan_button};
}

std::vector<tilekit::Widget*> networks_widgets(MonitorWindow& monitor) {
    NetworksView& view = monitor.networks;
    return {&view.chart, &view.table, &view.toggle_button, &view.scan_button, &view.note};
}

XRectangle networks_note_band(const MonitorWindow& monitor) {
    const tilekit::Label& note = monitor.networks.note;
    // Sizes are held at 0 or more because a negative one would wrap in an unsigned short: -1 would
    // become 65535.
    return {static_cast<short>(note.left), static_cast<short>(note.top),
            static_cast<unsigned short>(std::max(0, note.width())),
            static_cast<unsigned short>(std::max(0, note.height()))};
}

// The order decides which note wins: interrupted, then unfinished, then fresh, and only then the
// cached line.
std::string networks_note(const ScanResult& result, bool fresh_allowed) {
    if (result.interrupted) return interrupted_scan_note;
    if (result.unfinished) return unfinished_scan_line();
    if (result.fresh)
        return "scan: fresh results of " + result.interface + " (" +
               std::to_string(result.networks.size()) + " networks)";
    if (!fresh_allowed) return cached_results_line(result.networks);
    std::string line = cached_results_line(result.networks);
    // Allowed: the note tells how to scan afresh instead of what it would need.
    const std::size_t reason = line.rfind(" (");
    // Swaps the last bracket for the hint, so "A (B)" keeps only "A" before it. Without a bracket
    // `reason` is npos and substr keeps the whole line.
    return line.substr(0, reason) + " (\"Scan now\" or s scans afresh)";
}

}  // namespace airplot

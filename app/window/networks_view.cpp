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

// The table's columns, in the order of network_cells.
struct TableColumn {
    const char* title;
    int width;
};
constexpr TableColumn table_columns[] = {
    {"SSID", 210}, {"BSSID", 140}, {"MHz", 50},  {"CH", 40},        {"BAND", 46},
    {"WIDTH", 52}, {"dBm", 46},    {"SEEN", 56}, {"SECURITY", 100},
};

std::string wanted_interface(const MonitorWindow& monitor) {
    return std::string(std::string_view(monitor.entry.text).substr(0, max_interface_name));
}

void show_outcome(MonitorWindow& monitor, const ScanOutcome& outcome) {
    NetworksView& view = monitor.networks;
    view.table.rows.clear();
    view.chart.bars.clear();
    view.chart.caption.clear();
    switch (outcome.status) {
        case ScanStatus::no_interface:
            view.note.text = no_scan_interface_message;
            return;
        case ScanStatus::failed:
            view.note.text = "error: " + outcome.error;
            return;
        case ScanStatus::done:
            break;
    }
    const std::vector<ScanNetwork>& networks = outcome.result.networks;
    for (const ScanNetwork& network : sorted_by_signal(networks))
        view.table.rows.push_back(network_cells(network));
    if (view.table.selected >= static_cast<int>(view.table.rows.size())) view.table.selected = 0;
    view.chart.bars = channel_bars(networks);
    view.chart.caption = advice_line(advise_channels(networks));
    view.note.text = networks_note(outcome.result, view.source->fresh_allowed());
}

void set_rect(tilekit::Widget& widget, int x, int y, int width, int height) {
    widget.left = x;
    widget.top = y;
    widget.right = x + width;
    widget.bottom = y + height;
}

void show_view_widgets(MonitorWindow& monitor, bool networks) {
    NetworksView& view = monitor.networks;
    view.shown = networks;
    monitor.chart.visible = !networks;
    monitor.list.visible = !networks;
    for (tilekit::Widget* widget : std::initializer_list<tilekit::Widget*>{
             &view.table, &view.chart, &view.note, &view.scan_button})
        widget->visible = networks;
    view.toggle_button.text = networks ? readings_button_text : networks_button_text;
}

}  // namespace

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
    for (const TableColumn& column : table_columns) table.add_column(column.title, column.width);
    toggle_button.text = networks_button_text;
    scan_button.text = scan_button_text;
    note.text.clear();
    for (tilekit::Widget* widget :
         std::initializer_list<tilekit::Widget*>{&table, &chart, &note, &scan_button})
        widget->visible = false;
}

NetworksView::~NetworksView() {
    if (fresh_scan.valid()) fresh_scan.wait_for(closing_scan_wait);
}

void set_up_networks_view(MonitorWindow& monitor) {
    NetworksView& view = monitor.networks;
    const tilekit::Graph& chart = monitor.chart;
    const tilekit::ListView& list = monitor.list;
    tilekit::Entry& entry = monitor.entry;
    // The buttons take the sizes and the spacing of the row's other buttons.
    const tilekit::Button& rescan = monitor.rescan_button;
    const int button_width = rescan.width();
    const int button_height = rescan.height();
    const int button_gap = monitor.stop_button.left - rescan.right;
    set_rect(view.chart, chart.left, chart.top, chart.width(), chart.height());
    set_rect(view.table, list.left, list.top, list.width() - button_width - button_gap,
             list.height());
    set_rect(view.scan_button, list.right - button_width, list.top, button_width, button_height);
    set_rect(view.note, chart.left, chart.bottom + 2, chart.width(),
             std::max(0, list.top - chart.bottom - 4));
    // The toggle sits where the other buttons do, in front of the entry.
    set_rect(view.toggle_button, entry.left, rescan.top, button_width, button_height);
    entry.left = std::min(entry.right, entry.left + button_width + button_gap);
    view.toggle_button.on_click = [&monitor] { toggle_networks_view(monitor); };
    view.scan_button.on_click = [&monitor] { request_fresh_scan(monitor); };
}

void toggle_networks_view(MonitorWindow& monitor) {
    show_view_widgets(monitor, !monitor.networks.shown);
    if (monitor.networks.shown) refresh_networks(monitor);
}

void refresh_networks(MonitorWindow& monitor) {
    NetworksView& view = monitor.networks;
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
        refresh_networks(monitor);
        view.note.text = "scan: a fresh scan needs CAP_NET_ADMIN; these are the cached results";
        return;
    }
    const std::string wanted = wanted_interface(monitor);
    view.note.text = "scan: scanning...";
    std::promise<ScanOutcome> outcome;
    view.fresh_scan = outcome.get_future();
    std::thread([source = view.source, wanted, outcome = std::move(outcome)]() mutable {
        ScanOutcome scanned;
        scanned.status = source->scan(wanted, ScanRequest::fresh, scanned.result, scanned.error);
        outcome.set_value(std::move(scanned));
    }).detach();
}

bool networks_step(MonitorWindow& monitor) {
    NetworksView& view = monitor.networks;
    if (view.fresh_scan.valid()) {
        if (view.fresh_scan.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return false;
        show_outcome(monitor, view.fresh_scan.get());
        view.next_refresh = monitor.run.clock() + networks_refresh_seconds;
        return true;
    }
    if (!view.shown || monitor.run.clock() < view.next_refresh) return false;
    refresh_networks(monitor);
    return true;
}

double networks_wake_time(const MonitorWindow& monitor) {
    const NetworksView& view = monitor.networks;
    if (view.fresh_scan.valid()) return monitor.run.clock() + fresh_scan_poll_seconds;
    if (view.shown) return view.next_refresh;
    return std::numeric_limits<double>::infinity();
}

bool dispatch_networks_key(MonitorWindow& monitor, KeySym keysym) {
    NetworksView& view = monitor.networks;
    if (keysym == XK_n || keysym == XK_N) {
        toggle_networks_view(monitor);
        return true;
    }
    if (!view.shown) return false;
    if (keysym == XK_s || keysym == XK_S) {
        request_fresh_scan(monitor);
        return true;
    }
    return view.table.move_selection(keysym);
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
    return {static_cast<short>(note.left), static_cast<short>(note.top),
            static_cast<unsigned short>(std::max(0, note.width())),
            static_cast<unsigned short>(std::max(0, note.height()))};
}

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
    return line.substr(0, reason) + " (\"Scan now\" or s scans afresh)";
}

}  // namespace airplot

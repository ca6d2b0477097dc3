// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <cstddef>
#include <vector>

namespace airplot {

// The window's size when --geometry does not give one.
inline constexpr int default_window_width = 960;
inline constexpr int default_window_height = 680;
// The smallest window --geometry allows; the size hints ask for this times the scale.
inline constexpr int min_window_width = 200;
inline constexpr int min_window_height = 150;

// A widget's place in window pixels; an empty one is a widget the window has no room for.
struct LayoutRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool empty() const { return width <= 0 || height <= 0; }
    // The point in the middle, where a test clicks.
    int centre_x() const { return x + width / 2; }
    int centre_y() const { return y + height / 2; }
    friend bool operator==(const LayoutRect&, const LayoutRect&) = default;
};

// One button of the row under the list.
struct ButtonSpec {
    const char* text;    // its caption at the start
    const char* widest;  // the longest caption it ever shows (a toggle shows two)
    int width;           // at scale 1, where the row has room
};

// The buttons, left to right; the interface entry takes the rest of the row. A new button is
// one more entry here (and its index); the row makes room for it. The last, "Plan", is in the
// row only with a floor plan.
enum MonitorButton : int {
    rescan_button_index,
    stop_button_index,
    example_button_index,
    networks_button_index,
    plan_button_index,
};
inline constexpr std::array<ButtonSpec, 5> monitor_buttons = {{
    {"Rescan", "Rescan", 120},
    {"Stop", "Stop", 120},
    {"Show example data", "Show example data", 180},
    {"Networks", "Readings", 120},  // "Readings" while the Networks view is shown
    {"Plan", "Readings", 84},       // "Readings" while the Plan view is shown
}};
inline constexpr int monitor_button_count = static_cast<int>(monitor_buttons.size());

inline constexpr const char* entry_placeholder_text = "iface (blank = auto)";

// One column of a report list.
struct ColumnSpec {
    const char* title;
    int widest;  // characters of the longest text it shows whole, its title or a cell
    int width;   // at scale 1, where the list has room
};

// The readings list's columns; the bar, last, takes the spare width.
inline constexpr std::array<ColumnSpec, 6> list_columns = {{
    {"SAMPLE", 7, 84},
    {"TIME (s)", 9, 104},
    {"LEVEL dBm", 9, 110},
    {"QUALITY", 9, 124},
    {"LINK%", 5, 84},
    {"BAR", 20, 0},
}};
inline constexpr std::size_t bar_column = list_columns.size() - 1;
// The bar's marks where it has room, and the fewest it shrinks to before text columns go.
inline constexpr int full_bar_marks = 20;
inline constexpr int least_bar_marks = 5;

// The Networks view's table; the SSID, first, takes the spare width.
inline constexpr std::array<ColumnSpec, 9> network_columns = {{
    {"SSID", 12, 210},
    {"BSSID", 17, 140},
    {"MHz", 4, 50},
    {"CH", 3, 40},
    {"BAND", 4, 46},
    {"WIDTH", 5, 52},
    {"dBm", 4, 46},
    {"SEEN", 6, 56},
    {"SECURITY", 15, 100},  // "WPA2-Enterprise"
}};
inline constexpr const char* scan_button_caption = "Scan now";

// The chart's series as its legend names them; the legend's entries are these and the newest
// value.
inline constexpr const char* level_series_name = "dBm";
inline constexpr const char* excellent_series_name = "excellent";
inline constexpr const char* fair_series_name = "fair/weak";

// What the layout reserves for text at a scale: the fixed fonts the window loads are at most
// this wide a character and this tall a line, and text in a rounded face keeps this padding.
struct TextBudget {
    int char_width = 7;
    int line_height = 16;
    int padding = 14;
    int least_padding = 2;  // a button's caption once its padding is dropped
};
TextBudget text_budget(double scale);

// Every rectangle of the monitor window, and the sizes inside the chart and the lists that
// grow with the text. An empty rectangle is a widget dropped for want of room.
struct MonitorLayout {
    double scale = 1.0;
    LayoutRect title;  // the link line
    LayoutRect status;
    // The signal chart. A second panel under it takes the lower part of its place
    // (chart_panels in layout.cpp is where the height is shared).
    LayoutRect chart;
    // With --ping, the ping panel under the chart, on its x and width (so on its time axis):
    // the legend's band of one row above its plot and the plot's margins. Where the window is
    // low it goes first, before the list.
    LayoutRect ping_panel;
    LayoutRect ping_legend;
    int ping_top_margin = 24;
    int ping_bottom_margin = 6;
    LayoutRect list;
    std::array<LayoutRect, monitor_button_count> buttons;
    LayoutRect entry;
    LayoutRect summary;

    // The list's columns (0: dropped) and the marks its bar shows.
    std::array<int, list_columns.size()> column_widths{};
    int bar_marks = full_bar_marks;
    int list_header_height = 20;
    int list_row_height = 18;

    // Inside the chart: the legend's band above the plot, the rows it has room for, and the
    // plot's margins and label spacing.
    LayoutRect chart_legend;
    int chart_legend_row_height = 16;
    int chart_top_margin = 6;  // from the chart's top to the plot's
    int chart_min_left_margin = 64;
    int chart_bottom_margin = 28;
    int chart_label_pitch = 16;        // least distance between two level labels
    int chart_index_label_pitch = 90;  // room for one sample number on the axis

    // The Networks view, in the places of the chart and the list.
    LayoutRect networks_chart;
    LayoutRect networks_table;
    LayoutRect scan_button;
    LayoutRect networks_note;
    std::array<int, network_columns.size()> network_column_widths{};

    // The Plan view, over the chart and the list: the map, its note in the last line.
    LayoutRect plan_map;
    LayoutRect plan_note;

    const LayoutRect& rescan() const { return buttons[rescan_button_index]; }
    const LayoutRect& stop() const { return buttons[stop_button_index]; }
    const LayoutRect& example() const { return buttons[example_button_index]; }
    const LayoutRect& networks() const { return buttons[networks_button_index]; }
    const LayoutRect& plan() const { return buttons[plan_button_index]; }
    friend bool operator==(const MonitorLayout&, const MonitorLayout&) = default;
};

// What a window has besides the classic widgets, which the layout makes room for.
struct LayoutFeatures {
    bool plan_button = false;  // --plan: the "Plan" button in the row
    bool ping_panel = false;   // --ping: the round trips' panel under the chart
};

// The layout for a window of width x height at `scale` (1 at 96 dpi). From the top: the link
// line, the status line, the chart (with `features.ping_panel`, the ping panel under it), the
// list, the button row with the entry, the summary line; the rows keep their heights and the
// chart and the list share what is left. At 960 x 680 and scale 1 without the panel these are
// the window's classic places. Where the window is too small for all of them, the ping panel
// goes first, then the list, then the button row with the entry, then the summary line, then
// the link line, so that the chart and the status line stay whole. With
// `features.plan_button` the row has the "Plan" button too (a floor plan was given); else that
// button has no place.
MonitorLayout monitor_layout(int width, int height, double scale, LayoutFeatures features = {});

// The smallest window whose layout keeps every widget, at `scale`.
struct WindowSize {
    int width = 0;
    int height = 0;
};
WindowSize whole_layout_size(double scale, LayoutFeatures features = {});

// The widths of a report list's columns in `inner` pixels (0: the column is dropped). Every
// fixed column gets its classic width where all of them fit beside the flexible one at its
// full width, else the width its longest text needs; the flexible column takes the rest, down
// to its least width; then the fixed columns are dropped in `drop_order`; the flexible one
// goes last (all 0).
std::vector<int> fit_columns(const std::vector<ColumnSpec>& columns, std::size_t flexible,
                             int flexible_full, int flexible_least,
                             const std::vector<std::size_t>& drop_order, int inner, double scale);

// The bands the frame pass clears so that text which got shorter leaves nothing behind:
// the status line, the entry's part of the button row and the summary line (those shown).
std::vector<XRectangle> clear_bands(const MonitorLayout& layout);

}  // namespace airplot

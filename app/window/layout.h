// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <vector>

namespace airplot {

// The window's size when --geometry does not give one.
inline constexpr int default_window_width = 960;
inline constexpr int default_window_height = 680;

// A widget's place in window pixels.
struct LayoutRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int right() const { return x + width; }
    int bottom() const { return y + height; }
    // The point in the middle, where a test clicks.
    int centre_x() const { return x + width / 2; }
    int centre_y() const { return y + height / 2; }
    friend bool operator==(const LayoutRect&, const LayoutRect&) = default;
};

// The buttons of the row under the list, left to right; the entry takes the rest of the row.
enum MonitorButton : int { rescan_button_index, stop_button_index, example_button_index };
inline constexpr int monitor_button_count = 3;
// Their widths at scale 1.
inline constexpr std::array<int, monitor_button_count> monitor_button_widths = {120, 120, 180};

// The list's six columns at scale 1; the last ("BAR") takes the list's spare width.
inline constexpr std::array<const char*, 6> list_column_titles = {
    "SAMPLE", "TIME (s)", "LEVEL dBm", "QUALITY", "LINK%", "BAR"};
inline constexpr std::array<int, 6> list_column_widths = {84, 104, 110, 124, 84, 410};

// The smallest window the layout keeps usable; a smaller window shows this layout cut off.
inline constexpr int min_layout_width = 640;
inline constexpr int min_layout_height = 480;

// Every rectangle of the monitor window, and the sizes inside the chart and the list that
// scale with the text.
struct MonitorLayout {
    LayoutRect title;
    LayoutRect status;
    LayoutRect chart;
    LayoutRect list;
    std::array<LayoutRect, monitor_button_count> buttons;
    LayoutRect entry;
    LayoutRect summary;
    std::array<int, 6> column_widths{};
    int list_header_height = 20;
    int list_row_height = 18;
    int chart_min_left_margin = 64;
    int chart_bottom_margin = 28;

    const LayoutRect& rescan() const { return buttons[rescan_button_index]; }
    const LayoutRect& stop() const { return buttons[stop_button_index]; }
    const LayoutRect& example() const { return buttons[example_button_index]; }
    friend bool operator==(const MonitorLayout&, const MonitorLayout&) = default;
};

// The layout for a window of width x height at `scale` (1 at 96 dpi): the title, status,
// button row and summary keep their heights, the rows below the list stay anchored to the
// bottom, and the chart and the list share what is left. At 960 x 680 and scale 1 these are
// the window's classic places. Sizes below the minimum are laid out at the minimum.
MonitorLayout monitor_layout(int width, int height, double scale);

// The bands the frame pass clears so that text which got shorter leaves nothing behind:
// the status line, the entry's part of the button row and the summary line.
std::vector<XRectangle> clear_bands(const MonitorLayout& layout);

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/core/sampling_run.h"
#include "app/window/layout.h"
#include "toolkit/render/frame.h"
#include "toolkit/render/style.h"
#include "toolkit/render/theme.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/entry.h"
#include "toolkit/widgets/graph.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/list_view.h"

namespace airplot {

inline constexpr const char* title_text =
    "airplot -- WiFi signal strength graph over time (/proc/net/wireless)";
inline constexpr const char* starting_status_text = "starting live sampling...";
inline constexpr const char* entry_placeholder_text = "iface (blank = auto)";

// The nine widgets of the monitor window in the places of its layout, and the monitor's state.
// Members are declared in creation order. The buttons' actions refer back to this record, so
// it stays where it was built. Building it makes no X request; with display == nullptr the
// input and sampling logic runs without a server (nothing may draw then).
struct MonitorWindow {
    tilekit::Label title;
    tilekit::Label status;
    tilekit::Entry entry;
    tilekit::Graph chart;
    tilekit::ListView list;
    tilekit::Button rescan_button;
    tilekit::Button stop_button;
    tilekit::Button example_button;
    tilekit::Label summary;
    // The sampling run: its state, its signal source and where its rows go.
    SamplingRun run;
    // Where the widgets are: the default window's layout until the window reports its size.
    MonitorLayout layout;
    // The interface the run reads: the entry's text when "Rescan" (or Enter) last took it;
    // empty: the first interface listed.
    std::string wanted_interface;
    // Example data stands in for a missing interface: the window looks again at `next_look`
    // (on the run's clock).
    bool looking_for_interface = false;
    double next_look = 0.0;
    // The sample number of the oldest entry the views show, to tell how many dropped off.
    long views_first_number = 0;

    // `theme` (nullptr without one) recolours the entry, the chart and the list. The run reads
    // `source` (the wireless table when null).
    MonitorWindow(Display* display, int screen, Window window, GC gc, tilekit::StyleSet& styles,
                  const tilekit::Theme* theme, std::unique_ptr<SignalSource> source = nullptr);
    MonitorWindow(const MonitorWindow&) = delete;
    MonitorWindow& operator=(const MonitorWindow&) = delete;
};

// Moves every widget to its place in `layout` and sizes the chart's margins, the list's rows
// and columns with it; draws nothing.
void apply_layout(MonitorWindow& monitor, const MonitorLayout& layout);

// The bands the frame pass clears so that text which got shorter leaves nothing behind:
// the status line, the interface entry's part of the button row and the summary line.
std::vector<XRectangle> monitor_clear_bands(const MonitorWindow& monitor);

// Anti-aliased faces blend their edges and shadows into what the window shows. Repainted
// over their own last frame, shadows would darken a little more with every pass until they
// turn black, and corners would fill in. With rounded shapes on, these bands (the shadow
// margin around the chart, the list, the entry and the buttons, and their corners) are
// cleared too, so that each frame blends onto the window's background. Empty otherwise.
std::vector<XRectangle> monitor_shadow_rings(MonitorWindow& monitor);

// The frame pass of the monitor window: the three clear bands and the shadow rings, then
// chart, list, entry, the three buttons, title, status line and summary line.
tilekit::FrameScene monitor_scene(MonitorWindow& monitor);

}  // namespace airplot

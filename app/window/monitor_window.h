// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/core/sampling_run.h"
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

// The nine widgets of the monitor window in their fixed places, and the monitor's state.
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

    // `theme` (nullptr without one) recolours the entry, the chart and the list. The run reads
    // `source` (the wireless table when null).
    MonitorWindow(Display* display, int screen, Window window, GC gc, tilekit::StyleSet& styles,
                  const tilekit::Theme* theme, std::unique_ptr<SignalSource> source = nullptr);
    MonitorWindow(const MonitorWindow&) = delete;
    MonitorWindow& operator=(const MonitorWindow&) = delete;
};

// The bands the frame pass clears so that text which got shorter leaves nothing behind:
// under the status line, the interface entry (two pixels taller above) and the summary line.
std::vector<XRectangle> monitor_clear_bands();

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

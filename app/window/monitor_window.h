// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/core/sampling_run.h"
#include "app/window/layout.h"
#include "app/window/networks_view.h"
#include "app/window/ping_panel.h"
#include "app/window/plan_view.h"
#include "toolkit/render/frame.h"
#include "toolkit/render/style.h"
#include "toolkit/render/theme.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/entry.h"
#include "toolkit/widgets/graph.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/list_view.h"

namespace airplot {

inline constexpr const char* starting_status_text = "starting live sampling...";
// The link line where the source gives no link details (the wireless table alone).
inline constexpr const char* link_needs_nl80211_text = "link details need nl80211";

// The window's views: what the space between the status line and the button row shows. A
// new view is one more value here and its entry in MonitorWindow::views.
enum MonitorView : int { readings_view, networks_view, plan_view };
inline constexpr int monitor_view_count = 3;

// What a view brings: the widgets drawn while it is shown, and those Tab visits after the
// button row and the entry, in order (the first takes the focus when the view is shown).
struct ViewWidgets {
    std::vector<tilekit::Widget*> shown;
    std::vector<tilekit::Widget*> focus;
};

// The widgets of the monitor window in the places of its layout, and the monitor's state.
// Members are declared in creation order. The buttons' actions refer back to this record, so
// it stays where it was built. Building it makes no X request; with display == nullptr the
// input and sampling logic runs without a server (nothing may draw then).
struct MonitorWindow {
    tilekit::Label title;
    tilekit::Label status;
    tilekit::Entry entry;
    tilekit::Graph chart;
    // With --ping, the round-trip times and losses under the chart, on its time axis.
    PingPanel ping_panel;
    tilekit::ListView list;
    tilekit::Button rescan_button;
    tilekit::Button stop_button;
    tilekit::Button example_button;
    tilekit::Label summary;
    // The networks around, shown in place of the chart and the list on request.
    NetworksView networks;
    // The floor plan and its spots, with --plan.
    PlanView plan;
    // The button row, left to right as monitor_buttons lists it.
    std::array<tilekit::Button*, monitor_button_count> button_row{};
    std::array<ViewWidgets, monitor_view_count> views;
    MonitorView view = readings_view;
    // False where the source never tells of the link (the wireless table alone): the link
    // line then says so.
    bool link_details = true;
    // The targets --ping pings: the ping panel's lines and the summary's figures; empty
    // without --ping, and then the window has no ping panel.
    std::vector<PingRole> ping_roles;
    // The sampling run: its state, its signal source and where its rows go.
    SamplingRun run;
    // Where the widgets are: the default window's layout until the window reports its size.
    MonitorLayout layout;
    // The interface the run reads: the entry's text when "Rescan" (or Enter) last took it;
    // empty: the first interface listed.
    std::string wanted_interface;
    // The chart and the list show example data, which the window labels as such.
    bool showing_example = false;
    // Example data stands in for a missing interface: the window looks again at `next_look`
    // (on the run's clock).
    bool looking_for_interface = false;
    double next_look = 0.0;
    // The sample number of the oldest entry the views show, to tell how many dropped off, and
    // the number after their newest, to tell how many came.
    long views_first_number = 0;
    long views_end_number = 0;

    // `theme` (nullptr without one) recolours the entry, the chart and the list. The run reads
    // `source` (the wireless table when null).
    MonitorWindow(Display* display, int screen, Window window, GC gc, tilekit::StyleSet& styles,
                  const tilekit::Theme* theme, std::unique_ptr<SignalSource> source = nullptr);
    MonitorWindow(const MonitorWindow&) = delete;
    MonitorWindow& operator=(const MonitorWindow&) = delete;
};

// Moves every widget to its place in `layout` and sizes the chart's margins, the list's rows
// and columns with it; a widget the layout has no room for is hidden (and loses the focus).
// Draws nothing.
void apply_layout(MonitorWindow& monitor, const MonitorLayout& layout);

// The layout of the monitor in a window of width x height at `scale`: with the ping panel
// while it pings.
MonitorLayout layout_for(const MonitorWindow& monitor, int width, int height, double scale);

// Shows `view` in place of the one shown: its widgets where the layout placed them, the
// others hidden; the focus moves to the view's first widget when the view changed.
void show_view(MonitorWindow& monitor, MonitorView view);

// Whether the layout gave the widget a place.
bool placed(const tilekit::Widget& widget);

// The bands the frame pass clears so that text which got shorter leaves nothing behind:
// the status line, the interface entry's part of the button row and the summary line.
std::vector<XRectangle> monitor_clear_bands(const MonitorWindow& monitor);

// Anti-aliased faces blend their edges and shadows into what the window shows. Repainted
// over their own last frame, shadows would darken a little more with every pass until they
// turn black, and corners would fill in. With rounded shapes on, these bands (the shadow
// margin around the chart, the list, the entry and the buttons, and their corners) are
// cleared too, so that each frame blends onto the window's background. Empty otherwise.
std::vector<XRectangle> monitor_shadow_rings(MonitorWindow& monitor);

// The frame pass of the monitor window: the clear bands and the shadow rings, then chart,
// ping panel, list, entry, the first three buttons, title, status line and summary line, then
// the Networks view's and the Plan view's widgets (with their toggles).
tilekit::FrameScene monitor_scene(MonitorWindow& monitor);

}  // namespace airplot

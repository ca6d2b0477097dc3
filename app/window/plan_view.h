// SPDX-License-Identifier: MIT
#pragma once

// The window's Plan view (--plan): the floor plan with the heat map of the spots measured so
// far, in place of the readings chart and list while it is shown. A click on the plan measures
// a spot there for --spot seconds; its rows in the readings file carry its place, and when it
// ends its position goes to the places file and the map is drawn again.

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "app/core/tick_sink.h"
#include "app/plan/plan_fit.h"
#include "app/plan/plan_inputs.h"
#include "app/plan/spot_survey.h"
#include "app/survey/readings_log.h"
#include "app/window/layout.h"
#include "app/window/plan_map.h"
#include "toolkit/render/style.h"
#include "toolkit/render/theme.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/label.h"

namespace airplot {

struct MonitorWindow;

inline constexpr const char* plan_button_text = monitor_buttons[plan_button_index].text;
inline constexpr const char* plan_readings_button_text = monitor_buttons[plan_button_index].widest;
inline constexpr const char* plan_needs_readings_note =
    "measuring spots on the plan needs --readings FILE.csv";
inline constexpr const char* plan_not_live_note =
    "no live readings to measure a spot with (Rescan starts them)";

// Every tick of the run, counted for the place its row carries.
struct SpotTally final : TickSink {
    SpotSurvey* survey = nullptr;
    void take(const LiveTick& tick) override;
};

struct PlanView {
    PlanMap map;
    tilekit::Label note;  // what a click does, or how the last spot went
    tilekit::Button toggle_button;
    bool enabled = false;  // --plan: the button, the key and the view
    bool shown = false;
    FloorPlanSurvey floor;
    SpotSurvey survey;
    bool recording = false;  // --readings: spots can be measured
    ReadingsLog* readings_log = nullptr;
    SpotTally tally;
    // The plan as shown at the map's size, kept so that a spot's end draws only the map again.
    PlanFit fit;
    RgbImage shown_plan;
    bool picture_stale = true;
    // A spot's position could not be written: the run ends with status 1.
    bool places_failed = false;

    // Hidden until enabled and shown; `theme` (nullptr without one) recolours the map's ground.
    PlanView(Display* display, int screen, Window window, GC gc, tilekit::StyleSet& styles,
             const tilekit::Theme* theme);
    PlanView(const PlanView&) = delete;
    PlanView& operator=(const PlanView&) = delete;
};

// Gives the window its Plan view over `floor` (which has a plan): the button and the key, and
// with a readings file the spots, whose rows `readings_log` (null without --readings) writes.
// The run's own place is the one between spots. Lay the window out again afterwards.
void enable_plan_view(MonitorWindow& monitor, FloorPlanSurvey floor, ReadingsLog* readings_log);

// Places the view's widgets where the window's layout puts them (the map over the chart and
// the list, the note under it); the map is drawn again for a new size when it is shown.
void set_up_plan_view(MonitorWindow& monitor);

// Shows the view or goes back to the readings.
void toggle_plan_view(MonitorWindow& monitor);

// "p" toggles the view where there is one. True when the key was taken.
bool dispatch_plan_key(MonitorWindow& monitor, KeySym keysym);

// A click at window pixel (x, y) on the shown plan: a spot starts there, or on the spot within
// spot_hit_radius of it, while the run is live and no spot runs.
void click_on_plan(MonitorWindow& monitor, int x, int y);

// Escape: the running spot ends without its position; its rows stay in the readings file.
void cancel_running_spot(MonitorWindow& monitor);

// One pass of the event loop: the countdown on the status line, the spot's end (its position
// written, the map drawn again), a spot whose run stopped being live cancelled. True when the
// window changed.
bool plan_step(MonitorWindow& monitor);

// When the loop must wake for the view next, on the run's clock; infinity when it need not.
double plan_wake_time(const MonitorWindow& monitor);

// The view's widgets in drawing order (the toggle too).
std::vector<tilekit::Widget*> plan_widgets(MonitorWindow& monitor);

// The band of the note, cleared with every frame so that its text leaves nothing behind.
XRectangle plan_note_band(const MonitorWindow& monitor);

// Where the plan is fitted in the map's rectangle `map`: inside its frame and focus frame.
PlanArea plan_area(const LayoutRect& map);

// The window pixel where plan pixel `position` is shown now.
std::pair<int, int> shown_at(const PlanView& view, PlacePosition position);

}  // namespace airplot

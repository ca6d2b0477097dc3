// SPDX-License-Identifier: MIT
#include "app/window/plan_view.h"

#include <X11/keysym.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "app/image/scaled_image.h"
#include "app/map/map_field.h"
#include "app/window/controls.h"
#include "app/window/monitor_window.h"
#include "toolkit/record/printable_text.h"

namespace airplot {
namespace {

namespace role = tilekit::role;

// The map's frame and focus frame, inside which the picture goes.
constexpr int map_frame = 2;

// LayoutRect holds a size, the widget its edges: x 10 and width 100 give left 10 and right 110,
// the first column outside.
void set_rect(tilekit::Widget& widget, const LayoutRect& r) {
    widget.left = r.x;
    widget.top = r.y;
    widget.right = r.x + r.width;
    widget.bottom = r.y + r.height;
}

std::string position_text(PlacePosition position) {
    return std::to_string(position.x) + "," + std::to_string(position.y);
}

// Names the spot that would come next, so it must be built after the survey has ended or cancelled
// the running one. %g drops needless zeros: 30.0 reads "30", 2.5 stays "2.5".
std::string idle_note(const PlanView& view) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", view.survey.spot_seconds);
    return "click where you stand to measure " +
           tilekit::printable_text(next_spot_name(view.survey)) + " for " + seconds +
           " s; a click on a spot measures it again";
}

std::string running_note(const RunningSpot& spot) {
    return "measuring " + tilekit::printable_text(spot.place) + " at " +
           position_text(spot.position) + "; Escape cancels";
}

std::string done_note(const SpotSurvey& survey, const PlacedSpot& spot) {
    // Stays so both for a place with no entry in the levels and for one whose entry has no median.
    std::string level = "no signal";
    const auto found = survey.levels.by_place.find(spot.place);
    if (found != survey.levels.by_place.end())
        if (const std::optional<double> median = found->second.median())
            level = "median " + std::to_string(std::lround(*median)) + " dBm";
    // lround takes halves away from zero, so a median of -61.5 reads -62 dBm.
    return tilekit::printable_text(spot.place) + " at " + position_text(spot.position) + ": " +
           level;
}

// The place the run's rows carry from now on, in the readings file and on the status line.
void carry_place(MonitorWindow& monitor) {
    PlanView& view = monitor.plan;
    const std::string& place = row_place(view.survey);
    if (view.readings_log) view.readings_log->place = place;
    monitor.run.place = place;
}

// Clears the ring first, so without a running spot none is left. The centre comes from view.fit,
// so this must follow any change of the fit; otherwise the ring would stand where the plan used to
// be.
void show_live_ring(PlanView& view) {
    view.map.live.reset();
    if (view.survey.running) view.map.live = shown_at(view, view.survey.running->position);
}

PlanArea map_area(const tilekit::Widget& map) {
    return plan_area({map.left, map.top, map.width(), map.height()});
}

// The heat map of the spots so far over the plan at the map's size; the plan is scaled again
// only for a new size.
void draw_plan_picture(PlanView& view) {
    const FloorPlanSurvey& floor = view.floor;
    const PlanFit fit = fit_plan(floor.plan_width, floor.plan_height, map_area(view.map));
    // The empty test covers the first drawing, when there is no scaled plan yet even if the fits
    // happen to be equal.
    if (!(fit == view.fit) || view.shown_plan.pixels.empty()) {
        view.fit = fit;
        view.shown_plan =
            fit.shown() ? scaled_image(floor.plan, fit.width, fit.height) : RgbImage{};
    }
    view.picture_stale = false;
    // PlanMap makes its XImage again, and its look changes, only through this number, so it goes
    // up on the empty path below as well.
    ++view.map.picture_id;
    view.map.picture_x = fit.x;
    view.map.picture_y = fit.y;
    if (!fit.shown()) {
        view.map.picture = {};
        return;
    }
    const std::vector<MapSpot> spots = survey_map_spots(view.survey);
    MapOptions options;
    options.view = map_view(fit);
    options.legend = fit.legend;
    // Worked out from the plan's own size, not the shown one, and from the number of spots, so it
    // can change with each spot added.
    options.radius = default_map_radius(floor.plan_width, floor.plan_height, spots.size());
    view.map.picture = draw_heat_map(view.shown_plan, spots, options);
    show_live_ring(view);
}

// Runs after finish_due_spot has ended the spot in the survey, so carry_place sets the place for
// the rows that follow it. A failed write is reported on stderr and in the note and remembered in
// places_failed, but the map is still drawn again.
void finish_spot(MonitorWindow& monitor, const PlacedSpot& spot) {
    PlanView& view = monitor.plan;
    carry_place(monitor);
    view.map.live.reset();
    std::string error;
    if (record_place_position(view.floor.readings_path, spot.place, spot.position, error)) {
        view.note.text = done_note(view.survey, spot) + "; " + idle_note(view);
    } else {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        view.note.text = "error: " + tilekit::printable_text(error);
        view.places_failed = true;
    }
    // While the view is hidden the picture just stays stale, and set_up_plan_view draws it once
    // the view is shown.
    view.picture_stale = true;
    if (view.shown) draw_plan_picture(view);
}

// The status line once no spot counts down any more.
void restore_status(MonitorWindow& monitor) {
    // Without a live run the status line keeps the text it has.
    if (monitor.run.state.live)
        monitor.status.text = live_status_text(monitor.run.state.interface_name, monitor.run.place);
}

}  // namespace

void SpotTally::take(const LiveTick& tick) {
    // The survey stays null until enable_plan_view sets it, which it does only when spots can be
    // recorded.
    if (!survey) return;
    // A tick without a reading is passed on as an empty level, not skipped.
    count_tick(*survey, tick.reading ? std::optional<int>(tick.reading->level) : std::nullopt);
}

PlanView::PlanView(Display* display, int screen, Window window, GC gc, tilekit::StyleSet& styles,
                   const tilekit::Theme* theme)
    : map(display, screen, window, gc, styles),
      note(display, screen, window, gc, styles, 0, 0, 0, 0),
      toggle_button(display, screen, window, gc, styles, 0, 0, 0, 0) {
    if (theme) {
        map.background_rgb = theme->colors[role::background];
        map.focus_rgb = theme->colors[role::accent];
    }
    note.ellipsize = true;
    note.mnemonics = false;
    toggle_button.text = plan_button_text;
    // The toggle button is not hidden here, only the map and the note.
    for (tilekit::Widget* widget : std::initializer_list<tilekit::Widget*>{&map, &note})
        widget->visible = false;
}

// Takes 2 pixels off each side: a map at (10, 20) of 100 by 80 gives (12, 22) and 96 by 76. A map
// narrower than 4 pixels gives a negative width, which goes to fit_plan as it is.
PlanArea plan_area(const LayoutRect& map) {
    return {map.x + map_frame, map.y + map_frame, map.width - 2 * map_frame,
            map.height - 2 * map_frame};
}

std::pair<int, int> shown_at(const PlanView& view, PlacePosition position) {
    // Uses the fit of the last drawn picture, so the answer matches what is on the window, not a
    // layout set since.
    const WindowPoint at = to_window(view.fit, position.x, position.y);
    return {static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y))};
}

void enable_plan_view(MonitorWindow& monitor, FloorPlanSurvey floor, ReadingsLog* readings_log) {
    PlanView& view = monitor.plan;
    view.enabled = floor.has_plan();
    // Takes a plan, a readings path and a log together. It is read here because floor is moved
    // from below.
    view.recording = view.enabled && !floor.readings_path.empty() && readings_log;
    view.readings_log = view.recording ? readings_log : nullptr;
    view.survey.run_place = monitor.run.place;
    view.survey.spot_seconds = floor.spot_seconds;
    // The places and levels go to the survey before the rest of floor is moved into the view;
    // after that move there would be nothing left to take.
    view.survey.places = std::move(floor.places);
    view.survey.levels = std::move(floor.levels);
    view.floor = std::move(floor);
    view.picture_stale = true;
    // Both callbacks keep a reference to the window, which must therefore outlive the map and stay
    // where it is.
    view.map.on_click = [&monitor](int x, int y) { click_on_plan(monitor, x, y); };
    view.map.on_cancel = [&monitor] { cancel_running_spot(monitor); };
    view.note.text = view.recording ? idle_note(view) : plan_needs_readings_note;
    if (view.recording) {
        view.tally.survey = &view.survey;
        // The run keeps a pointer to the tally inside this view, and each recording call adds one
        // more entry, so this is meant to run once per window.
        monitor.run.watchers.push_back(&view.tally);
    }
}

void set_up_plan_view(MonitorWindow& monitor) {
    PlanView& view = monitor.plan;
    const MonitorLayout& layout = monitor.layout;
    // Must be worked out before set_rect moves the map, or the two fits would always be equal and
    // a new size would go unnoticed.
    const PlanFit before =
        fit_plan(view.floor.plan_width, view.floor.plan_height, map_area(view.map));
    set_rect(view.map, layout.plan_map);
    set_rect(view.note, layout.plan_note);
    const PlanFit after =
        fit_plan(view.floor.plan_width, view.floor.plan_height, map_area(view.map));
    if (!(before == after)) view.picture_stale = true;
    // Also draws a picture left stale while hidden, such as after a spot that ended then, even if
    // the fit is the same.
    if (view.enabled && view.shown && view.picture_stale) draw_plan_picture(view);
}

void toggle_plan_view(MonitorWindow& monitor) {
    if (!monitor.plan.enabled) return;
    show_view(monitor, monitor.plan.shown ? readings_view : plan_view);
}

bool dispatch_plan_key(MonitorWindow& monitor, KeySym keysym) {
    // Shift or Caps Lock turns p into P, so both are taken. Without a plan the key is left to
    // others.
    if (!monitor.plan.enabled || (keysym != XK_p && keysym != XK_P)) return false;
    toggle_plan_view(monitor);
    return true;
}

void click_on_plan(MonitorWindow& monitor, int x, int y) {
    PlanView& view = monitor.plan;
    if (!view.recording) {
        view.note.text = plan_needs_readings_note;
        return;
    }
    // A click during a spot is dropped without a word, so the countdown and its note go on
    // undisturbed.
    if (view.survey.running) return;
    const std::optional<std::size_t> near = spot_near(view.survey, view.fit, x, y);
    const std::optional<PlacePosition> position =
        to_plan(view.fit, view.floor.plan_width, view.floor.plan_height, x, y);
    // Either one is enough: a click with no plan position still counts when a spot is near it.
    if (!near && !position) return;
    if (!monitor.run.state.live) {
        view.note.text = plan_not_live_note;
        return;
    }
    // The default position is passed only when near holds a spot, as the test above has returned
    // when both were empty.
    start_spot(view.survey, position.value_or(PlacePosition{}), near, monitor.run.clock());
    // Comes after start_spot, so that the rows from here on carry the new spot's place.
    carry_place(monitor);
    show_live_ring(view);
    view.note.text = running_note(*view.survey.running);
    monitor.status.text = countdown_text(view.survey, monitor.run.clock());
}

void cancel_running_spot(MonitorWindow& monitor) {
    PlanView& view = monitor.plan;
    if (!view.survey.running) return;
    // A copy, because cancel_spot ends the running spot that holds the name, and the note needs it
    // afterwards.
    const std::string place = view.survey.running->place;
    cancel_spot(view.survey);
    carry_place(monitor);
    view.map.live.reset();
    view.note.text = tilekit::printable_text(place) +
                     " cancelled: its readings stay, its position is not written; " +
                     idle_note(view);
    restore_status(monitor);
}

bool plan_step(MonitorWindow& monitor) {
    PlanView& view = monitor.plan;
    if (!view.survey.running) return false;
    // Tested before the end of the spot, so one that falls due in the pass where the run is found
    // stopped is cancelled, not finished.
    if (!monitor.run.state.live) {
        // Stopped, or example data: what the spot measured so far stays in the file.
        cancel_running_spot(monitor);
        return true;
    }
    const double now = monitor.run.clock();
    if (const std::optional<PlacedSpot> done = finish_due_spot(view.survey, now)) {
        finish_spot(monitor, *done);
        // After finish_spot, which has put the place between spots back into monitor.run for this
        // text to show.
        restore_status(monitor);
        return true;
    }
    const std::string countdown = countdown_text(view.survey, now);
    // Passes that leave the countdown's text the same report no change, so they call for no new
    // frame.
    if (monitor.status.text == countdown) return false;
    monitor.status.text = countdown;
    return true;
}

double plan_wake_time(const MonitorWindow& monitor) {
    const std::optional<double> next =
        next_countdown_change(monitor.plan.survey, monitor.run.clock());
    // Infinity compares later than any real time, so a loop taking the earliest wake time needs no
    // special case.
    return next ? *next : std::numeric_limits<double>::infinity();
}

std::vector<tilekit::Widget*> plan_widgets(MonitorWindow& monitor) {
    PlanView& view = monitor.plan;
    return {&view.map, &view.note, &view.toggle_button};
}

XRectangle plan_note_band(const MonitorWindow& monitor) {
    const tilekit::Label& note = monitor.plan.note;
    return {static_cast<short>(note.left), static_cast<short>(note.top),
            static_cast<unsigned short>(std::max(0, note.width())),
            static_cast<unsigned short>(std::max(0, note.height()))};
}

}  // namespace airplot

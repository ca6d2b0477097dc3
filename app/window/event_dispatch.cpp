// SPDX-License-Identifier: MIT
#include "app/window/event_dispatch.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace airplot {
namespace {

// Runs before the list's keys in dispatch_key, so a key taken here never moves the list's
// selection; false for a hidden, unfocused or disabled chart passes the key on.
bool dispatch_chart_key(tilekit::Graph& chart, KeySym keysym) {
    if (!chart.visible || !chart.focused || !chart.enabled) return false;
    switch (keysym) {
        case XK_plus:
        case XK_equal:
            // The two zoom factors are reciprocals (0.8 * 1.25 = 1), and both keys zoom about the
            // same 0.5.
            chart.zoom(0.8, 0.5);
            return true;
        case XK_minus:
            chart.zoom(1.25, 0.5);
            return true;
        case XK_r:
        case XK_R:
        case XK_0:
        case XK_Home:
            chart.reset_view();
            return true;
        case XK_Left:
            chart.pan(-1);
            return true;
        case XK_Right:
            chart.pan(1);
            return true;
        default:
            return false;
    }
}

// Tab and Shift+Tab: the next or the previous widget in the focus order, round.
void move_focus(MonitorWindow& monitor, bool backwards) {
    const std::vector<tilekit::Widget*> order = focus_order(monitor);
    const int count = static_cast<int>(order.size());
    if (count == 0) return;
    // Stays -1 when nothing is focused, and also when the focused widget is hidden or belongs to
    // another view, since neither is in this order; Tab then starts at an end of the row.
    int current = -1;
    for (int i = 0; i < count; ++i)
        if (order[i]->focused) current = i;
    int next;
    if (current < 0)
        next = backwards ? count - 1 : 0;
    else
        next = (current + (backwards ? count - 1 : 1)) % count;
    focus_only(monitor, order[next]);
}

bool any_focused(MonitorWindow& monitor) {
    // Looks through every view, so Escape also clears a focus left on a widget that is not shown.
    for (const tilekit::Widget* widget : focus_order(monitor, true))
        if (widget->focused) return true;
    return false;
}

}  // namespace

std::vector<tilekit::Widget*> focus_order(MonitorWindow& monitor, bool every_view) {
    std::vector<tilekit::Widget*> order(monitor.button_row.begin(), monitor.button_row.end());
    order.push_back(&monitor.entry);
    for (int v = 0; v < monitor_view_count; ++v)
        if (every_view || v == monitor.view)
            for (tilekit::Widget* widget : monitor.views[v].focus) order.push_back(widget);
    // Returns before the visibility filter: focus_only and dispatch_button_press need the hidden
    // widgets too, or an old focus could survive in one.
    if (every_view) return order;
    std::erase_if(order, [](const tilekit::Widget* widget) { return !widget->visible; });
    return order;
}

void focus_only(MonitorWindow& monitor, const tilekit::Widget* widget) {
    // One pass both sets and clears; nullptr equals no widget, so it clears them all.
    for (tilekit::Widget* each : focus_order(monitor, true)) each->focused = each == widget;
    // dispatch_motion sends motion to the entry for as long as this flag is set, so it must not
    // outlast the entry's focus.
    if (widget != &monitor.entry) monitor.entry.drag_selecting = false;
}

bool is_quit_key(KeySym keysym, unsigned state) {
    return (state & ControlMask) && (keysym == XK_q || keysym == XK_Q);
}

TypedKey look_up_key(const XKeyEvent& event) {
    TypedKey key;
    // XLookupString takes a non-const event; it only reads it.
    XKeyEvent copy = event;
    // XLookupString does not terminate the text, so one byte is held back for the NUL written
    // below.
    int length = XLookupString(&copy, key.text, sizeof key.text - 1, &key.keysym, nullptr);
    if (length < 0) length = 0;
    key.text[length] = '\0';
    return key;
}

bool dispatch_key(MonitorWindow& monitor, KeySym keysym, const char* typed, unsigned state) {
    // Shift+Tab may arrive as its own keysym or as Tab with the Shift bit. Both are taken before
    // the entry is offered the key.
    if (keysym == XK_Tab || keysym == XK_ISO_Left_Tab) {
        move_focus(monitor, keysym == XK_ISO_Left_Tab || (state & ShiftMask));
        return true;
    }
    if (keysym == XK_Escape) {
        // The map goes first, so an Escape that cancels a spot leaves the focus alone; it takes
        // another Escape to clear that.
        if (monitor.plan.map.key_press(keysym)) return true;
        if (!any_focused(monitor)) return false;
        focus_only(monitor, nullptr);
        return true;
    }
    // The entry comes before the chart so that characters it takes, such as "r", "0" or "+", are
    // typed and do not reset or zoom the chart.
    if (monitor.entry.key_press(keysym, typed)) return true;
    for (tilekit::Button* button : monitor.button_row)
        if (button->key_press(keysym)) return true;
    if (monitor.networks.scan_button.key_press(keysym)) return true;
    if (dispatch_networks_key(monitor, keysym)) return true;
    if (dispatch_plan_key(monitor, keysym)) return true;
    if (dispatch_chart_key(monitor.chart, keysym)) return true;
    return monitor.list.move_selection(keysym);
}

bool dispatch_button_press(MonitorWindow& monitor, int x, int y, int button) {
    const std::vector<tilekit::Widget*> order = focus_order(monitor, true);
    // Presses set the focus inside the widgets, so the flags from before are kept to find out
    // which one gained it.
    std::vector<bool> before;
    for (const tilekit::Widget* widget : order) before.push_back(widget->focused);
    auto row_press = [&] {
        for (tilekit::Button* row_button : monitor.button_row)
            if (row_button->press(x, y, button)) return true;
        return false;
    };
    // The chain stops at the first widget that takes the press; those after it are not offered it.
    const bool taken = row_press() || monitor.networks.scan_button.press(x, y, button) ||
                       monitor.entry.press(x, y, button) || monitor.chart.press(x, y, button) ||
                       monitor.ping_panel.press(x, y, button) || monitor.list.press(x, y, button) ||
                       monitor.networks.table.press(x, y, button) ||
                       monitor.plan.map.press(x, y, button);
    // The widget that a press focused is the only focused one.
    for (std::size_t i = 0; i < order.size(); ++i) {
        // With the entry focused and a press on the chart, both can be flagged for a moment: only
        // the chart went from false to true, so it keeps the focus and the entry loses it. A press
        // that only moves the focus still returns true.
        if (order[i]->focused && !before[i]) {
            focus_only(monitor, order[i]);
            return true;
        }
    }
    return taken;
}

bool dispatch_button_release(MonitorWindow& monitor, int x, int y, int button) {
    if (button != 1) return false;
    std::vector<tilekit::Button*> pushable(monitor.button_row.begin(), monitor.button_row.end());
    pushable.push_back(&monitor.networks.scan_button);
    for (tilekit::Button* pushed : pushable) {
        // The pressed flag picks the button, not the pointer's place, so a button also gets its
        // release when the pointer has left it.
        if (pushed->pressed) {
            pushed->release(x, y, button);
            return true;
        }
    }
    if (monitor.entry.drag_selecting) {
        monitor.entry.release();
        return true;
    }
    if (monitor.chart.dragging) {
        monitor.chart.release();
        return true;
    }
    return false;
}

bool dispatch_motion(MonitorWindow& monitor, int x, int y) {
    if (monitor.entry.drag_selecting) {
        monitor.entry.drag_to(x);
    } else {
        // The chart's drag moves the view the ping panel shares, wherever it started.
        monitor.chart.motion(x, y);
        monitor.ping_panel.motion(x, y);
    }
    // True for every motion, even when no widget reacted, so each one asks for a repaint.
    return true;
}

bool dispatch_event(MonitorWindow& monitor, const XEvent& event) {
    // XEvent is a union: only the member that matches the type may be read.
    switch (event.type) {
        case KeyPress: {
            TypedKey key = look_up_key(event.xkey);
            return dispatch_key(monitor, key.keysym, key.text, event.xkey.state);
        }
        case ButtonPress:
            return dispatch_button_press(monitor, event.xbutton.x, event.xbutton.y,
                                         static_cast<int>(event.xbutton.button));
        case ButtonRelease:
            return dispatch_button_release(monitor, event.xbutton.x, event.xbutton.y,
                                           static_cast<int>(event.xbutton.button));
        case MotionNotify:
            return dispatch_motion(monitor, event.xmotion.x, event.xmotion.y);
        default:
            return false;
    }
}

}  // namespace airplot

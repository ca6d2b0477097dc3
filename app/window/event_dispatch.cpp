// SPDX-License-Identifier: MIT
#include "app/window/event_dispatch.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace airplot {
namespace {

bool dispatch_chart_key(tilekit::Graph& chart, KeySym keysym) {
    if (!chart.focused || !chart.enabled) return false;
    switch (keysym) {
        case XK_plus:
        case XK_equal:
            chart.zoom(0.8, 0.5);
            return true;
        case XK_minus:
            chart.zoom(1.25, 0.5);
            return true;
        case XK_r:
        case XK_R:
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

}  // namespace

TypedKey look_up_key(const XKeyEvent& event) {
    TypedKey key;
    // XLookupString takes a non-const event; it only reads it.
    XKeyEvent copy = event;
    int length = XLookupString(&copy, key.text, sizeof key.text - 1, &key.keysym, nullptr);
    if (length < 0) length = 0;
    key.text[length] = '\0';
    return key;
}

bool dispatch_key(MonitorWindow& monitor, KeySym keysym, const char* typed) {
    if (monitor.entry.key_press(keysym, typed)) return true;
    for (tilekit::Button* button :
         {&monitor.rescan_button, &monitor.stop_button, &monitor.example_button})
        if (button->key_press(keysym)) return true;
    for (tilekit::Button* button : networks_buttons(monitor))
        if (button->key_press(keysym)) return true;
    if (dispatch_networks_key(monitor, keysym)) return true;
    if (dispatch_chart_key(monitor.chart, keysym)) return true;
    return monitor.list.move_selection(keysym);
}

bool dispatch_button_press(MonitorWindow& monitor, int x, int y, int button) {
    if (monitor.rescan_button.press(x, y, button) || monitor.stop_button.press(x, y, button) ||
        monitor.example_button.press(x, y, button))
        return true;
    for (tilekit::Button* networks_button : networks_buttons(monitor))
        if (networks_button->press(x, y, button)) return true;
    return monitor.entry.press(x, y, button) || monitor.chart.press(x, y, button) ||
           monitor.list.press(x, y, button) || monitor.networks.table.press(x, y, button);
}

bool dispatch_button_release(MonitorWindow& monitor, int x, int y, int button) {
    if (button != 1) return false;
    for (tilekit::Button* pushed :
         {&monitor.rescan_button, &monitor.stop_button, &monitor.example_button,
          &monitor.networks.toggle_button, &monitor.networks.scan_button}) {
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
        monitor.chart.motion(x, y);
    }
    return true;
}

bool dispatch_event(MonitorWindow& monitor, const XEvent& event) {
    switch (event.type) {
        case KeyPress: {
            TypedKey key = look_up_key(event.xkey);
            return dispatch_key(monitor, key.keysym, key.text);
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

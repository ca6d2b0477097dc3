// SPDX-License-Identifier: MIT
// Which widget an event reaches and whether the window must be repainted, without an X
// server: hand-made events on the monitor's widgets (no font, so characters are 8 pixels).
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/window/controls.h"
#include "app/window/event_dispatch.h"
#include "app/window/layout.h"
#include "tests/app/window/monitor_test_support.h"

namespace {

using airplot::dispatch_button_press;
using airplot::dispatch_button_release;
using airplot::dispatch_event;
using airplot::dispatch_key;
using airplot::dispatch_motion;
using monitor_testing::MonitorFixture;

// A point inside each widget, away from rounded corners.
struct Point {
    int x, y;
};
const airplot::MonitorLayout kLayout = airplot::monitor_layout(960, 680, 1.0);
Point centre(const airplot::LayoutRect& r) {
    return {r.centre_x(), r.centre_y()};
}
const Point kRescan = centre(kLayout.rescan());
const Point kStop = centre(kLayout.stop());
const Point kExample = centre(kLayout.example());
const Point kEntry = centre(kLayout.entry);
const Point kChart = centre(kLayout.chart);
// Row 1 of the list, below its header.
const Point kListRow1{kLayout.list.x + 80, kLayout.list.y + kLayout.list_header_height + 2 +
                                               kLayout.list_row_height +
                                               kLayout.list_row_height / 2};
constexpr Point kNowhere{5, 5};

const char* const kStopLive = "airplot: stopped after 1 sample(s) on wlan0 (-56 dBm)\n";

// A live run on wlan0 with one reading, output drained.
struct LiveMonitor : MonitorFixture {
    LiveMonitor() {
        write_table({{"wlan0", 54, -56}, {"wlan1", 40, -60}});
        airplot::start_sampling(**this);
        out.take();
    }
};

// Example data: ten points in the chart and ten list rows.
struct ExampleMonitor : MonitorFixture {
    ExampleMonitor() {
        airplot::show_example_data(**this);
        out.take();
    }
};

std::vector<std::string> focused(const airplot::MonitorWindow& m) {
    std::vector<std::string> names;
    if (m.rescan_button.focused) names.push_back("rescan");
    if (m.stop_button.focused) names.push_back("stop");
    if (m.example_button.focused) names.push_back("example");
    if (m.networks.toggle_button.focused) names.push_back("networks");
    if (m.entry.focused) names.push_back("entry");
    if (m.chart.focused) names.push_back("chart");
    if (m.list.focused) names.push_back("list");
    if (m.networks.scan_button.focused) names.push_back("scan now");
    if (m.networks.table.focused) names.push_back("table");
    return names;
}

std::vector<std::string> pressed(const airplot::MonitorWindow& m) {
    std::vector<std::string> names;
    if (m.rescan_button.pressed) names.push_back("rescan");
    if (m.stop_button.pressed) names.push_back("stop");
    if (m.example_button.pressed) names.push_back("example");
    return names;
}

XEvent button_event(int type, Point p, unsigned button) {
    XEvent event{};
    event.xbutton.type = type;
    event.xbutton.x = p.x;
    event.xbutton.y = p.y;
    event.xbutton.button = button;
    return event;
}

XEvent motion_event(Point p) {
    XEvent event{};
    event.xmotion.type = MotionNotify;
    event.xmotion.x = p.x;
    event.xmotion.y = p.y;
    return event;
}

TEST(MousePress, FirstWidgetThatTakesItEndsTheChain) {
    struct Case {
        const char* what;
        Point at;
        unsigned button;
        bool changed;
        std::vector<std::string> focused;
        std::vector<std::string> pressed;
    };
    const Case cases[] = {
        {"left on Rescan", kRescan, 1, true, {"rescan"}, {"rescan"}},
        {"left on Stop", kStop, 1, true, {"stop"}, {"stop"}},
        {"left on Show example data", kExample, 1, true, {"example"}, {"example"}},
        {"left on the entry", kEntry, 1, true, {"entry"}, {}},
        {"left on the chart", kChart, 1, true, {"chart"}, {}},
        {"left on the list", kListRow1, 1, true, {"list"}, {}},
        {"left outside every widget", kNowhere, 1, false, {}, {}},
        // Other buttons pass a button widget by and go on down the chain.
        {"right on Rescan", kRescan, 3, false, {}, {}},
        {"middle on Stop", kStop, 2, false, {}, {}},
        {"wheel on Show example data", kExample, 4, false, {}, {}},
        {"right on the entry", kEntry, 3, false, {}, {}},
        {"right on the list", kListRow1, 3, false, {}, {}},
        {"wheel up on the chart", kChart, 4, true, {"chart"}, {}},
        {"wheel down on the chart", kChart, 5, true, {"chart"}, {}},
        // The chart takes focus from any press inside, which shows as its focus mark.
        {"right on the chart", kChart, 3, true, {"chart"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExampleMonitor m;
        EXPECT_EQ(dispatch_event(*m, button_event(ButtonPress, c.at, c.button)), c.changed);
        EXPECT_EQ(focused(*m), c.focused);
        EXPECT_EQ(pressed(*m), c.pressed);
        EXPECT_EQ(m.out.take(), "");  // a press alone runs no action
    }
}

TEST(MousePress, ListRowAndChartDragStart) {
    ExampleMonitor m;
    EXPECT_TRUE(dispatch_button_press(*m, kListRow1.x, kListRow1.y, 1));
    EXPECT_EQ(m->list.selected, 1);
    EXPECT_TRUE(dispatch_button_press(*m, kChart.x, kChart.y, 1));
    EXPECT_TRUE(m->chart.dragging);
    EXPECT_EQ(m->chart.drag_x, kChart.x);
    EXPECT_TRUE(dispatch_button_press(*m, kChart.x, kChart.y, 4));
    EXPECT_EQ(m->chart.view_span, 8.0);  // ten points zoomed by 0.8
}

TEST(MouseRelease, ButtonActionRunsOnlyOverTheButton) {
    struct Case {
        const char* what;
        Point press;
        Point release;
        std::string printed;
    };
    const Case cases[] = {
        {"Stop released over it", kStop, kStop, kStopLive},
        {"Stop released just inside its far corner",
         kStop,
         {kLayout.stop().right() - 1, kLayout.stop().bottom() - 1},
         kStopLive},
        {"Stop released beside it", kStop, {kLayout.stop().right() + 1, kStop.y}, ""},
        {"Stop released far away", kStop, kNowhere, ""},
        {"Stop released over Rescan", kStop, kRescan, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveMonitor m;
        ASSERT_TRUE(dispatch_event(*m, button_event(ButtonPress, c.press, 1)));
        EXPECT_TRUE(dispatch_event(*m, button_event(ButtonRelease, c.release, 1)));
        EXPECT_EQ(pressed(*m), std::vector<std::string>{});
        EXPECT_EQ(m.out.take(), c.printed);
        EXPECT_EQ(m->run.state.live, c.printed.empty());
    }
}

TEST(MouseRelease, OnlyButtonOneEndsAPressOrADrag) {
    LiveMonitor m;
    ASSERT_TRUE(dispatch_button_press(*m, kStop.x, kStop.y, 1));
    for (int button : {2, 3, 4, 5}) {
        EXPECT_FALSE(dispatch_button_release(*m, kStop.x, kStop.y, button)) << button;
        EXPECT_TRUE(m->stop_button.pressed);
    }
    EXPECT_TRUE(dispatch_button_release(*m, kStop.x, kStop.y, 1));
    EXPECT_FALSE(m->stop_button.pressed);
    EXPECT_EQ(m.out.take(), kStopLive);

    // Nothing pressed or dragged: nothing to repaint.
    EXPECT_FALSE(dispatch_button_release(*m, kStop.x, kStop.y, 1));
    EXPECT_EQ(m.out.take(), "");
}

TEST(MouseRelease, DragsEndWhereverTheButtonComesUp) {
    LiveMonitor m;
    ASSERT_TRUE(dispatch_button_press(*m, kEntry.x, kEntry.y, 1));
    ASSERT_TRUE(m->entry.drag_selecting);
    EXPECT_TRUE(dispatch_button_release(*m, kNowhere.x, kNowhere.y, 1));
    EXPECT_FALSE(m->entry.drag_selecting);

    ASSERT_TRUE(dispatch_button_press(*m, kChart.x, kChart.y, 1));
    ASSERT_TRUE(m->chart.dragging);
    EXPECT_FALSE(dispatch_button_release(*m, kNowhere.x, kNowhere.y, 3));
    EXPECT_TRUE(m->chart.dragging);
    EXPECT_TRUE(dispatch_button_release(*m, kNowhere.x, kNowhere.y, 1));
    EXPECT_FALSE(m->chart.dragging);
}

TEST(MouseRelease, OneReleaseAtATimeInTheFixedOrder) {
    LiveMonitor m;
    // States that X cannot produce in one sequence, to see the order of the checks.
    m->entry.drag_selecting = true;
    m->chart.dragging = true;
    m->stop_button.pressed = true;
    m->rescan_button.pressed = true;
    const std::vector<std::vector<std::string>> pressed_after = {{"stop"}, {}, {}, {}};
    const bool entry_dragging_after[] = {true, true, false, false};
    const bool chart_dragging_after[] = {true, true, true, false};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(dispatch_button_release(*m, kNowhere.x, kNowhere.y, 1));
        EXPECT_EQ(pressed(*m), pressed_after[i]);
        EXPECT_EQ(m->entry.drag_selecting, entry_dragging_after[i]);
        EXPECT_EQ(m->chart.dragging, chart_dragging_after[i]);
    }
    EXPECT_FALSE(dispatch_button_release(*m, kNowhere.x, kNowhere.y, 1));
    EXPECT_EQ(m.out.take(), "");  // released away from the buttons: no action
}

TEST(KeyDispatch, ReturnOrSpaceActivatesAFocusedButton) {
    struct Case {
        const char* what;
        Point click;
        KeySym key;
        bool changed;
        std::string printed;
    };
    const Case cases[] = {
        {"Return on Rescan", kRescan, XK_Return, true,
         "[0] wlan0     -56 dBm good      link  77% |###########---------| ▅\n"},
        {"space on Stop", kStop, XK_space, true, kStopLive},
        {"keypad Enter on Stop", kStop, XK_KP_Enter, false, ""},
        {"a letter on Stop", kStop, XK_s, false, ""},
        {"Return with no button focused", kNowhere, XK_Return, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveMonitor m;
        dispatch_button_press(*m, c.click.x, c.click.y, 1);
        dispatch_button_release(*m, kNowhere.x, kNowhere.y, 1);
        EXPECT_EQ(m.out.take(), "");
        EXPECT_EQ(dispatch_key(*m, c.key, c.key == XK_space ? " " : ""), c.changed);
        EXPECT_EQ(m.out.take(), c.printed);
    }
}

TEST(KeyDispatch, AFocusedEntryTakesKeysFirstAndEnterRescans) {
    LiveMonitor m;
    // Rescan focused by a click released elsewhere, then the entry.
    dispatch_button_press(*m, kRescan.x, kRescan.y, 1);
    dispatch_button_release(*m, kNowhere.x, kNowhere.y, 1);
    dispatch_button_press(*m, kEntry.x, kEntry.y, 1);
    dispatch_button_release(*m, kEntry.x, kEntry.y, 1);
    EXPECT_EQ(focused(*m), std::vector<std::string>{"entry"});
    EXPECT_TRUE(dispatch_key(*m, XK_plus, "+"));
    EXPECT_TRUE(dispatch_key(*m, XK_w, "w"));
    EXPECT_EQ(m->entry.text, "+w");
    // Caret keys too; keys the entry does not use go on.
    EXPECT_TRUE(dispatch_key(*m, XK_Left, ""));
    EXPECT_EQ(m->entry.cursor, 1);
    EXPECT_FALSE(dispatch_key(*m, XK_Page_Down, ""));
    EXPECT_EQ(m->entry.text, "+w");

    // Enter is "Rescan" with the entry's text.
    m->entry.set_text("wlan1");
    EXPECT_TRUE(dispatch_key(*m, XK_Return, "\r"));
    EXPECT_EQ(m.out.take(), "[0] wlan1     -60 dBm good      link  57% |##########----------| ▄\n");
    EXPECT_EQ(m->wanted_interface, "wlan1");

    // Clicking the chart takes the focus and the keys from the entry.
    dispatch_button_press(*m, kChart.x, kChart.y, 1);
    dispatch_button_release(*m, kChart.x, kChart.y, 1);
    EXPECT_EQ(focused(*m), std::vector<std::string>{"chart"});
    EXPECT_FALSE(dispatch_key(*m, XK_w, "w"));
    EXPECT_EQ(m->entry.text, "wlan1");
}

TEST(KeyDispatch, TabMovesTheFocusRoundAndEscapeClearsIt) {
    ExampleMonitor m;
    using V = std::vector<std::string>;
    const V forwards[] = {{"rescan"}, {"stop"},  {"example"}, {"networks"},
                          {"entry"},  {"chart"}, {"list"},    {"rescan"}};
    for (const V& expected : forwards) {
        EXPECT_TRUE(dispatch_key(*m, XK_Tab, "\t"));
        EXPECT_EQ(focused(*m), expected);
    }
    // Shift+Tab comes as ISO_Left_Tab, or as Tab with the shift held.
    EXPECT_TRUE(dispatch_key(*m, XK_ISO_Left_Tab, ""));
    EXPECT_EQ(focused(*m), V{"list"});
    EXPECT_TRUE(dispatch_key(*m, XK_Tab, "\t", ShiftMask));
    EXPECT_EQ(focused(*m), V{"chart"});

    // Space presses the focused button.
    airplot::focus_only(*m, &m->stop_button);
    EXPECT_TRUE(dispatch_key(*m, XK_space, " "));
    EXPECT_EQ(m.out.take(),
              "airplot: stopped (not sampling) after 10 sample(s) on wlan0 (-51 dBm)\n");
    EXPECT_EQ(m->status.text, airplot::stopped_status_text);

    // Escape leaves the entry: typing then goes nowhere.
    airplot::focus_only(*m, &m->entry);
    EXPECT_TRUE(dispatch_key(*m, XK_Escape, ""));
    EXPECT_EQ(focused(*m), V{});
    EXPECT_FALSE(dispatch_key(*m, XK_a, "a"));
    EXPECT_EQ(m->entry.text, "");
    EXPECT_FALSE(dispatch_key(*m, XK_Escape, ""));  // nothing left to clear

    // Shift+Tab with nothing focused starts at the end.
    EXPECT_TRUE(dispatch_key(*m, XK_ISO_Left_Tab, ""));
    EXPECT_EQ(focused(*m), V{"list"});
}

// In the Networks view Tab goes through the buttons, the entry, "Scan now" and the table, never
// the hidden chart and list; a view switch gives the focus to the view's first widget.
TEST(FocusByView, TabGoesThroughWhatTheShownViewShows) {
    ExampleMonitor m;
    using V = std::vector<std::string>;
    EXPECT_TRUE(dispatch_key(*m, XK_n, "n"));
    ASSERT_TRUE(m->networks.shown);
    EXPECT_EQ(focused(*m), V{"scan now"});
    const V forwards[] = {{"table"},    {"rescan"}, {"stop"},     {"example"},
                          {"networks"}, {"entry"},  {"scan now"}, {"table"}};
    for (const V& expected : forwards) {
        EXPECT_TRUE(dispatch_key(*m, XK_Tab, "\t"));
        EXPECT_EQ(focused(*m), expected);
    }
    // Six Tabs and "+" left the hidden chart's zoom alone.
    m->chart.view_span = 0.0;
    for (int i = 0; i < 6; ++i) dispatch_key(*m, XK_Tab, "\t");
    dispatch_key(*m, XK_plus, "+");
    EXPECT_EQ(m->chart.view_span, 0.0);
    EXPECT_FALSE(m->chart.focused);

    // Back to the readings: the chart has the focus; the toggle's click does the same.
    airplot::focus_only(*m, &m->networks.table);
    EXPECT_TRUE(dispatch_key(*m, XK_n, "n"));
    EXPECT_FALSE(m->networks.shown);
    EXPECT_EQ(focused(*m), V{"chart"});
    const Point toggle = centre(kLayout.networks());
    dispatch_button_press(*m, toggle.x, toggle.y, 1);
    dispatch_button_release(*m, toggle.x, toggle.y, 1);
    EXPECT_TRUE(m->networks.shown);
    EXPECT_EQ(focused(*m), V{"scan now"});
    EXPECT_EQ(m->networks.toggle_button.text, "Readings");
}

// A key reaches only a widget that is shown: a focused widget of the hidden view, or one the
// window has no room for, takes none; the view's own keys still work without the button row.
TEST(FocusByView, KeysActOnlyOnWhatIsShown) {
    struct Case {
        const char* what;
        KeySym key;
        const char* typed;
    };
    const Case cases[] = {
        {"the chart's zoom", XK_plus, "+"},
        {"the list's selection", XK_Down, ""},
        {"a button's Return", XK_Return, "\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExampleMonitor m;
        dispatch_key(*m, XK_n, "n");  // the chart and the list hidden
        airplot::focus_only(*m, nullptr);
        for (tilekit::Widget* w :
             std::initializer_list<tilekit::Widget*>{&m->chart, &m->list, &m->rescan_button})
            w->focused = true;
        m->rescan_button.visible = false;  // as a button the window has no room for
        m->chart.view_span = 0.0;
        EXPECT_FALSE(dispatch_key(*m, c.key, c.typed));
        EXPECT_EQ(m->chart.view_span, 0.0);
        EXPECT_EQ(m->list.selected, tilekit::no_selection);
    }

    // A window too small for the list, the button row and the entry: they lose the focus
    // and are skipped; the chart alone takes the Tab, and "n" still shows the Networks view.
    ExampleMonitor m;
    airplot::focus_only(*m, &m->entry);
    airplot::apply_layout(*m, airplot::monitor_layout(400, 200, 1.0));
    EXPECT_FALSE(m->entry.visible);
    EXPECT_FALSE(m->list.visible);
    EXPECT_EQ(focused(*m), std::vector<std::string>{});
    EXPECT_FALSE(dispatch_key(*m, XK_a, "a"));
    EXPECT_EQ(m->entry.text, "");
    EXPECT_TRUE(dispatch_key(*m, XK_Tab, "\t"));
    EXPECT_EQ(focused(*m), std::vector<std::string>{"chart"});
    EXPECT_TRUE(dispatch_key(*m, XK_Tab, "\t"));
    EXPECT_EQ(focused(*m), std::vector<std::string>{"chart"});
    EXPECT_TRUE(dispatch_key(*m, XK_n, "n"));
    EXPECT_TRUE(m->networks.shown);
    EXPECT_TRUE(m->networks.chart.visible);
    EXPECT_FALSE(m->networks.table.visible);  // it goes with the list
    // Back at a size with room for all, everything is shown again.
    airplot::apply_layout(*m, kLayout);
    EXPECT_TRUE(m->entry.visible);
    EXPECT_TRUE(m->networks.table.visible);
    EXPECT_FALSE(m->list.visible);  // the Networks view is still shown
}

TEST(KeyDispatch, CtrlQIsTheQuitKey) {
    EXPECT_TRUE(airplot::is_quit_key(XK_q, ControlMask));
    EXPECT_TRUE(airplot::is_quit_key(XK_Q, ControlMask | ShiftMask));
    EXPECT_FALSE(airplot::is_quit_key(XK_q, 0));
    EXPECT_FALSE(airplot::is_quit_key(XK_w, ControlMask));
}

TEST(KeyDispatch, ChartKeysOnlyWhileItIsFocused) {
    struct Case {
        const char* what;
        KeySym key;
        bool changed;
        double start, span;  // from start 1, span 8 of ten points
    };
    const Case cases[] = {
        {"+ zooms in", XK_plus, true, 1.8, 6.4},
        {"= zooms in", XK_equal, true, 1.8, 6.4},
        {"- zooms out", XK_minus, true, 0.0, 10.0},
        // Back to all points, following the data (a span of 0).
        {"r resets", XK_r, true, 0.0, 0.0},
        {"R resets", XK_R, true, 0.0, 0.0},
        {"0 resets", XK_0, true, 0.0, 0.0},
        {"Home resets", XK_Home, true, 0.0, 0.0},
        {"Left pans back", XK_Left, true, 0.2, 8.0},
        {"Right pans on", XK_Right, true, 1.8, 8.0},
        {"another key goes on", XK_x, false, 1.0, 8.0},
        {"Page Down goes on", XK_Page_Down, false, 1.0, 8.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExampleMonitor m;
        dispatch_button_press(*m, kChart.x, kChart.y, 1);
        dispatch_button_release(*m, kChart.x, kChart.y, 1);
        m->chart.view_start = 1.0;
        m->chart.view_span = 8.0;
        EXPECT_EQ(dispatch_key(*m, c.key, ""), c.changed);
        EXPECT_NEAR(m->chart.view_start, c.start, 1e-9);
        EXPECT_NEAR(m->chart.view_span, c.span, 1e-9);
    }

    // Not focused, or focused but disabled: the chart's keys do nothing.
    for (bool focus : {false, true}) {
        ExampleMonitor m;
        m->chart.focused = focus;
        m->chart.enabled = !focus;
        m->chart.view_start = 1.0;
        m->chart.view_span = 8.0;
        for (KeySym key : {XK_plus, XK_minus, XK_r, XK_Home, XK_Left, XK_Right})
            EXPECT_FALSE(dispatch_key(*m, key, "")) << key;
        EXPECT_EQ(m->chart.view_start, 1.0);
        EXPECT_EQ(m->chart.view_span, 8.0);
    }
}

TEST(KeyDispatch, ListKeysWhileItIsFocused) {
    ExampleMonitor m;
    dispatch_button_press(*m, kListRow1.x, kListRow1.y, 1);
    ASSERT_EQ(m->list.selected, 1);
    struct Step {
        KeySym key;
        bool changed;
        int selected;
    };
    // Ten rows all shown: Page Up and Page Down have nowhere to scroll but are the list's.
    const Step steps[] = {
        {XK_Down, true, 2}, {XK_Right, true, 3}, {XK_Page_Down, true, 3}, {XK_Page_Up, true, 3},
        {XK_Up, true, 2},   {XK_Left, true, 1},  {XK_End, true, 9},       {XK_Return, false, 9},
        {XK_Home, true, 0}, {XK_Up, true, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        EXPECT_EQ(dispatch_key(*m, s.key, ""), s.changed);
        EXPECT_EQ(m->list.selected, s.selected);
    }

    // Once the chart is clicked, the list has no focus and no keys.
    dispatch_button_press(*m, kChart.x, kChart.y, 1);
    dispatch_button_release(*m, kChart.x, kChart.y, 1);
    EXPECT_TRUE(dispatch_key(*m, XK_Right, ""));
    EXPECT_EQ(m->list.selected, 0);
    EXPECT_FALSE(dispatch_key(*m, XK_Down, ""));
    EXPECT_EQ(m->list.selected, 0);
}

TEST(KeyDispatch, NothingFocusedTakesNothing) {
    ExampleMonitor m;
    for (KeySym key : {XK_Return, XK_space, XK_plus, XK_Left, XK_Down, XK_a})
        EXPECT_FALSE(dispatch_key(*m, key, "")) << key;
    EXPECT_EQ(m.out.take(), "");
}

TEST(PointerMotion, AlwaysRepaintsAndGoesToTheEntryWhileItDragSelects) {
    ExampleMonitor m;
    // Anywhere, even outside the chart, the chart sees the pointer.
    for (Point p : {kChart, kNowhere, kEntry}) {
        EXPECT_TRUE(dispatch_event(*m, motion_event(p)));
        EXPECT_TRUE(m->chart.hover);
        EXPECT_EQ(m->chart.hover_x, p.x);
        EXPECT_EQ(m->chart.hover_y, p.y);
    }

    m->entry.set_text("abcdefgh");
    ASSERT_TRUE(dispatch_button_press(*m, m->entry.left + 4, kEntry.y, 1));
    const int anchor = m->entry.anchor;
    EXPECT_TRUE(dispatch_motion(*m, m->entry.left + 200, kChart.y));
    EXPECT_EQ(m->entry.anchor, anchor);
    EXPECT_EQ(m->entry.cursor, 8);          // dragged past the end of the text
    EXPECT_EQ(m->chart.hover_x, kEntry.x);  // the chart did not see this one

    // A chart drag moves the view.
    dispatch_button_release(*m, kNowhere.x, kNowhere.y, 1);
    m->chart.view_span = 5.0;
    dispatch_button_press(*m, kChart.x, kChart.y, 1);
    EXPECT_TRUE(dispatch_motion(*m, kChart.x - 200, kChart.y));
    EXPECT_GT(m->chart.view_start, 0.0);
}

TEST(DispatchEvent, OtherEventTypesAreDropped) {
    LiveMonitor m;
    m->chart.focused = true;
    for (int type : {ClientMessage, ConfigureNotify, MapNotify, UnmapNotify, ReparentNotify, Expose,
                     GraphicsExpose, NoExpose, KeyRelease, EnterNotify, FocusIn, PropertyNotify}) {
        SCOPED_TRACE(type);
        XEvent event{};
        event.type = type;
        // Coordinates and a button as a press on Rescan would carry them.
        event.xbutton.x = kRescan.x;
        event.xbutton.y = kRescan.y;
        event.xbutton.button = 1;
        EXPECT_FALSE(dispatch_event(*m, event));
        EXPECT_FALSE(m->chart.hover);
        EXPECT_EQ(pressed(*m), std::vector<std::string>{});
    }
    EXPECT_EQ(m.out.take(), "");
}

}  // namespace

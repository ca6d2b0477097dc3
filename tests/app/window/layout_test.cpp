// SPDX-License-Identifier: MIT
// The window's layout as a function of its size and density: its classic places, what it drops
// in which order, and, over a table of sizes and scales, that no two widgets overlap and every
// text fits its rectangle in the font the window loads.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "app/window/app_window.h"
#include "app/window/layout.h"
#include "app/window/screen_density.h"
#include "tests/support/xvfb.h"
#include "toolkit/render/caches.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/style.h"
#include "toolkit/render/theme.h"
#include "toolkit/widgets/entry.h"
#include "toolkit/widgets/graph.h"
#include "toolkit/widgets/list_view.h"

namespace {

using airplot::LayoutRect;
using airplot::monitor_layout;
using airplot::MonitorLayout;

constexpr airplot::LayoutFeatures kPlan{.plan_button = true};
constexpr airplot::LayoutFeatures kPing{.ping_panel = true};

// The default window keeps the places it always had; the Networks toggle is the row's fourth
// button, in front of the entry.
TEST(MonitorLayoutTable, TheDefaultWindowsClassicPlaces) {
    const MonitorLayout layout = monitor_layout(960, 680, 1.0);
    struct Place {
        const char* what;
        LayoutRect rect, expected;
    };
    const Place places[] = {
        {"title", layout.title, {20, 12, 920, 30}},
        {"status", layout.status, {20, 44, 920, 30}},
        {"chart", layout.chart, {20, 86, 920, 216}},
        {"list", layout.list, {20, 330, 920, 220}},
        {"rescan", layout.rescan(), {20, 578, 120, 34}},
        {"stop", layout.stop(), {168, 578, 120, 34}},
        {"example", layout.example(), {316, 578, 180, 34}},
        {"networks", layout.networks(), {524, 578, 120, 34}},
        {"entry", layout.entry, {672, 580, 268, 32}},
        {"summary", layout.summary, {20, 626, 920, 30}},
        {"networks chart", layout.networks_chart, {20, 86, 920, 216}},
        {"networks table", layout.networks_table, {20, 330, 772, 220}},
        {"scan now", layout.scan_button, {820, 330, 120, 34}},
        {"networks note", layout.networks_note, {20, 304, 920, 24}},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(p.rect, p.expected);
    }
    // Without a floor plan the row has no "Plan" button, and there is no Plan view.
    EXPECT_TRUE(layout.plan().empty());
    EXPECT_TRUE(layout.plan_map.empty());
    EXPECT_EQ(layout.column_widths, (std::array<int, 6>{84, 104, 110, 124, 84, 410}));
    EXPECT_EQ(layout.bar_marks, 20);
    EXPECT_EQ(layout.list_header_height, 20);
    EXPECT_EQ(layout.list_row_height, 18);
    EXPECT_EQ(layout.chart_min_left_margin, 64);
    EXPECT_EQ(layout.chart_bottom_margin, 28);
    // The legend's one row above the plot.
    EXPECT_EQ(layout.chart_legend, (LayoutRect{28, 90, 904, 16}));
    EXPECT_EQ(layout.chart_top_margin, 24);
    EXPECT_EQ(std::accumulate(layout.network_column_widths.begin(),
                              layout.network_column_widths.end(), 0),
              772 - 4);

    const std::vector<XRectangle> bands = airplot::clear_bands(layout);
    const XRectangle expected[] = {{20, 44, 920, 30}, {672, 578, 268, 34}, {20, 626, 920, 30}};
    ASSERT_EQ(bands.size(), 3u);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bands[i].x, expected[i].x);
        EXPECT_EQ(bands[i].y, expected[i].y);
        EXPECT_EQ(bands[i].width, expected[i].width);
        EXPECT_EQ(bands[i].height, expected[i].height);
    }
}

// With a floor plan the row makes room for "Plan": the buttons give a little of their width
// and the entry keeps its own; the Plan view's map takes the chart's and the list's places and
// the gap between them, its note the last line of them.
TEST(MonitorLayoutTable, WithAPlanTheRowMakesRoomAndTheMapTakesTheView) {
    const MonitorLayout layout = monitor_layout(960, 680, 1.0, kPlan);
    const airplot::TextBudget text = airplot::text_budget(1.0);
    const int entry_width =
        static_cast<int>(std::strlen(airplot::entry_placeholder_text)) * text.char_width +
        2 * text.padding;
    EXPECT_GE(layout.entry.width, entry_width);
    EXPECT_LT(layout.entry.width, entry_width + 10);
    EXPECT_EQ(layout.entry.right(), 940);
    for (int i = 0; i < airplot::monitor_button_count; ++i) {
        SCOPED_TRACE(airplot::monitor_buttons[i].text);
        EXPECT_FALSE(layout.buttons[i].empty());
        EXPECT_LE(layout.buttons[i].width, airplot::monitor_buttons[i].width);
        EXPECT_GE(layout.buttons[i].width, airplot::monitor_buttons[i].width - 5);
        if (i > 0) {
            EXPECT_GT(layout.buttons[i].x, layout.buttons[i - 1].right());
        }
    }
    EXPECT_LT(layout.plan().right(), layout.entry.x);
    EXPECT_EQ(layout.plan_map, (LayoutRect{20, 86, 920, 438}));
    EXPECT_EQ(layout.plan_note, (LayoutRect{20, 526, 920, 24}));
    // Everything else stays where it was.
    const MonitorLayout classic = monitor_layout(960, 680, 1.0);
    EXPECT_EQ(layout.chart, classic.chart);
    EXPECT_EQ(layout.list, classic.list);
    EXPECT_EQ(layout.summary, classic.summary);
    // Without the list the map is the chart's, and without room for the note it has all.
    const MonitorLayout low = monitor_layout(960, 340, 1.0, kPlan);
    EXPECT_TRUE(low.list.empty());
    EXPECT_EQ(low.plan_map.y, low.chart.y);
    EXPECT_EQ(low.plan_note.bottom(), low.chart.bottom());
    const MonitorLayout tiny = monitor_layout(200, 150, 1.0, kPlan);
    EXPECT_EQ(tiny.plan_map, tiny.chart);
    EXPECT_TRUE(tiny.plan_note.empty());
    // The row then needs more than the list: the manual's "from 559 x 404".
    EXPECT_EQ(airplot::whole_layout_size(1.0, kPlan).width, 559);
    EXPECT_EQ(airplot::whole_layout_size(1.0, kPlan).height, 404);
    EXPECT_TRUE(monitor_layout(558, 680, 1.0, kPlan).entry.empty());
}

// With --ping the ping panel takes the lower part of the chart's place, on the chart's x and
// width, and the two take a larger share from the list; the Networks view's chart covers both.
TEST(MonitorLayoutTable, ThePingPanelUnderTheChart) {
    const MonitorLayout layout = monitor_layout(960, 680, 1.0, kPing);
    EXPECT_EQ(layout.chart, (LayoutRect{20, 86, 920, 172}));
    EXPECT_EQ(layout.ping_panel, (LayoutRect{20, 264, 920, 79}));
    EXPECT_EQ(layout.ping_legend, (LayoutRect{28, 268, 904, 16}));
    EXPECT_EQ(layout.ping_top_margin, 32);
    EXPECT_EQ(layout.ping_bottom_margin, 10);
    EXPECT_EQ(layout.list, (LayoutRect{20, 371, 920, 179}));
    EXPECT_EQ(layout.networks_chart, (LayoutRect{20, 86, 920, 257}));
    EXPECT_EQ(layout.networks_note, (LayoutRect{20, 345, 920, 24}));
    EXPECT_EQ(layout.networks_table.y, layout.list.y);
    // The rows around the chart's place keep theirs.
    const MonitorLayout without = monitor_layout(960, 680, 1.0);
    EXPECT_TRUE(without.ping_panel.empty());
    EXPECT_EQ(layout.summary, without.summary);
    EXPECT_EQ(layout.entry, without.entry);
    EXPECT_EQ(layout.list.bottom(), without.list.bottom());
}

struct Shown {
    bool title, list, controls, summary;
    friend bool operator==(const Shown&, const Shown&) = default;
};

Shown shown(const MonitorLayout& l) {
    return {!l.title.empty(), !l.list.empty(), !l.entry.empty() && !l.rescan().empty(),
            !l.summary.empty()};
}

// As the window gets lower, the list goes first, then the button row with the entry, then the
// summary line, then the link line; the chart and the status line stay.
TEST(MonitorLayoutTable, LowerWindowsDropTheRowsInTheirOrder) {
    const airplot::WindowSize whole = airplot::whole_layout_size(1.0);
    EXPECT_EQ(whole.height, 404);
    struct Case {
        int height;
        Shown shown;
    };
    const Case cases[] = {
        {680, {true, true, true, true}},
        {whole.height, {true, true, true, true}},
        {whole.height - 1, {true, false, true, true}},
        {298, {true, false, true, true}},
        {297, {true, false, false, true}},
        {250, {true, false, false, true}},
        {249, {true, false, false, false}},
        {180, {true, false, false, false}},
        {179, {false, false, false, false}},
        {150, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const MonitorLayout layout = monitor_layout(960, c.height, 1.0);
        EXPECT_EQ(shown(layout), c.shown);
        EXPECT_FALSE(layout.chart.empty());
        EXPECT_FALSE(layout.status.empty());
        // What goes with the list: the Networks view's table and its button.
        EXPECT_EQ(layout.networks_table.empty(), layout.list.empty());
        EXPECT_EQ(layout.scan_button.empty(), layout.list.empty());
        if (layout.list.empty()) {
            EXPECT_EQ(layout.column_widths, (std::array<int, 6>{}));
        }
    }
    // With the ping panel, it goes first: before the list.
    const airplot::WindowSize with_panel = airplot::whole_layout_size(1.0, kPing);
    EXPECT_EQ(with_panel.height, whole.height + 6 + 66);
    EXPECT_EQ(with_panel.width, whole.width);
    struct Panel {
        int height;
        bool panel, list;
    };
    for (const Panel& c :
         {Panel{680, true, true}, Panel{with_panel.height, true, true},
          Panel{with_panel.height - 1, false, true}, Panel{whole.height, false, true},
          Panel{whole.height - 1, false, false}, Panel{150, false, false}}) {
        SCOPED_TRACE(c.height);
        const MonitorLayout layout = monitor_layout(960, c.height, 1.0, kPing);
        EXPECT_EQ(!layout.ping_panel.empty(), c.panel);
        EXPECT_EQ(!layout.list.empty(), c.list);
        EXPECT_EQ(layout.ping_legend.empty(), layout.ping_panel.empty());
    }
    const MonitorLayout tight = monitor_layout(960, with_panel.height, 1.0, kPing);
    EXPECT_EQ(tight.chart.height, 82) << "the chart's least height";
    EXPECT_EQ(tight.ping_panel.height, 66);
    // The rows below the chart stay anchored to the bottom; the chart takes what the list left.
    const MonitorLayout without_list = monitor_layout(960, 400, 1.0);
    EXPECT_EQ(without_list.summary.bottom(), 400 - 24);
    EXPECT_EQ(without_list.chart.bottom(), without_list.rescan().y - 28);
    const MonitorLayout chart_only = monitor_layout(200, 150, 1.0);
    EXPECT_EQ(chart_only.status, (LayoutRect{20, 12, 160, 30}));
    EXPECT_EQ(chart_only.chart, (LayoutRect{20, 54, 160, 84}));
    EXPECT_TRUE(chart_only.networks_note.empty());
}

// Narrower: the buttons shrink towards their captions while the entry keeps its width, then
// the row goes; the list's bar shrinks, then its text columns go (the time, the link, the
// number, the word, the level), the bar last.
TEST(MonitorLayoutTable, NarrowerWindowsShrinkThenDrop) {
    const airplot::TextBudget text = airplot::text_budget(1.0);
    const int entry_width =
        static_cast<int>(std::strlen(airplot::entry_placeholder_text)) * text.char_width +
        2 * text.padding;
    struct Case {
        int width;
        bool controls;
        std::vector<bool> columns;  // SAMPLE, TIME, LEVEL, QUALITY, LINK%, BAR
        int bar_marks;
    };
    const Case cases[] = {
        {960, true, {true, true, true, true, true, true}, 20},
        {640, true, {true, true, true, true, true, true}, 20},
        {600, true, {true, true, true, true, true, true}, 16},
        {500, true, {true, false, true, true, true, true}, 15},
        {420, false, {true, false, true, true, false, true}, 12},
        {300, false, {false, false, true, true, false, true}, 6},
        {200, false, {false, false, true, false, false, true}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const MonitorLayout layout = monitor_layout(c.width, 2000, 1.0);
        EXPECT_EQ(!layout.entry.empty(), c.controls);
        if (c.controls) {
            EXPECT_GE(layout.entry.width, entry_width);
            EXPECT_EQ(layout.entry.right(), c.width - 20);
        }
        std::vector<bool> columns;
        for (int width : layout.column_widths) columns.push_back(width > 0);
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(layout.bar_marks, c.bar_marks);
        EXPECT_EQ(std::accumulate(layout.column_widths.begin(), layout.column_widths.end(), 0),
                  layout.list.width - 4);
    }
}

TEST(MonitorLayoutTable, FittedColumnsGiveWayInTheirOrder) {
    const std::vector<airplot::ColumnSpec> columns = {{"A", 2, 40}, {"FLEX", 4, 0}, {"B", 3, 50}};
    // At scale 1 a fitted column is 7 pixels a character and 28 of padding.
    struct Case {
        int inner;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {300, {42, 208, 50}},  // classic where the flexible one has its full 100
        {150, {42, 59, 49}},   // fitted, the flexible one between its least 50 and full 100
        {141, {42, 50, 49}},  {140, {0, 91, 49}},  // "A" goes first
        {99, {0, 50, 49}},    {98, {0, 98, 0}},    // then "B"; the flexible one alone
        {49, {0, 0, 0}},                           // and last
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inner);
        EXPECT_EQ(airplot::fit_columns(columns, 1, 100, 50, {0, 2}, c.inner, 1.0), c.widths);
    }
}

TEST(MonitorLayoutTable, DensityDoublesEveryMeasure) {
    const MonitorLayout one = monitor_layout(960, 680, 1.0);
    const MonitorLayout two = monitor_layout(1920, 1360, 2.0);
    const LayoutRect MonitorLayout::*rects[] = {
        &MonitorLayout::title,       &MonitorLayout::status,       &MonitorLayout::chart,
        &MonitorLayout::list,        &MonitorLayout::entry,        &MonitorLayout::summary,
        &MonitorLayout::scan_button, &MonitorLayout::networks_note};
    for (const auto rect : rects) {
        const LayoutRect& a = one.*rect;
        const LayoutRect& b = two.*rect;
        EXPECT_EQ(b, (LayoutRect{2 * a.x, 2 * a.y, 2 * a.width, 2 * a.height}));
    }
    EXPECT_EQ(two.list_row_height, 36);
    EXPECT_EQ(two.chart_label_pitch, 32);
}

TEST(ScreenDensity, DotsPerInchFromTheResourceOrTheScreen) {
    struct Case {
        const char* what;
        const char* xft_dpi;
        int pixels, millimetres;
        double dpi;
    };
    const Case cases[] = {
        {"Xft.dpi", "192", 1280, 338, 192.0},
        {"Xft.dpi with a fraction", "144.5", 1280, 338, 144.5},
        {"no resource: the screen", nullptr, 1920, 254, 192.0},
        {"a resource that is no number", "big", 1280, 338, 1280 * 25.4 / 338},
        {"zero", "0", 960, 254, 96.0},
        {"no size", nullptr, 1280, 0, 96.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(airplot::screen_dpi(c.xft_dpi, c.pixels, c.millimetres), c.dpi, 1e-9);
    }
    struct Scale {
        double dpi, scale;
    };
    for (const Scale& s : {Scale{72, 1.0}, Scale{96, 1.0}, Scale{100, 1.0}, Scale{120, 1.25},
                           Scale{144, 1.5}, Scale{192, 2.0}, Scale{288, 3.0}}) {
        SCOPED_TRACE(s.dpi);
        EXPECT_EQ(airplot::density_scale(s.dpi), s.scale);
    }
    EXPECT_EQ(airplot::density_scale(std::nan("")), 1.0);
}

TEST(ScreenDensity, TheFontForTheDensity) {
    const std::vector<int> listed = airplot::font_pixel_sizes(
        {"-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1",
         "-misc-fixed-medium-r-normal--20-200-75-75-c-100-iso8859-1",
         "-misc-fixed-medium-r-normal--24-230-75-75-c-120-iso10646-1",
         "-misc-fixed-medium-r-normal--13-120-75-75-c-80-iso8859-1", "fixed"});
    EXPECT_EQ(listed, (std::vector<int>{13, 20, 24}));
    EXPECT_EQ(airplot::nearest_font_size(listed, 26), 24);
    EXPECT_EQ(airplot::nearest_font_size(listed, 22), 20);
    EXPECT_EQ(airplot::nearest_font_size(listed, 8), 13);
    EXPECT_EQ(airplot::nearest_font_size({}, 26), 26);

    const std::vector<std::string> classic = {"-misc-fixed-medium-r-normal--13-*", "fixed",
                                              "helvetica"};
    EXPECT_EQ(airplot::font_names_for_scale(1.0, listed), classic);
    std::vector<std::string> doubled = {"-misc-fixed-medium-r-normal--24-*"};
    doubled.insert(doubled.end(), classic.begin(), classic.end());
    EXPECT_EQ(airplot::font_names_for_scale(2.0, listed), doubled);
}

// --- The table of sizes and scales, measured with the fonts the window loads. ---

namespace ts = testing_support;

bool overlap(const LayoutRect& a, const LayoutRect& b) {
    return !a.empty() && !b.empty() && a.x < b.right() && b.x < a.right() && a.y < b.bottom() &&
           b.y < a.bottom();
}

using Named = std::vector<std::pair<std::string, LayoutRect>>;

// What shows together: the rows around the view, and the view's own widgets.
Named common(const MonitorLayout& l) {
    Named rects = {
        {"title", l.title}, {"status", l.status}, {"entry", l.entry}, {"summary", l.summary}};
    for (int i = 0; i < airplot::monitor_button_count; ++i)
        rects.push_back({airplot::monitor_buttons[i].text, l.buttons[i]});
    return rects;
}

Named readings_view(const MonitorLayout& l) {
    Named rects = common(l);
    rects.push_back({"chart", l.chart});
    rects.push_back({"ping panel", l.ping_panel});
    rects.push_back({"list", l.list});
    return rects;
}

Named networks_view(const MonitorLayout& l) {
    Named rects = common(l);
    rects.push_back({"networks chart", l.networks_chart});
    rects.push_back({"networks table", l.networks_table});
    rects.push_back({"scan now", l.scan_button});
    rects.push_back({"networks note", l.networks_note});
    return rects;
}

Named plan_view(const MonitorLayout& l) {
    Named rects = common(l);
    rects.push_back({"plan map", l.plan_map});
    rects.push_back({"plan note", l.plan_note});
    return rects;
}

void expect_apart_and_inside(const Named& rects, int width, int height) {
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const auto& [name, r] = rects[i];
        if (r.empty()) continue;
        SCOPED_TRACE(name);
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.right(), width);
        EXPECT_LE(r.bottom(), height);
        for (std::size_t j = i + 1; j < rects.size(); ++j)
            EXPECT_FALSE(overlap(r, rects[j].second)) << "overlaps " << rects[j].first;
    }
}

// The font the window loads at a scale.
struct Font {
    XFontStruct* font = nullptr;

    Font(Display* display, double scale) : font(airplot::load_window_font(display, scale)) {}
    int width(const std::string& text) const {
        return XTextWidth(font, text.data(), static_cast<int>(text.size()));
    }
    int height() const { return font->ascent + font->descent; }
};

// The ping panel on the chart's time axis: its legend's first entry in its band above the plot,
// the time labels in the chart's left margin, and the plot's edges half a label from the band
// and from the panel's foot.
void expect_ping_panel_texts_fit(const MonitorLayout& l, const Font& font) {
    const LayoutRect& p = l.ping_panel;
    EXPECT_EQ(p.x, l.chart.x);
    EXPECT_EQ(p.width, l.chart.width);
    EXPECT_GE(p.y, l.chart.bottom());
    const LayoutRect& band = l.ping_legend;
    EXPECT_GE(band.x, p.x);
    EXPECT_LE(band.right(), p.right());
    EXPECT_GE(band.y, p.y);
    EXPECT_LE(font.height(), band.height);
    const int gw_entry =
        tilekit::legend_entry_width(font.width("gw ms"), l.chart_legend_row_height);
    EXPECT_LE(gw_entry, band.width) << "the gateway's entry has no room";
    const int half_label = (font.height() + 1) / 2;
    const int plot_top = p.y + l.ping_top_margin;
    EXPECT_LE(band.bottom(), plot_top - half_label);
    EXPECT_LE(half_label, l.ping_bottom_margin);
    EXPECT_GE(p.height - l.ping_top_margin - l.ping_bottom_margin, 24) << "the least plot";
    for (const char* label : {"0.01", "10000"})
        EXPECT_LE(font.width(label) + 6, l.chart_min_left_margin) << label;
}

// Every text the window shows in a rectangle of the layout, whole, with the padding the
// rounded faces keep (the widest the window uses).
void expect_texts_fit(const MonitorLayout& l, const Font& font) {
    tilekit::Style style;
    style.font = font.font;
    const tilekit::CellInset inset = tilekit::ListView::cell_inset(style);
    tilekit::StyleSet styles;
    const tilekit::Entry entry(nullptr, 0, 0, nullptr, styles, 0, 0, 1, 1);
    auto fits = [&](const std::string& what, const std::string& text, int width, int room) {
        EXPECT_LE(font.width(text), width - room) << what << " \"" << text << "\"";
    };
    for (const LayoutRect& line : {l.title, l.status, l.summary}) {
        if (!line.empty()) {
            EXPECT_LE(font.height(), line.height);
        }
    }
    for (int i = 0; i < airplot::monitor_button_count; ++i) {
        const LayoutRect& r = l.buttons[i];
        if (r.empty()) continue;
        fits("button", airplot::monitor_buttons[i].widest, r.width,
             2 * tilekit::least_text_padding);
        fits("button", airplot::monitor_buttons[i].text, r.width, 2 * tilekit::least_text_padding);
        EXPECT_LE(font.height(), r.height);
    }
    if (!l.entry.empty())
        fits("entry", airplot::entry_placeholder_text, l.entry.width, 2 * entry.inner_inset());
    if (!l.scan_button.empty())
        fits("scan now", airplot::scan_button_caption, l.scan_button.width,
             2 * tilekit::least_text_padding);
    if (!l.list.empty()) {
        EXPECT_LE(font.height(), l.list_row_height);
        EXPECT_LE(font.height(), l.list_header_height);
        // The titles, and the widest cells of the columns shown.
        const char* widest_cells[] = {"1234567", "12345.0", "-100", "excellent", "100%"};
        for (std::size_t i = 0; i < airplot::list_columns.size(); ++i) {
            const int width = l.column_widths[i];
            if (width == 0) continue;
            const int room = inset.left + inset.right;
            fits("list title", airplot::list_columns[i].title, width, room);
            if (i < airplot::bar_column) fits("list cell", widest_cells[i], width, room);
        }
        fits("bar", std::string(static_cast<std::size_t>(l.bar_marks), '#'),
             l.column_widths[airplot::bar_column], inset.left + inset.right);
    }
    if (!l.networks_table.empty()) {
        const char* widest_cells[] = {
            "* home net..", "02:00:00:00:01:00", "5955", "233", "2.4", "160", "-100",
            "120.5s",       "WPA3-Enterprise"};
        for (std::size_t i = 0; i < airplot::network_columns.size(); ++i) {
            const int width = l.network_column_widths[i];
            if (width == 0) continue;
            fits("network title", airplot::network_columns[i].title, width,
                 inset.left + inset.right);
            fits("network cell", widest_cells[i], width, inset.left + inset.right);
        }
    }
    if (!l.networks_note.empty()) {
        EXPECT_LE(font.height(), l.networks_note.height);
    }
    if (!l.plan_note.empty()) {
        EXPECT_LE(font.height(), l.plan_note.height);
    }

    // The legend's entries that its band holds, each in its band, the band above the plot.
    const LayoutRect& band = l.chart_legend;
    EXPECT_LE(font.height(), l.chart_legend_row_height);
    EXPECT_LE(font.height(), l.chart_label_pitch);
    EXPECT_GE(band.x, l.chart.x);
    EXPECT_LE(band.right(), l.chart.right());
    EXPECT_LE(band.bottom(), l.chart.y + l.chart_top_margin);
    const std::vector<std::string> entries = {"dBm -100", "excellent -50", "fair/weak -70"};
    std::vector<int> widths;
    for (const std::string& e : entries)
        widths.push_back(tilekit::legend_entry_width(font.width(e), l.chart_legend_row_height));
    const std::vector<tilekit::LegendPlace> places = tilekit::legend_flow(
        widths, band.width, band.height / l.chart_legend_row_height, l.chart_legend_row_height);
    EXPECT_GE(places[0].row, 0) << "the level's entry has no room";
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (places[i].row >= 0) {
            EXPECT_LE(places[i].x + widths[i], band.width) << entries[i];
        }
    }
    // The axis labels under the plot, in the bottom margin.
    EXPECT_LE(5 + font.font->ascent + font.font->descent, l.chart_bottom_margin);
    if (!l.ping_panel.empty()) expect_ping_panel_texts_fit(l, font);
}

TEST(MonitorLayoutTable, EverySizeAndScaleKeepsTheWidgetsApartAndTheirTextsWhole) {
    REQUIRE_XVFB(ts::shared_xvfb());
    Display* display = ts::open_display(ts::shared_xvfb());
    ASSERT_NE(display, nullptr);
    tilekit::apply_shape_style(tilekit::find_theme("nord"));  // the rounded faces' paddings
    for (double scale : {1.0, 1.5, 2.0}) {
        const Font font(display, scale);
        ASSERT_NE(font.font, nullptr);
        const airplot::WindowSize whole = airplot::whole_layout_size(scale);
        const airplot::WindowSize whole_planned = airplot::whole_layout_size(scale, kPlan);
        std::vector<int> widths = {whole.width, 3840},
                         heights = {whole.height, airplot::whole_layout_size(scale, kPing).height,
                                    2160};
        for (int w : {200, 280, 400, 560, 640, 800, 1024, 1366, 1920, 2560})
            widths.push_back(static_cast<int>(std::lround(w * scale)));
        for (int h : {150, 200, 300, 400, 480, 600, 768, 1080})
            heights.push_back(static_cast<int>(std::lround(h * scale)));
        for (int width : widths) {
            for (int height : heights) {
                if (width > 3840 || height > 2160) continue;
                SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " at " +
                             std::to_string(scale));
                for (bool ping : {false, true}) {
                    SCOPED_TRACE(ping ? "with the ping panel" : "without the ping panel");
                    const MonitorLayout layout =
                        monitor_layout(width, height, scale, {.ping_panel = ping});
                    EXPECT_FALSE(layout.chart.empty());
                    EXPECT_FALSE(layout.status.empty());
                    expect_apart_and_inside(readings_view(layout), width, height);
                    expect_apart_and_inside(networks_view(layout), width, height);
                    expect_texts_fit(layout, font);
                    // From the whole layout's size up nothing is dropped.
                    const airplot::WindowSize least =
                        airplot::whole_layout_size(scale, {.ping_panel = ping});
                    if (width >= least.width && height >= least.height) {
                        EXPECT_EQ(shown(layout), (Shown{true, true, true, true}));
                        EXPECT_EQ(layout.ping_panel.empty(), !ping);
                        EXPECT_FALSE(layout.networks_table.empty());
                        for (int column : layout.column_widths) EXPECT_GT(column, 0);
                    }
                }
                // With a floor plan: the row's "Plan" button and the Plan view.
                const MonitorLayout planned = monitor_layout(width, height, scale, kPlan);
                EXPECT_FALSE(planned.plan_map.empty());
                expect_apart_and_inside(plan_view(planned), width, height);
                expect_apart_and_inside(readings_view(planned), width, height);
                expect_texts_fit(planned, font);
                if (width >= whole_planned.width && height >= whole_planned.height) {
                    EXPECT_EQ(shown(planned), (Shown{true, true, true, true}));
                    EXPECT_FALSE(planned.plan().empty());
                    EXPECT_FALSE(planned.plan_note.empty());
                }
            }
        }
    }
    tilekit::reset_drawing_settings();
    XCloseDisplay(display);
}

}  // namespace

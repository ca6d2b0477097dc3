// SPDX-License-Identifier: MIT
// The monitor's sampling run without an X server: the live flag through start, ticks, rescan,
// stop and example data; what each leaves in the chart, the list and the two text lines; and
// the rows and messages printed on the way.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/core/signal_stats.h"
#include "app/window/controls.h"
#include "app/window/monitor_window.h"
#include "app/window/views.h"
#include "tests/app/window/monitor_test_support.h"

namespace {

using airplot::MonitorWindow;
using monitor_testing::MonitorFixture;
using tilekit::Rgb;
namespace ts = testing_support;

// Ends in a newline because it is compared with standard output. The status line shows the same
// sentence without the newline, which is why expect_example_data spells it out again and the
// Rescan test cuts the last character off.
const char* const kNoInterface =
    "airplot: no WiFi interface found (no rows in /proc/net/wireless)\n";
const char* const kDisappeared = "airplot: WiFi interface disappeared\n";

// The console rows of the ten example levels for wlan0 at link 55.
const char* const kExampleRows =
    "[0] wlan0     -45 dBm excellent link  78% |###############-----| ▆\n"
    "[1] wlan0     -52 dBm good      link  78% |############--------| ▆▆\n"
    "[2] wlan0     -48 dBm excellent link  78% |##############------| ▆▆▆\n"
    "[3] wlan0     -60 dBm good      link  78% |##########----------| ▆▆▆▄\n"
    "[4] wlan0     -55 dBm good      link  78% |###########---------| ▆▆▆▄▅\n"
    "[5] wlan0     -47 dBm excellent link  78% |##############------| ▆▆▆▄▅▆\n"
    "[6] wlan0     -50 dBm excellent link  78% |#############-------| ▆▆▆▄▅▆▆\n"
    "[7] wlan0     -58 dBm good      link  78% |##########----------| ▆▆▆▄▅▆▆▅\n"
    "[8] wlan0     -44 dBm excellent link  78% |###############-----| ▆▆▆▄▅▆▆▅▇\n"
    "[9] wlan0     -51 dBm good      link  78% |#############-------| ▆▆▆▄▅▆▆▅▇▆\n";

// These must stay in step with kExampleRows and with the summary in expect_example_data. The ten
// levels add up to -510, so the average is -51.0; the lowest is -60, the highest -44, and the last
// one, -51, is the level the summary and the stop message report.
const std::vector<int> kExampleLevels = {-45, -52, -48, -60, -55, -47, -50, -58, -44, -51};

// One stored entry as the tests describe it: a level and the link of its reading, or a gap.
struct Entry {
    std::optional<int> level;  // nullopt: a gap
    // Read for a reading only: expect_list writes "--" for the link of a gap, so an empty {}
    // describes a gap completely.
    int link = 0;
};

// Gives every level the same link, which suits the example data, where all ten readings share link
// 55. Runs whose link changes spell out their entries instead.
std::vector<Entry> readings(const std::vector<int>& levels, int link) {
    std::vector<Entry> entries;
    for (int level : levels) entries.push_back({level, link});
    return entries;
}

// Builds consecutive labels: first 488 and count 512 give "488" to "999". `first` must not be
// negative, because adding a size_t to a long may be computed unsigned and would then wrap instead
// of giving a negative label.
std::vector<std::string> number_labels(long first, std::size_t count) {
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < count; ++i) labels.push_back(std::to_string(first + i));
    return labels;
}

// The chart holds the stored entries (NaN for a gap) and, with at least one, the two
// reference lines of the same length, in the fixed range -95..-25 with all points in view,
// labelled with the entries' own sample numbers from `first`.
void expect_chart(const MonitorWindow& m, const std::vector<Entry>& entries, long first = 0) {
    const tilekit::Graph& chart = m.chart;
    // The assertion guards the indexing below: series[0] must exist, and at most two more series
    // may follow, one for each row of `references`. A failed ASSERT leaves this helper only; the
    // calling test carries on.
    ASSERT_EQ(chart.series.size(), entries.empty() ? 1u : 3u);
    const tilekit::Series& line = chart.series[0];
    EXPECT_EQ(line.name, "dBm");
    EXPECT_EQ(line.color, (Rgb{30, 120, 200}));
    // A shorter line would make the loop read past its end, so the sizes must agree before any
    // value is compared.
    ASSERT_EQ(line.values.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        if (entries[i].level) {
            EXPECT_EQ(line.values[i], *entries[i].level);
        } else {
            // NaN compares unequal to everything, itself included, so an equality check could
            // never confirm a gap.
            EXPECT_TRUE(std::isnan(line.values[i]));
        }
    }
    struct Reference {
        const char* name;
        Rgb color;
        double value;
    };
    const Reference references[] = {{"excellent", {30, 150, 60}, -50.0},
                                    {"fair/weak", {200, 90, 30}, -70.0}};
    // Series 0 is the line of readings, hence the start at 1 and the shift by one into
    // `references`. For an empty history the chart has a single series and the loop does nothing.
    for (std::size_t i = 1; i < chart.series.size(); ++i) {
        SCOPED_TRACE(references[i - 1].name);
        EXPECT_EQ(chart.series[i].name, references[i - 1].name);
        EXPECT_EQ(chart.series[i].color, references[i - 1].color);
        EXPECT_EQ(chart.series[i].values,
                  std::vector<double>(entries.size(), references[i - 1].value));
    }
    for (const tilekit::Series& series : chart.series) {
        EXPECT_EQ(series.kind, tilekit::SeriesKind::Line);
        EXPECT_TRUE(series.candles.empty());
    }
    // The range is checked as a constant, so this helper fits only runs whose levels all lie
    // within -95 to -25. A level such as -15 widens the axis and is tested separately under
    // LevelAxis.
    EXPECT_FALSE(chart.auto_range);
    EXPECT_EQ(chart.fixed_min, -95.0);
    EXPECT_EQ(chart.fixed_max, -25.0);
    // A chart the user has zoomed keeps its own view_start, 0.5 in one of the tick tests, so the
    // start is checked only while the chart follows the readings.
    if (chart.following()) {
        EXPECT_EQ(chart.view_start, 0.0);
    }
    EXPECT_EQ(chart.x_labels, number_labels(first, entries.size()));
}

// One list row per stored entry numbered from `first`, each reading with its own link; a
// following list shows the newest rows.
void expect_list(const MonitorWindow& m, const std::vector<Entry>& entries, long first = 0) {
    const tilekit::ListView& list = m.list;
    ASSERT_EQ(list.rows.size(), entries.size());
    // The top row is the row count less the rows that fit, and never below zero: with ten rows
    // visible, 30 entries give 20 and 4 entries give 0. Once the user has selected a row the list
    // no longer follows, and its position is the user's own.
    if (list.following) {
        EXPECT_EQ(list.top_row,
                  std::max(0, static_cast<int>(entries.size()) - list.visible_rows()));
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        const long number = first + static_cast<long>(i);
        // Readings are one second apart, so the time in seconds equals the sample number: sample
        // 488 is at "488.0". Gaps count as samples too, which keeps number and time together
        // through an outage.
        const std::string time = std::to_string(number) + ".0";
        std::vector<std::string> expected;
        // The condition asks whether a level is present, not whether it is nonzero, so a level of
        // 0 would still be treated as a reading.
        if (const std::optional<int> level = entries[i].level) {
            expected = {std::to_string(number),
                        time,
                        std::to_string(*level),
                        airplot::quality_word(*level),
                        std::to_string(airplot::link_percent(entries[i].link)) + "%",
                        airplot::bar_text(*level)};
        } else {
            expected = {std::to_string(number), time, "--", "none", "--", "--------------------"};
        }
        EXPECT_EQ(list.rows[i], expected);
    }
}

// Levels of the readings only. Gaps are left out, so the result can be shorter than the history:
// after a long outage and one reading at -40 it is just {-40}.
std::vector<int> stored(const MonitorFixture& m) {
    return airplot::stored_levels(m->run.state);
}

// The example data, its rows under wlan0 and labelled "example" in the window; the status says
// why it is shown (a missing interface by default).
void expect_example_data(const MonitorFixture& m,
                         const std::string& status =
                             "airplot: no WiFi interface found (no rows in /proc/net/wireless)") {
    // A reference into the window, so the checks below see the state as it is now. Nothing here
    // ticks or changes it, and the helper can follow any call that is meant to end in example
    // data.
    const airplot::RunState& state = m->run.state;
    EXPECT_FALSE(state.live);
    EXPECT_EQ(state.interface_name, "wlan0");
    EXPECT_EQ(state.link, 55);
    EXPECT_EQ(stored(m), kExampleLevels);
    EXPECT_EQ(state.sample_count, 10);
    EXPECT_EQ(m->status.text, status);
    EXPECT_EQ(m->chart.caption, "example data");
    EXPECT_EQ(
        m->summary.text,
        "example: -51 dBm (good), link 78% | min -60 / max -44 / avg -51.0 dBm | trend: flat");
    expect_chart(*m, readings(kExampleLevels, 55));
    expect_list(*m, readings(kExampleLevels, 55));
}

TEST(MonitorLayout, WidgetsInTheirPlacesWithTheirTexts) {
    MonitorFixture m;
    // Computed here independently of the fixture, so the comparison holds only while the fixture
    // builds its window at the same 960 by 680 and scale 1.0.
    const airplot::MonitorLayout layout = airplot::monitor_layout(960, 680, 1.0);
    // Holds the widget by reference and its expected rectangle by value. The table must therefore
    // not outlive the fixture `m`, while the layout is copied and free to change.
    struct Place {
        const char* what;
        const tilekit::Widget& widget;
        airplot::LayoutRect rect;
        const char* type_name;
    };
    const Place places[] = {
        {"title", m->title, layout.title, "GtkLabel"},
        {"status", m->status, layout.status, "GtkLabel"},
        {"entry", m->entry, layout.entry, "GtkEntry"},
        {"chart", m->chart, layout.chart, "XGraph"},
        {"list", m->list, layout.list, "TListView"},
        {"rescan", m->rescan_button, layout.rescan(), "GtkButton"},
        {"stop", m->stop_button, layout.stop(), "GtkButton"},
        {"example", m->example_button, layout.example(), "GtkButton"},
        {"summary", m->summary, layout.summary, "GtkLabel"},
        {"networks toggle", m->networks.toggle_button, layout.networks(), "GtkButton"},
        {"networks chart", m->networks.chart, layout.networks_chart, "ChannelChart"},
        {"networks table", m->networks.table, layout.networks_table, "TListView"},
        {"scan now", m->networks.scan_button, layout.scan_button, "GtkButton"},
        {"scan note", m->networks.note, layout.networks_note, "GtkLabel"},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(p.widget.left, p.rect.x);
        EXPECT_EQ(p.widget.top, p.rect.y);
        EXPECT_EQ(p.widget.width(), p.rect.width);
        EXPECT_EQ(p.widget.height(), p.rect.height);
        EXPECT_EQ(p.widget.type_name, p.type_name);
        EXPECT_EQ(p.widget.style_name, "");
        EXPECT_FALSE(p.widget.focused);
    }
    // Every figure of the link unknown until a reading tells of it.
    EXPECT_EQ(m->title.text, "--  --  ch --  tx --  rx --  retries --  SNR --  busy --");
    EXPECT_EQ(m->status.text, "starting live sampling...");
    EXPECT_EQ(m->summary.text, "");
    EXPECT_EQ(m->rescan_button.text, "Rescan");
    EXPECT_EQ(m->stop_button.text, "Stop");
    EXPECT_EQ(m->example_button.text, "Show example data");
    EXPECT_EQ(m->networks.toggle_button.text, "Networks");
    EXPECT_EQ(m->entry.text, "");
    EXPECT_EQ(m->entry.cursor, 0);
    EXPECT_EQ(m->entry.placeholder, "iface (blank = auto)");

    // Before the first reading the chart has no series at all, not even an empty line of readings.
    // A view that starts at 0 with span 0 is the untouched state, in which all points are in view.
    EXPECT_TRUE(m->chart.series.empty());
    EXPECT_EQ(m->chart.view_start, 0.0);
    EXPECT_EQ(m->chart.view_span, 0.0);
    EXPECT_EQ(m->chart.min_left_margin, 64);
    EXPECT_EQ(m->chart.bottom_margin, 28);

    struct Column {
        std::string title;
        int width;
    };
    const Column columns[] = {{"SAMPLE", 84},   {"TIME (s)", 104}, {"LEVEL dBm", 110},
                              {"QUALITY", 124}, {"LINK%", 84},     {"BAR", 410}};
    // The loop indexes both tables together, so the counts must match first. Order matters as well
    // as content: expect_list compares the cells of each row by position, in this same order of
    // columns.
    ASSERT_EQ(m->list.columns.size(), std::size(columns));
    for (std::size_t i = 0; i < std::size(columns); ++i) {
        EXPECT_EQ(m->list.columns[i].title, columns[i].title);
        EXPECT_EQ(m->list.columns[i].width, columns[i].width);
    }
    EXPECT_EQ(m->list.view_style, tilekit::ListView::Report);
    EXPECT_EQ(m->list.selected, tilekit::no_selection);
    EXPECT_EQ(m->networks.table.selected, tilekit::no_selection);
}

TEST(MonitorLayout, ThemeRecoloursEntryChartAndList) {
    const tilekit::Theme* nord = tilekit::find_theme("nord");
    // The theme is dereferenced two lines on, so an unknown name has to end the test here rather
    // than crash it.
    ASSERT_NE(nord, nullptr);
    namespace role = tilekit::role;
    const auto& c = nord->colors;
    MonitorFixture themed(nord);
    EXPECT_EQ(themed->entry.background_rgb, c[role::surface]);
    EXPECT_EQ(themed->chart.background_rgb, c[role::background]);
    EXPECT_EQ(themed->chart.grid_rgb, c[role::border]);
    EXPECT_EQ(themed->chart.axis_rgb, c[role::muted]);
    EXPECT_EQ(themed->list.background_rgb, c[role::surface]);
    EXPECT_EQ(themed->list.selection_rgb, c[role::selection]);
    EXPECT_EQ(themed->list.grid_rgb, c[role::border]);
    // The text of disabled rows takes the foreground role and not the muted one, which the chart
    // uses for its axis.
    EXPECT_EQ(themed->list.disabled_text_rgb, c[role::foreground]);

    // Without a theme every widget keeps the colours its constructor chose.
    MonitorFixture plain;
    // Bare widgets built only to read the colours their constructors choose. They are never drawn,
    // so the null pointers and the 10 by 10 size do not affect the comparison. The style set is
    // declared before them and is therefore destroyed after them.
    tilekit::StyleSet styles;
    tilekit::Entry entry(nullptr, 0, 0, nullptr, styles, 0, 0, 10, 10);
    tilekit::Graph chart(nullptr, 0, 0, nullptr, styles, 0, 0, 10, 10);
    tilekit::ListView list(nullptr, 0, 0, nullptr, styles, 0, 0, 10, 10);
    EXPECT_EQ(plain->entry.background_rgb, entry.background_rgb);
    EXPECT_EQ(plain->chart.background_rgb, chart.background_rgb);
    EXPECT_EQ(plain->chart.grid_rgb, chart.grid_rgb);
    EXPECT_EQ(plain->chart.axis_rgb, chart.axis_rgb);
    EXPECT_EQ(plain->list.background_rgb, list.background_rgb);
    EXPECT_EQ(plain->list.selection_rgb, list.selection_rgb);
    EXPECT_EQ(plain->list.grid_rgb, list.grid_rgb);
    EXPECT_EQ(plain->list.disabled_text_rgb, list.disabled_text_rgb);
}

TEST(MonitorLayout, FramePassOrderAndClearBands) {
    MonitorFixture m;
    tilekit::FrameScene scene = airplot::monitor_scene(*m);
    // The pointers are compared in sequence, so moving a widget within the scene fails the test
    // even when none is missing. The order has visible effects: the ping panel must come after the
    // chart, because the chart's shadow ring reaches over the panel's top edge and the panel has
    // to paint over it.
    const std::vector<tilekit::Widget*> order = {&m->chart,
                                                 &m->ping_panel,
                                                 &m->list,
                                                 &m->entry,
                                                 &m->rescan_button,
                                                 &m->stop_button,
                                                 &m->example_button,
                                                 &m->title,
                                                 &m->status,
                                                 &m->summary,
                                                 &m->networks.chart,
                                                 &m->networks.table,
                                                 &m->networks.toggle_button,
                                                 &m->networks.scan_button,
                                                 &m->networks.note,
                                                 &m->plan.map,
                                                 &m->plan.note,
                                                 &m->plan.toggle_button};
    EXPECT_EQ(scene.widgets, order);
    ASSERT_EQ(scene.clear_bands.size(), 4u);
    // Three bands come from the layout and the fourth is added by hand below. The loop reads
    // bands[3], so it depends on clear_bands giving three.
    std::vector<XRectangle> bands = airplot::clear_bands(airplot::monitor_layout(960, 680, 1.0));
    bands.push_back({20, 304, 920, 24});  // the networks view's note, under the chart
    for (std::size_t i = 0; i < 4; ++i) {
        // XRectangle is a plain C struct without an equality operator, so the four fields are
        // compared one by one.
        EXPECT_EQ(scene.clear_bands[i].x, bands[i].x);
        EXPECT_EQ(scene.clear_bands[i].y, bands[i].y);
        EXPECT_EQ(scene.clear_bands[i].width, bands[i].width);
        EXPECT_EQ(scene.clear_bands[i].height, bands[i].height);
    }
}

TEST(MonitorLayout, ShadowRingsAroundTheShadedWidgetsWhenRounded) {
    // Tells whether a pixel lies in any of the bands. Right and bottom edges are exclusive: a band
    // at x 10 with width 5 covers 10 to 14 and not 15. The coordinates are 16-bit, but the sums
    // are computed as int and cannot wrap.
    auto covered = [](const std::vector<XRectangle>& bands, int x, int y) {
        for (const XRectangle& b : bands)
            if (x >= b.x && y >= b.y && x < b.x + b.width && y < b.y + b.height) return true;
        return false;
    };
    MonitorFixture plain;
    // Without a theme there are no shadows. This is checked before the shape style is applied
    // below, a call that names no window and so is not limited to the one built next.
    EXPECT_TRUE(airplot::monitor_shadow_rings(*plain).empty());

    MonitorFixture rounded(tilekit::find_theme("nord"));
    // Removes a setting inherited from the caller's environment, which could otherwise switch
    // rounding off and leave no rings to test.
    unsetenv("TILEKIT_ROUNDED");
    tilekit::apply_shape_style(tilekit::find_theme("nord"));
    ASSERT_TRUE(tilekit::rounding_enabled());
    // With --ping: the ping panel's face has its shadow too.
    rounded->ping_roles = {airplot::PingRole::gateway};
    // The order of steps matters: the ping role has to be set before the layout is worked out, or
    // the panel gets no place, and the layout has to be applied before the rings are asked for,
    // since they surround the widgets where they stand at that moment.
    airplot::apply_layout(*rounded, airplot::layout_for(*rounded, 960, 680, 1.0));
    ASSERT_TRUE(airplot::placed(rounded->ping_panel));
    const std::vector<XRectangle> rings = airplot::monitor_shadow_rings(*rounded);
    const tilekit::Widget* shaded[] = {&rounded->chart,
                                       &rounded->ping_panel,
                                       &rounded->list,
                                       &rounded->entry,
                                       &rounded->rescan_button,
                                       &rounded->stop_button,
                                       &rounded->example_button,
                                       &rounded->networks.table,
                                       &rounded->networks.toggle_button,
                                       &rounded->networks.scan_button};
    for (const tilekit::Widget* w : shaded) {
        SCOPED_TRACE(w->type_name + " at " + std::to_string(w->left) + ", " +
                     std::to_string(w->top));
        // `right` and `bottom` are exclusive, so the last pixel of a face is at right - 1. With
        // right at 100, the distance 1 below probes x 100, the first pixel outside, and the
        // distance 24 probes x 123, the last one of the margin.
        const int mid_x = (w->left + w->right) / 2, mid_y = (w->top + w->bottom) / 2;
        // The 24-pixel shadow margin on every side, and the corner pixels of the face.
        for (int d : {1, 12, 24}) {
            EXPECT_TRUE(covered(rings, w->left - d, mid_y));
            EXPECT_TRUE(covered(rings, w->right - 1 + d, mid_y));
            EXPECT_TRUE(covered(rings, mid_x, w->top - d));
            EXPECT_TRUE(covered(rings, mid_x, w->bottom - 1 + d));
            EXPECT_TRUE(covered(rings, w->left - d, w->top - d));
            EXPECT_TRUE(covered(rings, w->right - 1 + d, w->bottom - 1 + d));
        }
        // The four corner pixels belong to the ring although they lie within the widget's
        // rectangle: a rounded face does not paint them, so they would keep old contents if they
        // were not cleared.
        for (int x : {w->left, w->right - 1})
            for (int y : {w->top, w->bottom - 1}) EXPECT_TRUE(covered(rings, x, y));
        // The face itself, past its corners (a radius is at most half the height), is left
        // alone: it paints every pixel it covers.
        const int past_corner = w->height() / 2 + 1;
        EXPECT_FALSE(covered(rings, mid_x, mid_y));
        EXPECT_FALSE(covered(rings, w->left + past_corner, mid_y));
        EXPECT_FALSE(covered(rings, w->right - 1 - past_corner, mid_y));
        // The chart's ring reaches over the top of the ping panel, a few pixels under it,
        // which paints after it.
        if (w != &rounded->ping_panel) {
            EXPECT_FALSE(covered(rings, w->left + past_corner, w->top));
        }
    }
    // The scene clears the three text bands first, then the rings.
    tilekit::FrameScene scene = airplot::monitor_scene(*rounded);
    // The first four bands are the three of the text lines and the one of the networks view's
    // note, so the first ring is at index 4.
    ASSERT_EQ(scene.clear_bands.size(), 4 + rings.size());
    EXPECT_EQ(scene.clear_bands[4].x, rings[0].x);
    EXPECT_EQ(scene.clear_bands[4].y, rings[0].y);
    // Switched off by the environment: no shadows, no rings.
    setenv("TILEKIT_ROUNDED", "off", 1);
    // The shape style is not applied again after the variable changes, yet the rings are gone: the
    // environment is consulted when the rings are asked for.
    EXPECT_TRUE(airplot::monitor_shadow_rings(*rounded).empty());
    // Tests in one program share the environment, so the variable must not stay set for those that
    // run after this one.
    unsetenv("TILEKIT_ROUNDED");
}

TEST(StartSampling, FirstListedInterfaceGoesLive) {
    MonitorFixture m;
    // wlan1 has the stronger signal and is still passed over: with a blank entry the order of the
    // table decides, not the level. Link 54 shows as 77% because 54 / 70 is 77.14%, cut to a whole
    // number.
    m.write_table({{"wlan0", 54, -56}, {"wlan1", 70, -40}});
    // A fixed clock makes next_due exact; with a real one the comparison with 101.0 below could
    // not hold.
    m->run.clock = [] { return 100.0; };
    airplot::start_sampling(*m);
    EXPECT_EQ(m.out.take(), "[0] wlan0     -56 dBm good      link  77% |###########---------| ▅\n");
    const airplot::RunState& state = m->run.state;
    EXPECT_TRUE(state.live);
    EXPECT_EQ(state.interface_name, "wlan0");
    EXPECT_EQ(state.link, 54);
    EXPECT_EQ(state.sample_count, 1);
    EXPECT_EQ(state.next_due, 101.0);  // a second after the first reading
    EXPECT_EQ(m->status.text, "airplot: live sampling wlan0 (interval 1.0s)");
    EXPECT_EQ(m->summary.text,
              "wlan0: -56 dBm (good), link 77% | min -56 / max -56 / avg -56.0 dBm | trend: flat");
    expect_chart(*m, {{-56, 54}});
    expect_list(*m, {{-56, 54}});
}

TEST(StatusLine, TheLiveMessageNamesThePlace) {
    MonitorFixture m;
    m->run.place = "living room";
    m.write_table({{"wlan0", 54, -56}, {"wlan1", 40, -60}});
    const std::string live = "airplot: live sampling wlan0 (interval 1.0s) at living room";
    airplot::start_sampling(*m);
    EXPECT_EQ(m->status.text, live);
    // A table with header lines and no rows. The status line changes to the outage message and
    // loses the place, and the live message that returns on the next good tick must name it again.
    m.write_table({});
    airplot::sampling_tick(*m);
    EXPECT_EQ(m->status.text, "airplot: WiFi interface disappeared");
    m.write_table({{"wlan0", 54, -56}, {"wlan1", 40, -60}});
    airplot::sampling_tick(*m);
    EXPECT_EQ(m->status.text, live);
    // Text in the entry has no effect by itself; the rescan that follows takes it up and starts a
    // run on wlan1.
    m->entry.set_text("wlan1");
    airplot::rescan(*m);
    EXPECT_EQ(m->status.text, "airplot: live sampling wlan1 (interval 1.0s) at living room");
    // Example data is not measured anywhere.
    airplot::show_example_data(*m);
    EXPECT_EQ(m->status.text, "airplot: showing example data");

    // Cut with the rest of the status line at 159 bytes.
    const std::string place(200, 'p');
    const std::string cut = airplot::live_status_text("wlan0", place);
    EXPECT_EQ(cut.size(), 159u);
    // The expected text is the live message with "living room" replaced by the long place, then
    // cut. The part before the place is 48 bytes long, so 111 of the 200 letters remain to make
    // 159.
    EXPECT_EQ(
        cut,
        (live.substr(0, live.size() - std::string("living room").size()) + place).substr(0, 159));
}

TEST(StartSampling, WithoutAnInterfaceShowsExampleData) {
    struct Case {
        const char* what;
        bool write;
        std::string content;
    };
    // Each case leaves no usable row by a different route, and the outcome must be identical, down
    // to the message. The last row has too few columns to give a level, so it counts as no
    // interface rather than as a reading of zero.
    const Case cases[] = {
        {"no table", false, ""},
        {"empty file", true, ""},
        {"header lines only", true, ts::wireless_table({})},
        {"rows that do not parse", true, ts::wireless_table({}) + "  wlan0: 0000 54. -56.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorFixture m;
        if (c.write) ts::write_file(m.table(), c.content);
        airplot::start_sampling(*m);
        // The reason is printed before the rows, so someone reading a log knows that the levels
        // which follow are not measured.
        EXPECT_EQ(m.out.take(), std::string(kNoInterface) + kExampleRows);
        expect_example_data(m);
    }
}

TEST(SamplingTick, ReadingsAccumulateOnTheInterfaceTheEntryNames) {
    MonitorFixture m;
    m.write_table({{"wlan0", 54, -56}, {"wlan1", 40, -71}});
    airplot::start_sampling(*m);
    // Taking the output also empties it, so each later comparison sees only what was printed
    // since. Without this the row of the first reading would turn up in the next check.
    m.out.take();

    m.write_table({{"wlan0", 70, -30}, {"wlan1", 40, -71}});
    airplot::sampling_tick(*m);
    EXPECT_EQ(m.out.take(),
              "[1] wlan0     -30 dBm excellent link 100% |####################| ▅█\n");

    // Text typed in the entry does not count until "Rescan": the tick reads wlan0 on; the
    // list keeps the row the user selected, the chart the user's zoom.
    m->entry.set_text("wlan1");
    // Selecting row 1 turns following off, as the state {0, 1, false} checked after the tick
    // shows. A new reading must neither scroll the list back to its end nor drop the selection.
    m->list.set_scroll_state(tilekit::after_selection({0, 1, true}));
    m->chart.view_start = 0.5;
    m->chart.view_span = 1.0;
    airplot::sampling_tick(*m);
    EXPECT_EQ(m.out.take(),
              "[2] wlan0     -30 dBm excellent link 100% |####################| ▅██\n");
    const airplot::RunState& state = m->run.state;
    EXPECT_TRUE(state.live);
    EXPECT_EQ(state.interface_name, "wlan0");
    EXPECT_EQ(state.sample_count, 3);
    EXPECT_EQ(m->status.text, "airplot: live sampling wlan0 (interval 1.0s)");
    EXPECT_EQ(m->list.scroll_state(), (tilekit::ListScroll{0, 1, false}));
    EXPECT_EQ(m->chart.view_start, 0.5);
    EXPECT_EQ(m->chart.view_span, 1.0);
    // The average is taken over all three readings: -56, -30 and -30 add up to -116, and a third
    // of that is -38.67, shown as -38.7.
    EXPECT_EQ(m->summary.text,
              "wlan0: -30 dBm (excellent), link 100% | min -56 / max -30 / avg -38.7 dBm | trend: "
              "rising");
    // Every row keeps the link of its own reading.
    const std::vector<Entry> entries = {{-56, 54}, {-30, 70}, {-30, 70}};
    expect_chart(*m, entries);
    expect_list(*m, entries);
}

TEST(SamplingTick, AFailedReadingIsAGapAndTheRunStaysLive) {
    struct Case {
        const char* what;
        std::string entry;
        std::vector<ts::WirelessRow> rows;
        bool remove_table;
    };
    // The last case names "wlan", the beginning of a listed interface. Names must match in full,
    // so it is treated as missing just like the others.
    const Case cases[] = {
        {"the table goes", "", {}, true},
        {"no row left", "", {}, false},
        {"the named interface goes", "wlan1", {{"wlan0", 50, -50}}, false},
        {"the entry names an unlisted interface", "wlan", {{"wlan0", 50, -50}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorFixture m;
        m.write_table({{"wlan0", 54, -56}, {"wlan1", 40, -60}});
        airplot::start_sampling(*m);
        // Two readings before the failure, so that the gap becomes entry 2 and the sample count of
        // 3 below shows that a missed reading is counted too.
        airplot::sampling_tick(*m);
        m.out.take();
        const std::string summary = m->summary.text;

        // Set directly instead of through the entry and a rescan, which would start a new run. The
        // tick looks for another interface while the history of the current run is kept.
        m->wanted_interface = c.entry;
        if (c.remove_table) {
            std::remove(m.table().c_str());
        } else {
            m.write_table(c.rows);
        }
        airplot::sampling_tick(*m);
        EXPECT_EQ(m.out.take(), kDisappeared);
        const airplot::RunState& state = m->run.state;
        EXPECT_TRUE(state.live);
        EXPECT_EQ(m->status.text, "airplot: WiFi interface disappeared");
        EXPECT_EQ(state.sample_count, 3);
        // A failed reading does not rename the run: it stays wlan0 even where the tick was looking
        // for wlan1, and the summary keeps reporting the last level of wlan0.
        EXPECT_EQ(state.interface_name, "wlan0");
        // The summary says how long there has been no signal, and the last level.
        EXPECT_NE(summary.find("wlan0: -56 dBm (good)"), std::string::npos) << summary;
        EXPECT_EQ(m->summary.text, "wlan0: no signal for 1 s (last -56 dBm)");
        expect_list(*m, {{-56, 54}, {-56, 54}, {std::nullopt, 0}});
    }
}

TEST(SamplingTick, AnOutageIsAnnouncedOnceAndItsEndNamesTheMissedReadings) {
    MonitorFixture m;
    m.write_table({{"wlan0", 54, -56}});
    airplot::start_sampling(*m);
    m.out.take();

    m.write_table({});
    for (int tick = 0; tick < 3; ++tick) airplot::sampling_tick(*m);
    EXPECT_EQ(m.out.take(), kDisappeared);  // once, and no rows for the missed seconds
    EXPECT_EQ(m->status.text, "airplot: WiFi interface disappeared");
    // Counts the ticks missed in a row. It supplies the seconds in the summary and the number in
    // the message when the interface returns, and goes back to 0 with the first good reading.
    EXPECT_EQ(m->run.state.missed, 3);
    EXPECT_EQ(m->summary.text, "wlan0: no signal for 3 s (last -56 dBm)");

    m.write_table({{"wlan0", 60, -48}});
    airplot::sampling_tick(*m);
    // The three gaps took the numbers 1 to 3, so the returning reading is number 4, and the
    // sparkline leaves one blank for each of them.
    EXPECT_EQ(m.out.take(),
              "airplot: WiFi interface wlan0 back after 3 missed reading(s)\n"
              "[4] wlan0     -48 dBm excellent link  85% |##############------| ▅   ▆\n");
    EXPECT_EQ(m->status.text, "airplot: live sampling wlan0 (interval 1.0s)");
    EXPECT_EQ(m->run.state.missed, 0);
    const std::vector<Entry> entries = {{-56, 54}, {}, {}, {}, {-48, 60}};
    expect_chart(*m, entries);
    expect_list(*m, entries);
    // Gaps do not enter the statistics: the average is that of -56 and -48 alone, which is -52.0.
    EXPECT_EQ(m->summary.text,
              "wlan0: -48 dBm (excellent), link 85% | min -56 / max -48 / avg -52.0 dBm | trend: "
              "rising");

    // A second outage of one tick is announced again.
    m.write_table({});
    airplot::sampling_tick(*m);
    m.write_table({{"wlan0", 60, -48}});
    airplot::sampling_tick(*m);
    // The count starts afresh with each outage, so this one reports 1 missed reading and not 4.
    // The gap is number 5 and the reading number 6.
    EXPECT_EQ(m.out.take(),
              std::string(kDisappeared) +
                  "airplot: WiFi interface wlan0 back after 1 missed reading(s)\n"
                  "[6] wlan0     -48 dBm excellent link  85% |##############------| ▅   ▆ ▆\n");
}

TEST(SamplingTick, GapsAtTheStartAndAtTheEndOfTheStoredHistory) {
    MonitorFixture m;
    m.write_table({{"wlan0", 54, -56}});
    airplot::start_sampling(*m);
    m.write_table({{"wlan0", 40, -66}});
    airplot::sampling_tick(*m);
    m.write_table({});
    airplot::sampling_tick(*m);  // the newest entry is a gap
    m.out.take();
    EXPECT_EQ(m->summary.text, "wlan0: no signal for 1 s (last -66 dBm)");
    airplot::stop_sampling(*m);
    // The newest entry is a gap, yet the report gives -66, the last level actually read. The count
    // of 3 includes the gap.
    EXPECT_EQ(m.out.take(), "airplot: stopped after 3 sample(s) on wlan0 (-66 dBm)\n");

    // 512 later entries push the readings out: only gaps and the newest reading remain.
    airplot::RunState& state = m->run.state;
    // Turned on by hand to carry on with the same history. A rescan would empty it and start
    // numbering at 0, and there would be nothing left to push out.
    state.live = true;
    m.write_table({});
    // With the three entries from before this makes 514, numbered 0 to 513, of which 2 to 513 are
    // kept. The oldest is then the gap, number 2; the reading that follows pushes that one out as
    // well, so number 3 ends up in front.
    for (int tick = 0; tick < 511; ++tick) airplot::sampling_tick(*m);
    ASSERT_TRUE(state.history.front().gap);
    m.write_table({{"wlan0", 70, -40}});
    airplot::sampling_tick(*m);
    m.out.take();
    EXPECT_EQ(state.history.size(), 512u);
    EXPECT_EQ(state.sample_count, 515);
    // Both early readings have dropped out, so minimum, maximum and average in the summary below
    // all come from this one level.
    EXPECT_EQ(stored(m), std::vector<int>{-40});
    EXPECT_EQ(m->chart.x_labels.front(), "3");
    EXPECT_EQ(m->list.rows.front()[0], "3");
    EXPECT_EQ(m->list.rows.front()[2], "--");
    EXPECT_EQ(m->summary.text,
              "wlan0: -40 dBm (excellent), link 100% | min -40 / max -40 / avg -40.0 dBm | "
              "trend: flat");
}

TEST(SamplingTick, TheRunsInterfaceIsCutToSixtyThreeBytes) {
    const std::string name63(63, 'n');
    MonitorFixture m;
    m.write_table({{"wlan0", 54, -56}, {name63, 35, -65}});
    airplot::start_sampling(*m);
    m.out.take();
    // Longer than the limit by its ending. The table lists the name without that ending, so the
    // reading succeeds only if the wanted name is cut to 63 bytes before it is looked up.
    m->wanted_interface = name63 + "-and-more";
    airplot::sampling_tick(*m);
    EXPECT_TRUE(m->run.state.live);
    EXPECT_EQ(m->run.state.interface_name, name63);
    // The run goes over to the new interface without starting again: the row is number 1, and the
    // sparkline still begins with the reading from wlan0. The name overfills its column, so only
    // the separating blanks follow it.
    EXPECT_EQ(m.out.take(),
              "[1] " + name63 + "  -65 dBm fair      link  50% |########------------| ▅▄\n");
    EXPECT_EQ(m->status.text, "airplot: live sampling " + name63 + " (interval 1.0s)");
}

TEST(Rescan, StartsANewRunOnTheEntrysInterface) {
    struct Case {
        const char* what;
        std::string entry;
        std::string row;
    };
    const Case cases[] = {
        {"blank entry: the first listed", "",
         "[0] wlan0     -56 dBm good      link  77% |###########---------| ▅\n"},
        {"named interface", "wlan1",
         "[0] wlan1     -60 dBm good      link  57% |##########----------| ▄\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorFixture m;
        m.write_table({{"wlan0", 54, -56}, {"wlan1", 40, -60}});
        airplot::start_sampling(*m);
        airplot::sampling_tick(*m);
        // The run is stopped first to show that a rescan also turns sampling back on, besides
        // discarding the two stored readings.
        airplot::stop_sampling(*m);
        m.out.take();

        m->entry.set_text(c.entry);
        airplot::rescan(*m);
        EXPECT_EQ(m.out.take(), c.row);
        const airplot::RunState& state = m->run.state;
        EXPECT_TRUE(state.live);
        EXPECT_EQ(state.sample_count, 1);
        EXPECT_EQ(state.history.size(), 1u);
        EXPECT_EQ(m->list.rows.size(), 1u);
        EXPECT_EQ(m->chart.x_labels, number_labels(0, 1));
        EXPECT_EQ(m->status.text,
                  "airplot: live sampling " + state.interface_name + " (interval 1.0s)");
    }
}

// The status line says what standard output says; the example data never carries the name.
TEST(Rescan, UnlistedInterfaceFallsBackToExampleDataLabelledExample) {
    struct Case {
        const char* what;
        std::string entry;
        bool table;
        std::string message;
    };
    // Longer than the 63 bytes kept for a run's interface, and still the message must quote it in
    // full. The complete sentence has 142 bytes, which stays within the 159 of the status line, so
    // both places can show it uncut.
    const std::string long_name(70, 'x');
    const Case cases[] = {
        {"unknown name", "eth9", true,
         "airplot: no WiFi interface eth9 in /proc/net/wireless (listed: wlan0, wlan1)\n"},
        {"blank entry, no table", "", false, kNoInterface},
        {"unknown name, no table", "eth9", false, kNoInterface},
        {"name longer than 63 bytes", long_name, true,
         "airplot: no WiFi interface " + long_name +
             " in /proc/net/wireless (listed: wlan0, wlan1)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorFixture m;
        m.write_table({{"wlan0", 54, -56}, {"wlan1", 40, -60}});
        airplot::start_sampling(*m);
        m.out.take();
        // Removed only after a live run has begun, so the rescan has to abandon that run and its
        // reading in favour of the example data.
        if (!c.table) std::remove(m.table().c_str());
        m->entry.set_text(c.entry);
        airplot::rescan(*m);
        EXPECT_EQ(m.out.take(), c.message + kExampleRows);
        // The status line shows the printed message without its final newline, so one character is
        // taken off.
        expect_example_data(m, c.message.substr(0, c.message.size() - 1));
    }
}

TEST(StopSampling, ReportsTheRunOnceLiveThenAsNotSampling) {
    MonitorFixture m;
    m.write_table({{"wlan0", 54, -56}});
    airplot::start_sampling(*m);
    m.write_table({{"wlan0", 54, -60}});
    airplot::sampling_tick(*m);
    m.write_table({{"wlan0", 54, -57}});
    airplot::sampling_tick(*m);
    m.out.take();
    // Kept to show that stopping really replaces the live message, in addition to the check of the
    // exact new text.
    const std::string status = m->status.text;

    airplot::stop_sampling(*m);
    EXPECT_EQ(m.out.take(), "airplot: stopped after 3 sample(s) on wlan0 (-57 dBm)\n");
    EXPECT_EQ(m->summary.text, "airplot: stopped after 3 sample(s) on wlan0 (-57 dBm)");
    EXPECT_FALSE(m->run.state.live);
    EXPECT_NE(m->status.text, status);
    EXPECT_EQ(m->status.text, "airplot: stopped (press Rescan to start again)");

    // A second stop changes nothing in the run: the count stays at 3 and the last level at -57.
    // Only the wording differs, because the live flag was already off.
    airplot::stop_sampling(*m);
    EXPECT_EQ(m.out.take(),
              "airplot: stopped (not sampling) after 3 sample(s) on wlan0 (-57 dBm)\n");
    EXPECT_EQ(m->summary.text,
              "airplot: stopped (not sampling) after 3 sample(s) on wlan0 (-57 dBm)");
    EXPECT_EQ(m->run.state.sample_count, 3);
}

TEST(StopSampling, AfterExampleDataAndWithoutAnyLevel) {
    MonitorFixture m;
    // Text in the entry must not leak into the example data: the report below names wlan0, not
    // demo0.
    m->entry.set_text("demo0");
    airplot::show_example_data(*m);
    m.out.take();
    airplot::stop_sampling(*m);
    EXPECT_EQ(m.out.take(),
              "airplot: stopped (not sampling) after 10 sample(s) on wlan0 (-51 dBm)\n");

    // Nothing stored yet: live goes off and nothing is reported; the status line says so.
    MonitorFixture fresh;
    // Set by hand, since a started run would already hold a reading or the example data. This is
    // the only way here to reach a stop with an empty history.
    fresh->run.state.live = true;
    airplot::stop_sampling(*fresh);
    EXPECT_FALSE(fresh->run.state.live);
    EXPECT_EQ(fresh.out.take(), "");
    EXPECT_EQ(fresh->summary.text, "");
    EXPECT_EQ(fresh->status.text, airplot::stopped_status_text);
}

TEST(ShowExampleData, ReplacesALiveRun) {
    MonitorFixture m;
    m.write_table({{"wlan0", 54, -56}});
    airplot::start_sampling(*m);
    // Leaves two live readings in the history. The checks below expect exactly the ten example
    // entries, so any live reading left behind would show up in the count, the chart or the list.
    airplot::sampling_tick(*m);
    m.out.take();
    airplot::show_example_data(*m);
    EXPECT_EQ(m.out.take(), kExampleRows);
    expect_example_data(m, "airplot: showing example data");
}

TEST(History, TheNewestFiveHundredTwelveStayAndKeepTheirNumbers) {
    MonitorFixture m;
    m.write_table({{"wlan0", 70, -90}});
    airplot::start_sampling(*m);
    // The expected history, kept whole while the window drops its oldest entries. Its last 512
    // elements are what the chart and the list should hold.
    std::vector<Entry> all = {{-90, 70}};
    for (int i = 1; i < 1000; ++i) {
        // Levels run from -90 to -30 and links from 0 to 70, repeating after 61 and 71 readings.
        // The unequal periods keep the pairs shifting, so an entry shown with another one's number
        // or link is noticed. For i = 999 this gives level -67 and link 5, the values of the last
        // row below.
        const int level = -90 + i % 61;
        const int link = i % 71;
        m.write_table({{"wlan0", link, level}});
        // Empties the output just before this tick, so that the check after it sees a single row.
        if (i == 512) m.out.take();
        airplot::sampling_tick(*m);
        all.push_back({level, link});
        if (i == 512) {
            // The 513th reading: numbered 512, the oldest one gone.
            const std::string row = m.out.take();
            EXPECT_EQ(row.substr(0, 6), "[512] ");
            EXPECT_EQ(m->run.state.sample_count, 513);
            EXPECT_EQ(m->run.state.history.size(), 512u);
            expect_chart(*m, std::vector<Entry>(all.end() - 512, all.end()), 1);
            expect_list(*m, std::vector<Entry>(all.end() - 512, all.end()), 1);
        }
    }
    const std::string out = m.out.take();
    // The last '[' in the output opens the last row, as neither the bar nor the sparkline contains
    // one.
    const std::string last_row = out.substr(out.rfind('['));
    const std::string head = "[999] wlan0     -67 dBm fair      link   7% |#######-------------| ";
    ASSERT_EQ(last_row.substr(0, head.size()), head);
    // The sparkline shows the newest 512, one three-byte glyph each.
    EXPECT_EQ(last_row.size(), head.size() + 512 * 3 + 1);
    EXPECT_EQ(m->run.state.sample_count, 1000);
    const std::vector<Entry> newest(all.end() - 512, all.end());
    // 1000 readings less the 512 kept: the oldest one still shown is number 488.
    expect_chart(*m, newest, 488);
    expect_list(*m, newest, 488);
    EXPECT_EQ(m->summary.text.substr(0, m->summary.text.find('|')),
              "wlan0: -67 dBm (fair), link 7% ");
    // The summary's statistics are those of the stored readings.
    const airplot::SignalStats stats = airplot::signal_stats(m->run.state);
    // The stored 512 cover more than eight full rounds of the 61 levels, so both ends of the
    // range, -90 and -30, must be among them.
    EXPECT_EQ(stats.min, -90);
    EXPECT_EQ(stats.max, -30);

    // A new run starts numbering at 0 and shows only its own readings.
    airplot::rescan(*m);
    // The table still holds what the last pass of the loop wrote, level -67 and link 5, so the new
    // run begins with the same reading under number 0.
    EXPECT_EQ(m.out.take(), "[0] wlan0     -67 dBm fair      link   7% |#######-------------| ▄\n");
    expect_chart(*m, {{-67, 5}});
    expect_list(*m, {{-67, 5}});
}

TEST(SampleListRow, CellsAndTheirCuts) {
    struct Case {
        long number;
        airplot::HistoryEntry entry;
        std::vector<std::string> cells;
    };
    // The expected bars agree with (level + 90) / 3 marks, cut down and held between 0 and 20: -61
    // gives 29 / 3, so 9 marks, and -95 gives none. The link is a share of 70, cut toward zero, so
    // -5 becomes -7%. It has no lower limit at 0, and 55 becomes 78%.
    const Case cases[] = {
        {3,
         airplot::reading_entry(-61, 55),
         {"3", "3.0", "-61", "fair", "78%", "#########-----------"}},
        {0,
         airplot::reading_entry(-30, 70),
         {"0", "0.0", "-30", "excellent", "100%", "####################"}},
        {511,
         airplot::reading_entry(-95, -5),
         {"511", "511.0", "-95", "weak", "-7%", "--------------------"}},
        {1234, airplot::gap_entry(), {"1234", "1234.0", "--", "none", "--", std::string(20, '-')}},
        // A level of more than 7 characters is cut there; the link cell fits any int.
        {9,
         airplot::reading_entry(INT_MIN, INT_MIN),
         {"9", "9.0", "-214748", "weak", "-2147483648%", std::string(20, '-')}},
        {9,
         airplot::reading_entry(123456789, 0),
         {"9", "9.0", "1234567", "excellent", "0%", std::string(20, '#')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(airplot::sample_list_row(c.number, c.entry), c.cells);
    }
}

TEST(SampleListRow, HugeLevelFromTheTableIsCutInTheList) {
    MonitorFixture m;
    m.write_table({{"wlan0", 54, -2147483647}});
    airplot::start_sampling(*m);
    ASSERT_EQ(m->list.rows.size(), 1u);
    EXPECT_EQ(m->list.rows[0][2], "-214748");
    // Only the cell in the list is shortened. The stored level keeps its full value, so the
    // statistics do not work with a cut number.
    EXPECT_EQ(stored(m), std::vector<int>{-2147483647});
}

}  // namespace

namespace {

TEST(LevelAxis, WidensInStepsOfTenUntilEveryLevelFits) {
    struct Case {
        const char* what;
        std::vector<int> levels;
        double lo, hi;
    };
    // Each end moves on its own and only when a level lies beyond it. For {-120, -5} the lower end
    // goes through -105 and -115 to -125 and the upper one through -15 to -5. A level exactly on
    // an edge, such as -95 or -25, does not widen it.
    const Case cases[] = {
        {"nothing stored", {}, -95, -25},       {"inside", {-60, -40, -90, -30}, -95, -25},
        {"on the edges", {-95, -25}, -95, -25}, {"next to the access point", {-15, -50}, -95, -15},
        {"one above", {-24}, -95, -15},         {"far away", {-101}, -105, -25},
        {"both ways", {-120, -5}, -125, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const airplot::LevelAxis axis = airplot::level_axis(c.levels);
        EXPECT_EQ(axis.lo, c.lo);
        EXPECT_EQ(axis.hi, c.hi);
    }
}

TEST(LevelAxis, TheChartTakesItAndReadsOutSamples) {
    MonitorFixture m;
    m.write_table({{"wlan0", 70, -15}});
    airplot::start_sampling(*m);
    EXPECT_EQ(m->chart.fixed_max, -15.0);
    EXPECT_EQ(m->chart.fixed_min, -95.0);
    // The second entry becomes a gap, so the readouts below cover both kinds of sample. Positions
    // 2 and -1 lie outside the two entries and give an empty text.
    m.write_table({});
    airplot::sampling_tick(*m);
    EXPECT_EQ(m->chart.readout(0), "-15 dBm, sample 0, 0.0 s");
    EXPECT_EQ(m->chart.readout(1), "no reading, sample 1, 1.0 s");
    EXPECT_EQ(m->chart.readout(2), "");
    EXPECT_EQ(m->chart.readout(-1), "");
    // The legend shows the newest value, which is a gap here, so it reads "--" rather than the
    // earlier -15.
    EXPECT_EQ(tilekit::legend_entry(m->chart.series[0]), "dBm --");
}

// Example data stands in for a missing interface; every five seconds the window looks again,
// silently, and goes live by itself when one appears.
TEST(LookForInterface, AnInterfaceThatComesUpIsPickedUp) {
    MonitorFixture m;
    double now = 100.0;
    // The clock reads the local variable by reference, so assigning to `now` moves the window's
    // time without any waiting.
    m->run.clock = [&now] { return now; };
    airplot::start_sampling(*m);
    EXPECT_EQ(m.out.take(), std::string(kNoInterface) + kExampleRows);
    EXPECT_EQ(m->status.text, "airplot: no WiFi interface found (no rows in /proc/net/wireless)");
    EXPECT_EQ(m->chart.caption, "example data");
    EXPECT_TRUE(m->looking_for_interface);

    now = 104.9;
    EXPECT_FALSE(airplot::look_for_interface(*m));
    // The first look was at 100, so the next falls due at exactly 105.0. This one fails as well
    // and puts the following look at 110, which is why a table written in between goes unnoticed
    // at 109.
    now = 105.0;
    EXPECT_FALSE(airplot::look_for_interface(*m));  // still none: nothing said, nothing lost
    EXPECT_EQ(m.out.take(), "");
    EXPECT_EQ(m->run.state.history.size(), 10u);
    EXPECT_EQ(m->list.rows.size(), 10u);

    m.write_table({{"wlan0", 54, -56}});
    now = 109.0;
    EXPECT_FALSE(airplot::look_for_interface(*m));  // not due before 110
    now = 110.0;
    EXPECT_TRUE(airplot::look_for_interface(*m));
    // A log tells the live rows from the example ones.
    EXPECT_EQ(m.out.take(),
              "airplot: live readings from wlan0\n"
              "[0] wlan0     -56 dBm good      link  77% |###########---------| ▅\n");
    EXPECT_TRUE(m->run.state.live);
    EXPECT_FALSE(m->looking_for_interface);
    EXPECT_EQ(m->status.text, "airplot: live sampling wlan0 (interval 1.0s)");
    EXPECT_EQ(m->chart.caption, "");
    EXPECT_EQ(m->list.rows.size(), 1u);
    now = 200.0;
    // Once the run is live the window has stopped looking, so even a time long past the next due
    // look makes no difference.
    EXPECT_FALSE(airplot::look_for_interface(*m));
}

TEST(LookForInterface, NotAfterShowExampleDataOrStop) {
    MonitorFixture m;
    // There is no table, so this start ends in example data with the search switched on. Stop and
    // an explicit request for example data both end the search; a rescan that finds nothing turns
    // it on again.
    airplot::start_sampling(*m);
    airplot::stop_sampling(*m);
    EXPECT_FALSE(m->looking_for_interface);
    airplot::rescan(*m);
    EXPECT_TRUE(m->looking_for_interface);
    airplot::show_example_data(*m);
    EXPECT_FALSE(m->looking_for_interface);
    EXPECT_EQ(m->status.text, "airplot: showing example data");
}

// The list follows live readings, and stays on the user's row as old entries drop off.
TEST(ListOfReadings, FollowsAndKeepsTheSelectedSample) {
    MonitorFixture m;
    m.write_table({{"wlan0", 54, -56}});
    airplot::start_sampling(*m);
    // With the first reading this makes 30 rows. Ten fit in the list, so the newest are in view
    // when row 20 is at the top.
    for (int i = 1; i < 30; ++i) airplot::sampling_tick(*m);
    EXPECT_EQ(m->list.top_row, 20);
    EXPECT_TRUE(m->list.following);

    m->list.focused = true;
    m->list.move_selection(XK_Page_Up);  // rows 10 to 19 shown
    // A click on the sixth row shown selects sample 15.
    ASSERT_TRUE(m->list.press(100, m->list.top + 20 + 2 + 5 * 18 + 5, 1));
    ASSERT_EQ(m->list.selected, 15);
    for (int i = 30; i < 520; ++i) airplot::sampling_tick(*m);
    // 520 readings: the eight oldest dropped; the selection and the view stay on their samples.
    EXPECT_EQ(m->list.rows.size(), 512u);
    // With samples 0 to 7 gone, sample 15 has moved from row 15 to row 7 and sample 10 from row 10
    // to row 2. The row indexes have to shift with the data for the same samples to stay in view.
    EXPECT_EQ(m->list.rows[m->list.selected][0], "15");
    EXPECT_EQ(m->list.top_row, 2);
    EXPECT_EQ(m->list.rows[m->list.top_row][0], "10");
    // Going to the last row makes the list follow again: after the next tick the newest sample,
    // 520, is in view, and the top row is 512 - 10 = 502.
    m->list.move_selection(XK_End);
    airplot::sampling_tick(*m);
    EXPECT_EQ(m->list.top_row, 502);
    EXPECT_EQ(m->list.rows.back()[0], "520");
}

}  // namespace

namespace {

// The link line is always there: the source's details, placeholders until a reading tells of
// them, or, where the source never does (the wireless table alone), that they need nl80211.
TEST(LinkLine, AlwaysThere) {
    MonitorFixture m;
    const std::string placeholders = "--  --  ch --  tx --  rx --  retries --  SNR --  busy --";
    EXPECT_EQ(m->title.text, placeholders);
    m.write_table({{"wlan0", 54, -56}});
    airplot::start_sampling(*m);
    // A reading from the wireless table brings a level and a link but none of the details in this
    // line, so the placeholders stay.
    EXPECT_EQ(m->title.text, placeholders);

    MonitorFixture table;
    // Set before sampling starts. The text must then survive a tick and the change to example
    // data, neither of which may bring the placeholders back.
    table->link_details = false;
    table.write_table({{"wlan0", 54, -56}});
    airplot::start_sampling(*table);
    EXPECT_EQ(table->title.text, "link details need nl80211");
    airplot::sampling_tick(*table);
    airplot::show_example_data(*table);
    EXPECT_EQ(table->title.text, "link details need nl80211");
}

}  // namespace

namespace {

// A narrower window gives the list's bar fewer marks, the same share of them; the rows are
// rebuilt for it, and the lines keep their text (here the stop message).
TEST(ListOfReadings, TheBarFollowsTheListsWidth) {
    MonitorFixture m;
    m.write_table({{"wlan0", 54, -45}});
    airplot::start_sampling(*m);
    // Stopping puts a message in the summary that a plain refresh from the run's state would
    // overwrite with statistics. That makes it a suitable probe for whether a change of layout
    // touches the text lines.
    airplot::stop_sampling(*m);
    const std::string stopped = m->summary.text;
    EXPECT_EQ(m->list.rows[0][5], "###############-----");
    const airplot::MonitorLayout narrow = airplot::monitor_layout(540, 680, 1.0);
    ASSERT_EQ(narrow.bar_marks, 7);
    // No tick follows, so the shorter bar can only come from the rows being rebuilt when the
    // layout is applied.
    airplot::apply_layout(*m, narrow);
    EXPECT_EQ(m->list.rows[0][5], "#####--");  // 15 of 20: 5.25 of 7
    EXPECT_EQ(m->summary.text, stopped);
}

}  // namespace

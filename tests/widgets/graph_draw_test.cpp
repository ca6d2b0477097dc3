// SPDX-License-Identifier: MIT
// GoogleTest comes before Xlib, whose macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/widget_window.h"
#include "tests/support/xvfb.h"
#include "toolkit/options/options.h"
#include "toolkit/render/caches.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shape_render.h"
#include "toolkit/render/theme.h"
#include "toolkit/widgets/graph.h"

using testing_support::WidgetWindow;
using tilekit::Candle;
using tilekit::Graph;
using tilekit::Rgb;
using tilekit::SeriesKind;

namespace {

constexpr std::uint32_t window_rgb = 0x102030;
constexpr std::uint32_t white = 0xFFFFFF;
constexpr std::uint32_t grid_rgb = 0xE1E1E1;    // (225, 225, 225)
constexpr std::uint32_t axis_rgb = 0x969696;    // (150, 150, 150)
constexpr std::uint32_t border_rgb = 0x3C3C3C;  // (60, 60, 60)
constexpr std::uint32_t text_rgb = 0x141414;    // (20, 20, 20)
constexpr std::uint32_t level_rgb = 0x1E78C8;   // "dBm" (30, 120, 200)
constexpr std::uint32_t excellent_rgb = 0x1E963C;
constexpr std::uint32_t fair_rgb = 0xC85A1E;
constexpr std::uint32_t up_rgb = 0x009600;
constexpr std::uint32_t down_rgb = 0xC81E1E;

std::uint32_t packed(Rgb c) {
    return static_cast<std::uint32_t>(c.red << 16 | c.green << 8 | c.blue);
}

// One read-back of the whole window, so that many pixels cost one request.
struct Snapshot {
    XImage* image = nullptr;
    explicit Snapshot(WidgetWindow& w) {
        XSync(w.display, False);
        image = XGetImage(w.display, w.window, 0, 0, 960, 680, AllPlanes, ZPixmap);
    }
    ~Snapshot() {
        if (image) XDestroyImage(image);
    }
    std::uint32_t at(int x, int y) const {
        return static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
    }
    int count_in_column(int x, int y0, int y1, std::uint32_t rgb) const {
        int n = 0;
        for (int y = y0; y <= y1; ++y) n += at(x, y) == rgb;
        return n;
    }
    int count_in_row(int y, int x0, int x1, std::uint32_t rgb) const {
        int n = 0;
        for (int x = x0; x <= x1; ++x) n += at(x, y) == rgb;
        return n;
    }
    int count_in_box(int x0, int y0, int x1, int y1, std::uint32_t rgb) const {
        int n = 0;
        for (int y = y0; y <= y1; ++y) n += count_in_row(y, x0, x1, rgb);
        return n;
    }
};

// Whether the window shows exactly the glyphs of `text` drawn at (x, baseline): every pixel of
// the text's box is in the text colour where a glyph is and in another colour elsewhere.
testing::AssertionResult shows_text(WidgetWindow& w, const Snapshot& s, int x, int baseline,
                                    const std::string& text) {
    XFontStruct* font = w.styles.styles.at(0).font;
    if (!font) return testing::AssertionFailure() << "no font";
    const int width = XTextWidth(font, text.data(), static_cast<int>(text.size()));
    const int height = font->ascent + font->descent;
    Pixmap glyphs =
        XCreatePixmap(w.display, w.window, width, height, DefaultDepth(w.display, w.screen));
    GC gc = XCreateGC(w.display, glyphs, 0, nullptr);
    XSetForeground(w.display, gc, BlackPixel(w.display, w.screen));
    XFillRectangle(w.display, glyphs, gc, 0, 0, width, height);
    XSetForeground(w.display, gc, WhitePixel(w.display, w.screen));
    XSetFont(w.display, gc, font->fid);
    XDrawString(w.display, glyphs, gc, 0, font->ascent, text.data(), static_cast<int>(text.size()));
    XImage* image = XGetImage(w.display, glyphs, 0, 0, width, height, AllPlanes, ZPixmap);
    XFreeGC(w.display, gc);
    XFreePixmap(w.display, glyphs);
    int wrong = 0, inked = 0;
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            const bool glyph = (XGetPixel(image, col, row) & 0xFFFFFF) != 0;
            inked += glyph;
            wrong += glyph != (s.at(x + col, baseline - font->ascent + row) == text_rgb);
        }
    }
    XDestroyImage(image);
    if (inked == 0) return testing::AssertionFailure() << "\"" << text << "\" has no ink";
    if (wrong) return testing::AssertionFailure() << wrong << " pixels differ for " << text;
    return testing::AssertionSuccess();
}

// The chart with the application's placement and setup, filled as a reading fills it.
class GraphDraw : public ::testing::Test {
  protected:
    std::unique_ptr<WidgetWindow> w;
    std::unique_ptr<Graph> graph;

    // The plot of the application's chart: L = 20 + 64, W = 920 - 64 - 8, T = 86 + 6,
    // H = 216 - 28 - 12.
    static constexpr int L = 84, W = 848, T = 92, H = 176;

    void SetUp() override {
        auto& server = testing_support::shared_xvfb();
        REQUIRE_XVFB(server);
        tilekit::set_current_theme(nullptr);
        tilekit::reset_drawing_settings();
        tilekit::reset_caches();
        tilekit::reset_shape_cache();
        w = WidgetWindow::open(server, 960, 680, window_rgb);
        ASSERT_TRUE(w);
    }
    void TearDown() override {
        graph.reset();
        w.reset();
        tilekit::set_current_theme(nullptr);
        tilekit::reset_drawing_settings();
        tilekit::reset_caches();
        tilekit::reset_shape_cache();
    }

    void use_theme(const char* name) {
        const tilekit::Theme* theme = tilekit::find_theme(name);
        ASSERT_NE(theme, nullptr);
        tilekit::set_current_theme(theme);
        tilekit::apply_shape_style(theme);
    }

    // The demonstration content, as a fresh chart carries it.
    void make_demo_graph() {
        if (w->styles.styles.empty()) w->add_default_style(tilekit::current_theme());
        graph = std::make_unique<Graph>(w->display, w->screen, w->window, w->gc, w->styles, 20, 86,
                                        920, 216);
    }

    // The application's chart: three series of levels.size() points, -95..-25, labels by index.
    void make_app_graph(const std::vector<double>& levels) {
        make_demo_graph();
        graph->series.clear();
        graph->view_start = 0;
        graph->view_span = 0;
        graph->min_left_margin = 64;
        graph->bottom_margin = 28;
        graph->add_line_series("dBm", Rgb{30, 120, 200}, levels);
        if (!levels.empty()) {
            graph->add_line_series("excellent", Rgb{30, 150, 60},
                                   std::vector<double>(levels.size(), -50.0));
            graph->add_line_series("fair/weak", Rgb{200, 90, 30},
                                   std::vector<double>(levels.size(), -70.0));
        }
        graph->auto_range = false;
        graph->fixed_min = -95;
        graph->fixed_max = -25;
        graph->x_labels.clear();
        for (std::size_t i = 0; i < levels.size(); ++i) {
            graph->x_labels.push_back(std::to_string(i));
        }
    }

    // Pixel rows and columns by the drawing formulas, for the fixed range -95..-25.
    static int y_of(double v) { return T + static_cast<int>(H * (-25 - v) / 70.0); }
    int x_of(int i) const { return static_cast<int>(graph->index_axis().x(i)); }
};

const std::vector<double> ten_levels = {-60, -58, -61, -62, -62, -57, -55, -66, -63, -60};

TEST_F(GraphDraw, ApplicationChartLayout) {
    make_app_graph(ten_levels);
    graph->draw();
    Snapshot s(*w);
    ASSERT_TRUE(s.image);
    EXPECT_EQ(graph->left_margin, 64);

    // Grid: -50 is hidden under the "excellent" line except left of the first point.
    EXPECT_EQ(s.at(L + 10, y_of(-50)), grid_rgb);
    EXPECT_EQ(s.at(x_of(3), y_of(-50)), excellent_rgb);
    EXPECT_EQ(s.at(L + 400, y_of(-90)), grid_rgb);
    EXPECT_EQ(s.at(L + 400, y_of(-90) + 2), white);
    EXPECT_EQ(s.at(x_of(3), y_of(-70)), fair_rgb);

    // The level line runs flat between points 3 and 4 at -62, two pixels thick.
    EXPECT_EQ(s.at((x_of(3) + x_of(4)) / 2, y_of(-62)), level_rgb);
    EXPECT_EQ(s.count_in_column((x_of(3) + x_of(4)) / 2, y_of(-62) - 4, y_of(-62) + 4, level_rgb),
              2);
    EXPECT_GT(s.count_in_column(x_of(6), y_of(-55) - 3, y_of(-55) + 3, level_rgb), 0);
    // Nothing of the line left of the first point's slot centre (below the legend).
    EXPECT_EQ(s.count_in_box(L + 1, 150, x_of(0) - 2, T + H - 1, level_rgb), 0);

    // The value labels end 6 pixels left of the plot.
    EXPECT_TRUE(shows_text(*w, s, L - 6 - 18, y_of(-90) + 4, "-90"));
    EXPECT_TRUE(shows_text(*w, s, L - 6 - 18, y_of(-30) + 4, "-30"));
    EXPECT_EQ(s.count_in_box(L - 5, T, L - 1, T + H, text_rgb), 0);

    // Legend swatches, one per series, 16 pixels apart, drawn over the grid.
    EXPECT_EQ(s.at(L + 17, 86 + 22 - 4), level_rgb);
    EXPECT_EQ(s.at(L + 17, 86 + 22 + 16 - 4), excellent_rgb);
    EXPECT_EQ(s.at(L + 17, 86 + 22 + 32 - 4), fair_rgb);
    EXPECT_TRUE(shows_text(*w, s, L + 32, 86 + 22, "dBm -60"));
    EXPECT_TRUE(shows_text(*w, s, L + 32, 86 + 22 + 32, "fair/weak -70"));

    // Index axis: the line, then ticks and labels at every second index for ten points.
    EXPECT_EQ(s.at(L + 400, T + H), axis_rgb);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const std::uint32_t tick = s.at(x_of(i), T + H + 3);
        if (i % 2 == 0) {
            EXPECT_EQ(tick, axis_rgb);
            EXPECT_TRUE(shows_text(*w, s, x_of(i) - 3, T + H + 16, std::to_string(i)));
        } else {
            EXPECT_EQ(tick, white);
        }
    }

    // Plot frame and, without a theme, the outer border.
    EXPECT_EQ(s.at(L, T + 100), axis_rgb);
    EXPECT_EQ(s.at(L + W, T + 100), axis_rgb);
    EXPECT_EQ(s.at(L + 500, T), axis_rgb);
    EXPECT_EQ(s.at(20, 86), border_rgb);
    EXPECT_EQ(s.at(940, 302), border_rgb);
    EXPECT_EQ(s.at(30, 200), white);
    EXPECT_EQ(s.at(19, 200), window_rgb);
    EXPECT_EQ(s.at(941, 200), window_rgb);
}

// Zoomed and panned, the lines end at the plot's frame; the legend has its backing, so no grid
// line crosses its text; the caption sits on a backing in the top right corner.
TEST_F(GraphDraw, LinesStayInsideThePlotAndTheLegendHasABacking) {
    std::vector<double> levels;
    for (int i = 0; i < 40; ++i) levels.push_back(i % 2 ? -30.0 : -90.0);
    make_app_graph(levels);
    graph->caption = "example data";
    for (double start : {0.0, 7.3, 20.6}) {
        SCOPED_TRACE(start);
        graph->view_start = start;
        graph->view_span = 6.5;
        w->fill(window_rgb);
        graph->draw();
        Snapshot s(*w);
        ASSERT_TRUE(s.image);
        for (const std::uint32_t rgb : {level_rgb, excellent_rgb, fair_rgb}) {
            EXPECT_EQ(s.count_in_box(20, 86, L - 1, 302, rgb), 0) << std::hex << rgb;
            EXPECT_EQ(s.count_in_box(L + W + 1, 86, 940, 302, rgb), 0) << std::hex << rgb;
        }
        // With the first and the last slot centres beyond the frame, the lines reach it.
        if (start > 20) {
            EXPECT_GT(s.count_in_column(L + 1, T, T + H, excellent_rgb), 0);
            EXPECT_GT(s.count_in_column(L + W - 1, T, T + H, excellent_rgb), 0);
        }
    }
    Snapshot s(*w);
    // The -30 grid line stops at the legend's backing and goes on after it.
    EXPECT_EQ(s.at(L + 2, y_of(-30)), grid_rgb);
    EXPECT_EQ(s.count_in_box(L + 4, 86 + 10, L + 32 + 13 * 6, 86 + 22 + 32 + 4, grid_rgb), 0);
    EXPECT_TRUE(shows_text(*w, s, L + 32, 86 + 22, "dBm -30"));
    // The caption.
    EXPECT_TRUE(shows_text(*w, s, L + W - 8 - 12 * 6, T + 16, "example data"));
}

TEST_F(GraphDraw, FocusIsMarked) {
    make_app_graph(ten_levels);
    graph->focused = true;
    graph->focus_rgb = Rgb{200, 30, 30};
    graph->draw();
    Snapshot s(*w);
    EXPECT_EQ(s.at(21, 200), 0xC81E1Eu);
    EXPECT_EQ(s.at(500, 87), 0xC81E1Eu);
    EXPECT_EQ(s.at(939, 200), 0xC81E1Eu);
}

TEST_F(GraphDraw, GraphicsContextRestored) {
    make_app_graph(ten_levels);
    graph->hover = true;
    graph->hover_x = 500;
    graph->hover_y = 240;
    graph->draw();
    XGCValues values;
    ASSERT_TRUE(XGetGCValues(w->display, w->gc, GCLineWidth | GCLineStyle | GCForeground, &values));
    EXPECT_EQ(values.line_width, 1);
    EXPECT_EQ(values.line_style, LineSolid);
    EXPECT_EQ(values.foreground, w->styles.styles[0].border_pixel);
}

TEST_F(GraphDraw, CrosshairAndReadoutOnlyInsideThePlot) {
    make_app_graph(ten_levels);
    struct Case {
        const char* what;
        bool hover;
        int x, y;
        bool crosshair;
    };
    const Case cases[] = {
        {"inside the plot", true, 500, 240, true},
        {"on the plot's corner", true, L, T, true},
        {"in the left margin", true, 50, 240, false},
        {"in the right margin", true, L + W + 4, 240, false},
        {"under the plot", true, 500, T + H + 5, false},
        {"outside the widget", true, 5, 5, false},
        {"never moved", false, 500, 240, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->fill(window_rgb);
        graph->hover = c.hover;
        graph->hover_x = c.x;
        graph->hover_y = c.y;
        graph->draw();
        Snapshot s(*w);
        // The dashed lines leave gaps: some pixels of the column and row, not all.
        const int column = s.count_in_column(500, T + 30, T + H - 1, axis_rgb);
        const int row = s.count_in_row(240, L + 1, L + W - 1, axis_rgb);
        if (c.crosshair) {
            // The box's top edge: beside the pointer, or, where that would cover the legend
            // (at the plot's corner), under the legend's last line (86 + 22 + 2 * 16 + 5 + 2).
            const int box_top = c.x == L ? 86 + 61 : 86 + 12;
            EXPECT_GT(s.count_in_row(box_top, L + 13, L + W - 1, axis_rgb), 0);
        }
        if (c.crosshair && c.x == 500) {
            EXPECT_GT(column, 40);
            EXPECT_LT(column, H - 40);
            EXPECT_GT(row, 200);
            EXPECT_LT(row, W - 200);
        } else if (!c.crosshair) {
            EXPECT_EQ(column, 0);
            EXPECT_EQ(row, 0);
            EXPECT_EQ(s.count_in_row(86 + 12, L + 1, L + W - 1, axis_rgb), 0);  // no box
        }
    }
}

TEST_F(GraphDraw, ReadoutBoxCoversThePlotAndShowsTheValues) {
    make_app_graph(ten_levels);
    graph->hover = true;
    graph->hover_x = 500;
    graph->hover_y = 240;
    graph->draw();
    Snapshot s(*w);
    const std::string text = tilekit::hover_readout(*graph, 500, 240, L, T, H, -95, -25);
    EXPECT_EQ(text.rfind("4  v=", 0), 0u) << text;
    EXPECT_NE(text.find("  dBm -62  excellent -50  fair/weak -70"), std::string::npos) << text;
    const int width = tilekit::text_width(w->styles.styles[0].font, text);
    const int bx = 512, by = 86 + 12;
    EXPECT_EQ(s.at(bx, by + 8), axis_rgb);
    EXPECT_EQ(s.at(bx + width + 8, by + 8), axis_rgb);
    EXPECT_EQ(s.at(bx + width / 2, by), axis_rgb);
    EXPECT_EQ(s.at(bx + width / 2, by + 16), axis_rgb);
    EXPECT_EQ(s.at(bx + width + 9, by + 8), white);
    // The box hides the grid line of -30 and holds the text.
    ASSERT_GT(y_of(-30), by);
    ASSERT_LT(y_of(-30), by + 16);
    EXPECT_EQ(s.at(bx + 1, y_of(-30)), white);
    EXPECT_TRUE(shows_text(*w, s, bx + 4, 86 + 24, text));
    // On its baseline 24 pixels under the widget's top: the glyphs' feet just above it, and
    // nothing above the box.
    EXPECT_GT(s.count_in_row(86 + 23, bx + 4, bx + 4 + width, text_rgb), 10);
    EXPECT_EQ(s.count_in_box(bx, by - 3, bx + width + 8, by - 1, text_rgb), 0);

    // Near the right edge the box is pulled left to end 2 pixels inside the plot.
    w->fill(window_rgb);
    graph->hover_x = L + W - 3;
    graph->draw();
    Snapshot near_edge(*w);
    const std::string edge_text = tilekit::hover_readout(*graph, L + W - 3, 240, L, T, H, -95, -25);
    const int edge_width = tilekit::text_width(w->styles.styles[0].font, edge_text);
    EXPECT_EQ(near_edge.at(L + W - 2, by + 8), axis_rgb);
    EXPECT_EQ(near_edge.at(L + W - 2 - edge_width - 8, by + 8), axis_rgb);
    EXPECT_EQ(near_edge.at(L + W - 1, by + 8), white);
}

TEST_F(GraphDraw, ReadoutEndsWithTheNoteOfItsIndex) {
    make_app_graph(ten_levels);
    graph->hover_notes = {"", "", "", "", "02:00:00:00:00:0b 433.3 Mb/s"};
    const std::string text = tilekit::hover_readout(*graph, 500, 240, L, T, H, -95, -25);
    EXPECT_EQ(text.rfind("4  v=", 0), 0u) << text;
    const std::string tail = "  fair/weak -70  02:00:00:00:00:0b 433.3 Mb/s";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    // An empty note, and an index the notes do not reach, add nothing.
    graph->hover_notes[4].clear();
    EXPECT_EQ(tilekit::hover_readout(*graph, 500, 240, L, T, H, -95, -25)
                  .substr(text.size() - tail.size()),
              "  fair/weak -70");
    graph->hover_notes.resize(2);
    const std::string no_note = tilekit::hover_readout(*graph, 500, 240, L, T, H, -95, -25);
    EXPECT_EQ(no_note.substr(no_note.size() - 15), "  fair/weak -70");
}

TEST_F(GraphDraw, WithoutAFontTextKeepsItsRoom) {
    w->add_default_style(nullptr, "-no-such-font-*");
    ASSERT_EQ(w->styles.styles[0].font, nullptr);
    make_app_graph(ten_levels);
    graph->hover = true;
    graph->hover_x = 500;
    graph->hover_y = 240;
    graph->draw();
    Snapshot s(*w);
    EXPECT_EQ(s.count_in_box(20, 86, 940, 302, text_rgb), 0);
    // The read-out box is as wide as 8 pixels per byte of its text.
    const std::string text = tilekit::hover_readout(*graph, 500, 240, L, T, H, -95, -25);
    const int right_edge = 512 + 8 * static_cast<int>(text.size()) + 8;
    ASSERT_LT(right_edge, L + W);
    EXPECT_EQ(s.at(right_edge, 86 + 12 + 8), axis_rgb);
    EXPECT_EQ(s.at(right_edge - 1, 86 + 12 + 8), white);
    EXPECT_EQ(graph->left_margin, 64);
}

TEST_F(GraphDraw, InvisibleChartSendsNothing) {
    make_app_graph(ten_levels);
    graph->visible = false;
    XSync(w->display, False);
    const unsigned long before = NextRequest(w->display);
    graph->draw();
    EXPECT_EQ(NextRequest(w->display), before);
    Snapshot s(*w);
    EXPECT_EQ(s.count_in_box(15, 80, 945, 310, window_rgb), 931 * 231);
}

TEST_F(GraphDraw, SeriesShorterOrLongerThanTheView) {
    struct Case {
        const char* what;
        std::vector<double> levels;
        double view_start, view_span;
    };
    std::vector<double> twenty(20, -60.0);
    const Case cases[] = {
        {"a single point draws no line", {-60}, 0, 0},
        {"twenty points, ten in view", twenty, 5, 10},
        {"view running past the end of the data", {-60, -60, -60}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->fill(window_rgb);
        make_app_graph(c.levels);
        graph->view_start = c.view_start;
        graph->view_span = c.view_span;
        graph->draw();
        Snapshot s(*w);
        const int row = y_of(-60);
        const int first = std::max(0, static_cast<int>(c.view_start));
        const int last = std::min<int>(c.levels.size(), c.view_start + graph->effective_span()) - 1;
        if (first == last) {
            EXPECT_EQ(s.count_in_box(L + 30, T + 1, L + W - 1, T + H - 1, level_rgb), 0);
        } else {
            EXPECT_EQ(s.at((x_of(first) + x_of(last)) / 2, row), level_rgb);
            EXPECT_EQ(s.count_in_row(row, L + 1, x_of(first) - 2, level_rgb), 0);
            EXPECT_EQ(s.count_in_row(row, x_of(last) + 2, L + W - 1, level_rgb), 0);
        }
        EXPECT_EQ(s.at(L + 17, 86 + 22 - 4), level_rgb);  // the legend still names it
        if (c.levels.size() == 20) {
            // Index labels sit at the multiples of their stride, so that they move with the
            // points: every second index, from the first even one in view.
            EXPECT_EQ(s.at(x_of(5), T + H + 3), white);
            EXPECT_EQ(s.at(x_of(6), T + H + 3), axis_rgb);
            EXPECT_EQ(s.at(x_of(7), T + H + 3), white);
            EXPECT_EQ(s.at(x_of(8), T + H + 3), axis_rgb);
        }
    }
}

TEST_F(GraphDraw, WideValueLabelsWidenTheMargin) {
    make_app_graph({});
    graph->series.clear();
    graph->min_left_margin = 56;
    graph->auto_range = true;
    graph->add_line_series("big", Rgb{30, 120, 200}, {10000000, 10006000});
    graph->draw();
    // Ticks every 1000 from 10000000: eight characters of 6 pixels, plus 14.
    EXPECT_EQ(graph->left_margin, 14 + 8 * 6);
    Snapshot s(*w);
    const int left = 20 + graph->left_margin;
    const tilekit::ValueRange range = graph->value_range();
    const int y = T + static_cast<int>(H * (range.hi - 10001000) / (range.hi - range.lo));
    EXPECT_EQ(s.at(left + 300, y), grid_rgb);
    EXPECT_GT(s.count_in_box(left - 6 - 48, y - 8, left - 7, y + 4, text_rgb), 0);
    EXPECT_EQ(s.count_in_box(20 + 1, y - 8, left - 6 - 48 - 1, y + 4, text_rgb), 0);
}

TEST_F(GraphDraw, EmptyChartDrawsGridAxisAndFrame) {
    make_demo_graph();
    graph->series.clear();
    graph->bottom_margin = 28;
    graph->draw();
    Snapshot s(*w);
    // Range 0..1 under auto range: ticks 0, 0.2, ..., 1; the plot starts after the minimum
    // margin of 56.
    const int left = 20 + 56;
    const int y_02 = T + static_cast<int>(H * 0.8);
    EXPECT_EQ(s.at(left + 300, y_02), grid_rgb);
    EXPECT_EQ(s.at(left + 300, T + H), axis_rgb);
    EXPECT_EQ(s.at(left, T + 50), axis_rgb);
    EXPECT_EQ(s.at(left + 17, 86 + 22 - 4), white);  // no legend
    EXPECT_TRUE(shows_text(*w, s, left - 6 - 18, y_02 + 4, "0.2"));

    // No data but a fractional start: the label stride is 0 and no index label is drawn.
    w->fill(window_rgb);
    graph->x_labels = {"first"};
    graph->view_start = 0.5;
    graph->draw();
    Snapshot fractional(*w);
    EXPECT_EQ(fractional.count_in_box(left, T + H + 1, left + 856, T + H + 20, text_rgb), 0);
    EXPECT_EQ(fractional.count_in_box(left + 1, T + H + 1, left + 855, T + H + 4, axis_rgb), 0);
}

TEST_F(GraphDraw, DegenerateAndExtremeValues) {
    constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf_value = std::numeric_limits<double>::infinity();
    make_app_graph({-60, nan_value, -60});
    graph->draw();
    {
        // A value that is no number is a gap: the line breaks there, and a point left alone
        // by it shows as a dot.
        Snapshot s(*w);
        EXPECT_NE(s.at(x_of(1), y_of(-60)), level_rgb);
        EXPECT_NE(s.at((x_of(0) + x_of(1)) / 2, y_of(-60)), level_rgb);
        EXPECT_EQ(s.at(x_of(0), y_of(-60)), level_rgb);
        EXPECT_EQ(s.at(x_of(2), y_of(-60)), level_rgb);
    }

    w->fill(window_rgb);
    make_app_graph({-60, -60, nan_value, nan_value, -55, -55});
    graph->draw();
    {
        // Runs on either side of a gap are lines of their own.
        Snapshot s(*w);
        EXPECT_EQ(s.at((x_of(0) + x_of(1)) / 2, y_of(-60)), level_rgb);
        EXPECT_EQ(s.at((x_of(4) + x_of(5)) / 2, y_of(-55)), level_rgb);
        EXPECT_EQ(s.count_in_box(x_of(1) + 2, y_of(-55) - 2, x_of(4) - 2, y_of(-60) + 2, level_rgb),
                  0);
    }

    w->fill(window_rgb);
    make_app_graph({-60, 1e12, -60, -60});
    graph->draw();
    {
        // A value far above the range leaves the plot upwards and never wraps around.
        Snapshot s(*w);
        EXPECT_GT(s.count_in_row(T + 20, x_of(0) - 2, x_of(0) + 3, level_rgb), 0);
        EXPECT_GT(s.count_in_row(T + 20, x_of(2) - 3, x_of(2) + 2, level_rgb), 0);
        EXPECT_EQ(s.count_in_box(L + 1, y_of(-60) + 3, L + W - 1, T + H - 1, level_rgb), 0);
        EXPECT_EQ(s.at((x_of(2) + x_of(3)) / 2, y_of(-60)), level_rgb);
    }

    struct Case {
        const char* what;
        bool auto_range;
        double lo, hi;
        std::vector<double> levels;
        bool grid, level_line;
    };
    const Case cases[] = {
        {"fixed range of no extent", false, -60, -60, {-60, -60, -60}, false, false},
        {"inverted range draws no ticks", false, -25, -95, {-60, -60}, false, true},
        {"infinite range", false, -inf_value, inf_value, {-60, -60}, false, false},
        {"auto range over huge values", true, 0, 0, {-1e300, 1e300, 0}, true, true},
        {"auto range over infinities only", true, 0, 0, {inf_value, -inf_value}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->fill(window_rgb);
        make_app_graph(c.levels);
        graph->auto_range = c.auto_range;
        graph->fixed_min = c.lo;
        graph->fixed_max = c.hi;
        graph->draw();
        Snapshot s(*w);
        // Labels of huge values widen the margin up to a third of the widget.
        const int left = 20 + graph->left_margin, width = graph->plot_width();
        EXPECT_LE(graph->left_margin, 920 / 3);
        EXPECT_EQ(s.count_in_row(T + H, left + 1, left + width - 1, axis_rgb), width - 1);
        // Left of left + 30 lies the legend's swatch.
        EXPECT_EQ(s.count_in_box(left + 30, T + 1, left + width - 1, T + H - 1, level_rgb) > 0,
                  c.level_line);
        EXPECT_EQ(s.count_in_box(left + 30, T + 1, left + width - 1, T + H - 1, grid_rgb) > 0,
                  c.grid);
    }
}

TEST_F(GraphDraw, DemonstrationCandles) {
    make_demo_graph();
    graph->draw();
    Snapshot s(*w);
    const tilekit::ValueRange range = graph->value_range();
    const int left = 20 + graph->left_margin, top = 86 + 6, height = 216 - 20 - 12;
    const double step = graph->x_step();
    auto offset = [&](double v) {
        return static_cast<int>(height * (range.hi - v) / (range.hi - range.lo));
    };
    const auto& candles = graph->series[0].candles;
    const auto& average = graph->series[1].values;
    bool saw_up = false, saw_down = false;
    int edges_checked = 0;
    for (std::size_t i = 0; i < candles.size(); ++i) {
        const Candle& c = candles[i];
        const int a = offset(std::max(c.open, c.close));
        const int b = offset(std::min(c.open, c.close));
        const int x = left + static_cast<int>((i + 0.5) * step);
        const int ma = top + offset(average[i]);
        // A body pixel well away from the average line and the legend.
        int y = -1;
        for (int row = top + a + 1; row < top + b - 1; ++row) {
            if (std::abs(row - ma) > 3 && row > 86 + 22 + 16 + 4) y = row;
        }
        if (y < 0) continue;
        SCOPED_TRACE(i);
        const std::uint32_t expected = c.close >= c.open ? up_rgb : down_rgb;
        EXPECT_EQ(s.at(x, y), expected);
        const int body_width = std::max(1, static_cast<int>(step * 0.6));
        EXPECT_EQ(s.at(x - body_width / 2, y), expected);
        EXPECT_NE(s.at(x - body_width / 2 - 1, y), expected);
        EXPECT_EQ(s.at(x - body_width / 2 + body_width - 1, y), expected);
        EXPECT_NE(s.at(x - body_width / 2 + body_width, y), expected);
        (c.close >= c.open ? saw_up : saw_down) = true;

        // The body's first and last rows, at its left column where no wick runs, when the
        // average line passes neither.
        const int first_row = top + a, last_row = top + b - 1;
        const int ma_low = std::min(ma, top + offset(average[i ? i - 1 : 0]));
        const int ma_high = std::max(ma, top + offset(average[i ? i - 1 : 0]));
        const bool clear_of_average = first_row - 1 > ma_high + 3 || last_row + 1 < ma_low - 3;
        if (clear_of_average && first_row - 1 > 86 + 22 + 32 && b - a >= 2) {
            ++edges_checked;
            EXPECT_EQ(s.at(x - body_width / 2, first_row), expected);
            EXPECT_EQ(s.at(x - body_width / 2, last_row), expected);
            EXPECT_NE(s.at(x - body_width / 2, first_row - 1), expected);
            EXPECT_NE(s.at(x - body_width / 2, last_row + 1), expected);
        }
    }
    EXPECT_TRUE(saw_up);
    EXPECT_TRUE(saw_down);
    EXPECT_GT(edges_checked, 0);
}

TEST_F(GraphDraw, OhlcBarsAndFlatCandles) {
    make_app_graph({});
    graph->series.clear();
    graph->fixed_min = 0;
    graph->fixed_max = 100;
    // Five candles: x_step 848 / 5, body width 101, ticks 59 long.
    const std::vector<Candle> flat(5, Candle{50, 70, 30, 50});
    graph->add_candle_series("flat", Rgb{}, SeriesKind::Candlesticks, flat);
    graph->draw();
    {
        Snapshot s(*w);
        const int x = x_of(2), row = T + static_cast<int>(H * 0.5);
        EXPECT_EQ(s.at(x - 50, row), up_rgb);
        EXPECT_EQ(s.at(x + 50, row), up_rgb);
        EXPECT_EQ(s.at(x - 50, row - 1), white);
        EXPECT_EQ(s.at(x - 50, row + 1), white);
        EXPECT_EQ(s.at(x, T + static_cast<int>(H * 0.3)), up_rgb);  // the wick
        EXPECT_EQ(s.at(x, T + static_cast<int>(H * 0.3) - 1), white);
    }

    w->fill(window_rgb);
    graph->series.clear();
    const std::vector<Candle> falling(5, Candle{65, 80, 20, 35});
    graph->add_candle_series("bars", Rgb{}, SeriesKind::OhlcBars, falling);
    graph->draw();
    {
        Snapshot s(*w);
        const int x = x_of(1), open = T + static_cast<int>(H * 0.35),
                  close = T + static_cast<int>(H * 0.65);
        EXPECT_EQ(s.at(x - 59, open), down_rgb);
        EXPECT_EQ(s.at(x - 60, open), white);
        EXPECT_EQ(s.at(x + 58, open), white);
        EXPECT_EQ(s.at(x + 58, close), down_rgb);  // a butt-capped line ends before its end point
        EXPECT_EQ(s.at(x - 59, close), white);
        EXPECT_EQ(s.at(x - 5, (open + close) / 2), white);  // bars have no body
    }
}

TEST_F(GraphDraw, AntiAliasedPanelHasNoRectangularBorder) {
    use_theme("nord");
    make_app_graph(ten_levels);
    graph->draw();
    Snapshot s(*w);
    const tilekit::Theme* nord = tilekit::find_theme("nord");
    const std::uint32_t border = packed(nord->colors[tilekit::role::foreground]);
    // The panel is rounded: its corner pixel is not the border colour a frame would leave.
    EXPECT_NE(s.at(20, 86), border);
    EXPECT_NE(s.at(940, 302), border);
    // The chart's own colours come from the theme.
    EXPECT_EQ(s.at(L + 400, y_of(-90)), packed(nord->colors[tilekit::role::border]));
    EXPECT_EQ(s.at(L + 400, T + H), packed(nord->colors[tilekit::role::muted]));
    EXPECT_EQ(s.at(L + 17, 86 + 22 - 4), level_rgb);
}

}  // namespace

namespace {

TEST_F(GraphDraw, HugeSeriesAndLongTexts) {
    // More points than one request can carry, and labels far wider than the window, with bytes
    // that are control characters or above 126.
    std::vector<double> levels(200000, -60.0);
    make_app_graph(levels);
    std::string label(1000000, 'x');
    label[10] = '\n';
    label[11] = '\x01';
    label[12] = '\xff';
    graph->x_labels[0] = label;
    graph->series[0].name = label;
    graph->hover = true;
    graph->hover_x = L + 1;
    graph->hover_y = 200;
    graph->draw();
    Snapshot s(*w);
    ASSERT_TRUE(s.image);
    EXPECT_EQ(s.at(L + 600, y_of(-60)), level_rgb);
    EXPECT_EQ(s.at(L + 300, T + H), axis_rgb);

    // Beyond what even a big request holds: the line goes out in pieces.
    w->fill(window_rgb);
    graph->series.clear();
    graph->x_labels.clear();
    graph->add_line_series("dBm", Rgb{30, 120, 200}, std::vector<double>(5000000, -60.0));
    graph->draw();
    Snapshot big(*w);
    EXPECT_EQ(big.at(L + 600, y_of(-60)), level_rgb);
}

}  // namespace

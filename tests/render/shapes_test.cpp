// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tests/options/option_test_support.h"
#include "tests/support/region_capture.h"
#include "tests/support/widget_window.h"
#include "tests/support/xvfb.h"
#include "toolkit/render/caches.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/shape_render.h"
#include "toolkit/render/shapes.h"
#include "toolkit/render/theme.h"
#include "toolkit/render/widget.h"

using option_tests::ScopedEnvironment;
using Snapshot = testing_support::Region;
using testing_support::shared_xvfb;
using testing_support::WidgetWindow;
using tilekit::Rgb;
using tilekit::Style;

namespace {

// Builds the trace text for a TILEKIT_ROUNDED setting. An unset variable prints as "(unset)" and
// an empty one as nothing after the equals sign, so a failing trace tells these two cases apart.
std::string rounded_label(const std::optional<std::string>& value) {
    return "TILEKIT_ROUNDED=" + value.value_or("(unset)");
}

// The rows follow from one rule. The basis is the font height, raised to at least 16 and limited
// to 40. It is multiplied by 1.1 when the width is at least 300 or the height at least 90, and by
// 0.5 otherwise, then rounded. The result is limited to half the shorter side, rounded down, and
// is never negative. With font height 45, for example, the basis is 40 and the small factor gives
// 20, but a height of 34 limits that to 17.
TEST(CornerRadius, Table) {
    tilekit::reset_drawing_settings();
    struct Case {
        int width, height, font_height, radius;
    };
    // Rows come in pairs around each limit: 299 and 300 for the width, 89 and 90 for the height,
    // 40 and 60 for the font. If a threshold or limit changes, both rows of its pair have to be
    // worked out again.
    const Case cases[] = {
        {120, 34, 0, 8},     // a button
        {920, 216, 0, 18},   // a panel: lround(17.6)
        {416, 32, 0, 16},    // an entry: wide enough for the large factor, then half its height
        {120, 34, 13, 8},    // the font is smaller than the basis
        {120, 34, 21, 11},   // lround(10.5) rounds away from zero
        {120, 34, 45, 17},   // basis limited to 40, radius to half the height
        {920, 216, 40, 44},  // the font height as basis
        {920, 216, 60, 44},  // basis limited to 40
        {299, 89, 0, 8},     // just under both thresholds
        {300, 89, 0, 18},    // wide enough for the large factor
        {299, 90, 0, 18},    // high enough for the large factor
        {300, 20, 0, 10},    // large factor, then limited to half the height
        {10, 10, 0, 5},      // half of 10
        {3, 3, 0, 1},        // half of 3, rounded down
        {1, 1, 0, 0},        // half of 1
        {0, 0, 0, 0},        // empty
        {-10, 40, 0, 0},     // never negative
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " font " +
                     std::to_string(c.font_height));
        EXPECT_EQ(tilekit::corner_radius(c.width, c.height, c.font_height), c.radius);
    }
}

// A button-sized rectangle: 120 x 34 at (10, 20).
constexpr int button_left = 10, button_top = 20, button_right = 130, button_bottom = 54;

// Runs each point twice, once with rounding and once without. A point near a corner is inside when
// its distance from the corner's circle centre is at most the radius. For radius 8 the top-left
// centre is (18, 28), so (13, 23) is 5, 5 away and inside, while (12, 22) is 6, 6 away and
// outside. Right and bottom edges belong to the rectangle, so 130 and 54 still count. A radius of
// 100 is limited to 17, half the height, which puts the left-hand centres at (27, 37).
TEST(PointInRoundedRect, CornersFollowRounding) {
    struct Case {
        int px, py, radius;
        bool inside_rounded;  // with rounding on; with it off only the rectangle counts
        bool inside_plain;
    };
    const Case cases[] = {
        {10, 20, 8, false, true},    // the top-left corner itself
        {18, 20, 8, true, true},     // left + radius on the top edge
        {10, 28, 8, true, true},     // top + radius on the left edge
        {12, 22, 8, false, true},    // 6, 6 from the corner centre: 72 > 64
        {13, 23, 8, true, true},     // 5, 5: 50 <= 64
        {130, 54, 8, false, true},   // bottom-right corner
        {122, 54, 8, true, true},    // 0, 8: on the circle
        {130, 20, 8, false, true},   // top-right corner
        {10, 54, 8, false, true},    // bottom-left corner
        {70, 20, 8, true, true},     // edges count as inside
        {130, 37, 8, true, true},    // the right edge
        {131, 37, 8, false, false},  // right of the rectangle
        {9, 37, 8, false, false},    // left of it
        {70, 19, 8, false, false},   // above it
        {70, 55, 8, false, false},   // below it
        {10, 20, 0, true, true},     // no radius: a plain rectangle
        {10, 20, -4, true, true},    // a negative radius likewise
        {10, 37, 100, true, true},   // radius limited to 17
        {11, 30, 100, false, true},  // 16, 7 from (27, 37): 305 > 289
        {27, 20, 100, true, true},   // 0, 17: on the circle
    };
    // Values such as "0" or "off" override the enabled flag. The variable therefore has to be
    // unset here, or the environment of the test run could turn the rounded pass into a plain one.
    ScopedEnvironment unset("TILEKIT_ROUNDED", std::nullopt);
    for (bool rounding : {true, false}) {
        tilekit::reset_drawing_settings();
        // Set after the reset, so that the reset cannot overwrite the value this pass is about.
        tilekit::shape_style().enabled = rounding;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string("(") + std::to_string(c.px) + ", " + std::to_string(c.py) +
                         ") radius " + std::to_string(c.radius) +
                         (rounding ? " rounded" : " plain"));
            EXPECT_EQ(tilekit::point_in_rounded_rect(c.px, c.py, button_left, button_top,
                                                     button_right, button_bottom, c.radius),
                      rounding ? c.inside_rounded : c.inside_plain);
        }
    }
    // The drawing settings are shared by the whole process, so they are put back before another
    // test uses them.
    tilekit::reset_drawing_settings();
}

// A widget with an empty draw(), so a test can construct one with null and zero handles and no X
// server. Hit testing here depends on the widget's rectangle, not on anything drawn.
struct PlainWidget : tilekit::Widget {
    using Widget::Widget;
    void draw() override {}
};

// Combines the widget geometry with the rounding switch. The style set stays empty, and the
// expected radii are those the radius table gives for font height 0: 8 for the 120 x 34 button and
// 18 for the 920 x 216 panel. The panel's first circle centre is thus (18, 18), which makes (5, 5)
// a miss and (6, 6) a hit.
TEST(HitTest, WidgetCornersAndSwitch) {
    tilekit::StyleSet styles;
    PlainWidget button(nullptr, 0, 0, nullptr, styles, 10, 20, 120, 34, "button", "Stop");
    PlainWidget panel(nullptr, 0, 0, nullptr, styles, 0, 0, 920, 216, "listview", "");
    struct Probe {
        const tilekit::Widget* widget;
        int x, y;
        bool inside_rounded;
    };
    const Probe probes[] = {
        {&button, 10, 20, false},   // radius 8: (left, top) is cut off
        {&button, 18, 20, true},    // (left + 8, top) is inside
        {&button, 13, 23, true},    // 5, 5 from the corner centre
        {&button, 12, 22, false},   // 6, 6 from it
        {&button, 131, 30, false},  // right of the button
        {&panel, 5, 5, false},      // radius 18: 13, 13 from the corner centre is 338 > 324
        {&panel, 6, 6, true},       // 12, 12: 288
        {&panel, 920, 216, false},  // bottom-right corner
        {&panel, 460, 0, true},     // the top edge
    };
    struct Setting {
        bool theme;
        std::optional<std::string> rounded;
        bool rounding;
    };
    // Rounding needs the theme flag and a variable that does not switch it off. Just the exact
    // values "0" and "off" do so among these rows; "OFF", the empty string and "1" leave it on.
    // Without the theme flag, even "1" does not turn it on.
    const Setting settings[] = {
        {true, std::nullopt, true},   {true, "0", false},  {true, "off", false},
        {true, "OFF", true},          {true, "", true},    {true, "1", true},
        {false, std::nullopt, false}, {false, "1", false},
    };
    for (const Setting& s : settings) {
        // The variable is set before the reset and the theme flag after it, so that each setting
        // starts from fresh state and the reset does not undo the flag.
        ScopedEnvironment env("TILEKIT_ROUNDED", s.rounded);
        tilekit::reset_drawing_settings();
        tilekit::shape_style().enabled = s.theme;
        for (const Probe& p : probes) {
            SCOPED_TRACE(p.widget->type_name + " (" + std::to_string(p.x) + ", " +
                         std::to_string(p.y) + ") " + (s.theme ? "theme " : "no theme ") +
                         rounded_label(s.rounded));
            // With rounding off the expected answer is the plain rectangle with all four edges
            // included. The button's corner (10, 20) is then a hit, although the same point is a
            // miss with rounding on.
            bool in_rectangle = p.x >= p.widget->left && p.x <= p.widget->right &&
                                p.y >= p.widget->top && p.y <= p.widget->bottom;
            EXPECT_EQ(tilekit::hit_test(*p.widget, p.x, p.y),
                      s.rounding ? p.inside_rounded : in_rectangle);
        }
    }
    tilekit::reset_drawing_settings();
}

// Each channel is worked out by itself. Lightening moves it towards 255 by the share t, c + (255 -
// c) * t, and darkening scales it, c * (1 - t). Halves round up. For 100 and 0.07 that is 110.85,
// so 111, and exactly 93. White cannot get lighter, black cannot get darker, and t = 0 changes
// nothing.
TEST(FaceColours, LightenAndDarken) {
    struct Case {
        Rgb color;
        double t;
        Rgb lightened;
        Rgb darkened;
    };
    const Case cases[] = {
        {{0, 0, 0}, 0.07, {18, 18, 18}, {0, 0, 0}},  // 17.85
        {{255, 255, 255}, 0.07, {255, 255, 255}, {237, 237, 237}},
        {{10, 100, 200}, 0.07, {27, 111, 204}, {9, 93, 186}},  // channels kept apart
        {{10, 30, 255}, 0.05, {22, 41, 255}, {10, 29, 242}},   // 9.5 and 28.5 round up
        {{59, 66, 82}, 0.07, {73, 79, 94}, {55, 61, 76}},
        {{0, 1, 255}, 0.5, {128, 128, 255}, {0, 1, 128}},  // 127.5, 0.5, 127.5
        {{100, 100, 100}, 0.22, {134, 134, 134}, {78, 78, 78}},
        {{40, 50, 60}, 0.0, {40, 50, 60}, {40, 50, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.color.red) + "," + std::to_string(c.color.green) + "," +
                     std::to_string(c.color.blue) + " by " + std::to_string(c.t));
        EXPECT_EQ(tilekit::lighten(c.color, c.t), c.lightened);
        EXPECT_EQ(tilekit::darken(c.color, c.t), c.darkened);
    }
}

// A window on a server of the given depth with the program's default style, and the drawing
// settings a run with or without a theme would have.
class ShapeScene {
  public:
    // The environment variable is set in the initialiser list, before any setting is reset or
    // applied, so the theme is applied under the requested value. If the server is not running or
    // no window opens, the constructor returns early with error_ filled and window_ null; the
    // style and background members then keep their defaults.
    ShapeScene(int depth, const char* theme_name, std::optional<std::string> rounded)
        : rounded_(std::make_unique<ScopedEnvironment>("TILEKIT_ROUNDED", rounded)) {
        tilekit::reset_caches();
        // Starting with an empty shape cache lets a test take shape_cache_size() as the number of
        // shapes cached since its own scene was built.
        tilekit::reset_shape_cache();
        tilekit::reset_drawing_settings();
        const tilekit::Theme* theme = theme_name ? tilekit::find_theme(theme_name) : nullptr;
        tilekit::apply_shape_style(theme);
        testing_support::XvfbServer& server = shared_xvfb(depth);
        if (!server.running()) {
            error_ = "no Xvfb: " + server.error();
            return;
        }
        window_ = WidgetWindow::open(server);
        if (!window_) {
            error_ = "cannot open a window";
            return;
        }
        window_->add_default_style(theme);
        style = window_->styles.styles.at(0);
        Rgb back = theme ? theme->colors[tilekit::role::background] : Rgb{255, 255, 255};
        // Packs the colour as 0xRRGGBB, so white becomes 0xFFFFFF. This is kept apart from
        // background_pixel because on a 16-bit screen the allocated pixel is a different number.
        // Checks that also run at that depth compare snapshots with the pixel, not with this
        // value.
        background_rgb = (back.red << 16) | (back.green << 8) | back.blue;
        background_pixel = pixel_of(back);
        clear();
    }
    // Members are destroyed after this body has run, so the window is released explicitly to have
    // it gone before the caches are reset. The environment variable is restored last, when
    // rounded_ is destroyed.
    ~ShapeScene() {
        window_.reset();
        tilekit::reset_caches();
        tilekit::reset_shape_cache();
        tilekit::reset_drawing_settings();
    }

    // The accessors below dereference window_ without a check, so a test has to find this true,
    // normally through REQUIRE_SCENE, before it calls them.
    bool ready() const { return window_ != nullptr; }
    const std::string& error() const { return error_; }
    Display* display() const { return window_->display; }
    Window window() const { return window_->window; }
    GC gc() const { return window_->gc; }
    void clear() { window_->fill(background_rgb); }
    unsigned long pixel_of(Rgb c) const {
        return tilekit::alloc_color(window_->display, window_->screen, c.red, c.green, c.blue);
    }
    Snapshot shot(int left, int top, int width, int height) const {
        return testing_support::capture_region(window_->display, window_->window, left, top, width,
                                               height);
    }
    // Raw pixel value (as allocated), masked to 24 bits like the snapshot.
    std::uint32_t raw(unsigned long pixel) const { return pixel & 0xFFFFFF; }

    // A copy of the window's first style. Tests copy it again before changing a field, so one case
    // does not leak its line width or radius into the next.
    Style style;
    std::uint32_t background_rgb = 0;
    unsigned long background_pixel = 0;

  private:
    // Declared before window_ on purpose of order: members are destroyed in reverse, so the
    // variable keeps its test value until the window is gone.
    std::unique_ptr<ScopedEnvironment> rounded_;
    std::unique_ptr<WidgetWindow> window_;
    std::string error_;
};

// GTEST_SKIP returns from the enclosing function, so this works in a test body but would not end
// the test from inside a helper. Used in a loop over settings, it ends the whole test, not just
// the current case. The do/while wrapper makes it a single statement that takes a semicolon.
#define REQUIRE_SCENE(scene)                                   \
    do {                                                       \
        if (!(scene).ready()) GTEST_SKIP() << (scene).error(); \
    } while (0)

using Face = std::function<void(ShapeScene&, const Style&, int, int, int, int)>;

// Pairs a drawing routine with the name shown in failure traces, so that one loop can run the same
// checks on each way of drawing a face.
struct NamedFace {
    const char* name;
    Face draw;
};

// The order matters: PassTheirShapeToTheRenderer picks entries by index and expects a different
// radius or shadow factor for each. Append new faces at the end, or adjust the indices there.
const NamedFace faces[] = {
    {"fill then stroke",
     [](ShapeScene& s, const Style& style, int l, int t, int r, int b) {
         // Fill and stroke are called with the same rectangle, one directly after the other. On
         // the anti-aliased path the stroke is then skipped, because the fill has already drawn
         // the outline.
         tilekit::fill_rounded_rect(s.display(), s.window(), s.gc(), style, l, t, r, b);
         tilekit::stroke_rounded_rect(s.display(), s.window(), s.gc(), style, l, t, r, b);
     }},
    {"panel",
     [](ShapeScene& s, const Style& style, int l, int t, int r, int b) {
         tilekit::draw_panel(s.display(), s.window(), s.gc(), style, l, t, r, b);
     }},
    {"button face",
     [](ShapeScene& s, const Style& style, int l, int t, int r, int b) {
         tilekit::draw_button_face(s.display(), s.window(), s.gc(), style, l, t, r, b);
     }},
};

// Without anti-aliasing every face is the plain rounded fill with arcs of the style's
// arc_radius (6) and its outline, and nothing is drawn around it.
TEST(PlainFaces, FallbackPixels) {
    struct Setting {
        int depth;
        const char* theme;
        std::optional<std::string> rounded;
        bool switched_after_start;  // TILEKIT_ROUNDED set only once the theme is applied
        bool has_rgb = true;
    };
    // Each row has at least one reason for the plain path: no theme, a variable that switches
    // rounding off, a 16-bit screen, or a style without Rgb values. The second row shows that "1"
    // does not replace a theme.
    const Setting settings[] = {
        {24, nullptr, std::nullopt, false},
        {24, nullptr, "1", false},
        {24, "nord", "0", false},
        {24, "nord", "off", false},
        {24, "nord", "off", true},
        {24, "github-light", "0", true},
        {16, "nord", std::nullopt, false},
        {16, "github-light", "OFF", false},
        {24, "nord", std::nullopt, false, false},  // a style without its Rgb values
    };
    const int l = 40, t = 40, r = 160, b = 74;
    for (const Setting& setting : settings) {
        // For a late switch the scene is built with the variable unset, so the theme is applied
        // with rounding allowed. The faces drawn afterwards must still come out plain.
        ShapeScene scene(setting.depth, setting.theme,
                         setting.switched_after_start ? std::nullopt : setting.rounded);
        REQUIRE_SCENE(scene);
        // Declared after the scene, so it is destroyed first. The two overrides of the same
        // variable are then undone in reverse order, and the value from before the test comes
        // back.
        std::optional<ScopedEnvironment> late;
        if (setting.switched_after_start) late.emplace("TILEKIT_ROUNDED", setting.rounded);
        for (const NamedFace& face : faces) {
            SCOPED_TRACE(std::string(face.name) + " on " + std::to_string(setting.depth) +
                         " bits, " + (setting.theme ? setting.theme : "no theme") + ", " +
                         rounded_label(setting.rounded) +
                         (setting.switched_after_start ? " after start-up" : "") +
                         (setting.has_rgb ? "" : ", no Rgb values"));
            Style style = scene.style;
            style.has_rgb = setting.has_rgb;
            scene.clear();
            face.draw(scene, style, l, t, r, b);
            Snapshot shot = scene.shot(0, 0, 240, 140);
            ASSERT_TRUE(shot.ok());
            const std::uint32_t fill = scene.raw(scene.style.fill_pixel);
            const std::uint32_t border = scene.raw(scene.style.border_pixel);
            const std::uint32_t back = scene.raw(scene.background_pixel);
            struct Expect {
                int x, y;
                std::uint32_t pixel;
            };
            // Points are taken at the corners, on the straight edges, one pixel inside and just
            // outside. The outline lies on x = r and y = b, while the fill ends one pixel earlier,
            // hence border at r and fill at r - 1. The points at l + 6 and t + 6 are where the
            // straight lines begin next to arcs of radius 6. Background at b + 1 and b + 6 shows
            // that no shadow was drawn.
            const Expect expects[] = {
                {l, t, back},           {r, t, back},          {l, b, back},
                {r, b, back},           {l + 20, t, border},   {l + 20, t + 1, fill},
                {l + 60, t + 17, fill}, {r, t + 17, border},   {r - 1, t + 17, fill},
                {l, t + 17, border},    {l + 1, t + 17, fill}, {l + 20, b, border},
                {l + 20, b - 1, fill},  {l + 20, b + 1, back}, {l + 60, b + 6, back},
                {l - 1, t + 17, back},  {l + 6, t, border},    {l, t + 6, border},
            };
            for (const Expect& e : expects) {
                EXPECT_EQ(shot.at(e.x, e.y), e.pixel) << "at (" << e.x << ", " << e.y << ")";
            }
            // The corner arc of the outline passes between the two line ends.
            EXPECT_TRUE(shot.at(l + 1, t + 1) == border || shot.at(l + 2, t + 2) == border);
            EXPECT_EQ(tilekit::shape_cache_size(), 0u);  // no shape was ever rasterised
        }
    }
}

// Fill and outline decide separately whether to use arcs. The fill is rounded when the radius is
// positive and twice the radius is less than the shorter side; the outline needs just a positive
// radius. With radius 6 and height 12, 12 is not less than 12, so the fill is a plain rectangle,
// yet the outline still has arcs and leaves the corner pixel alone.
TEST(PlainFaces, ArcsOnlyWithRoomForThem) {
    struct Case {
        int arc_radius;
        int height;
        bool corner_filled;    // a plain rectangle rather than the rounded fill
        bool corner_outlined;  // XDrawRectangle rather than lines and arcs
    };
    const Case cases[] = {
        {6, 13, false, false},  // 2r < 13
        {6, 12, true, false},   // 2r = min(width, height): one rectangle, but arcs outline
        {0, 34, true, true},    // no arcs: a rectangle and its outline
        {-3, 34, true, true},   // likewise
        {6, 34, false, false},  // a button
    };
    ShapeScene scene(24, nullptr, std::nullopt);
    REQUIRE_SCENE(scene);
    const int l = 40, t = 40, r = 160;
    for (const Case& c : cases) {
        SCOPED_TRACE("arc radius " + std::to_string(c.arc_radius) + ", height " +
                     std::to_string(c.height));
        Style style = scene.style;
        style.arc_radius = c.arc_radius;
        const std::uint32_t fill = scene.raw(style.fill_pixel);
        const std::uint32_t border = scene.raw(style.border_pixel);
        const std::uint32_t back = scene.raw(scene.background_pixel);

        scene.clear();
        tilekit::fill_rounded_rect(scene.display(), scene.window(), scene.gc(), style, l, t, r,
                                   t + c.height);
        Snapshot filled = scene.shot(0, 0, 200, 100);
        ASSERT_TRUE(filled.ok());
        EXPECT_EQ(filled.at(l, t), c.corner_filled ? fill : back);
        EXPECT_EQ(filled.at(r - 1, t + c.height - 1), c.corner_filled ? fill : back);
        EXPECT_EQ(filled.at(r, t), back);  // the fill covers width x height, no more
        EXPECT_EQ(filled.at(l, t + c.height), back);

        // Drawn on top of the fill without clearing. A corner the outline misses may therefore
        // show fill or background, so the checks below ask just whether it has the border colour.
        tilekit::stroke_rounded_rect(scene.display(), scene.window(), scene.gc(), style, l, t, r,
                                     t + c.height);
        Snapshot stroked = scene.shot(0, 0, 200, 100);
        ASSERT_TRUE(stroked.ok());
        EXPECT_EQ(stroked.at(l, t) == border, c.corner_outlined);
        EXPECT_EQ(stroked.at(r, t + c.height) == border, c.corner_outlined);
        EXPECT_EQ(stroked.at(l + 60, t), border);
        EXPECT_EQ(stroked.at(l + 60, t + c.height), border);
    }
}

TEST(PlainFaces, OutlineTakesTheStyleLineWidth) {
    ShapeScene scene(24, nullptr, std::nullopt);
    REQUIRE_SCENE(scene);
    const int l = 40, t = 40, r = 160, b = 74;
    // The wide line comes first, on the same GC. A width of 3 left behind in the GC would show in
    // the second pass as border on the rows next to the edge. Width 3 is centred on the edge and
    // covers t - 1 to t + 1; width 1 covers row t alone.
    for (int width : {3, 1}) {
        SCOPED_TRACE("line width " + std::to_string(width));
        Style style = scene.style;
        style.line_width = width;
        scene.clear();
        tilekit::fill_rounded_rect(scene.display(), scene.window(), scene.gc(), style, l, t, r, b);
        tilekit::stroke_rounded_rect(scene.display(), scene.window(), scene.gc(), style, l, t, r,
                                     b);
        Snapshot shot = scene.shot(0, 0, 200, 100);
        ASSERT_TRUE(shot.ok());
        const std::uint32_t border = scene.raw(style.border_pixel);
        EXPECT_EQ(shot.at(l + 60, t) == border, true);
        EXPECT_EQ(shot.at(l + 60, t + 1) == border, width == 3);
        EXPECT_EQ(shot.at(l + 60, t - 1) == border, width == 3);
        EXPECT_EQ(shot.at(r + 1, t + 17) == border, width == 3);
    }
}

// Each call has its right edge left of its left edge, or its bottom above its top. Xlib takes
// sizes as unsigned numbers, so a width of 150 - 200 = -50 passed on unchecked would become a huge
// one. The plot panel must also return false, as it does for its other plain results.
TEST(PlainFaces, NegativeSizeDrawsNothing) {
    ShapeScene scene(24, nullptr, std::nullopt);
    REQUIRE_SCENE(scene);
    Snapshot before = scene.shot(0, 0, 300, 200);
    tilekit::fill_rounded_rect(scene.display(), scene.window(), scene.gc(), scene.style, 200, 100,
                               150, 140);
    tilekit::stroke_rounded_rect(scene.display(), scene.window(), scene.gc(), scene.style, 200, 100,
                                 150, 140);
    tilekit::draw_panel(scene.display(), scene.window(), scene.gc(), scene.style, 100, 150, 200,
                        120);
    // The plain plot panel uses the GC's foreground, so a colour that differs from the background
    // is set to make stray drawing visible.
    XSetForeground(scene.display(), scene.gc(), scene.style.border_pixel);
    EXPECT_FALSE(tilekit::draw_plot_panel(scene.display(), scene.window(), scene.gc(), scene.style,
                                          {255, 255, 255}, true, 1.0, 100, 100, 90, 150, true));
    EXPECT_EQ(scene.shot(0, 0, 300, 200).pixels, before.pixels);
    // The whole window, too: a wrapped size would reach far beyond the rectangle.
    Snapshot all = scene.shot(0, 0, 960, 680);
    ASSERT_TRUE(all.ok());
    EXPECT_FALSE(testing_support::ink_box(all, scene.background_rgb).any);
}

// The anti-aliased faces, checked against the renderer drawn directly with the parameters each
// face must pass, on a second spot of the same window.
TEST(AntiAliasedFaces, PassTheirShapeToTheRenderer) {
    ShapeScene scene(24, "nord", std::nullopt);
    REQUIRE_SCENE(scene);
    // Without this check, a run with rounding switched off would fail later as a pixel mismatch,
    // which says far less about the cause.
    ASSERT_TRUE(tilekit::rounding_enabled());
    const Style& style = scene.style;
    const int font_height = style.font ? style.font->ascent + style.font->descent : 0;
    const Rgb top = tilekit::lighten(style.fill_rgb, 0.07);
    const Rgb bottom = tilekit::darken(style.fill_rgb, 0.05);
    // faces: fill then stroke (the outline is skipped), panel, button face.
    struct Case {
        const NamedFace& face;
        int width, height;
        int radius;
        double shadow_factor;
    };
    // At 300 x 200 the first two faces take the large radius factor, while the button face stays
    // at 8. At a height of 12 the button's 8 is limited to 6. The fill uses half the shadow of the
    // panel and the button.
    const Case cases[] = {
        {faces[0], 300, 200, tilekit::corner_radius(300, 200, font_height), 0.5},
        {faces[0], 120, 34, tilekit::corner_radius(120, 34, font_height), 0.5},
        {faces[1], 300, 200, tilekit::corner_radius(300, 200, font_height), 1.0},
        {faces[2], 300, 200, 8, 1.0},  // small corners whatever the size
        {faces[2], 120, 12, 6, 1.0},   // at most half the height
    };
    const int margin = 26;  // the shadow's reach and a little more
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face.name) + " " + std::to_string(c.width) + " x " +
                     std::to_string(c.height));
        scene.clear();
        // Both copies are drawn between the same two clears. The widest face with its margin ends
        // at 60 + 300 + 26 = 386 and the reference area starts at 500 - 26 = 474, so neither
        // shadow can reach into the other snapshot.
        const int l = 60, t = 60, ref_l = 500, ref_t = 60;
        c.face.draw(scene, style, l, t, l + c.width, t + c.height);
        ASSERT_TRUE(tilekit::render_rounded_shape(
            scene.display(), scene.window(), scene.gc(), ref_l, ref_t, ref_l + c.width,
            ref_t + c.height, c.radius, top, bottom, style.border_rgb, c.shadow_factor));
        Snapshot face =
            scene.shot(l - margin, t - margin, c.width + 2 * margin, c.height + 2 * margin);
        Snapshot reference =
            scene.shot(ref_l - margin, ref_t - margin, c.width + 2 * margin, c.height + 2 * margin);
        ASSERT_TRUE(face.ok() && reference.ok());
        EXPECT_EQ(face.pixels, reference.pixels);
        // Two blank areas would also compare equal, so the face must have left some ink.
        EXPECT_TRUE(testing_support::ink_box(face, scene.background_rgb).any);
    }
}

TEST(AntiAliasedFaces, GradientFromLightenedTopToDarkenedBottom) {
    ShapeScene scene(24, "nord", std::nullopt);
    REQUIRE_SCENE(scene);
    const Style& style = scene.style;
    // Packs a colour as 0xRRGGBB for direct comparison with snapshot pixels, which works here
    // because the scene is 24 bits deep.
    auto rgb = [](Rgb c) { return std::uint32_t(c.red << 16 | c.green << 8 | c.blue); };
    const std::uint32_t top = rgb(tilekit::lighten(style.fill_rgb, 0.07));
    const std::uint32_t bottom = rgb(tilekit::darken(style.fill_rgb, 0.05));
    ASSERT_NE(top, bottom);
    for (const NamedFace& face : faces) {
        SCOPED_TRACE(face.name);
        scene.clear();
        const int l = 60, t = 60, r = 360, b = 260;
        face.draw(scene, style, l, t, r, b);
        Snapshot shot = scene.shot(0, 0, 420, 320);
        ASSERT_TRUE(shot.ok());
        // The samples are taken at mid-width, clear of the corners, and a few pixels inside the
        // edges, so that they hit the gradient's end colours and not the border.
        EXPECT_EQ(shot.at(210, t + 2), top);
        EXPECT_EQ(shot.at(210, b - 3), bottom);
        // The drop shadow darkens the backdrop below the face.
        std::uint32_t below = shot.at(210, b + 4);
        EXPECT_NE(below, scene.background_rgb);
        EXPECT_LT(below & 0xFF, scene.background_rgb & 0xFF);
    }
}

// An anti-aliased fill already includes the outline, so a stroke straight after it is dropped if
// the rectangle is the same and the line width is at most 1. The skip works once: in the last row
// the first stroke is dropped and the second one draws. Moving any single edge by one pixel is
// enough to make the stroke draw.
TEST(AntiAliasedFaces, StrokeSkippedOnlyRightAfterTheSameFill) {
    struct Case {
        const char* label;
        int dl, dt, dr, db;  // how far each edge of the stroked rectangle is moved
        int line_width;
        bool stroked_before;  // the same stroke once already, between fill and this stroke
        bool draws;
    };
    const Case cases[] = {
        {"same rectangle, width 1", 0, 0, 0, 0, 1, false, false},
        {"same rectangle, width 0", 0, 0, 0, 0, 0, false, false},
        {"same rectangle, width 2", 0, 0, 0, 0, 2, false, true},
        {"another left edge", 1, 0, 0, 0, 1, false, true},
        {"another top edge", 0, 1, 0, 0, 1, false, true},
        {"another right edge", 0, 0, -1, 0, 1, false, true},
        {"another bottom edge", 0, 0, 0, 1, 1, false, true},
        {"second stroke of the same rectangle", 0, 0, 0, 0, 1, true, true},
    };
    ShapeScene scene(24, "nord", std::nullopt);
    REQUIRE_SCENE(scene);
    const int l = 60, t = 60, r = 180, b = 94;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Style style = scene.style;
        style.line_width = c.line_width;
        scene.clear();
        auto stroke = [&] {
            tilekit::stroke_rounded_rect(scene.display(), scene.window(), scene.gc(), style,
                                         l + c.dl, t + c.dt, r + c.dr, b + c.db);
        };
        tilekit::fill_rounded_rect(scene.display(), scene.window(), scene.gc(), style, l, t, r, b);
        if (c.stroked_before) stroke();
        // Taken after the fill and the optional first stroke, so a difference between the two
        // snapshots comes from the last stroke alone.
        Snapshot before = scene.shot(0, 0, 260, 160);
        stroke();
        Snapshot after = scene.shot(0, 0, 260, 160);
        ASSERT_TRUE(before.ok() && after.ok());
        EXPECT_EQ(before.pixels != after.pixels, c.draws);
        if (c.draws) {
            EXPECT_EQ(after.at(l + 60, t + c.dt), scene.raw(style.border_pixel));
        }
    }
}

// Covers both results of draw_plot_panel: false with a plain rectangle in the GC's colour, or true
// with an anti-aliased panel. White is replaced by the style's fill when white_means_style is set
// and the style has Rgb values. Without Rgb values the given colour is kept and the border is
// derived from it.
TEST(PlotPanel, WhiteMeansStyleAndReturnValue) {
    const Rgb white{255, 255, 255};
    const Rgb blue{30, 144, 255};
    enum class Drawn {
        plain,                  // a rectangle in the GC's colour; false returned
        style_fill,             // anti-aliased in the style's fill and border
        given_colour,           // anti-aliased in the given colour, the style's border
        given_colour_darkened,  // the given colour, its border darkened from it
    };
    struct Case {
        const char* label;
        int depth;
        const char* theme;
        std::optional<std::string> rounded;
        Rgb rgb;
        bool shaded;
        bool white_means_style;
        bool has_rgb;
        Drawn drawn;
    };
    const Case cases[] = {
        {"no theme, white means style", 24, nullptr, {}, white, true, true, true, Drawn::plain},
        {"no theme", 24, nullptr, {}, white, true, false, true, Drawn::plain},
        {"rounding off at start-up", 24, "nord", "off", white, true, true, true, Drawn::plain},
        {"not shaded", 24, "nord", {}, white, false, true, true, Drawn::plain},
        {"16-bit screen", 16, "nord", {}, white, true, true, true, Drawn::plain},
        {"white becomes the style fill",
         24,
         "nord",
         {},
         white,
         true,
         true,
         true,
         Drawn::style_fill},
        {"white kept without the switch",
         24,
         "nord",
         {},
         white,
         true,
         false,
         true,
         Drawn::given_colour},
        {"other colours kept", 24, "nord", {}, blue, true, true, true, Drawn::given_colour},
        {"no style colours: white kept",
         24,
         "nord",
         {},
         white,
         true,
         true,
         false,
         Drawn::given_colour_darkened},
        {"no style colours, blue",
         24,
         "nord",
         {},
         blue,
         true,
         false,
         false,
         Drawn::given_colour_darkened},
    };
    const int l = 60, t = 60, width = 300, height = 160;
    const double shadow_factor = 0.8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new scene for each case, since depth, theme and variable all differ. It also empties
        // the shape cache, which the plain cases rely on when they expect a size of 0.
        ShapeScene scene(c.depth, c.theme, c.rounded);
        REQUIRE_SCENE(scene);
        Style style = scene.style;
        style.has_rgb = c.has_rgb;
        // The plain rectangle must take its colour from the GC, so the foreground is set to a
        // recognisable red before the call.
        const unsigned long marker = scene.pixel_of({200, 40, 40});
        XSetForeground(scene.display(), scene.gc(), marker);
        bool drawn = tilekit::draw_plot_panel(scene.display(), scene.window(), scene.gc(), style,
                                              c.rgb, c.shaded, shadow_factor, l, t, l + width,
                                              t + height, c.white_means_style);
        EXPECT_EQ(drawn, c.drawn != Drawn::plain);
        const int margin = 26;
        Snapshot panel =
            scene.shot(l - margin, t - margin, width + 2 * margin, height + 2 * margin);
        ASSERT_TRUE(panel.ok());
        if (c.drawn == Drawn::plain) {
            // A plain rectangle in the GC's colour, corners included, nothing around it.
            for (auto [x, y] :
                 {std::pair{l, t}, {l + width - 1, t + height - 1}, {l + 150, t + 80}})
                EXPECT_EQ(panel.at(x, y), scene.raw(marker)) << x << ", " << y;
            EXPECT_EQ(panel.at(l + width, t), scene.raw(scene.background_pixel));
            EXPECT_EQ(panel.at(l + 150, t + height + 4), scene.raw(scene.background_pixel));
            EXPECT_EQ(tilekit::shape_cache_size(), 0u);
            continue;
        }
        Rgb colour = c.drawn == Drawn::style_fill ? style.fill_rgb : c.rgb;
        // Without a style border, the expected one is the panel colour darkened by 0.22. For the
        // blue (30, 144, 255) that gives (23, 112, 199).
        Rgb border = c.drawn == Drawn::given_colour_darkened ? tilekit::darken(colour, 0.22)
                                                             : style.border_rgb;
        // The panel's snapshot ends at 60 + 300 + 26 = 386, well before the reference's begins at
        // 474, so both can share the window without a clear between them.
        const int ref_l = 500;
        ASSERT_TRUE(tilekit::render_rounded_shape(
            scene.display(), scene.window(), scene.gc(), ref_l, t, ref_l + width, t + height,
            tilekit::corner_radius(width, height, tilekit::font_height(style)),
            tilekit::lighten(colour, 0.07), tilekit::darken(colour, 0.05), border, shadow_factor));
        Snapshot reference =
            scene.shot(ref_l - margin, t - margin, width + 2 * margin, height + 2 * margin);
        ASSERT_TRUE(reference.ok());
        EXPECT_EQ(panel.pixels, reference.pixels);
    }
}

}  // namespace

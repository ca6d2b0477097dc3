// SPDX-License-Identifier: MIT
// Screenshots of the window's own content whatever the screen shows of it: larger than the
// screen, partly off it, covered by another client's window under a real window manager. Each
// picture is decoded and compared with one of the same state taken where the window is wholly
// visible.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/cli/program_inputs.h"
#include "app/window/layout.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/program_window.h"
#include "tests/support/window_manager.h"
#include "tests/support/x_helpers.h"
#include "tests/support/xvfb.h"

namespace ts = testing_support;

namespace {

constexpr std::uint32_t kNordBackground = 0x2E3440;

// A screenshot of the example data (a faked /proc/net without a table) with the nord theme,
// and its picture decoded.
struct Shot {
    ts::ProcessResult run;
    ts::DecodedPng png;
};

ts::ProcessSpec screenshot_command(const ts::TempDir& dir, const std::string& display,
                                   const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"--theme", "nord", "--quiet", "--screenshot",
                                     dir.file("shot.png")};
    argv.insert(argv.end(), args.begin(), args.end());
    ts::ProcessSpec command = ts::airplot_command(display, argv);
    command.env.push_back({"AIRPLOT_SOURCE", "table"});
    return ts::with_fake_proc_net(command, dir.path());
}

Shot take_shot(const std::string& display, const std::vector<std::string>& args) {
    ts::TempDir dir;
    Shot shot;
    shot.run = ts::run_process(screenshot_command(dir, display, args));
    shot.png = ts::decode_png_file(dir.file("shot.png"));
    return shot;
}

// The pixels of the width x height of `png` at (left, top).
std::vector<std::uint32_t> corner(const ts::DecodedPng& png, int width, int height, int left = 0,
                                  int top = 0) {
    std::vector<std::uint32_t> pixels;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x) pixels.push_back(png.pixel(x, y));
    return pixels;
}

// The reference: the default window wholly on a 1280 x 1024 screen.
const ts::DecodedPng& reference() {
    static const ts::DecodedPng png = [] {
        Shot shot = take_shot(ts::shared_xvfb().display_name(), {});
        EXPECT_EQ(shot.run.exit_status, 0) << shot.run.err;
        return shot.png;
    }();
    return png;
}

#define REQUIRE_SCREENSHOT_SETUP()       \
    do {                                 \
        REQUIRE_XVFB(ts::shared_xvfb()); \
        REQUIRE_FAKE_PROC_NET();         \
        ASSERT_TRUE(reference().ok);     \
    } while (0)

TEST(Screenshot, AWindowTheScreenDoesNotWhollyShowIsWhole) {
    REQUIRE_SCREENSHOT_SETUP();
    struct Point {
        int x, y;
    };
    struct Case {
        const char* what;
        bool small_screen;  // a 640 x 480 server of its own, else the shared 1280 x 1024 one
        std::vector<std::string> args;
        int width, height;
        // Beyond the laid-out widgets the window shows its background, to the far corner.
        std::vector<Point> background;
    };
    const Case cases[] = {
        {"larger than the screen", true, {}, 960, 680, {}},
        // At (20, 20) with its border, 1262 x 1000 reaches past the right and bottom edges.
        {"partly off the screen",
         false,
         {"--geometry", "1262x1000"},
         1262,
         1000,
         {{1261, 999}, {1261, 10}}},
        {"the largest window", true, {"--geometry", "7680x4320"}, 7680, 4320, {{7679, 4319}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<ts::XvfbServer> small;
        if (c.small_screen) {
            small.emplace(24, 640, 480);
            REQUIRE_XVFB(*small);
        }
        const std::string display =
            small ? small->display_name() : ts::shared_xvfb().display_name();
        const Shot shot = take_shot(display, c.args);
        EXPECT_EQ(shot.run.exit_status, 0) << shot.run.err;
        ASSERT_TRUE(shot.png.ok) << shot.png.error;
        EXPECT_EQ(shot.png.width, c.width);
        EXPECT_EQ(shot.png.height, c.height);
        if (c.width == airplot::default_window_width) {
            EXPECT_TRUE(corner(shot.png, 960, 680) == corner(reference(), 960, 680))
                << "the picture differs from the visible window's";
        } else {
            // A larger window: the title and the status line where they are at the default
            // size, the buttons anchored to the bottom.
            EXPECT_TRUE(corner(shot.png, 960, 80) == corner(reference(), 960, 80))
                << "the title rows differ from the default window's";
            const airplot::MonitorLayout classic = airplot::monitor_layout(960, 680, 1.0);
            const airplot::MonitorLayout here = airplot::monitor_layout(c.width, c.height, 1.0);
            const int buttons = classic.example().right() - classic.rescan().x;
            EXPECT_EQ(here.rescan().y, c.height - (680 - classic.rescan().y));
            EXPECT_TRUE(corner(shot.png, buttons, classic.rescan().height, here.rescan().x,
                               here.rescan().y) == corner(reference(), buttons,
                                                          classic.rescan().height,
                                                          classic.rescan().x, classic.rescan().y))
                << "the buttons differ from the default window's";
        }
        for (const Point& at : c.background)
            EXPECT_EQ(shot.png.pixel(at.x, at.y), kNordBackground) << at.x << "," << at.y;
    }
}

TEST(Screenshot, ACoveredWindowUnderAWindowManagerIsWhole) {
    REQUIRE_SCREENSHOT_SETUP();
    ts::WindowManager manager;
    REQUIRE_WINDOW_MANAGER(manager);
    Display* other = XOpenDisplay(manager.display_name().c_str());
    ASSERT_NE(other, nullptr);
    ts::TempDir dir;
    ts::RunningProcess run(screenshot_command(dir, manager.display_name(), {}));
    const Window window = ts::wait_for_window(other, airplot::window_title, 30);
    ASSERT_NE(window, 0u);
    // Another client's window over most of it, kept above it by the server itself.
    XSetWindowAttributes above{};
    above.override_redirect = True;
    above.background_pixel = 0xFF8800;
    const Window cover =
        XCreateWindow(other, DefaultRootWindow(other), 0, 0, 900, 600, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &above);
    XMapRaised(other, cover);
    XSync(other, False);
    const ts::ProcessResult r = run.finish(60);
    XCloseDisplay(other);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const ts::DecodedPng png = ts::decode_png_file(dir.file("shot.png"));
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.width, 960);
    EXPECT_EQ(png.height, 680);
    EXPECT_TRUE(png.rgb == reference().rgb) << "the covered window's picture differs";
}

}  // namespace

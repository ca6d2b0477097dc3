// SPDX-License-Identifier: MIT
// The program's window, as a user's X server sees it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/cli/program_inputs.h"
#include "tests/support/files.h"
#include "tests/support/font_path.h"
#include "tests/support/process.h"
#include "tests/support/program_window.h"
#include "tests/support/region_capture.h"
#include "tests/support/x_helpers.h"
#include "tests/support/xvfb.h"

namespace ts = testing_support;

namespace {

constexpr long kEventMask = 0x2804D;
constexpr double kTimeout = 30;

// The program on `server` with `args`, its window found.
ts::ProgramWindow run_on(const ts::XvfbServer& server, const std::vector<std::string>& args) {
    return ts::ProgramWindow(server.display_name(),
                             ts::airplot_command(server.display_name(), args), kTimeout);
}

std::uint32_t window_pixel(Display* display, Window window, int x, int y) {
    XSync(display, False);
    return ts::read_pixel(display, window, x, y);
}

TEST(Window, DefaultWindowWithTheThemeBackground) {
    ts::XvfbServer& server = ts::shared_xvfb();
    REQUIRE_XVFB(server);
    struct Case {
        std::vector<std::string> args;
        std::uint32_t background;
    };
    const Case cases[] = {
        {{"--theme", "nord"}, 0x2E3440},
        {{}, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "no theme" : c.args.back());
        ts::ProgramWindow w = run_on(server, c.args);
        ASSERT_TRUE(w.viewable(kTimeout)) << w.failure();
        XWindowAttributes a = w.attributes();
        EXPECT_EQ(a.x, 20);
        EXPECT_EQ(a.y, 20);
        EXPECT_EQ(a.width, 960);
        EXPECT_EQ(a.height, 680);
        EXPECT_EQ(a.border_width, 1);
        // Right of and below every widget and its shadow.
        EXPECT_EQ(window_pixel(w.display(), w.window(), 950, 670), c.background);
        // A border one pixel wide in the screen's black pixel; (x, y) is its outer corner.
        Window root = DefaultRootWindow(w.display());
        EXPECT_EQ(window_pixel(w.display(), root, 20, 300), 0u);
        EXPECT_EQ(window_pixel(w.display(), root, 21, 300), c.background);
        ts::ProcessResult r = w.close();
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
}

TEST(Window, GeometryAndFullscreen) {
    ts::XvfbServer& server = ts::shared_xvfb();
    REQUIRE_XVFB(server);
    Display* probe = ts::open_display(server);
    ASSERT_NE(probe, nullptr);
    const int screen_width = DisplayWidth(probe, DefaultScreen(probe));
    const int screen_height = DisplayHeight(probe, DefaultScreen(probe));
    XCloseDisplay(probe);
    struct Case {
        std::vector<std::string> args;
        int x, y, width, height;
    };
    const Case cases[] = {
        {{"--geometry", "200x150"}, 20, 20, 200, 150},
        {{"--geometry=640x480"}, 20, 20, 640, 480},
        {{"--fullscreen"}, 0, 0, screen_width - 2, screen_height - 2},
        {{"--geometry", "200x150", "--fullscreen"}, 0, 0, screen_width - 2, screen_height - 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        ts::ProgramWindow w = run_on(server, c.args);
        ASSERT_TRUE(w.viewable(kTimeout)) << w.failure();
        XWindowAttributes a = w.attributes();
        EXPECT_EQ(a.x, c.x);
        EXPECT_EQ(a.y, c.y);
        EXPECT_EQ(a.width, c.width);
        EXPECT_EQ(a.height, c.height);
        EXPECT_EQ(a.border_width, 1);
        EXPECT_EQ(w.close().exit_status, 0);
    }
}

TEST(Window, ProtocolsAndEventMask) {
    ts::XvfbServer& server = ts::shared_xvfb();
    REQUIRE_XVFB(server);
    ts::ProgramWindow w = run_on(server, {});
    ASSERT_TRUE(w.viewable(kTimeout)) << w.failure();
    Atom* protocols = nullptr;
    int count = 0;
    ASSERT_TRUE(XGetWMProtocols(w.display(), w.window(), &protocols, &count));
    std::vector<Atom> held(protocols, protocols + count);
    XFree(protocols);
    EXPECT_EQ(held, std::vector<Atom>{XInternAtom(w.display(), "WM_DELETE_WINDOW", False)});
    EXPECT_EQ(w.attributes().all_event_masks & kEventMask, kEventMask);
    EXPECT_EQ(w.close().exit_status, 0);
}

// Sends a ClientMessage whose first data item is `first_item`.
void send_client_message(Display* display, Window window, Atom first_item) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(first_item);
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// Paints over a spot of the status band, asks the program to repair it with an Expose and
// waits until it has: proof that the program handled every event sent before. The program
// must be idle first: a spot painted while a frame is being drawn can go into the back
// buffer's snapshot, and the Expose would bring it back.
bool paint_and_wait_for_repair(Display* display, Window window, pid_t pid) {
    ts::settled_picture(display, window, pid, 960, 680);
    GC gc = DefaultGC(display, DefaultScreen(display));
    XSetForeground(display, gc, 0xFF00FF);
    XFillRectangle(display, window, gc, 920, 50, 10, 10);
    XSync(display, False);
    XEvent expose{};
    expose.xexpose.type = Expose;
    expose.xexpose.window = window;
    expose.xexpose.x = 920;
    expose.xexpose.y = 50;
    expose.xexpose.width = 10;
    expose.xexpose.height = 10;
    XSendEvent(display, window, False, ExposureMask, &expose);
    XFlush(display);
    return ts::eventually([&] { return window_pixel(display, window, 925, 55) == 0xFFFFFF; },
                          kTimeout);
}

TEST(Window, OnlyTheDeleteWindowMessageEndsTheProgram) {
    ts::XvfbServer& server = ts::shared_xvfb();
    REQUIRE_XVFB(server);
    ts::ProgramWindow w = run_on(server, {});
    ASSERT_TRUE(w.viewable(kTimeout)) << w.failure();
    // The first repair may come from the program's first frame pass; after it, the back
    // buffer holds the window, and only the Expose sent behind the message can repair.
    ASSERT_TRUE(paint_and_wait_for_repair(w.display(), w.window(), w.process().pid()));
    send_client_message(w.display(), w.window(), XInternAtom(w.display(), "WM_TAKE_FOCUS", False));
    ASSERT_TRUE(paint_and_wait_for_repair(w.display(), w.window(), w.process().pid()));
    EXPECT_FALSE(w.process().has_exited());

    ts::ProcessResult r = w.close();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(Window, NoDisplay) {
    ts::ProcessSpec command;
    command.argv = {ts::airplot_binary()};
    command.env = {{"DISPLAY", std::nullopt}, {"TILEKIT_THEME", std::nullopt}};
    ts::ProcessResult r = ts::run_process(command);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "airplot: cannot open display\n");
    EXPECT_EQ(r.out, "");
}

TEST(Window, ServerWithoutTheFontsStillOpensTheWindow) {
    // Its own server: the font path is changed for the server's whole life (it never resets).
    ts::XvfbServer server;
    REQUIRE_XVFB(server);
    ts::TempDir fonts;
    std::string error;
    ASSERT_TRUE(ts::set_font_path(server, {ts::write_cursor_only_font_dir(fonts)}, error)) << error;
    {
        Display* display = ts::open_display(server);
        ASSERT_NE(display, nullptr);
        for (const char* name : {"-misc-fixed-medium-r-normal--13-*", "fixed", "helvetica"})
            ASSERT_EQ(XLoadQueryFont(display, name), nullptr) << name << " is still on the server";
        XCloseDisplay(display);
    }
    ts::ProgramWindow w = run_on(server, {"--theme", "nord"});
    ASSERT_TRUE(w.viewable(kTimeout)) << w.failure();
    EXPECT_TRUE(w.process().wait_for_out("\n", kTimeout));
    ts::ProcessResult r = w.close();
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // The line comes once, before the first reading's rows.
    const std::string line =
        "Failed to load any font (tried: -misc-fixed-medium-r-normal--13-*, fixed, helvetica)\n";
    EXPECT_EQ(r.out.find(line), 0u) << r.out;
    EXPECT_EQ(r.out.find(line, 1), std::string::npos) << r.out;
}

}  // namespace

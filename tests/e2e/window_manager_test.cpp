// SPDX-License-Identifier: MIT
// The window as a desktop sees it: the properties a window manager and a task bar read before
// the map (checked with xprop), and the program under a real manager (openbox): closed through
// the manager, refused a size below its minimum, asked for full screen.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/program_inputs.h"
#include "app/window/window_properties.h"
#include "tests/support/process.h"
#include "tests/support/program_window.h"
#include "tests/support/window_manager.h"
#include "tests/support/x_helpers.h"
#include "tests/support/xvfb.h"

namespace ts = testing_support;

namespace {

// Runs an X client such as xprop or wmctrl against the server under test. DISPLAY is set for the
// command itself, so the tool reaches that server and not the desktop the tests were started from.
ts::ProcessResult run_tool(const std::string& display, std::vector<std::string> argv) {
    ts::ProcessSpec command;
    command.argv = std::move(argv);
    command.env = {{"DISPLAY", display}};
    command.timeout_seconds = 20;
    return ts::run_process(command);
}

// The program on `display` with `args`, with its window found.
class Program : public ts::ProgramWindow {
  public:
    Program(const std::string& display, const std::vector<std::string>& args)
        : ProgramWindow(display, ts::airplot_command(display, args)), display_name_(display) {}
    // The window is named by its id, since xprop without one waits for a click that never comes
    // here. Only standard output is returned, so a failed run shows up as text missing from the
    // expectations.
    std::string xprop(const std::vector<std::string>& names) const {
        std::vector<std::string> argv = {"xprop", "-id", std::to_string(window())};
        argv.insert(argv.end(), names.begin(), names.end());
        return run_tool(display_name_, argv).out;
    }

  private:
    // Kept as a name because xprop is a separate process that opens its own connection.
    std::string display_name_;
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(WindowProperties, WhatADesktopReadsOffTheWindow) {
    REQUIRE_XVFB(ts::shared_xvfb());
    Program program(ts::shared_xvfb().display_name(), {"--geometry", "800x600"});
    ASSERT_TRUE(program.ready());
    const std::string props = program.xprop({"WM_CLASS", "WM_NAME", "_NET_WM_NAME", "_NET_WM_PID",
                                             "WM_CLIENT_MACHINE", "WM_HINTS", "WM_NORMAL_HINTS"});
    SCOPED_TRACE(props);
    // WM_CLASS holds two strings, the instance name first and the class name second, so their
    // order matters here.
    EXPECT_TRUE(contains(props, "WM_CLASS(STRING) = \"airplot\", \"Airplot\""));
    EXPECT_TRUE(contains(props, "WM_NAME(STRING) = \"airplot - util_cratewin\""));
    EXPECT_TRUE(contains(props, "_NET_WM_NAME(UTF8_STRING) = \"airplot - util_cratewin\""));
    EXPECT_TRUE(
        contains(props, "_NET_WM_PID(CARDINAL) = " + std::to_string(program.process().pid())));
    // The array starts zero-filled and its last byte is kept from gethostname, so the name stays
    // terminated even if it is cut off.
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    EXPECT_TRUE(contains(props, "WM_CLIENT_MACHINE(STRING) = \"" + std::string(host) + "\""));
    EXPECT_TRUE(contains(props, "Client accepts input or input focus: True"));
    EXPECT_TRUE(contains(props, "Initial state is Normal State."));
    EXPECT_TRUE(contains(props, "program specified minimum size: 200 by 150"));
    // xprop says "user specified" when the size came with the user's flag in the hints. Without
    // --geometry the next test expects "program specified".
    EXPECT_TRUE(contains(props, "user specified size: 800 by 600"));

    // The icon: 16, 32 and 48 pixels square, one image after another.
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    // The length counts 32-bit units from offset 0, so up to 4 MiB is read in one call.
    ASSERT_EQ(XGetWindowProperty(program.display(), program.window(),
                                 XInternAtom(program.display(), "_NET_WM_ICON", False), 0, 1 << 20,
                                 False, AnyPropertyType, &type, &format, &items, &after, &data),
              Success);
    ASSERT_NE(data, nullptr);
    // Xlib hands back format 32 items as an array of long, whatever the width of long, so a 32-bit
    // type would misread them on 64-bit systems.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    std::vector<unsigned long> sizes;
    // Each image is its width, its height and then width times height pixels. The steps are 258,
    // 1026 and 2306 items, so the images start at 0, 258 and 1284 and the data ends at 3590. The
    // condition keeps both size items inside the data.
    for (unsigned long at = 0; at + 2 <= items; at += 2 + values[at] * values[at + 1])
        sizes.push_back(values[at]);
    EXPECT_EQ(format, 32);
    EXPECT_EQ(items, airplot::net_wm_icon().size());
    EXPECT_EQ(sizes, (std::vector<unsigned long>{16, 32, 48}));
    XFree(data);
}

TEST(WindowProperties, WithoutGeometryTheSizeIsTheProgramsOwn) {
    REQUIRE_XVFB(ts::shared_xvfb());
    Program program(ts::shared_xvfb().display_name(), {});
    ASSERT_TRUE(program.ready());
    const std::string props = program.xprop({"WM_NORMAL_HINTS", "_NET_WM_STATE"});
    EXPECT_TRUE(contains(props, "program specified size: 960 by 680")) << props;
    EXPECT_FALSE(contains(props, "_NET_WM_STATE_FULLSCREEN")) << props;
}

TEST(UnderAWindowManager, ClosedThroughTheManager) {
    ts::WindowManager manager;
    REQUIRE_WINDOW_MANAGER(manager);
    Program program(manager.display_name(), {});
    ASSERT_TRUE(program.ready());
    // Running its loop once it has said something: a row or the no-interface message.
    ASSERT_TRUE(program.process().wait_for(
        [](const std::string& out, const std::string&) { return !out.empty(); }, 20));
    // wmctrl finds the window by its title and asks the manager to close it. Its exit status
    // speaks only for the request; the program's own result below shows a normal end.
    const ts::ProcessResult closed =
        run_tool(manager.display_name(), {"wmctrl", "-c", airplot::window_title});
    EXPECT_EQ(closed.exit_status, 0) << closed.err;
    const ts::ProcessResult r = program.process().finish(20);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(UnderAWindowManager, NeverSmallerThanItsMinimum) {
    ts::WindowManager manager;
    REQUIRE_WINDOW_MANAGER(manager);
    Program program(manager.display_name(), {"--geometry", "800x600"});
    ASSERT_TRUE(program.ready());
    // The fields are gravity, x, y, width and height. The -1 values leave the position alone, and
    // 60 by 40 lies below the minimum both ways.
    run_tool(manager.display_name(),
             {"wmctrl", "-r", airplot::window_title, "-e", "0,-1,-1,60,40"});
    // The manager answers with a size of its choosing; give it a moment, then look.
    ts::eventually([&] { return program.attributes().width != 800; }, 3);
    // The wait's result is not checked; this one reading serves all three comparisons.
    const XWindowAttributes a = program.attributes();
    EXPECT_GE(a.width, airplot::min_window_width);
    EXPECT_GE(a.height, airplot::min_window_height);
    EXPECT_LT(a.width, 800);  // it did shrink, as far as the minimum allows
}

TEST(UnderAWindowManager, FullscreenIsAskedOfTheManager) {
    // The screen differs from the program's own 960 by 680, so a match below cannot come from its
    // default size.
    ts::WindowManager manager(1024, 768);
    REQUIRE_WINDOW_MANAGER(manager);
    Program program(manager.display_name(), {"--fullscreen"});
    ASSERT_TRUE(program.ready());
    EXPECT_TRUE(ts::eventually(
        [&] {
            const XWindowAttributes a = program.attributes();
            return a.width == 1024 && a.height == 768;
        },
        10))
        << program.attributes().width << "x" << program.attributes().height;
    // The size alone does not show how it was reached; the state property shows that the window is
    // marked as full screen.
    EXPECT_TRUE(contains(program.xprop({"_NET_WM_STATE"}), "_NET_WM_STATE_FULLSCREEN"));
}

}  // namespace

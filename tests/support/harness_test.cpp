// The test harness itself: private X servers, child processes and the faked /proc/net.
#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/xvfb.h"

namespace ts = testing_support;

TEST(Harness, XvfbServersOfBothDepths) {
    for (int depth : {24, 16}) {
        ts::XvfbServer& server = ts::shared_xvfb(depth);
        REQUIRE_XVFB(server);
        Display* display = ts::open_display(server);
        ASSERT_NE(display, nullptr) << server.display_name();
        EXPECT_EQ(DefaultDepth(display, DefaultScreen(display)), depth);
        XCloseDisplay(display);
    }
}

TEST(Harness, ProcessOutputsAndStatus) {
    ts::ProcessSpec command;
    command.argv = {"sh", "-c", "echo out; echo err >&2; test -z \"$DISPLAY\" && exit 3"};
    command.env = {{"DISPLAY", std::nullopt}};
    ts::ProcessResult r = ts::run_process(command);
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");
    EXPECT_EQ(r.exit_status, 3);
}

TEST(Harness, FakeProcNet) {
    REQUIRE_FAKE_PROC_NET();
    ts::TempDir dir;
    ts::write_file(dir.file("wireless"), "fixture\n");
    ts::ProcessSpec command;
    command.argv = {"cat", "/proc/net/wireless"};
    ts::ProcessResult r = ts::run_process(ts::with_fake_proc_net(command, dir.path()));
    EXPECT_EQ(r.out, "fixture\n");
}

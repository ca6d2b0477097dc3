// SPDX-License-Identifier: MIT
// The test harness itself: private X servers, child processes and the faked /proc/net.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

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

// Pictures count as settled only while the program waits in select; a process blocked in
// another call, or running, must not pass for one at rest.
TEST(Harness, WaitingInSelect) {
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        bool waiting;
    };
    const Case cases[] = {
        {"select", {"perl", "-e", "select(undef, undef, undef, 30)"}, true},
        {"sleep", {"sleep", "30"}, false},
        {"busy", {"sh", "-c", "while :; do :; done"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ts::ProcessSpec command;
        command.argv = c.argv;
        command.timeout_seconds = 60;
        ts::RunningProcess process(command);
        ASSERT_TRUE(process.started());
        // Give it time to reach the call it stays in.
        bool seen = false;
        for (int i = 0; i < 50 && !seen; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            seen = ts::waiting_in_select(process.pid());
        }
        EXPECT_EQ(seen, c.waiting);
    }
    EXPECT_FALSE(ts::waiting_in_select(-1));
}

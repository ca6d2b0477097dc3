// SPDX-License-Identifier: MIT
// gtest before Xlib, whose None macro would break gtest's own None.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/xvfb.h"
#include "toolkit/record/display_gate.h"

namespace tk = tilekit;
namespace ts = testing_support;

namespace {

// Runs tests of a gate that lets callers use an X display only between its sharing and its
// closing. The fixture opens a connection to a 24-bit Xvfb server for each test, or skips the test
// without one. A test shares the display, uses it through the gate, from a second thread where
// waiting matters, and then closes it through the fixture's close(). The flag closed_ tells
// TearDown that the connection is already gone.
class DisplayGateTest : public ::testing::Test {
  protected:
    // XLockDisplay, used by the threaded tests, has no effect unless XInitThreads ran before the
    // display was opened.
    static void SetUpTestSuite() { XInitThreads(); }
    void SetUp() override {
        ts::XvfbServer& server = ts::shared_xvfb(24);
        if (!server.running()) GTEST_SKIP() << "no Xvfb: " << server.error();
        display_ = ts::open_display(server);
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        // After a skipped or failed SetUp display_ is still null; after close() the pointer is
        // stale, and closing it again would be a double free.
        if (display_ && !closed_) XCloseDisplay(display_);
    }
    void close() {
        tk::close_display(display_);
        closed_ = true;
    }

    Display* display_ = nullptr;
    bool closed_ = false;
};

TEST_F(DisplayGateTest, UsesRunWhileSharedAndNeverAfterTheClose) {
    int uses = 0;
    auto use = [&] {
        XNoOp(display_);
        XSync(display_, False);
        ++uses;
    };
    EXPECT_FALSE(tk::with_open_display(display_, use)) << "a display never shared";
    tk::share_display(display_);
    EXPECT_TRUE(tk::with_open_display(display_, use));
    EXPECT_TRUE(tk::with_open_display(display_, use));
    close();
    EXPECT_FALSE(tk::with_open_display(display_, use));
    EXPECT_EQ(uses, 2);
}

TEST_F(DisplayGateTest, CloseWaitsForAUseInProgress) {
    tk::share_display(display_);
    std::atomic<bool> inside{false};
    std::atomic<bool> finished{false};
    std::thread user([&] {
        tk::with_open_display(display_, [&] {
            XLockDisplay(display_);
            // Set from within the use, so the main thread cannot start its close before the gate
            // has been entered.
            inside = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            XSync(display_, False);  // still a live connection
            XUnlockDisplay(display_);
            finished = true;
        });
    });
    while (!inside) std::this_thread::yield();
    close();
    // The flag is the last thing the use sets, so a close that returned early would find it still
    // false.
    EXPECT_TRUE(finished) << "the display was closed under a use in progress";
    user.join();
}

TEST_F(DisplayGateTest, BusyUserStopsCleanlyWhenTheDisplayCloses) {
    tk::share_display(display_);
    std::atomic<int> uses{0};
    std::thread user([&] {
        // Ends only when the gate reports the display closed; if it went on returning true, the
        // join below would hang.
        while (tk::with_open_display(display_, [&] {
            XLockDisplay(display_);
            XNoOp(display_);
            XSync(display_, False);
            XUnlockDisplay(display_);
            ++uses;
        })) {
        }
    });
    while (uses < 20) std::this_thread::yield();
    close();
    user.join();
    EXPECT_GE(uses.load(), 20);
}

}  // namespace

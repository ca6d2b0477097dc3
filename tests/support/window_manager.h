// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/files.h"
#include "tests/support/xvfb.h"

namespace testing_support {

// A real window manager (openbox) on a server of its own, for the tests whose point is the
// behaviour under a manager; stopped by the destructor (and by the kernel when the test process
// dies first).
class WindowManager {
  public:
    explicit WindowManager(int width = 1280, int height = 1024);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool running() const { return pid_ > 0; }
    const std::string& error() const { return error_; }
    const XvfbServer& server() const { return server_; }
    const std::string& display_name() const { return server_.display_name(); }

  private:
    XvfbServer server_;
    TempDir home_;  // openbox keeps its session files here, not in the user's home
    pid_t pid_ = -1;
    std::string error_;
};

}  // namespace testing_support

// Skips the current test when no window manager could be started on its own server.
#define REQUIRE_WINDOW_MANAGER(manager)                                                       \
    do {                                                                                      \
        if (!(manager).running()) GTEST_SKIP() << "no window manager: " << (manager).error(); \
    } while (0)

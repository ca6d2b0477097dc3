// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>

namespace testing_support {

// A private Xvfb on a display number it picks itself; stopped by the destructor (and by the
// kernel when the test process dies first).
class XvfbServer {
  public:
    explicit XvfbServer(int depth = 24, int width = 1280, int height = 1024);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return pid_ > 0 && !display_name_.empty(); }
    const std::string& display_name() const { return display_name_; }  // ":N"
    const std::string& error() const { return error_; }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    std::string display_name_;
    std::string error_;
};

// One server per depth for the whole test process, started on first use.
XvfbServer& shared_xvfb(int depth = 24);

// A new connection to `server`, or nullptr.
Display* open_display(const XvfbServer& server);

}  // namespace testing_support

// Skips the current test when no Xvfb could be started for `server`.
#define REQUIRE_XVFB(server)                                                      \
    do {                                                                          \
        if (!(server).running()) GTEST_SKIP() << "no Xvfb: " << (server).error(); \
    } while (0)

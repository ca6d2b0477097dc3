// SPDX-License-Identifier: MIT
#include "tests/support/xvfb.h"

#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

namespace testing_support {

// Starts an Xvfb child and learns its display number through a pipe whose write end the child
// inherits. The constructor blocks until that number arrives or the wait fails; each failure path
// leaves a text in error_ and a negative pid_, so running() is false. shared_xvfb keeps one such
// server per depth, and open_display connects only to a running one.
XvfbServer::XvfbServer(int depth, int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = "pipe failed";
        return;
    }
    std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    std::string fd_text = std::to_string(fds[1]);
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        error_ = "fork failed";
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died between fork and prctl, the death signal would never come, so the
        // child compares parents and leaves by itself.
        if (getppid() != parent) _exit(127);
        close(fds[0]);
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            dup2(null_fd, 0);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With its own write end still open, the parent's read would never see end of file when the
    // child exits early.
    close(fds[1]);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        // Waits 200 ms at most, so the deadline is checked again even when nothing arrives.
        if (poll(&p, 1, 200) <= 0) continue;
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n <= 0) break;
        if (c == '\n') break;
        number.push_back(c);
    }
    close(fds[0]);
    if (number.empty()) {
        error_ = "Xvfb did not start (is the xvfb package installed?)";
        kill(pid_, SIGKILL);
        // Reaps the killed child so that no zombie stays behind.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return;
    }
    display_name_ = ":" + number;
}

XvfbServer::~XvfbServer() {
    stop_child(pid_);
}

XvfbServer& shared_xvfb(int depth) {
    // Leaked on purpose: the servers must outlive every static that may still hold a
    // connection; the kernel stops them when this process ends (parent-death signal).
    static auto* servers = new std::map<int, std::unique_ptr<XvfbServer>>;
    auto& slot = (*servers)[depth];
    if (!slot) slot = std::make_unique<XvfbServer>(depth);
    return *slot;
}

Display* open_display(const XvfbServer& server) {
    if (!server.running()) return nullptr;
    return XOpenDisplay(server.display_name().c_str());
}

}  // namespace testing_support

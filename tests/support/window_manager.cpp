// SPDX-License-Identifier: MIT
#include "tests/support/window_manager.h"

#include "tests/support/process.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace testing_support {
namespace {

// True once a manager has taken the screen: it owns the WM_S0 selection (ICCCM) and says who
// it is in _NET_SUPPORTING_WM_CHECK (EWMH).
bool manager_ready(Display* display) {
    const Atom selection = XInternAtom(display, "WM_S0", False);
    if (XGetSelectionOwner(display, selection) == None) return false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    const bool found =
        XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                           &type, &format, &items, &after, &data) == Success &&
        items == 1;
    if (data) XFree(data);
    return found;
}

// True while the manager's _NET_CLIENT_LIST names `window`.
bool listed_client(Display* display, Window window) {
    const Atom list = XInternAtom(display, "_NET_CLIENT_LIST", False);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    bool listed = false;
    if (XGetWindowProperty(display, DefaultRootWindow(display), list, 0, 1 << 16, False, XA_WINDOW,
                           &type, &format, &items, &after, &data) == Success &&
        data && format == 32) {
        const auto* windows = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < items && !listed; ++i) listed = windows[i] == window;
    }
    if (data) XFree(data);
    return listed;
}

// True once the manager takes new windows: a probe window mapped now gets reparented into a
// frame. A manager that has just claimed the screen may still be setting itself up, and a
// window mapped then would stay unmanaged.
bool manages_new_windows(Display* display) {
    const Window root = DefaultRootWindow(display);
    const Window probe = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(display, probe);
    bool framed = false;
    for (int i = 0; i < 100 && !framed; ++i) {
        Window found_root, parent;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, probe, &found_root, &parent, &children, &count))
            framed = parent != root;
        if (children) XFree(children);
        if (!framed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XDestroyWindow(display, probe);
    XSync(display, False);
    // Let the manager drop the probe's frame before a test starts, so that a test's own look
    // through the tree or the client list doesn't meet a window that is going away.
    for (int i = 0; i < 100 && listed_client(display, probe); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return framed;
}

}  // namespace

WindowManager::WindowManager(int width, int height) : server_(24, width, height) {
    if (!server_.running()) {
        error_ = server_.error();
        return;
    }
    const std::string display = server_.display_name();
    const std::string home = home_.path();
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        error_ = "fork failed";
        return;
    }
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        const int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            dup2(null_fd, 0);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
        }
        setenv("DISPLAY", display.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    Display* probe = open_display(server_);
    bool ready = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (probe && !ready && std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        ready = manager_ready(probe) && manages_new_windows(probe);
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (probe) XCloseDisplay(probe);
    if (!ready) {
        error_ = "openbox did not start (is the openbox package installed?)";
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
}

WindowManager::~WindowManager() {
    stop_child(pid_);
}

}  // namespace testing_support

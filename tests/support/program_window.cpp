// SPDX-License-Identifier: MIT
#include "tests/support/program_window.h"

#include <cstdlib>
#include <optional>

#include "app/cli/program_inputs.h"
#include "tests/support/x_helpers.h"

namespace testing_support {
namespace {

// Runs a program on a test display and finds its window by title. Since the title is all that
// tells windows apart, the constructor first waits for an earlier one to go, then starts the
// process and looks for the new one. The destructor ends the process before it waits for the
// window to vanish, and needs the display connection open until then.
bool window_gone(Display* display) {
    return wait_for_window(display, airplot::window_title, 0) == 0;
}

}  // namespace

ProcessSpec airplot_command(const std::string& display_name, const std::vector<std::string>& args) {
    ProcessSpec command;
    command.argv = {airplot_binary()};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.env = {{"DISPLAY", display_name},
                   {"TILEKIT_THEME", std::nullopt},
                   {"TILEKIT_RENDER_MODE", std::nullopt},
                   {"TILEKIT_ROUNDED", std::nullopt},
                   {"TILEKIT_NO_CACHE", std::nullopt},
                   {"AIRPLOT_IFACE", std::nullopt}};
    // Appended to the caller's options, so those still apply: "verbosity=1" becomes
    // "verbosity=1:print_suppressions=0". With the variable unset, nothing is added.
    if (const char* lsan = std::getenv("LSAN_OPTIONS"))
        command.env.push_back({"LSAN_OPTIONS", std::string(lsan) + ":print_suppressions=0"});
    command.timeout_seconds = 60;
    return command;
}

ProgramWindow::ProgramWindow(const std::string& display_name, const ProcessSpec& command,
                             double timeout_seconds)
    : display_(XOpenDisplay(display_name.c_str())) {
    // Without a display no process is started: window_ stays 0, and process() and close() must not
    // be called.
    if (!display_) return;
    // A window of the run before may still be on its way out.
    eventually([&] { return window_gone(display_); }, timeout_seconds);
    process_ = std::make_unique<RunningProcess>(command);
    window_ = wait_for_window(display_, airplot::window_title, timeout_seconds);
}

ProgramWindow::~ProgramWindow() {
    // A process whose window was never found cannot be asked to close; the reset below kills it
    // instead.
    if (process_ && window_ && !process_->has_exited()) close();
    process_.reset();
    if (display_) {
        eventually([&] { return window_gone(display_); }, 30);
        XCloseDisplay(display_);
    }
}

std::string ProgramWindow::failure() const {
    if (!process_) return "no display";
    return "out:\n" + process_->out() + "err:\n" + process_->err();
}

bool ProgramWindow::viewable(double timeout_seconds) const {
    return window_ && eventually(
                          [&] {
                              // Filled only when the call succeeds, so its result is tested before
                              // map_state is read.
                              XWindowAttributes a;
                              return XGetWindowAttributes(display_, window_, &a) &&
                                     a.map_state == IsViewable;
                          },
                          timeout_seconds);
}

XWindowAttributes ProgramWindow::attributes() const {
    XWindowAttributes a{};
    XSync(display_, False);
    XGetWindowAttributes(display_, window_, &a);
    return a;
}

ProcessResult ProgramWindow::close(double timeout_seconds) {
    send_delete_window(display_, window_);
    return process_->finish(timeout_seconds);
}

}  // namespace testing_support

// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace testing_support {

// airplot with `args`, shown on `display_name`. The toolkit's variables and AIRPLOT_IFACE are
// unset, so that the caller's environment changes nothing, and a sanitizer's leak summary stays
// off standard error, where the tests expect nothing.
ProcessSpec airplot_command(const std::string& display_name,
                            const std::vector<std::string>& args = {});

// A running program whose window has appeared on `display_name`, found by its title. The
// destructor closes the window as a window manager does when the program still runs, and waits
// until it is gone, so that the next run's window is not taken for this one's.
class ProgramWindow {
  public:
    ProgramWindow(const std::string& display_name, const ProcessSpec& command,
                  double timeout_seconds = 30);
    ~ProgramWindow();
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    bool ready() const { return window_ != 0; }
    Display* display() const { return display_; }
    Window window() const { return window_; }
    RunningProcess& process() { return *process_; }
    // What the program wrote so far, for a failure message.
    std::string failure() const;

    // True once the window is mapped and viewable (no later than `timeout_seconds`).
    bool viewable(double timeout_seconds = 30) const;
    // The window's attributes once the server has handled every request before.
    XWindowAttributes attributes() const;

    // Closes the window as a window manager does; the program's end.
    ProcessResult close(double timeout_seconds = 30);

  private:
    Display* display_ = nullptr;
    std::unique_ptr<RunningProcess> process_;
    Window window_ = 0;
};

}  // namespace testing_support

// SPDX-License-Identifier: MIT
#include "toolkit/record/display_gate.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace tilekit {
namespace {

// Keeps a list of shared display connections behind one mutex; being in the list is what counts as
// open. Closing and gated use both hold that mutex throughout, so they cannot overlap.
struct DisplayGate {
    std::mutex mutex;
    std::vector<Display*> shared;
};

// Never destroyed: a detached thread may still ask while the process runs its exit handlers.
DisplayGate& gate() {
    static DisplayGate* const instance = new DisplayGate;
    return *instance;
}

}  // namespace

void share_display(Display* display) {
    DisplayGate& g = gate();
    std::lock_guard lock(g.mutex);
    if (std::find(g.shared.begin(), g.shared.end(), display) == g.shared.end())
        g.shared.push_back(display);
}

void close_display(Display* display) {
    DisplayGate& g = gate();
    std::lock_guard lock(g.mutex);
    // Leaves the list under the same lock as the close, so no later lookup finds the dead pointer.
    std::erase(g.shared, display);
    XCloseDisplay(display);
}

bool with_open_display(Display* display, const std::function<void()>& use) {
    DisplayGate& g = gate();
    std::lock_guard lock(g.mutex);
    if (std::find(g.shared.begin(), g.shared.end(), display) == g.shared.end()) return false;
    // The mutex is not recursive: `use` must not call back into the gate.
    use();
    return true;
}

}  // namespace tilekit

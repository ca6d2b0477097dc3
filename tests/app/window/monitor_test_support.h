// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/sources/wireless.h"
#include "app/window/monitor_window.h"
#include "tests/support/files.h"
#include "tests/support/output_capture.h"
#include "tests/support/wireless_fixture.h"
#include "toolkit/options/options.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/theme.h"

namespace monitor_testing {

namespace ts = testing_support;

// The monitor's widgets without a server (display nullptr: nothing may draw), reading a
// wireless table in a temporary directory and printing into memory.
struct MonitorFixture {
    // Members are destroyed in reverse order, so the window goes first, while the styles and the
    // output file it was given still exist; keep it declared last.
    ts::TempDir dir;
    ts::OutputCapture out;
    tilekit::StyleSet styles;
    std::unique_ptr<airplot::MonitorWindow> window;

    explicit MonitorFixture(const tilekit::Theme* theme = nullptr) {
        // Drawing settings and the current theme outlive any one fixture, so they are set before
        // the window is built; otherwise an earlier test's choice could leak into this one.
        tilekit::reset_drawing_settings();
        tilekit::set_current_theme(theme);
        window = std::make_unique<airplot::MonitorWindow>(
            nullptr, 0, 0, nullptr, styles, theme,
            std::make_unique<airplot::WirelessTable>(table()));
        window->run.out = out.file();
    }
    ~MonitorFixture() {
        tilekit::set_current_theme(nullptr);
        tilekit::reset_drawing_settings();
    }

    // The window's source was given this same path, so rows written after construction are what
    // the next sample reads.
    std::string table() const { return dir.file("wireless"); }
    void write_table(const std::vector<ts::WirelessRow>& rows) const {
        ts::write_wireless_table(table(), rows);
    }
    airplot::MonitorWindow& operator*() const { return *window; }
    airplot::MonitorWindow* operator->() const { return window.get(); }
};

}  // namespace monitor_testing

// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/window/app_window.h"
#include "app/window/monitor_window.h"
#include "tests/support/region_capture.h"
#include "toolkit/render/frame.h"
#include "toolkit/render/theme.h"

namespace testing_support {

// The program's own window, opened as the program opens it (its background, its default
// style and font) on `display_name`, with the monitor laid out in it and the settings of
// `theme` and render `mode`. Every drawing cache starts empty. One at a time: it is the
// program's single app window.
class MonitorScreen {
  public:
    MonitorScreen(const std::string& display_name, const tilekit::Theme* theme, int mode);
    ~MonitorScreen();
    MonitorScreen(const MonitorScreen&) = delete;
    MonitorScreen& operator=(const MonitorScreen&) = delete;

    bool ready() const { return monitor_ != nullptr; }
    airplot::MonitorWindow& monitor() { return *monitor_; }
    const tilekit::FrameScene& scene() const { return scene_; }
    Display* display() const;
    Window window() const;
    std::FILE* sink() const { return sink_; }

    // As the event loop starts: the first Expose finds no snapshot and asks for a frame
    // pass; then `frames` frame passes.
    void paint(int frames);

    // The monitor pinging the gateway and a far host, with the ping panel in the layout of
    // the window's first size; the scene follows.
    void ping_both();

    Region picture(Drawable drawable, int width = 960, int height = 680) const;

  private:
    std::unique_ptr<airplot::MonitorWindow> monitor_;
    tilekit::FrameScene scene_;
    std::FILE* sink_ = nullptr;
};

// `count` readings of a long run on "wlan0", a slow swing with some jitter that goes on from
// the run's readings so far, recorded into `monitor`'s run as live sampling records them, and
// the views rebuilt.
void add_readings(airplot::MonitorWindow& monitor, int count);

// As add_readings, each reading with the echo figures of a second: round-trip times that swing
// over a decade and more, a share of the far host's requests lost now and then, and the
// gateway's while the level is low.
void add_pinged_readings(airplot::MonitorWindow& monitor, int count);

// `count` gaps (failed readings) recorded into `monitor`'s run, and the views rebuilt.
void add_gaps(airplot::MonitorWindow& monitor, int count);

}  // namespace testing_support

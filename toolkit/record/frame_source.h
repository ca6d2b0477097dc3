// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <mutex>

namespace tilekit {

// Paints the program's frame as a wholly visible window shows it into `target`, a pixmap of the
// window's depth and of `width` x `height`; false when it cannot. Called with the display locked
// and frame_mutex() held.
using FramePainter = std::function<bool(Pixmap target, int width, int height)>;

// Held by the main thread whenever it touches its widgets and the drawing caches (handling
// events, frame passes, readings) and by the worker while it paints a screenshot, so that the
// worker can paint the same frame off screen. Never destroyed: the detached worker may still
// ask while the process runs its exit handlers. Whoever holds it may take the display gate,
// never the other way round.
std::mutex& frame_mutex();

// The screenshot's painter; empty until the program registers it once its widgets exist. The
// caller holds frame_mutex().
void set_frame_painter(FramePainter painter);
const FramePainter& frame_painter();

}  // namespace tilekit

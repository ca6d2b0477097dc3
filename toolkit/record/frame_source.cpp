// SPDX-License-Identifier: MIT
#include "toolkit/record/frame_source.h"

namespace tilekit {
namespace {

// Holds one process-wide painter and the mutex that guards it; the accessors take no lock
// themselves, so callers hold frame_mutex() while they use the returned reference.
struct FrameSource {
    std::mutex mutex;
    FramePainter painter;
};

FrameSource& source() {
    static FrameSource* const instance = new FrameSource;  // never deleted: see the header
    return *instance;
}

}  // namespace

std::mutex& frame_mutex() {
    return source().mutex;
}

void set_frame_painter(FramePainter painter) {
    source().painter = std::move(painter);
}

const FramePainter& frame_painter() {
    return source().painter;
}

}  // namespace tilekit

// SPDX-License-Identifier: MIT
#include "toolkit/render/backdrop.h"

#include <algorithm>

namespace tilekit {
namespace {

// Keeps a record of what the current frame has painted, so that a later step can learn the pixels
// behind it from the log. One frame at a time lives in this shared state: begin_backdrop resets
// it, each step runs catch_up before its requests and close_step after them, and end_backdrop
// hands back the changed bounds. X request numbers tie the log to the display's request stream,
// and a gap in them discards the log.
FrameBackdrop frame_state;
bool frame_active = false;
bool knowledge_on = true;
std::uint64_t last_composed_id = 0;

// Cells a single resolve may produce before it gives up and calls the box unknown: a box cut
// into more pieces than this costs more to resolve than the read-back it saves.
constexpr int resolve_budget = 4096;

// Up to four boxes that cover `outer` less `inner` (which lies inside it).
int subtract(const PixelBox& outer, const PixelBox& inner, PixelBox parts[4]) {
    // The top and bottom strips span the full width and the side strips only inner's rows, so no
    // two parts overlap. Outer {0,0,10,10} less inner {2,3,5,6} gives {0,0,10,3}, {0,6,10,10},
    // {0,3,2,6} and {5,3,10,6}.
    const PixelBox candidates[4] = {
        {outer.left, outer.top, outer.right, inner.top},
        {outer.left, inner.bottom, outer.right, outer.bottom},
        {outer.left, inner.top, inner.left, inner.bottom},
        {inner.right, inner.top, outer.right, inner.bottom},
    };
    int count = 0;
    for (const PixelBox& part : candidates)
        if (!part.empty()) parts[count++] = part;
    return count;
}

}  // namespace

PixelBox bounding(const PixelBox& a, const PixelBox& b) {
    // Without these two checks a default box at 0,0 would stretch the result to the origin.
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

std::uint64_t next_composed_id() {
    // Incremented first, so the first id is 1 and 0 stays the mark of a box without one.
    return ++last_composed_id;
}

void PaintLog::add(PaintedBox step) {
    if (step.box.empty()) return;
    steps_.push_back(std::move(step));
}

bool PaintLog::resolve(const std::vector<PixelBox>& boxes, std::vector<BackdropCell>& cells) const {
    PixelBox reach;
    for (const PixelBox& box : boxes) reach = bounding(reach, box);
    if (reach.empty()) return true;
    // Rebuilt on each call because it points into steps_, which add may reallocate; the cells'
    // sources go stale the same way.
    near_.clear();
    for (const PaintedBox& step : steps_)
        if (overlap(step.box, reach)) near_.push_back(&step);
    // Shared by all boxes of the call. On failure, cells may already hold some parts.
    int budget = resolve_budget;
    for (const PixelBox& box : boxes)
        if (!box.empty() && !resolve_below(box, near_.size(), cells, budget)) return false;
    return true;
}

bool PaintLog::resolve_below(const PixelBox& box, std::size_t end, std::vector<BackdropCell>& cells,
                             int& budget) const {
    // Newest first: the first step that meets the box shows there. What it leaves uncovered is
    // searched from i down, since the newer steps have already missed the whole box.
    for (std::size_t i = end; i-- > 0;) {
        const PaintedBox& step = *near_[i];
        if (!overlap(box, step.box)) continue;
        if (step.kind == PaintedBox::Kind::unknown || --budget < 0) return false;
        const PixelBox part = intersect(box, step.box);
        cells.push_back({part, &step});
        PixelBox rest[4];
        const int count = subtract(box, part, rest);
        for (int k = 0; k < count; ++k)
            if (!resolve_below(rest[k], i, cells, budget)) return false;
        return true;
    }
    return false;  // no step of this frame painted there
}

void begin_backdrop(Display* display, Drawable drawable, int width, int height) {
    frame_state.display = display;
    frame_state.drawable = drawable;
    frame_state.width = width;
    frame_state.height = height;
    frame_state.next_request = NextRequest(display);
    frame_state.log.forget();
    frame_state.changed = {};
    frame_state.changed_anywhere = false;
    frame_state.clip.clear();
    frame_active = true;
}

FrameChanges end_backdrop() {
    if (!frame_active) return {{}, true};
    FrameBackdrop& frame = frame_state;
    // Catches requests sent after the last accounted step, which no later catch_up would notice.
    if (NextRequest(frame.display) != frame.next_request) frame.changed_anywhere = true;
    frame_active = false;
    frame.log.forget();  // drops the composed pixels it holds on to
    return {frame.changed, frame.changed_anywhere};
}

FrameBackdrop* frame_backdrop(Display* display, Drawable drawable) {
    FrameBackdrop* frame = frame_backdrop_on(display);
    return frame && frame->drawable == drawable ? frame : nullptr;
}

FrameBackdrop* frame_backdrop_on(Display* display) {
    return frame_active && display && frame_state.display == display ? &frame_state : nullptr;
}

void catch_up(FrameBackdrop& frame, unsigned long first_request) {
    // With next_request at 120, a step starting at 123 means three requests went unaccounted.
    if (first_request == frame.next_request) return;
    frame.log.forget();
    frame.changed_anywhere = true;
    frame.next_request = first_request;
}

void close_step(FrameBackdrop& frame, bool extendable) {
    // Sent before NextRequest is read, so that the no-op counts as part of this step.
    if (extendable) XNoOp(frame.display);
    frame.next_request = NextRequest(frame.display);
}

void account_step(FrameBackdrop& frame, unsigned long first_request, bool extendable) {
    catch_up(frame, first_request);
    close_step(frame, extendable);
}

void record_painted(FrameBackdrop& frame, PaintedBox step) {
    // Clipped first, so that the changed bounds stay within the drawable.
    step.box = intersect(step.box, {0, 0, frame.width, frame.height});
    if (step.box.empty()) return;
    frame.changed = bounding(frame.changed, step.box);
    frame.log.add(std::move(step));
}

void account_no_drawing(Display* display, unsigned long first_request) {
    if (FrameBackdrop* frame = frame_backdrop_on(display))
        account_step(*frame, first_request, false);
}

bool& backdrop_knowledge_switch() {
    return knowledge_on;
}

}  // namespace tilekit

// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tilekit {

// A rectangle of drawable pixels; right and bottom exclusive.
struct PixelBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool empty() const { return right <= left || bottom <= top; }
    int width() const { return right - left; }
    int height() const { return bottom - top; }

    friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

inline PixelBox intersect(const PixelBox& a, const PixelBox& b) {
    return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
            a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
}

inline bool overlap(const PixelBox& a, const PixelBox& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom &&
           !a.empty() && !b.empty();
}

// The smallest box holding both; an empty box adds nothing.
PixelBox bounding(const PixelBox& a, const PixelBox& b);

// Pixels a frame composed on the client, as 0x00RRGGBB words of `box`, row by row. `id` is
// never given twice in a run, so that equal ids stand for equal pixels.
struct ComposedPixels {
    std::uint64_t id = 0;
    PixelBox box;
    std::vector<std::uint32_t> words;
};

std::uint64_t next_composed_id();

// What one drawing step of a frame left in its box.
struct PaintedBox {
    enum class Kind : std::uint8_t {
        unknown,   // anything may have changed inside
        solid,     // every pixel is `pixel` (0x00RRGGBB)
        composed,  // the pixels are `composed`'s words at the same place
    };
    Kind kind = Kind::unknown;
    PixelBox box;
    std::uint32_t pixel = 0;
    std::shared_ptr<const ComposedPixels> composed;
};

// One part of a box whose pixels are known: the step whose pixels show there.
struct BackdropCell {
    PixelBox box;
    const PaintedBox* source = nullptr;
};

// The drawing steps of one frame, in order: later steps lie over earlier ones. A pixel is
// known only where the latest step that covers it is solid or composed.
class PaintLog {
  public:
    void add(PaintedBox step);
    // Everything unknown again, as before the first step.
    void forget() { steps_.clear(); }
    const std::vector<PaintedBox>& steps() const { return steps_; }

    // Appends to `cells` the parts of `boxes`, each with the step that shows there; false when
    // any pixel of them is unknown (or they are too finely cut up to be worth resolving).
    bool resolve(const std::vector<PixelBox>& boxes, std::vector<BackdropCell>& cells) const;

  private:
    bool resolve_below(const PixelBox& box, std::size_t end, std::vector<BackdropCell>& cells,
                       int& budget) const;
    std::vector<PaintedBox> steps_;
    // The steps that meet the boxes being resolved, in order: a frame has a few hundred steps,
    // a shape's surroundings a dozen.
    mutable std::vector<const PaintedBox*> near_;
};

// The bookkeeping of the frame being painted: its drawable, its size, and what the frame's
// steps left there. A step is accounted for by the request numbers it used; when a request
// went out that no step accounts for (a widget drawing with Xlib directly, another thread),
// nothing drawn before it is trusted any more.
struct FrameBackdrop {
    Display* display = nullptr;
    Drawable drawable = 0;
    int width = 0;
    int height = 0;
    unsigned long next_request = 0;  // NextRequest once the last accounted step was done
    PaintLog log;
    PixelBox changed;  // bounds of every accounted step on the drawable
    // The frame draws only inside these disjoint boxes (the GCs clip to them); empty: all of
    // the drawable. Pixels outside them are never looked at.
    std::vector<PixelBox> clip;
    bool changed_anywhere = false;  // a request went out that no step accounts for
};

// What a frame can have changed on its drawable.
struct FrameChanges {
    PixelBox box;
    bool anywhere = false;  // no bounds: assume all of it
};

// Starts the bookkeeping of a frame on `drawable`, `width` x `height`, with nothing known.
// The caller holds the display lock until end_backdrop, so that no other thread's requests
// come in between.
void begin_backdrop(Display* display, Drawable drawable, int width, int height);
FrameChanges end_backdrop();

// The frame being painted on `drawable`, or nullptr.
FrameBackdrop* frame_backdrop(Display* display, Drawable drawable);
// The frame being painted on any drawable of `display`, or nullptr.
FrameBackdrop* frame_backdrop_on(Display* display);

// A drawing step starts with NextRequest(display) as `first_request`: requests since the last
// accounted step make everything unknown. Call it before the step relies on what is known.
void catch_up(FrameBackdrop& frame, unsigned long first_request);
// Ends a step after its requests. A step whose last request Xlib might still extend with the
// next call (points, segments, rectangles and arcs are merged) is closed with a NoOperation,
// so that nothing unaccounted can join it.
void close_step(FrameBackdrop& frame, bool extendable);
// Both, for a step that needs nothing from what is known.
void account_step(FrameBackdrop& frame, unsigned long first_request, bool extendable);

// Adds what an accounted step left on the frame's drawable (the part inside it).
void record_painted(FrameBackdrop& frame, PaintedBox step);

// For requests on `display` that draw nothing (a colour allocated, a font loaded).
void account_no_drawing(Display* display, unsigned long first_request);

// Tests only: false makes every shape read back the pixels behind it, as without a frame.
bool& backdrop_knowledge_switch();

}  // namespace tilekit

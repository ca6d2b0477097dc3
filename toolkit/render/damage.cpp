// SPDX-License-Identifier: MIT
#include "toolkit/render/damage.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "toolkit/render/composed_shapes.h"
#include "toolkit/render/core_draw.h"
#include "toolkit/render/settings.h"
#include "toolkit/render/widget.h"

namespace tilekit {
namespace {

// The GC components that widgets leave behind for the next one: a widget drawn alone must
// start from what the widget before it left, as in a whole frame.
constexpr unsigned long carried_components = GCFunction | GCPlaneMask | GCForeground |
                                             GCBackground | GCLineWidth | GCLineStyle | GCCapStyle |
                                             GCJoinStyle | GCFillStyle | GCFont;

struct GcSnapshot {
    bool valid = false;
    unsigned long mask = 0;
    XGCValues values{};
};

// Client-side: Xlib keeps the GC's values.
GcSnapshot snapshot(Display* display, GC gc) {
    GcSnapshot s;
    if (!XGetGCValues(display, gc, carried_components, &s.values)) return s;
    s.valid = true;
    s.mask = carried_components;
    // A font never set reads back as an id with its top bits set.
    if (s.values.font & 0xE0000000UL) s.mask &= ~static_cast<unsigned long>(GCFont);
    return s;
}

// Xlib sends only the components that differ, with the next drawing request.
void restore(Display* display, GC gc, const GcSnapshot& s) {
    if (!s.valid) return;
    XGCValues values = s.values;
    // A font that differs goes out at once; inside a frame that is a step that draws nothing.
    const unsigned long first_request = NextRequest(display);
    XChangeGC(display, gc, s.mask, &values);
    account_no_drawing(display, first_request);
}

struct WidgetRecord {
    Widget* widget = nullptr;
    bool drawn = false;
    std::uint64_t look = 0;
    std::uint64_t face_look = 0;
    PixelBox reach;
    bool has_overlay = false;
    WidgetOverlay overlay;  // as last drawn
    // What lies under the overlay, saved from the frame before the overlay went on.
    Pixmap save = 0;
    PixelBox save_box;
    bool saved = false;
    GcSnapshot start;  // the GC as the widget found it when it last drew
    GcSnapshot after_base;
    GcSnapshot after;
};

bool same_gc(const GcSnapshot& a, const GcSnapshot& b) {
    if (a.valid != b.valid) return false;
    if (!a.valid) return true;
    const XGCValues &x = a.values, &y = b.values;
    return a.mask == b.mask && x.function == y.function && x.plane_mask == y.plane_mask &&
           x.foreground == y.foreground && x.background == y.background &&
           x.line_width == y.line_width && x.line_style == y.line_style &&
           x.cap_style == y.cap_style && x.join_style == y.join_style &&
           x.fill_style == y.fill_style && (!(a.mask & GCFont) || x.font == y.font);
}

struct NotedSize {
    Window window = 0;
    int width = 0;
    int height = 0;
};

struct DamageState {
    Display* display = nullptr;
    Window window = 0;
    std::vector<WidgetRecord> records;
    std::vector<NotedSize> sizes;
    std::vector<std::pair<Window, PixelBox>> pending;
};

DamageState state;
DamageFrameRecord last_frame;

XRectangle rectangle_of(const PixelBox& box) {
    return {static_cast<short>(box.left), static_cast<short>(box.top),
            static_cast<unsigned short>(box.width()), static_cast<unsigned short>(box.height())};
}

bool meets_any(const PixelBox& box, const std::vector<PixelBox>& boxes) {
    for (const PixelBox& other : boxes)
        if (overlap(box, other)) return true;
    return false;
}

bool inside(const PixelBox& inner, const PixelBox& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// A hidden widget paints nothing, so nothing that it would reach waits for it.
PixelBox shown_reach(const Widget& widget) {
    return widget.visible ? widget.reach() : PixelBox{};
}

PixelBox rectangle_box(const Widget& widget) {
    return {widget.left, widget.top, widget.right, widget.bottom};
}

// The rectangle with the column and row a plain outline paints just past it.
PixelBox inner_box(const Widget& widget) {
    constexpr int outline = 3;
    return {widget.left - outline, widget.top - outline, widget.right + outline,
            widget.bottom + outline};
}

void forget_records(Display* display) {
    for (WidgetRecord& record : state.records)
        if (record.save && display == state.display) XFreePixmap(display, record.save);
    state.records.clear();
}

// The records of the scene's widgets, started again when the scene is another.
void match_records(const FrameScene& scene) {
    bool same = state.display == scene.display && state.window == scene.window &&
                state.records.size() == scene.widgets.size();
    for (std::size_t i = 0; same && i < scene.widgets.size(); ++i)
        same = state.records[i].widget == scene.widgets[i];
    if (same) return;
    forget_records(scene.display);
    state.display = scene.display;
    state.window = scene.window;
    for (Widget* widget : scene.widgets) {
        WidgetRecord record;
        record.widget = widget;
        state.records.push_back(std::move(record));
    }
}

std::vector<PixelBox> take_pending(Window window) {
    std::vector<PixelBox> boxes;
    std::erase_if(state.pending, [&](const std::pair<Window, PixelBox>& p) {
        if (p.first != window) return false;
        boxes.push_back(p.second);
        return true;
    });
    return boxes;
}

// The back buffer for a window of width x height, made anew when there is none of that size;
// false when it does not hold a whole frame.
bool ready_back_buffer(Display* display, Window window, int width, int height) {
    BackBuffer& buffer = back_buffer();
    if (buffer.pixmap_window != window) {
        buffer.valid = false;
        buffer.pixmap_window = window;
    }
    if (!buffer.pixmap || buffer.pixmap_width != width || buffer.pixmap_height != height) {
        if (buffer.pixmap) XFreePixmap(display, buffer.pixmap);
        buffer.pixmap_width = width;
        buffer.pixmap_height = height;
        buffer.pixmap =
            XCreatePixmap(display, window, width, height,
                          static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))));
        buffer.valid = false;
    }
    return buffer.valid;
}

// One frame's plan: what each widget looks like now, and what must be drawn.
struct FramePlan {
    std::vector<std::uint64_t> looks;
    std::vector<std::uint64_t> face_looks;
    std::vector<PixelBox> reaches;
    std::vector<bool> overlay_alone;  // only the overlay changed, and it can go on by itself
    std::vector<WidgetOverlay> overlays;
    std::vector<PixelBox> damage;
    // Widgets whose pixels are moved on the frame's drawable before the damage is painted.
    std::vector<std::pair<std::size_t, WidgetScroll>> scrolls;
};

PixelBox moved_by(const PixelBox& box, int dx, int dy) {
    return {box.left + dx, box.top + dy, box.right + dx, box.bottom + dy};
}

// A scroll moves only the widget's own pixels, inside the frame and inside the widget, and
// the copies do not read what another copy wrote. Widgets before it lie under its pixels
// there; a widget after it that reaches there, now or when it last drew, would be moved too.
bool scroll_is_safe(const FrameScene& scene, std::size_t k, const WidgetScroll& scroll,
                    const FramePlan& plan, const PixelBox& bounds) {
    const Widget& widget = *scene.widgets[k];
    const PixelBox own = intersect(rectangle_box(widget), bounds);
    std::vector<PixelBox> touched;
    for (const PixelBox& box : scroll.moved) {
        const PixelBox to = moved_by(box, scroll.dx, scroll.dy);
        if (box.empty() || !inside(box, own) || !inside(to, own)) return false;
        for (const PixelBox& other : scroll.moved)
            if (&other != &box && overlap(to, other)) return false;
        touched.push_back(box);
        touched.push_back(to);
    }
    for (std::size_t j = k + 1; j < scene.widgets.size(); ++j) {
        if (!scene.widgets[j]) continue;
        if (meets_any(plan.reaches[j], touched)) return false;
        if (state.records[j].drawn && meets_any(state.records[j].reach, touched)) return false;
    }
    return true;
}

// Takes widget k's scroll into the plan when it offers a safe one: its fresh boxes are
// damage, and so is its overlay where it was, where the move took it and where it is.
bool plan_scroll(const FrameScene& scene, std::size_t k, FramePlan& plan, const PixelBox& bounds) {
    WidgetScroll scroll;
    if (!scene.widgets[k]->scroll(scroll) || !scroll_is_safe(scene, k, scroll, plan, bounds))
        return false;
    for (const PixelBox& box : scroll.fresh) plan.damage.push_back(box);
    WidgetRecord& record = state.records[k];
    const bool overlay_moved_or_changed =
        !scroll.moved.empty() || plan.overlays[k].look != record.overlay.look;
    if (record.has_overlay && overlay_moved_or_changed) {
        for (const PixelBox& box : record.overlay.boxes) {
            plan.damage.push_back(box);
            if (!scroll.moved.empty()) plan.damage.push_back(moved_by(box, scroll.dx, scroll.dy));
        }
        for (const PixelBox& box : plan.overlays[k].boxes) plan.damage.push_back(box);
        // What was saved from under the overlay has moved on.
        if (!record.overlay.boxes.empty()) record.saved = false;
    }
    plan.scrolls.emplace_back(k, std::move(scroll));
    return true;
}

// The widget whose GC widget k starts from in a whole frame: the nearest shown one before it,
// and for the first shown, the last (the frame before ended with it). Hidden widgets draw
// nothing and pass the GC on as they found it.
std::size_t previous_shown(const FramePlan& plan, std::size_t k) {
    const std::size_t count = plan.reaches.size();
    for (std::size_t step = 1; step <= count; ++step) {
        const std::size_t j = (k + count - step) % count;
        if (!plan.reaches[j].empty()) return j;
    }
    return k;
}

bool overlay_can_go_alone(const FrameScene& scene, std::size_t k, const WidgetOverlay& now,
                          const FramePlan& plan) {
    const WidgetRecord& record = state.records[k];
    if (!record.saved) return false;
    for (const PixelBox& box : now.boxes)
        if (!inside(box, record.save_box)) return false;
    // Widgets drawn later would lie over it in a whole frame.
    for (std::size_t j = k + 1; j < scene.widgets.size(); ++j) {
        if (!scene.widgets[j]) continue;
        if (meets_any(plan.reaches[j], now.boxes) ||
            meets_any(plan.reaches[j], record.overlay.boxes))
            return false;
    }
    return true;
}

// `movable`: the frame's drawable holds the last whole frame, so widgets can scroll on it.
FramePlan plan_frame(const FrameScene& scene, bool retained, bool movable, const PixelBox& bounds) {
    FramePlan plan;
    const std::size_t count = scene.widgets.size();
    plan.looks.resize(count);
    plan.face_looks.resize(count);
    plan.reaches.resize(count);
    plan.overlay_alone.assign(count, false);
    plan.overlays.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const Widget* widget = scene.widgets[k];
        if (!widget) continue;
        plan.looks[k] = widget->look();
        plan.face_looks[k] = widget->face_look();
        plan.reaches[k] = shown_reach(*widget);
        state.records[k].has_overlay = widget->overlay(plan.overlays[k]);
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (!scene.widgets[k]) continue;
        WidgetRecord& record = state.records[k];
        if (record.drawn && record.reach.empty() && plan.reaches[k].empty()) {
            // Hidden then and now: whatever changed in it shows nowhere.
            record.look = plan.looks[k];
            record.face_look = plan.face_looks[k];
            continue;
        }
        if (record.drawn && record.look != plan.looks[k] && record.reach == plan.reaches[k] &&
            record.face_look == plan.face_looks[k]) {
            if (movable && plan_scroll(scene, k, plan, bounds)) continue;
            // The face stays: only what lies on it changed.
            plan.damage.push_back(inner_box(*scene.widgets[k]));
            continue;
        }
        if (!record.drawn || record.look != plan.looks[k] || !(record.reach == plan.reaches[k])) {
            if (record.drawn) plan.damage.push_back(record.reach);
            plan.damage.push_back(plan.reaches[k]);
            if (plan.reaches[k].empty()) {
                // Hidden: it draws nothing, and is as it should be once what it left is gone.
                record.look = plan.looks[k];
                record.face_look = plan.face_looks[k];
                record.reach = {};
                record.drawn = true;
            }
            continue;
        }
        if (!record.has_overlay || plan.overlays[k].look == record.overlay.look) continue;
        if (retained && overlay_can_go_alone(scene, k, plan.overlays[k], plan)) {
            plan.overlay_alone[k] = true;
            continue;
        }
        for (const PixelBox& box : record.overlay.boxes) plan.damage.push_back(box);
        for (const PixelBox& box : plan.overlays[k].boxes) plan.damage.push_back(box);
    }
    return plan;
}

// A widget with an overlay that is drawn at all is drawn over all of its overlay, where it
// was and where it is, so that the old one goes and what is saved from under the new one is
// all of this frame.
std::vector<PixelBox> widen_for_overlays(const FrameScene& scene, FramePlan& plan,
                                         const PixelBox& bounds, bool retained) {
    std::vector<PixelBox> cover = disjoint_cover(plan.damage, bounds);
    if (!retained) return cover;
    auto covered = [&](const PixelBox& part) {
        const PixelBox box = intersect(part, bounds);
        if (box.empty()) return true;
        for (const PixelBox& drawn : cover)
            if (inside(box, drawn)) return true;
        return false;
    };
    for (std::size_t round = 0; round <= scene.widgets.size(); ++round) {
        bool widened = false;
        for (std::size_t k = 0; k < scene.widgets.size(); ++k) {
            if (!scene.widgets[k] || !state.records[k].has_overlay) continue;
            if (!meets_any(plan.reaches[k], cover)) continue;
            plan.overlay_alone[k] = false;
            for (const std::vector<PixelBox>* boxes :
                 {&state.records[k].overlay.boxes, &plan.overlays[k].boxes}) {
                for (const PixelBox& part : *boxes) {
                    if (covered(part)) continue;
                    plan.damage.push_back(part);
                    widened = true;
                }
            }
        }
        if (!widened) break;
        cover = disjoint_cover(plan.damage, bounds);
    }
    return cover;
}

// Saves what lies under `overlay` on `target` (all of it inside the widget's rectangle), so
// that the overlay can later be taken off again.
void save_under(Display* display, Drawable target, WidgetRecord& record, const Widget& widget,
                const WidgetOverlay& overlay, const PixelBox& bounds) {
    record.saved = false;
    const PixelBox box = intersect(rectangle_box(widget), bounds);
    if (box.empty()) return;
    for (const PixelBox& part : overlay.boxes)
        if (!inside(part, box)) return;
    if (!record.save || !(record.save_box == box)) {
        if (record.save) XFreePixmap(display, record.save);
        record.save =
            XCreatePixmap(display, target, static_cast<unsigned>(box.width()),
                          static_cast<unsigned>(box.height()),
                          static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))));
        record.save_box = box;
    }
    GC gc = quiet_copy_gc(display, target);
    for (const PixelBox& part : overlay.boxes)
        XCopyArea(display, target, record.save, gc, part.left, part.top,
                  static_cast<unsigned>(part.width()), static_cast<unsigned>(part.height()),
                  part.left - box.left, part.top - box.top);
    record.saved = true;
}

// Draws widget k on `target` as a whole frame would; `split` draws its overlay by itself
// after saving what lies under it.
void draw_widget(Display* display, GC gc, Drawable target, std::size_t k, Widget& widget,
                 bool split, const PixelBox& bounds) {
    WidgetRecord& record = state.records[k];
    const Window window = widget.window;
    widget.window = target;
    record.start = snapshot(display, gc);
    if (record.has_overlay && split) {
        widget.draw_base();
        record.after_base = snapshot(display, gc);
        WidgetOverlay overlay;
        widget.overlay(overlay);
        // Copies off the frame's drawable: nothing drawn on it.
        const unsigned long first_request = NextRequest(display);
        save_under(display, target, record, widget, overlay, bounds);
        account_no_drawing(display, first_request);
        widget.draw_overlay();
        record.overlay = std::move(overlay);
    } else {
        widget.draw();
        record.saved = false;
        if (record.has_overlay) widget.overlay(record.overlay);
    }
    widget.window = window;
    record.after = snapshot(display, gc);
    record.drawn = true;
    widget.frame_drawn();
}

void paint_damage(const FrameScene& scene, Drawable target, const std::vector<PixelBox>& cover,
                  FramePlan& plan, const PixelBox& bounds, bool retained) {
    Display* display = scene.display;
    GC gc = scene.gc;
    std::vector<XRectangle> rectangles;
    for (const PixelBox& box : cover) rectangles.push_back(rectangle_of(box));
    XSetClipRectangles(display, gc, 0, 0, rectangles.data(), static_cast<int>(rectangles.size()),
                       Unsorted);
    clip_composed_copies(display, target, cover);
    begin_backdrop(display, target, bounds.width(), bounds.height());
    frame_backdrop(display, target)->clip = cover;

    // The background under everything: what a window shows before any widget paints.
    const GcSnapshot before = snapshot(display, gc);
    XSetForeground(display, gc, scene.background_pixel);
    core::fill_rectangles(display, target, gc, rectangles.data(),
                          static_cast<int>(rectangles.size()));
    restore(display, gc, before);

    for (std::size_t k = 0; k < scene.widgets.size(); ++k) {
        Widget* widget = scene.widgets[k];
        if (!widget || !meets_any(plan.reaches[k], cover)) continue;
        const std::size_t before = previous_shown(plan, k);
        if (before < k) restore(display, gc, state.records[before].after);
        draw_widget(display, gc, target, k, *widget, retained, bounds);
        WidgetRecord& record = state.records[k];
        record.look = plan.looks[k];
        record.face_look = plan.face_looks[k];
        record.reach = record.has_overlay ? shown_reach(*widget) : plan.reaches[k];
        plan.overlay_alone[k] = false;
    }
    end_backdrop();
    XSetClipMask(display, gc, None);
    clip_composed_copies(display, target, {});
}

// Takes the old overlay off (from what was saved under it), saves what the new one covers
// and puts it on; the boxes of both are what changed.
void put_overlay_alone(const FrameScene& scene, Drawable target, std::size_t k,
                       WidgetOverlay& overlay, std::vector<PixelBox>& changed) {
    Display* display = scene.display;
    WidgetRecord& record = state.records[k];
    Widget& widget = *scene.widgets[k];
    GC copy = quiet_copy_gc(display, target);
    const PixelBox& box = record.save_box;
    for (const PixelBox& part : record.overlay.boxes) {
        XCopyArea(display, record.save, target, copy, part.left - box.left, part.top - box.top,
                  static_cast<unsigned>(part.width()), static_cast<unsigned>(part.height()),
                  part.left, part.top);
    }
    // Each part where it was and where it is, as one box when they lie close: fewer copies to
    // the window.
    for (std::size_t i = 0; i < std::max(record.overlay.boxes.size(), overlay.boxes.size()); ++i) {
        const bool old_part = i < record.overlay.boxes.size(), new_part = i < overlay.boxes.size();
        if (old_part && new_part) {
            const PixelBox& a = record.overlay.boxes[i];
            const PixelBox& b = overlay.boxes[i];
            const PixelBox both = bounding(a, b);
            const long long area = static_cast<long long>(both.width()) * both.height();
            const long long parts = static_cast<long long>(a.width()) * a.height() +
                                    static_cast<long long>(b.width()) * b.height();
            if (area <= 2 * parts) {
                changed.push_back(both);
                continue;
            }
        }
        if (old_part) changed.push_back(record.overlay.boxes[i]);
        if (new_part) changed.push_back(overlay.boxes[i]);
    }
    for (const PixelBox& part : overlay.boxes) {
        XCopyArea(display, target, record.save, copy, part.left, part.top,
                  static_cast<unsigned>(part.width()), static_cast<unsigned>(part.height()),
                  part.left - box.left, part.top - box.top);
    }
    restore(display, scene.gc, record.after_base);
    const Window window = widget.window;
    widget.window = target;
    widget.draw_overlay();
    widget.window = window;
    record.after = snapshot(display, scene.gc);
    record.overlay = std::move(overlay);
}

// Copies the scrolled widgets' moved pixels to their places on the frame's drawable, before
// anything is painted; from then on the widget is as it is now, but for its fresh boxes.
void move_scrolled(const FrameScene& scene, Drawable target, FramePlan& plan,
                   std::vector<PixelBox>& changed) {
    if (plan.scrolls.empty()) return;
    Display* display = scene.display;
    for (const auto& scroll : plan.scrolls)
        last_frame.scrolled.push_back(scene.widgets[scroll.first]);
    GC copy = quiet_copy_gc(display, target);
    for (const auto& [k, scroll] : plan.scrolls) {
        for (const PixelBox& box : scroll.moved) {
            XCopyArea(display, target, target, copy, box.left, box.top,
                      static_cast<unsigned>(box.width()), static_cast<unsigned>(box.height()),
                      box.left + scroll.dx, box.top + scroll.dy);
            changed.push_back(moved_by(box, scroll.dx, scroll.dy));
        }
        WidgetRecord& record = state.records[k];
        record.look = plan.looks[k];
        record.face_look = plan.face_looks[k];
        record.reach = plan.reaches[k];
        scene.widgets[k]->frame_drawn();
    }
}

// Beyond this many boxes, one copy clipped to them costs less than a copy each.
constexpr std::size_t separate_copies = 3;

// Copies what the frame changed from the back buffer to the window. Boxes may overlap: each
// carries the same pixels of the finished frame.
void show_changes(Display* display, Drawable target, Window window,
                  const std::vector<PixelBox>& changed, const PixelBox& bounds) {
    std::vector<PixelBox> boxes;
    PixelBox all;
    for (const PixelBox& part : changed) {
        const PixelBox box = intersect(part, bounds);
        if (box.empty()) continue;
        boxes.push_back(box);
        all = bounding(all, box);
    }
    if (boxes.size() > separate_copies) {
        clip_composed_copies(display, window, boxes);
        XCopyArea(display, target, window, composed_copy_gc(display, window), all.left, all.top,
                  static_cast<unsigned>(all.width()), static_cast<unsigned>(all.height()), all.left,
                  all.top);
        clip_composed_copies(display, window, {});
        return;
    }
    GC copy = quiet_copy_gc(display, window);
    for (const PixelBox& box : boxes)
        XCopyArea(display, target, window, copy, box.left, box.top,
                  static_cast<unsigned>(box.width()), static_cast<unsigned>(box.height()), box.left,
                  box.top);
}

}  // namespace

std::vector<PixelBox> disjoint_cover(const std::vector<PixelBox>& boxes, const PixelBox& bounds,
                                     std::size_t limit) {
    std::vector<PixelBox> parts;
    PixelBox all;
    for (const PixelBox& box : boxes) {
        const PixelBox part = intersect(box, bounds);
        if (part.empty()) continue;
        parts.push_back(part);
        all = bounding(all, part);
    }
    if (parts.empty()) return {};
    std::vector<int> edges;
    for (const PixelBox& part : parts) {
        edges.push_back(part.top);
        edges.push_back(part.bottom);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<PixelBox> cover;
    // The boxes of the band above, by their columns, so that equal columns grow downwards.
    std::map<std::pair<int, int>, std::size_t> open;
    std::vector<std::pair<int, int>> runs;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const int y0 = edges[i], y1 = edges[i + 1];
        runs.clear();
        for (const PixelBox& part : parts)
            if (part.top <= y0 && part.bottom >= y1) runs.push_back({part.left, part.right});
        std::sort(runs.begin(), runs.end());
        std::vector<std::pair<int, int>> merged;
        for (const auto& run : runs) {
            if (!merged.empty() && run.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, run.second);
            else
                merged.push_back(run);
        }
        std::map<std::pair<int, int>, std::size_t> next;
        for (const auto& run : merged) {
            auto found = open.find(run);
            if (found != open.end() && cover[found->second].bottom == y0) {
                cover[found->second].bottom = y1;
                next[run] = found->second;
            } else {
                next[run] = cover.size();
                cover.push_back({run.first, y0, run.second, y1});
            }
        }
        open = std::move(next);
    }
    if (cover.size() > limit) return {all};
    return cover;
}

void note_window_size(Window window, int width, int height) {
    for (NotedSize& size : state.sizes) {
        if (size.window != window) continue;
        size.width = width;
        size.height = height;
        return;
    }
    state.sizes.push_back({window, width, height});
}

bool known_window_size(Window window, int& width, int& height) {
    for (const NotedSize& size : state.sizes) {
        if (size.window != window) continue;
        width = size.width;
        height = size.height;
        return true;
    }
    return false;
}

void add_damage(Window window, const PixelBox& box) {
    if (!box.empty()) state.pending.push_back({window, box});
}

void damage_frame_pass(const FrameScene& scene) {
    Display* display = scene.display;
    if (!display || !scene.window || !scene.has_background) {
        frame_pass(scene);
        return;
    }
    XLockDisplay(display);
    match_records(scene);
    int width = 0, height = 0;
    if (!known_window_size(scene.window, width, height)) {
        // Once, for a window whose creator did not say.
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, scene.window, &attributes)) {
            XUnlockDisplay(display);
            return;
        }
        width = attributes.width;
        height = attributes.height;
        note_window_size(scene.window, width, height);
    }
    if (width <= 0 || height <= 0) {
        XUnlockDisplay(display);
        return;
    }
    const PixelBox bounds{0, 0, width, height};
    const bool retained = render_mode() != render_immediate;
    Drawable target = scene.window;
    std::vector<PixelBox> pending = take_pending(scene.window);
    bool whole = false;
    if (retained) {
        whole = !ready_back_buffer(display, scene.window, width, height);
        target = back_buffer().pixmap;
        if (whole)
            for (WidgetRecord& record : state.records) record.saved = false;
    }
    last_frame = {};
    FramePlan plan = plan_frame(scene, retained, retained && !whole, bounds);
    for (const PixelBox& box : pending) plan.damage.push_back(box);
    if (whole) plan.damage.push_back(bounds);
    std::vector<PixelBox> changed;
    move_scrolled(scene, target, plan, changed);
    std::vector<PixelBox> cover = widen_for_overlays(scene, plan, bounds, retained);
    // A widget draws with what the widgets before it left in the GC (a line width, for one);
    // when that changed, it is drawn again, and what it leaves may change the next one's.
    for (int round = 0; !cover.empty() && round < 6; ++round) {
        paint_damage(scene, target, cover, plan, bounds, retained);
        for (const PixelBox& box : cover)
            last_frame.painted_pixels += static_cast<long long>(box.width()) * box.height();
        changed.insert(changed.end(), cover.begin(), cover.end());
        plan.damage.clear();
        for (std::size_t k = 0; k < scene.widgets.size(); ++k) {
            if (!scene.widgets[k] || !state.records[k].drawn || plan.reaches[k].empty()) continue;
            const std::size_t before = previous_shown(plan, k);
            if (!same_gc(state.records[k].start, state.records[before].after))
                plan.damage.push_back(round < 3 ? state.records[k].reach : bounds);
        }
        cover = widen_for_overlays(scene, plan, bounds, retained);
    }

    for (std::size_t k = 0; k < scene.widgets.size(); ++k)
        if (plan.overlay_alone[k]) put_overlay_alone(scene, target, k, plan.overlays[k], changed);
    if (!state.records.empty())
        restore(display, scene.gc, state.records[previous_shown(plan, 0)].after);
    if (retained && !changed.empty()) {
        show_changes(display, target, scene.window, changed, bounds);
        if (whole) back_buffer().valid = true;
    }
    if (!changed.empty()) XFlush(display);
    XUnlockDisplay(display);
}

const DamageFrameRecord& last_damage_frame() {
    return last_frame;
}

void reset_damage_state() {
    state.records.clear();
    state.sizes.clear();
    state.pending.clear();
    state.display = nullptr;
    state.window = 0;
}

}  // namespace tilekit

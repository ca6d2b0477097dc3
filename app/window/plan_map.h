// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "app/image/rgb_image.h"
#include "toolkit/render/rgb.h"
#include "toolkit/render/widget.h"

namespace airplot {

// The live spot's mark: a ring of the click radius around where the spot is measured.
inline constexpr tilekit::Rgb live_spot_rgb{0x00, 0x5a, 0xff};
inline constexpr int live_ring_radius = 8;
inline constexpr int live_ring_width = 2;

// The Plan view's picture: the heat map over the floor plan as the window was last given it,
// put whole on the window, and the live spot's ring over it. The picture changes only when
// its owner replaces it (picture_id changes then), so a frame redraws the map only then or when
// the rectangle changes; the ring is an overlay that comes and goes on its own.
class PlanMap : public tilekit::Widget {
  public:
    RgbImage picture;
    std::uint64_t picture_id = 0;  // a new number for every new picture
    int picture_x = 0;             // where the picture's top left corner is shown
    int picture_y = 0;
    std::optional<std::pair<int, int>> live;  // the running spot's centre, in window pixels
    tilekit::Rgb background_rgb{250, 250, 250};
    tilekit::Rgb focus_rgb{60, 120, 200};
    // A press of button 1 on the widget, in window pixels.
    std::function<void(int x, int y)> on_click;
    // Escape while a spot runs.
    std::function<void()> on_cancel;

    PlanMap(Display* display, int screen, Window window, GC gc, tilekit::StyleSet& styles);
    ~PlanMap() override;

    void draw() override;
    void draw_base() override;
    void draw_overlay() override;
    std::uint64_t look() const override;
    bool overlay(tilekit::WidgetOverlay& overlay) const override;
    tilekit::PixelBox reach() const override;

    // Button 1 inside the shown widget focuses it and clicks; true when taken.
    bool press(int x, int y, int button);
    // Escape while shown and a spot runs cancels it; true when taken.
    bool key_press(KeySym keysym);

  private:
    // The picture in the server's pixel format, made again when the picture changes.
    XImage* image_ = nullptr;
    std::uint64_t image_id_ = 0;
    bool make_image();
};

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>

#include <functional>

#include "toolkit/render/rgb.h"
#include "toolkit/render/style.h"
#include "toolkit/render/widget.h"

namespace tilekit {

// A push button: rounded face, centred caption (its padding given up before it is cut),
// pressed look while button 1 is held on it, focus rectangle once clicked.
struct Button : Widget {
    bool pressed = false;             // button 1 went down on it and has not been released
    Rgb disabled_rgb{140, 140, 140};  // caption colour while disabled; not themed
    std::function<void()> on_click;   // may be empty

    Button(Display* display, int screen, Window window, GC gc, StyleSet& styles, int x, int y,
           int width, int height);

    void draw() override;
    std::uint64_t look() const override;
    PixelBox reach() const override;
    std::uint64_t face_look() const override;

    // True when the press was taken: visible, enabled, button 1 and inside the face.
    bool press(int x, int y, int button);
    // True for any release of button 1 while pressed; runs on_click only over the face.
    bool release(int x, int y, int button);
    // Return or space while shown, focused and enabled activate the button.
    bool key_press(KeySym keysym);
};

}  // namespace tilekit

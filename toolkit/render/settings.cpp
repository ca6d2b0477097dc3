// SPDX-License-Identifier: MIT
#include "toolkit/render/settings.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "toolkit/render/theme.h"

namespace tilekit {
namespace {

// Keeps the process-wide drawing settings: the render mode, the prerender switch and the shape
// style. The mode comes from the environment on first use and can then be changed through the
// reference that render_mode returns, as apply_drawing_settings does for the command line. The
// mutex covers that first decision and the reset, while TILEKIT_ROUNDED is read afresh whenever
// rounding is asked about.
std::mutex render_mode_mutex;
bool render_mode_decided = false;
int render_mode_value = render_retained;
bool prerender_value = false;
ShapeStyle shape_style_value;

int render_mode_from_environment() {
    const char* value = std::getenv("TILEKIT_RENDER_MODE");
    if (value && std::strcmp(value, "immediate") == 0) return render_immediate;
    if (value && std::strcmp(value, "dirty") == 0) return render_dirty;
    return render_retained;
}

}  // namespace

int& render_mode() {
    std::lock_guard lock(render_mode_mutex);
    if (!render_mode_decided) {
        render_mode_value = render_mode_from_environment();
        render_mode_decided = true;
    }
    return render_mode_value;
}

bool& prerender_switch() {
    return prerender_value;
}

ShapeStyle& shape_style() {
    return shape_style_value;
}

void apply_shape_style(const Theme* theme) {
    // An early return leaves the style as it was; it does not switch an enabled style off.
    if (!theme || rounding_switched_off()) return;
    ShapeStyle style;  // the fixed values, written again
    style.enabled = true;
    style.shadow_alpha = theme->dark ? 0.45 : 0.18;
    style.backdrop_rgb = theme->colors[role::background];
    shape_style_value = style;
}

void apply_drawing_settings(std::string_view render_mode_arg, bool prerender, const Theme* theme) {
    int& mode = render_mode();  // the first call takes the environment default
    // The switch wins over the argument: prerender together with "dirty" still gives retained. An
    // empty or unknown argument keeps the mode, and nothing here lowers the switch again.
    if (prerender || render_mode_arg == "prerender") {
        mode = render_retained;
        prerender_value = true;
    } else if (render_mode_arg == "immediate") {
        mode = render_immediate;
    } else if (render_mode_arg == "dirty") {
        mode = render_dirty;
    } else if (render_mode_arg == "retained") {
        mode = render_retained;
    }
    apply_shape_style(theme);
}

bool rounding_switched_off() {
    const char* value = std::getenv("TILEKIT_ROUNDED");
    return value && (std::strcmp(value, "0") == 0 || std::strcmp(value, "off") == 0);
}

bool rounding_enabled() {
    return shape_style_value.enabled && !rounding_switched_off();
}

void reset_drawing_settings() {
    std::lock_guard lock(render_mode_mutex);
    render_mode_decided = false;
    render_mode_value = render_retained;
    prerender_value = false;
    shape_style_value = ShapeStyle{};
}

}  // namespace tilekit

// SPDX-License-Identifier: MIT
#include "app/window/app_window.h"

#include <algorithm>
#include <cmath>

#include "app/window/layout.h"
#include "app/window/recording_hook.h"
#include "app/window/screen_density.h"
#include "app/window/window_properties.h"
#include "toolkit/render/caches.h"
#include "toolkit/render/damage.h"
#include "toolkit/render/settings.h"

namespace airplot {
namespace {

using tilekit::Rgb;

constexpr int window_left = 20;
constexpr int window_top = 20;
// Used twice, and both must agree: window_rect takes it off a fullscreen size, and open_app_window
// gives it to the server as the real border.
constexpr int border_width = 1;

// Pins the combined bits of the mask, so a change to the selected events stops the build until
// this value is changed too.
static_assert(window_event_mask == 0x2804D);

// The theme's background colour, else white.
void set_background(AppWindow& app, const tilekit::Theme* theme) {
    // White goes in first, so that each early return below leaves a pixel and an RGB value that
    // belong together.
    app.background_pixel = WhitePixel(app.display, app.screen);
    app.background_rgb = {255, 255, 255};
    if (!theme) return;
    const Rgb& c = theme->colors[tilekit::role::background];
    XColor color{};
    color.red = color_channel_16(c.red);
    color.green = color_channel_16(c.green);
    color.blue = color_channel_16(c.blue);
    color.flags = DoRed | DoGreen | DoBlue;
    unsigned long computed = 0;
    // Where the visual allows it, the pixel is computed from the channels, which spares the round
    // trip to the server that XAllocColor makes.
    if (tilekit::true_color_pixel(DefaultVisual(app.display, app.screen), color.red, color.green,
                                  color.blue, computed)) {
        app.background_pixel = computed;
        app.background_rgb = c;
        return;
    }
    // A zero result means that no colour cell was allocated; white then stays.
    if (!XAllocColor(app.display, DefaultColormap(app.display, app.screen), &color)) return;
    app.background_pixel = color.pixel;
    app.background_rgb = c;
}

void build_default_style(AppWindow& app, const tilekit::Theme* theme, std::FILE* out) {
    tilekit::Style style = make_default_style(app.display, app.screen, theme,
                                              load_window_font(app.display, app.scale, out));
    // Without a font the set stays empty and widgets draw with the zero style.
    if (style.font) app.styles.styles.push_back(style);
    // style_index gives 0 for an empty set as well, so current is 0 when no font was loaded.
    app.styles.current = style_index(app.styles, "default");
}

}  // namespace

// Tries the names in order and keeps the first that loads. The display's font sizes are listed
// only for a scale above 1; otherwise the size list passed on is empty.
XFontStruct* load_window_font(Display* display, double scale, std::FILE* out) {
    const std::vector<std::string> names =
        font_names_for_scale(scale, scale > 1.0 ? listed_fixed_sizes(display) : std::vector<int>{});
    for (const std::string& name : names)
        if (XFontStruct* font = tilekit::load_font(display, name.c_str())) return font;
    std::fputs(font_failure_line(names).c_str(), out);
    // Flushed at once, so the line shows up even when the output is a buffered pipe or file.
    std::fflush(out);
    return nullptr;
}

tilekit::Style make_default_style(Display* display, int screen, const tilekit::Theme* theme,
                                  XFontStruct* font) {
    DefaultStyleColors colors = default_style_colors(theme);
    // Each colour is stored twice in the style, as RGB and as a pixel allocated for this screen,
    // and both must come from the same entry of colors.
    auto pixel_of = [&](const Rgb& c) { return tilekit::alloc_color(display, screen, c); };
    tilekit::Style style;
    style.fill_rgb = colors.fill;
    style.active_rgb = colors.active;
    style.border_rgb = colors.border;
    style.text_rgb = colors.text;
    style.fill_pixel = pixel_of(colors.fill);
    style.active_pixel = pixel_of(colors.active);
    style.border_pixel = pixel_of(colors.border);
    style.text_pixel = pixel_of(colors.text);
    style.has_rgb = true;
    style.arc_radius = 6;
    style.line_width = 1;
    style.font = font;
    style.name = "default";
    return style;
}

void map_app_window(AppWindow& app) {
    if (tilekit::prerender_switch()) XMapWindow(app.display, app.window);
}

// The instance is built on the first call and lives until the program ends; each call returns the
// same object.
AppWindow& app_window() {
    static AppWindow instance;
    return instance;
}

WindowRect window_rect(const tilekit::CommonOptions& options, int screen_width, int screen_height,
                       double scale) {
    // X counts a window's size without its border, so both borders come off: a screen 1920 wide
    // gives a window 1918 wide.
    if (options.fullscreen)
        return {0, 0, screen_width - 2 * border_width, screen_height - 2 * border_width};
    auto scaled = [scale](int value) { return static_cast<int>(std::lround(value * scale)); };
    // Width and height are judged separately, and 0 means not given. With a scale of 1.25, a
    // missing width becomes 960 * 1.25 = 1200 and a missing height 850.
    return {window_left, window_top, options.width ? options.width : scaled(default_window_width),
            options.height ? options.height : scaled(default_window_height)};
}

double first_window_scale(const tilekit::CommonOptions& options, int screen_width,
                          int screen_height, double scale) {
    // Written as a negation so that a NaN scale is also returned here and never reaches the min
    // and max below.
    if (options.fullscreen || options.width != 0 || !(scale > 1.0)) return scale;
    // For example, scale 2 on a 1920 x 1080 screen: the width allows 0.9 * 1920 / 960 = 1.8, the
    // height 0.9 * 1080 / 680 = 1.43, so the result is 1.43 and the window is 972 high.
    const double fits = std::min(largest_screen_share * screen_width / default_window_width,
                                 largest_screen_share * screen_height / default_window_height);
    return std::max(1.0, std::min(scale, fits));
}

unsigned short color_channel_16(int channel) {
    // Multiplying by 257 repeats the byte in both halves of the 16 bits: 30 (0x1E) becomes 7710
    // (0x1E1E).
    return static_cast<unsigned short>(channel * 257);
}

DefaultStyleColors default_style_colors(const tilekit::Theme* theme) {
    namespace role = tilekit::role;
    if (!theme) return {{225, 225, 225}, {120, 120, 120}, {60, 60, 60}, {20, 20, 20}};
    // Border and text share the theme's foreground, while the active fill takes the theme's border
    // colour.
    return {theme->colors[role::surface], theme->colors[role::border],
            theme->colors[role::foreground], theme->colors[role::foreground]};
}

std::string font_failure_line(const std::vector<std::string>& tried) {
    std::string line = "Failed to load any font (tried: ";
    for (std::size_t i = 0; i < tried.size(); ++i) {
        if (i) line += ", ";
        line += tried[i];
    }
    return line + ")\n";
}

int style_index(const tilekit::StyleSet& styles, const std::string& name) {
    for (std::size_t i = 0; i < styles.styles.size(); ++i)
        if (styles.styles[i].name == name) return static_cast<int>(i);
    // Also the answer for an empty set, so a result of 0 does not prove that a style exists at
    // that index.
    return 0;
}

bool is_delete_window(const XEvent& event, Atom delete_window) {
    // The type is tested first because xclient is the valid member of the event union only for a
    // ClientMessage.
    return event.type == ClientMessage &&
           static_cast<Atom>(event.xclient.data.l[0]) == delete_window;
}

bool open_app_window(const tilekit::CommonOptions& options, AppWindow& app, std::FILE* out) {
    Display* display = XOpenDisplay(nullptr);
    // Nothing in app has been written yet, so a failed open leaves it as it was.
    if (!display) return false;
    app.display = display;
    app.screen = DefaultScreen(display);
    set_background(app, options.theme);
    const int screen_width = DisplayWidth(display, app.screen);
    const int screen_height = DisplayHeight(display, app.screen);
    // The scale has to be known before the rectangle, the window properties and the font, which
    // all depend on it.
    app.scale = first_window_scale(options, screen_width, screen_height,
                                   display_scale(display, app.screen));
    WindowRect rect = window_rect(options, screen_width, screen_height, app.scale);
    app.window = XCreateSimpleWindow(display, RootWindow(display, app.screen), rect.x, rect.y,
                                     rect.width, rect.height, border_width,
                                     BlackPixel(display, app.screen), app.background_pixel);
    tilekit::note_window_size(app.window, rect.width, rect.height);
    // Before the window is named, mapped or selected for input.
    start_recording(display, app.window);
    XStoreName(display, app.window, window_title);
    const WindowAtoms atoms = intern_window_atoms(display);
    // The first flag is true only when a width was given without fullscreen; a height given alone
    // does not set it.
    set_window_properties(display, app.window, atoms, rect,
                          !options.fullscreen && options.width != 0, options.fullscreen, app.scale);
    XSelectInput(display, app.window, window_event_mask);
    app.delete_window = atoms.wm_delete_window;
    set_delete_window_protocol(display, app.window, atoms);
    // With --prerender the window is mapped once its first frame is painted (map_app_window).
    if (!tilekit::prerender_switch()) XMapWindow(display, app.window);
    // The default GC belongs to the screen and must not be freed. Its settings are shared, so
    // drawing code has to set the foreground it needs each time.
    app.gc = DefaultGC(display, app.screen);
    app.styles = tilekit::StyleSet{};
    app.styles.display = display;
    app.styles.screen = app.screen;
    // A missing font does not fail the opening: the line is printed and the function still returns
    // true.
    build_default_style(app, options.theme, out);
    return true;
}

}  // namespace airplot

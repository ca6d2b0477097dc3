// SPDX-License-Identifier: MIT
// Opening the program's window and building its default style, in this process.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/window/app_window.h"
#include "tests/support/files.h"
#include "tests/support/font_path.h"
#include "tests/support/xvfb.h"
#include "toolkit/render/caches.h"
#include "toolkit/render/settings.h"

namespace ts = testing_support;
using tilekit::Rgb;

namespace {

// Opens the window on `server` as the program does; what went to standard output is in
// `out`. Closes the connection at the end of the test.
class OpenedWindow {
  public:
    // Opens the window in the constructor body, so a test must check `opened` before it uses
    // `app`. Everything printed during the opening is read back into `out` here; later output is
    // not collected.
    OpenedWindow(const ts::XvfbServer& server, const tilekit::Theme* theme) {
        tilekit::reset_caches();  // fonts and colours belong to another server's connection
        // The display name is not among the options set below; it reaches the opening code through
        // the environment.
        setenv("DISPLAY", server.display_name().c_str(), 1);
        tilekit::CommonOptions options;
        options.theme = theme;
        std::FILE* file = std::tmpfile();
        opened = airplot::open_app_window(options, app, file);
        // The position stands after the last byte written. Without going back to the start the
        // loop would read nothing, and C requires a repositioning between writing a stream and
        // reading it.
        std::rewind(file);
        char buffer[512];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, n);
        std::fclose(file);
    }
    // `display` is null when the opening failed, and then there is no connection to close. DISPLAY
    // is removed so that a later test does not inherit this server.
    ~OpenedWindow() {
        if (app.display) XCloseDisplay(app.display);
        tilekit::reset_caches();
        unsetenv("DISPLAY");
    }

    bool opened = false;
    airplot::AppWindow app;
    std::string out;
};

// The XLFD name under which the server loaded the font, in lower case.
std::string font_name(Display* display, XFontStruct* font) {
    unsigned long atom = 0;
    // The FONT property holds an atom, not text; the atom's name is the XLFD. A null font or a
    // missing property gives "", in which no expected part is found.
    if (!font || !XGetFontProperty(font, XA_FONT, &atom)) return "";
    char* name = XGetAtomName(display, static_cast<Atom>(atom));
    std::string result = name ? name : "";
    if (name) XFree(name);
    // The cast to unsigned char matters: `tolower` is undefined for negative values other than
    // EOF, and plain char may be signed.
    for (char& ch : result) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return result;
}

// Red goes to bits 16-23, green to 8-15, blue to 0-7: {0x3b, 0x42, 0x52} gives 0x3b4252.
unsigned long pixel_of(Rgb c) {  // on the 24-bit TrueColor test server
    return static_cast<unsigned long>(c.red) << 16 | c.green << 8 | c.blue;
}

TEST(OpenAppWindow, BuildsTheDefaultStyleFromTheThemeOrTheGreys) {
    ts::XvfbServer& server = ts::shared_xvfb();
    REQUIRE_XVFB(server);
    const tilekit::Theme* nord = tilekit::find_theme("nord");
    // A null theme is the "no theme" case below, so a failed lookup must stop the test here.
    ASSERT_NE(nord, nullptr);
    struct Case {
        const char* what;
        const tilekit::Theme* theme;
        Rgb fill, active, border, text;
    };
    const Case cases[] = {
        {"nord",
         nord,
         {0x3b, 0x42, 0x52},
         {0x4c, 0x56, 0x6a},
         {0xec, 0xef, 0xf4},
         {0xec, 0xef, 0xf4}},
        {"no theme", nullptr, {225, 225, 225}, {120, 120, 120}, {60, 60, 60}, {20, 20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one iteration: its destructor closes the connection before the next case
        // opens.
        OpenedWindow w(server, c.theme);
        ASSERT_TRUE(w.opened);
        EXPECT_EQ(w.out, "");
        const airplot::AppWindow& app = w.app;
        EXPECT_EQ(app.screen, DefaultScreen(app.display));
        EXPECT_EQ(app.gc, DefaultGC(app.display, app.screen));
        // With True the atom is only looked up, not created, so the check cannot make the atom it
        // looks for.
        EXPECT_EQ(app.delete_window, XInternAtom(app.display, "WM_DELETE_WINDOW", True));
        EXPECT_EQ(app.styles.display, app.display);
        EXPECT_EQ(app.styles.screen, app.screen);
        ASSERT_EQ(app.styles.styles.size(), 1u);
        EXPECT_EQ(app.styles.current, 0);
        const tilekit::Style& style = app.styles.styles[0];
        EXPECT_EQ(style.name, "default");
        EXPECT_EQ(style.fill_rgb, c.fill);
        EXPECT_EQ(style.active_rgb, c.active);
        EXPECT_EQ(style.border_rgb, c.border);
        EXPECT_EQ(style.text_rgb, c.text);
        EXPECT_EQ(style.fill_pixel, pixel_of(c.fill));
        EXPECT_EQ(style.active_pixel, pixel_of(c.active));
        EXPECT_EQ(style.border_pixel, pixel_of(c.border));
        EXPECT_EQ(style.text_pixel, pixel_of(c.text));
        EXPECT_TRUE(style.has_rgb);
        EXPECT_EQ(style.arc_radius, 6);
        EXPECT_EQ(style.line_width, 1);
        // Compares only the name's beginning, up to the pixel size 13; the resolution, width and
        // charset fields may vary.
        EXPECT_NE(font_name(app.display, style.font).find("-misc-fixed-medium-r-normal--13-"),
                  std::string::npos)
            << font_name(app.display, style.font);
    }
}

TEST(OpenAppWindow, FallsBackAlongTheFontNames) {
    // Private servers: their font paths are changed for good.
    struct Case {
        const char* what;
        bool built_ins;  // else a path without any of the three fonts
        // Null when no font is expected to load.
        const char* font_part;
        const char* out;
    };
    const Case cases[] = {
        {"only the server's built-in fixed", true, "-misc-fixed-medium-r-semicondensed--13-", ""},
        {"none of the fonts", false, nullptr,
         "Failed to load any font (tried: -misc-fixed-medium-r-normal--13-*, fixed, "
         "helvetica)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before `w`, so it is destroyed after it: the connection closes while its server
        // still exists.
        ts::XvfbServer server;
        REQUIRE_XVFB(server);
        ts::TempDir fonts;
        std::string error;
        std::string path = c.built_ins ? "built-ins" : ts::write_cursor_only_font_dir(fonts);
        ASSERT_TRUE(ts::set_font_path(server, {path}, error)) << error;
        OpenedWindow w(server, nullptr);
        // Having no font does not fail the opening: the message is printed, and the style list
        // stays empty.
        ASSERT_TRUE(w.opened);
        EXPECT_EQ(w.out, c.out);
        if (c.font_part) {
            ASSERT_EQ(w.app.styles.styles.size(), 1u);
            std::string name = font_name(w.app.display, w.app.styles.styles[0].font);
            EXPECT_NE(name.find(c.font_part), std::string::npos) << name;
        } else {
            EXPECT_TRUE(w.app.styles.styles.empty());
            // `current` is 0 even with no styles, so it is a valid index only once the list is
            // known not to be empty.
            EXPECT_EQ(w.app.styles.current, 0);
        }
    }
}

// With --prerender the window waits unmapped until its first frame is painted; without, it is
// mapped as it is opened.
TEST(OpenAppWindow, PrerenderMapsTheWindowAfterItsFirstFrame) {
    ts::XvfbServer& server = ts::shared_xvfb();
    REQUIRE_XVFB(server);
    auto map_state = [](const airplot::AppWindow& app) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(app.display, app.window, &attributes);
        return attributes.map_state;
    };
    for (bool prerender : {false, true}) {
        SCOPED_TRACE(prerender);
        tilekit::reset_drawing_settings();
        tilekit::apply_drawing_settings("", prerender, nullptr);
        OpenedWindow opened(server, nullptr);
        ASSERT_TRUE(opened.opened);
        // Flushes the requests and waits until the server has handled them, so the state read next
        // includes any mapping.
        XSync(opened.app.display, False);
        EXPECT_EQ(map_state(opened.app) == IsUnmapped, prerender);
        // Called in both cases, so it must also leave an already mapped window mapped.
        airplot::map_app_window(opened.app);
        XSync(opened.app.display, False);
        EXPECT_NE(map_state(opened.app), IsUnmapped);
    }
    // The drawing settings outlive the window; without this the last case's prerender would carry
    // over into later tests.
    tilekit::reset_drawing_settings();
}

TEST(OpenAppWindow, NoDisplayOpensNothing) {
    unsetenv("DISPLAY");
    airplot::AppWindow app;
    std::FILE* file = std::tmpfile();
    EXPECT_FALSE(airplot::open_app_window(tilekit::CommonOptions{}, app, file));
    EXPECT_EQ(std::ftell(file), 0L) << "nothing printed";
    std::fclose(file);
    EXPECT_EQ(app.display, nullptr);
}

}  // namespace

// SPDX-License-Identifier: MIT
#include "tests/support/font_path.h"

#include <X11/Xlib.h>
#include <unistd.h>

namespace testing_support {
namespace {

// Prepares a minimal font directory and sets the font path of a running X server. Xlib reports
// protocol errors through one handler for the whole process, so note_error leaves the code here
// for set_font_path to read, and two such calls must not overlap.
int font_path_error = 0;

int note_error(Display*, XErrorEvent* event) {
    font_path_error = event->error_code;
    return 0;
}

}  // namespace

std::string write_cursor_only_font_dir(const TempDir& dir) {
    const std::string cursor = "/usr/share/fonts/X11/misc/cursor.pcf.gz";
    if (access(cursor.c_str(), R_OK) == 0) {
        write_file(dir.file("cursor.pcf.gz"), read_file(cursor));
        // The first line of fonts.dir is the number of entries that follow.
        write_file(dir.file("fonts.dir"), "1\ncursor.pcf.gz cursor\n");
    } else {
        write_file(dir.file("fonts.dir"), "0\n");
    }
    return dir.path();
}

bool set_font_path(const XvfbServer& server, const std::vector<std::string>& path,
                   std::string& error) {
    Display* display = open_display(server);
    if (!display) {
        error = "cannot connect to " + server.display_name();
        return false;
    }
    std::vector<std::string> copies = path;
    std::vector<char*> names;
    for (std::string& name : copies) names.push_back(name.data());
    // Errors of earlier requests go to the previous handler.
    XSync(display, False);
    font_path_error = 0;
    XErrorHandler previous = XSetErrorHandler(note_error);
    XSetFontPath(display, names.data(), static_cast<int>(names.size()));
    // XSetFontPath only queues its request; this round trip brings in any error while note_error
    // is still installed.
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    if (font_path_error) {
        error =
            "the server refused the font path (X error " + std::to_string(font_path_error) + ")";
        return false;
    }
    return true;
}

}  // namespace testing_support

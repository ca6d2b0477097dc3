// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace option_tests {

// The theme list as the program prints it, typed out by hand.
inline const char* const expected_theme_list =
    "Available themes (--theme <name> or TILEKIT_THEME=<name>):\n"
    "  github-dark          GitHub Primer dark; most-installed VS Code color theme family. (dark)\n"
    "  one-dark             Atom One Dark blue-grey dark theme. (dark)\n"
    "  dracula              Dark purple-grey with candy-bright pink, purple, green and cyan. "
    "(dark)\n"
    "  monokai              Sublime-era olive-black with hot pink, lime and orange. (dark)\n"
    "  tokyo-night          Deep blue-black city-night palette with neon blue and violet. (dark)\n"
    "  catppuccin-mocha     Soothing pastel dark flavour of Catppuccin. (dark)\n"
    "  nord                 Arctic north-bluish polar-night and frost palette. (dark)\n"
    "  solarized-dark       CIELAB-designed low-contrast teal-on-navy classic. (dark)\n"
    "  gruvbox-dark         Warm retro-groove browns, cream, mustard and orange. (dark)\n"
    "  github-light         GitHub Primer light; familiar white and blue-grey. (light)\n"
    "  catppuccin-latte     Pastel light flavour of Catppuccin. (light)\n"
    "  solarized-light      Ink-on-cream Solarized counterpart sharing the accent set. (light)\n";

// A temporary stream whose whole content can be read back.
class CapturedStream {
  public:
    // tmpfile() gives a stream whose file disappears when it is closed, or null on failure, which
    // the destructor checks for.
    CapturedStream() : file_(std::tmpfile()) {}
    ~CapturedStream() {
        if (file_) std::fclose(file_);
    }
    // Two copies would close the same stream twice.
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    std::FILE* file() const { return file_; }
    // Gives everything written so far and can be called again after more writes. The flush and the
    // rewind come first because a stream may not go straight from writing to reading.
    std::string text() const {
        std::fflush(file_);
        std::rewind(file_);
        std::string content;
        char buffer[4096];
        // Pieces are appended by their length, so null bytes and output longer than the buffer
        // survive.
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) content.append(buffer, n);
        std::fseek(file_, 0, SEEK_END);  // later writes append
        return content;
    }

  private:
    std::FILE* file_;
};

// Sets or unsets environment variables and puts the old values back on destruction.
class ScopedEnvironment {
  public:
    using Setting = std::pair<std::string, std::optional<std::string>>;

    // Reads each old value just before changing it. A name may appear twice; the later setting
    // then holds.
    explicit ScopedEnvironment(const std::vector<Setting>& settings) {
        for (const auto& [name, value] : settings) {
            const char* old = std::getenv(name.c_str());
            // The text is copied because a later setenv may invalidate the pointer from getenv. No
            // value means the variable was unset, which differs from set but empty.
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            apply(name, value);
        }
    }
    ScopedEnvironment(const std::string& name, const std::optional<std::string>& value)
        : ScopedEnvironment(std::vector<Setting>{{name, value}}) {}
    ~ScopedEnvironment() {
        // Goes backwards so that a repeated name ends at its original value. For A unset, then set
        // to 1 and to 2, the saved values are unset and 1; restoring gives 1, then unset.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) apply(it->first, it->second);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    // The last argument of setenv makes it replace an existing value.
    static void apply(const std::string& name, const std::optional<std::string>& value) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    std::vector<Setting> saved_;
};

}  // namespace option_tests

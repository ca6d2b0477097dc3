// SPDX-License-Identifier: MIT
#include "app/core/console_rows.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "app/core/signal_stats.h"
#include "app/ping/ping_text.h"
#include "toolkit/record/printable_text.h"
#include "toolkit/record/watched_output.h"

namespace airplot {
namespace {

constexpr const char* sparkline_glyphs[8] = {"\u2581", "\u2582", "\u2583", "\u2584",
                                             "\u2585", "\u2586", "\u2587", "\u2588"};

// The self-test's fixed link percentage: that of the example link quality 55.
constexpr int selftest_link_percentage = 78;
constexpr long selftest_rows = 5;

// The width of a terminal that tells none.
constexpr int default_terminal_columns = 80;

}  // namespace

int sparkline_glyph(int level) {
    double x = (level + 90.0) / 60.0;
    if (x < 0) return 0;
    if (x > 1) return 7;
    // 7.999 rather than 8, so that the top of the range still falls on the full block.
    return static_cast<int>(x * 7.999);
}

std::string sparkline(std::span<const HistoryEntry> history) {
    std::string text;
    text.reserve(history.size() * 3);
    for (const HistoryEntry& entry : history)
        text += entry.gap ? " " : sparkline_glyphs[sparkline_glyph(entry.level)];
    return text;
}

std::string format_sample_row(long number, const std::string& interface_name, int level,
                              int link_percentage, std::span<const HistoryEntry> history,
                              std::string_view ends_with) {
    // "[%ld] %-8s %4d dBm %-9s link %3d%% |%s| %s\n", built in pieces because the name and the
    // sparkline have no fixed bound.
    char number_text[32];
    std::snprintf(number_text, sizeof number_text, "[%ld] ", number);
    std::string row = number_text;
    // The kernel allows any byte but '/' and ':' in a name: a control character is shown escaped.
    // Padded by the characters it shows, not its bytes: "wlän0" takes five columns.
    const std::string shown = tilekit::printable_text(interface_name);
    row += shown;
    const std::size_t name_length = tilekit::printable_length(shown);
    if (name_length < 8) row.append(8 - name_length, ' ');
    char middle[80];
    std::snprintf(middle, sizeof middle, " %4d dBm %-9s link %3d%% |", level, quality_word(level),
                  link_percentage);
    row += middle;
    row += bar_text(level);
    row += "| ";
    row += sparkline(history);
    if (!ends_with.empty()) {
        row += ' ';
        row += ends_with;
    }
    row += '\n';
    return row;
}

int text_columns(std::string_view text) {
    int columns = 0;
    for (const char byte : text) {
        const auto code = static_cast<unsigned char>(byte);
        if (code != '\n' && (code & 0xC0) != 0x80) ++columns;
    }
    return columns;
}

std::optional<int> terminal_columns(std::FILE* out) {
    const int fd = tilekit::stream_descriptor(out);
    if (fd < 0 || !isatty(fd)) return std::nullopt;
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    if (const char* variable = std::getenv("COLUMNS")) {
        const std::string_view text = variable;
        int columns = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), columns);
        if (error == std::errc() && end == text.data() + text.size() && columns > 0) return columns;
    }
    return default_terminal_columns;
}

std::span<const HistoryEntry> fitting_history(std::string_view row_without_sparkline,
                                              std::span<const HistoryEntry> history,
                                              std::optional<int> columns) {
    if (!columns) return history;
    // A row exactly as wide as the terminal does not wrap: the line end follows at once.
    const int room = std::max(0, *columns - text_columns(row_without_sparkline));
    // One column per glyph or blank.
    const std::size_t shown = std::min(history.size(), static_cast<std::size_t>(room));
    return history.subspan(history.size() - shown);
}

void print_sample_row(const RunState& state, const HistoryEntry& reading, std::FILE* out) {
    const int link_percentage = link_percent(reading.link);
    const std::string figures = ping_row_text(reading.ping);
    const std::span<const HistoryEntry> shown =
        fitting_history(format_sample_row(state.sample_count, state.interface_name, reading.level,
                                          link_percentage, {}, figures),
                        state.history, terminal_columns(out));
    std::string row = format_sample_row(state.sample_count, state.interface_name, reading.level,
                                        link_percentage, shown, figures);
    std::fputs(row.c_str(), out);
    std::fflush(out);
}

void run_selftest(std::FILE* out) {
    const char* variable = std::getenv("AIRPLOT_IFACE");
    std::string interface_name = variable && *variable ? variable : "wlan0";
    std::vector<HistoryEntry> history;
    for (long k = 0; k < selftest_rows; ++k) {
        const int level = example_levels[static_cast<std::size_t>(k)];
        history.push_back(reading_entry(level, 0));
        std::string row =
            format_sample_row(k, interface_name, level, selftest_link_percentage, history);
        std::fputs(row.c_str(), out);
        std::fflush(out);
    }
    std::fprintf(out, "selftest: ok (%ld mock samples)\n", selftest_rows);
    std::fflush(out);
}

}  // namespace airplot

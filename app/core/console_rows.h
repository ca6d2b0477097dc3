// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/core/run_state.h"

namespace airplot {

// Shown by "Show example data"; the self-test uses the first five.
inline constexpr std::array<int, 10> example_levels = {-45, -52, -48, -60, -55,
                                                       -47, -50, -58, -44, -51};

// Block glyph number 0..7 of a level: -90 dBm and below 0, -30 dBm and above 7.
int sparkline_glyph(int level);

// One UTF-8 block glyph (U+2581..U+2588) per reading and one blank per gap, in order.
std::string sparkline(std::span<const HistoryEntry> history);

// The console row of one reading, newline included; `history` becomes its sparkline, and
// `ends_with` (the echo figures), when not empty, follows it after a space.
std::string format_sample_row(long number, const std::string& interface_name, int level,
                              int link_percentage, std::span<const HistoryEntry> history,
                              std::string_view ends_with = {});

// The columns a terminal shows of `text`: one per character, counting UTF-8 lead bytes; line
// ends left out.
int text_columns(std::string_view text);

// The columns that console rows written to `out` may fill: its terminal's width (TIOCGWINSZ,
// else a positive COLUMNS, else 80); nullopt when `out` is no terminal (a file, a pipe), whose
// rows are written whole.
std::optional<int> terminal_columns(std::FILE* out);

// The newest entries of `history` whose glyphs fit in `columns` beside the row's other text,
// `row_without_sparkline` (format_sample_row for an empty history); all of them when `columns`
// is nullopt.
std::span<const HistoryEntry> fitting_history(std::string_view row_without_sparkline,
                                              std::span<const HistoryEntry> history,
                                              std::optional<int> columns);

// The row of a reading that has just been stored, numbered by the count before it, with the
// stored history as its sparkline (on a terminal only its newest entries that fit the width);
// flushed. Write errors are ignored.
void print_sample_row(const RunState& state, const HistoryEntry& reading, std::FILE* out = stdout);

// Five example rows for AIRPLOT_IFACE (or "wlan0") and the closing line. Needs no display and
// no wireless table.
void run_selftest(std::FILE* out = stdout);

}  // namespace airplot

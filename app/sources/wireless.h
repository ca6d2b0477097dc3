// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/run_state.h"
#include "app/core/signal_source.h"

namespace airplot {

inline constexpr const char* wireless_table_path = "/proc/net/wireless";

// The kernel prints a received level as its unsigned byte minus 256, so 0 dBm and more appear
// as -256 up to -193; those are read back as level + 256 (the wireless tools' convention).
// Levels from -192 up, and any below -256 (no byte gives them), stand as printed.
inline constexpr int wrapped_level_floor = -256;
inline constexpr int wrapped_level_ceiling = -193;
int unwrap_table_level(int printed);

// Parses one table row after the two header lines. False when the row has fewer than the five
// fields name, status, link, level and noise.
bool parse_wireless_row(const char* row, Sample& sample);

// 0 and `sample` filled from the first row for `wanted` (the first row at all when `wanted`
// is empty); -1 with `sample` untouched when the table is missing or has no such row.
int read_wireless(std::string_view wanted, Sample& sample,
                  const std::string& path = wireless_table_path);

// The same over a table already open for reading, from its current position; `table` stays
// open.
int read_wireless(std::string_view wanted, Sample& sample, std::FILE* table);

// The names of the rows that parse, in table order; empty when the table is missing.
std::vector<std::string> wireless_names(const std::string& path = wireless_table_path);

// The kernel's wireless table as a signal source.
class WirelessTable final : public SignalSource {
  public:
    explicit WirelessTable(std::string path = wireless_table_path) : path_(std::move(path)) {}
    bool read(std::string_view wanted, Sample& sample) override {
        return read_wireless(wanted, sample, path_) == 0;
    }
    std::vector<std::string> names() override { return wireless_names(path_); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace airplot

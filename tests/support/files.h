// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A fresh directory under /tmp, removed with everything in it by the destructor.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

std::string read_file(const std::string& path);

// The lines of `text`, without their line feeds.
std::vector<std::string> lines_of(const std::string& text);

// Field `column` (from 0) of every row of the CSV file at `path` after its header, the fields
// read as CSV; empty for a row without it.
std::vector<std::string> csv_column(const std::string& path, std::size_t column);

// How often `needle` stands in `text`, without overlaps.
std::size_t count_of(const std::string& text, const std::string& needle);
void write_file(const std::string& path, const std::string& content);

// A PNG decoded by libpng into 8-bit RGB, rows top to bottom.
struct DecodedPng {
    bool ok = false;
    std::string error;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    // 0xRRGGBB of pixel (x, y).
    std::uint32_t pixel(int x, int y) const;
};

DecodedPng decode_png_file(const std::string& path);

}  // namespace testing_support

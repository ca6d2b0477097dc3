// SPDX-License-Identifier: MIT
#include "tests/support/files.h"

#include <png.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "toolkit/record/csv_file.h"

namespace testing_support {

// Gives tests scratch directories, whole-file reads and writes, PNG decoding and small text
// queries. A TempDir makes its directory when constructed and deletes the tree when it goes out of
// scope, so paths from file() are good only during its life. The text helpers build on one
// another: csv_column reads a file, cuts it into lines and hands each to the toolkit's CSV
// splitter.
TempDir::TempDir() {
    // mkdtemp overwrites the X's in place, so this must be a writable array.
    char name[] = "/tmp/airplot-test-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
    path_ = name;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave read-only directories behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // A link's permissions would be those of what it points to, which may be outside.
        if (it->is_symlink(ignored)) continue;
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened reads as an empty string, just like an empty file.
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::uint32_t DecodedPng::pixel(int x, int y) const {
    // With width 4, pixel (1, 2) starts at byte (2 * 4 + 1) * 3 = 27. Nothing is checked here, so
    // x and y must lie inside the picture.
    std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return (std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
}

DecodedPng decode_png_file(const std::string& path) {
    DecodedPng result;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        result.error = image.message;
        return result;
    }
    image.format = PNG_FORMAT_RGB;
    result.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without padding, which pixel() relies on.
    if (!png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr)) {
        result.error = image.message;
        png_image_free(&image);
        return result;
    }
    result.ok = true;
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);
    return result;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final line feed adds no empty line: "a\n\nb\n" gives "a", "" and "b".
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::size_t count_of(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    // The search resumes after the whole match, so "aa" counts twice in "aaaaa".
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

std::vector<std::string> csv_column(const std::string& path, std::size_t column) {
    std::vector<std::string> values;
    const std::vector<std::string> lines = lines_of(read_file(path));
    std::vector<std::string> fields;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        fields.clear();
        const bool read = tilekit::split_csv_fields(lines[i], fields);
        // A row that is too short or fails to split still adds an empty string, so values[k]
        // belongs to lines[k + 1].
        values.push_back(read && column < fields.size() ? fields[column] : std::string());
    }
    return values;
}

}  // namespace testing_support

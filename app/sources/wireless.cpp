// SPDX-License-Identifier: MIT
#include "app/sources/wireless.h"

#include <climits>
#include <cstdio>

namespace airplot {
namespace {

// Rows are read through a line buffer of this size; real rows are about 100 bytes.
constexpr std::size_t line_buffer_size = 512;

bool is_scan_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void skip_space(const char*& p) {
    while (is_scan_space(*p)) ++p;
}

bool is_decimal_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_hex_digit(char c) {
    return is_decimal_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A decimal number after blanks. A value beyond int is no number: it cannot be a reading.
bool scan_decimal(const char*& cursor, int& value) {
    const char* p = cursor;
    skip_space(p);
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!is_decimal_digit(*p)) return false;
    long long magnitude = 0;
    for (; is_decimal_digit(*p); ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > static_cast<long long>(INT_MAX) + 1) return false;
    }
    long long signed_value = negative ? -magnitude : magnitude;
    if (signed_value > INT_MAX || signed_value < INT_MIN) return false;
    value = static_cast<int>(signed_value);
    cursor = p;
    return true;
}

// A number whose value is never used (the noise column): only its presence counts.
bool skip_decimal(const char*& cursor) {
    const char* p = cursor;
    skip_space(p);
    if (*p == '+' || *p == '-') ++p;
    if (!is_decimal_digit(*p)) return false;
    while (is_decimal_digit(*p)) ++p;
    cursor = p;
    return true;
}

// The status column, which the kernel prints in hexadecimal ("00a0"); its value is unused.
bool skip_hexadecimal(const char*& cursor) {
    const char* p = cursor;
    skip_space(p);
    if (*p == '+' || *p == '-') ++p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && is_hex_digit(p[2])) p += 2;
    if (!is_hex_digit(*p)) return false;
    while (is_hex_digit(*p)) ++p;
    cursor = p;
    return true;
}

// The mark after a link or level value: a period when the driver updated the value, a blank
// when it did not. Either way the value is the reading.
bool take_update_mark(const char*& p) {
    if (*p == '.') {
        ++p;
        return true;
    }
    return *p == ' ';
}

// One line without its newline, cut to the buffer; the rest of an overlong line is discarded
// so that its tail is never taken for a row of its own. False at end of file.
bool read_line(std::FILE* file, char (&line)[line_buffer_size]) {
    std::size_t length = 0;
    bool any = false;
    int c;
    while ((c = std::getc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (length + 1 < line_buffer_size) line[length++] = static_cast<char>(c);
    }
    line[length] = '\0';
    return any;
}

}  // namespace

int unwrap_table_level(int printed) {
    if (printed >= wrapped_level_floor && printed <= wrapped_level_ceiling) return printed + 256;
    return printed;
}

bool parse_wireless_row(const char* row, Sample& sample) {
    const char* p = row;
    skip_space(p);
    const char* name = p;
    while (*p != '\0' && *p != ':' && static_cast<std::size_t>(p - name) < max_interface_name) ++p;
    if (p == name || *p != ':') return false;
    std::string_view name_text(name, static_cast<std::size_t>(p - name));
    ++p;

    int link = 0;
    int level = 0;
    if (!skip_hexadecimal(p)) return false;
    if (!scan_decimal(p, link) || !take_update_mark(p)) return false;
    if (!scan_decimal(p, level) || !take_update_mark(p)) return false;
    if (!skip_decimal(p)) return false;

    sample.interface.assign(name_text);
    sample.link = link;
    sample.level = unwrap_table_level(level);
    return true;
}

namespace {

// Calls `take` with each row of an open table that parses, in order, until it returns false.
template <typename Take>
void scan_rows(std::FILE* table, Take take) {
    char line[line_buffer_size];
    if (!read_line(table, line) || !read_line(table, line)) return;
    Sample row;
    while (read_line(table, line)) {
        if (!parse_wireless_row(line, row)) continue;
        if (!take(row)) break;
    }
}

template <typename Take>
void scan_table(const std::string& path, Take take) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return;
    scan_rows(file, take);
    std::fclose(file);
}

}  // namespace

int read_wireless(std::string_view wanted, Sample& sample, std::FILE* table) {
    int result = -1;
    scan_rows(table, [&](const Sample& row) {
        if (!wanted.empty() && row.interface != wanted) return true;
        sample = row;
        result = 0;
        return false;
    });
    return result;
}

int read_wireless(std::string_view wanted, Sample& sample, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return -1;
    const int result = read_wireless(wanted, sample, file);
    std::fclose(file);
    return result;
}

std::vector<std::string> wireless_names(const std::string& path) {
    std::vector<std::string> names;
    scan_table(path, [&](const Sample& row) {
        names.push_back(row.interface);
        return true;
    });
    return names;
}

}  // namespace airplot

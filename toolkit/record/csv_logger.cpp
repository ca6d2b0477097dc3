// SPDX-License-Identifier: MIT
#include "toolkit/record/csv_logger.h"

#include <cerrno>
#include <cstring>

#include "toolkit/record/png.h"

namespace tilekit {
namespace {

constexpr std::size_t first_line_limit = 4095;

struct ExistingLog {
    bool has_header = false;
    bool refused = false;
    std::string first_line;
    bool needs_line_feed = false;  // the last line has no line feed yet
};

// Reads what the file at `path` already holds; a file that cannot be read counts as empty.
ExistingLog inspect_existing_log(const std::string& path, const std::string& header) {
    ExistingLog existing;
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return existing;
    char line[first_line_limit + 1];
    if (std::fgets(line, sizeof line, file)) {
        std::size_t length = std::strlen(line);
        while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n')) --length;
        existing.first_line.assign(line, length);
        existing.has_header = existing.first_line == header;
        existing.refused = !existing.has_header;
        // A row appended to an unterminated last line would merge with it (and a merged
        // header line would make the next run refuse the file).
        if (std::fseek(file, -1, SEEK_END) == 0)
            existing.needs_line_feed = std::fgetc(file) != '\n';
    }
    std::fclose(file);
    return existing;
}

}  // namespace

std::string csv_header(const std::vector<std::string>& columns) {
    std::string header = "timestamp,app,event";
    for (const std::string& column : columns) header += "," + column;
    return header;
}

std::string csv_timestamp(std::time_t time) {
    std::tm utc{};
    char text[32] = "";
    if (gmtime_r(&time, &utc)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string csv_row(const std::string& timestamp, const std::string& app, const std::string& event,
                    std::size_t column_count, const std::vector<std::string>& values) {
    std::string row = timestamp + "," + app + "," + event;
    for (std::size_t i = 0; i < column_count; ++i) {
        row += ',';
        if (i < values.size()) row += values[i];
    }
    row += '\n';
    return row;
}

CsvLogger::~CsvLogger() {
    if (is_open()) shut_down();
}

bool CsvLogger::open(const std::string& path, const std::string& app,
                     const std::vector<std::string>& columns, std::string& error) {
    if (file_) {  // a second open replaces the first file; its rows are flushed already
        std::fclose(file_);
        file_ = nullptr;
        closed_ = true;
    }
    app_ = app;
    columns_ = columns;
    const std::string header = csv_header(columns);
    make_parent_dirs(path);

    ExistingLog existing = inspect_existing_log(path, header);
    if (existing.refused) {
        error = "logging file " + path + " exists with different header '" + existing.first_line +
                "', expected '" + header + "'; refusing to append/truncate";
        return false;
    }
    // A directory opens for reading but never for appending, so it is refused here.
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (!file) {
        error = "cannot open logging file " + path + ": " + std::strerror(errno);
        return false;
    }
    file_ = file;
    closed_ = false;
    if (existing.needs_line_feed) std::fputc('\n', file_);
    if (!existing.has_header) std::fputs((header + "\n").c_str(), file_);
    std::fflush(file_);
    return true;
}

void CsvLogger::log(const std::vector<std::string>& values, const std::string& event) {
    if (is_open()) write_row(values, event);
}

void CsvLogger::close() {
    std::lock_guard lock(mutex_);
    if (is_open()) shut_down();
}

void CsvLogger::write_row(const std::vector<std::string>& values, const std::string& event) {
    std::string row =
        csv_row(csv_timestamp(std::time(nullptr)), app_, event, columns_.size(), values);
    std::fwrite(row.data(), 1, row.size(), file_);
    std::fflush(file_);
}

void CsvLogger::shut_down() {
    write_row({}, "shutdown");
    std::fclose(file_);
    file_ = nullptr;
    closed_ = true;
}

CsvLogger& csv_logger() {
    static CsvLogger* const logger = new CsvLogger;  // never deleted: see the header
    return *logger;
}

std::mutex& csv_log_mutex() {
    return csv_logger().mutex();
}

}  // namespace tilekit

// SPDX-License-Identifier: MIT
#include "toolkit/record/csv_logger.h"

namespace tilekit {

// Names go in unquoted. open_csv_append compares this text with the file's first line, so renaming
// or reordering columns makes an existing log be refused.
std::string csv_header(const std::vector<std::string>& columns) {
    std::string header = "timestamp,app,event";
    for (const std::string& column : columns) header += "," + column;
    return header;
}

std::string csv_timestamp(std::time_t time) {
    std::tm utc{};
    char text[32] = "";
    // A time gmtime_r cannot convert leaves the text empty.
    if (gmtime_r(&time, &utc)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string csv_row(const std::string& timestamp, const std::string& app, const std::string& event,
                    std::size_t column_count, const std::vector<std::string>& values) {
    std::string row = csv_field(timestamp) + "," + csv_field(app) + "," + csv_field(event);
    for (std::size_t i = 0; i < column_count; ++i) {
        row += ',';
        // The comma is written even without a value, so rows keep the header's field count: two
        // columns and no values end the row in ",,". Values beyond column_count are dropped.
        if (i < values.size()) row += csv_field(values[i]);
    }
    row += '\n';
    return row;
}

CsvLogger::~CsvLogger() {
    if (is_open()) shut_down();
}

bool CsvLogger::open(const std::string& path, const std::string& app,
                     const std::vector<std::string>& columns, std::string& error) {
    // A second open replaces the first file (open_csv_append closes it); its rows are written
    // already.
    closed_ = true;
    app_ = app;
    columns_ = columns;
    if (!open_csv_append(file_, path, csv_header(columns), "logging file", error)) return false;
    // Set only after success, so after a failed open log() and close() do nothing.
    closed_ = false;
    return true;
}

void CsvLogger::log(const std::vector<std::string>& values, const std::string& event) {
    if (is_open()) write_row(values, event);
}

void CsvLogger::close() {
    // The check is made under the lock, so of two concurrent calls only one writes the "shutdown"
    // row. The mutex is not recursive: a caller already holding it must not call this.
    std::lock_guard lock(mutex_);
    if (is_open()) shut_down();
}

void CsvLogger::write_row(const std::vector<std::string>& values, const std::string& event) {
    std::string row =
        csv_row(csv_timestamp(std::time(nullptr)), app_, event, columns_.size(), values);
    append_csv_line(file_, row);
}

void CsvLogger::shut_down() {
    // The row goes first because it needs the open descriptor; its extra columns stay empty.
    write_row({}, "shutdown");
    close_csv_file(file_);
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

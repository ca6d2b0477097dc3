// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "toolkit/record/csv_file.h"

namespace tilekit {

// "timestamp,app,event" followed by "," and each extra column name, without a line end.
std::string csv_header(const std::vector<std::string>& columns);

// `time` in UTC as "%Y-%m-%dT%H:%M:%SZ", for example 2024-05-01T12:00:00Z.
std::string csv_timestamp(std::time_t time);

// One row and its line feed: timestamp, app and event, then for each of `column_count` extra
// columns "," and the value at the same position (nothing once `values` runs out). Each field
// is written by csv_field.
std::string csv_row(const std::string& timestamp, const std::string& app, const std::string& event,
                    std::size_t column_count, const std::vector<std::string>& values);

// An event log appended to a CSV file, ended by one "shutdown" row.
class CsvLogger {
  public:
    CsvLogger() = default;
    // Writes the "shutdown" row of a log that is still open, without taking the lock.
    ~CsvLogger();
    CsvLogger(const CsvLogger&) = delete;
    CsvLogger& operator=(const CsvLogger&) = delete;

    // Opens `path` for appending under the expected header as open_csv_append does, naming it
    // "logging file" in messages. On false `error` holds the message and no file is open.
    bool open(const std::string& path, const std::string& app,
              const std::vector<std::string>& columns, std::string& error);

    // Writes one row stamped with the current time, in one write; nothing when no file is
    // open. A failed write is reported as append_csv_line does. The caller holds mutex().
    void log(const std::vector<std::string>& values, const std::string& event);

    // Under mutex(): writes the "shutdown" row and closes the file. Later calls do nothing.
    void close();

    // The caller holds mutex() once other threads may log.
    bool is_open() const { return file_.fd >= 0 && !closed_; }

    // Serialises rows after open(): held around every log() and taken by close().
    std::mutex& mutex() { return mutex_; }

  private:
    void write_row(const std::vector<std::string>& values, const std::string& event);
    void shut_down();

    CsvFile file_;
    bool closed_ = true;
    std::string app_;
    std::vector<std::string> columns_;
    std::mutex mutex_;
};

// The process-wide log. It is never destroyed, so a detached thread that still logs while the
// process runs its exit handlers never meets a destroyed logger or lock. Whoever opens it must
// therefore register an exit handler that calls close() (the worker does so right after a
// successful open): that handler does the destructor's duty of writing the "shutdown" row.
CsvLogger& csv_logger();

// csv_logger().mutex(): the log lock shared by the worker and whoever ends the process.
std::mutex& csv_log_mutex();

}  // namespace tilekit

// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tilekit {

// A CSV file appended to under a fixed header line, shared by every log the program keeps. An
// existing file is appended to only when its first line is the header; it is never truncated.

// The first line of a file is read up to this many bytes; a longer line is cut there.
inline constexpr std::size_t csv_first_line_limit = 4095;

enum class CsvStart {
    empty,         // nothing there yet: the header comes first
    same_header,   // appended to as it is
    other_header,  // refused
};

struct CsvFirstLine {
    CsvStart start = CsvStart::empty;
    std::string line;  // the first line without the carriage returns and line feeds ending it
};

// What the first bytes of a file say about appending under `header`. `head` holds the file's
// first csv_first_line_limit bytes, or all of it when it is shorter; any byte, NUL included,
// counts in the comparison.
CsvFirstLine inspect_csv_start(std::string_view head, std::string_view header);

struct CsvFile {
    int fd = -1;
    bool regular = false;  // a regular file: what a failed line left is cut off again
    std::string path;
    std::string label;    // "logging file", "readings file": how messages name the file
    std::string pending;  // written in front of the next line: the header or a missing line feed
    bool failure_reported = false;
};

// Opens `path` for appending, creating missing parent directories; a file still open in `file`
// is closed first. Only a regular file is
// read first: its first line must be `header`, and an empty one gets the header. A FIFO, a
// character device or a socket is opened without being read and without waiting for a
// reader, and gets the header. A missing final line feed is added before the next line. On
// false `error` holds the message ("cannot open " + label + " " + path + ": " + the system's
// text, or the different-header refusal) and `file` is not open.
bool open_csv_append(CsvFile& file, const std::string& path, const std::string& header,
                     const std::string& label, std::string& error);

// Writes `line` (with its line feed) in one call, after whatever is pending. On failure a
// regular file is cut back to its length before the line, so no part of it stays. The file's
// first failure prints "error: cannot write " + label + " " + path + ": " + the reason on
// standard error; every failure raises recording_write_failed(). False on failure or when
// `file` is not open.
bool append_csv_line(CsvFile& file, std::string_view line);

// Closes the descriptor; a failing close counts as a failed write. Nothing when not open.
void close_csv_file(CsvFile& file);

// True once a write to any CSV file of this process failed.
bool recording_write_failed();

// The exit status to end with: 1 instead of 0 once a write failed, else `status`.
int exit_status_after_writes(int status);

// Lowers the flag again (for tests that provoke more than one failure).
void clear_recording_write_failure();

}  // namespace tilekit

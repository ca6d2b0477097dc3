// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tilekit {

// A CSV file appended to under a fixed header line, shared by every log the program keeps. An
// existing file is appended to only when its first line is the header; it is never truncated.

// The first line of a file is read up to this many bytes; a longer line is cut there.
inline constexpr std::size_t csv_first_line_limit = 4095;
// How long a run waits for another one that is deciding a new file's header.
inline constexpr double csv_lock_wait_seconds = 1.0;
// A write to a reader that does not read looks for a stop request at least this often.
inline constexpr int csv_stall_poll_ms = 250;

// `field` as one CSV field (RFC 4180): quoted, its double quotes doubled, when it holds a comma,
// a double quote, a carriage return or a line feed; else as it is. Every field the program
// writes goes through here.
std::string csv_field(std::string_view field);

// The fields of one record as csv_field writes them, unquoted again. False when a quoted field
// is not closed or has anything but a comma after its closing quote, or a bare field holds a
// double quote.
bool split_csv_fields(std::string_view record, std::vector<std::string>& fields);

// True when `text` ends inside a quoted field: the record goes on after the line feed.
bool csv_record_open(std::string_view text);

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
    bool regular = false;   // a regular file: written under its lock, its last byte looked at
    bool readable = false;  // fd reads too: a regular file this process may read
    bool removed = false;   // deleted while open (its folder too, perhaps): nothing more goes in
    std::string path;
    std::string label;    // "logging file", "readings file": how messages name the file
    std::string pending;  // written in front of the next line: the header or a missing line feed
    bool failure_reported = false;
};

// Opens `path` for appending through open_output_append (output_file.h: folders created, block
// devices and sockets refused, the protected-symlinks rule kept): the way to open any appended
// CSV file. A file still open in `file` is closed first. Only a regular file is read first: its
// first line must be `header`, and an empty one gets the header. A FIFO or a character device
// is opened without being read and without waiting for a reader, and gets the header. Runs that open the same new file at once
// write one header between them (an advisory lock, waited for at most csv_lock_wait_seconds).
// On false `error` holds the message (open_output_append's, or the different-header refusal,
// which shows at most 80 characters of the line, escaped as printable_excerpt does; a file that
// cannot be opened for appending is still refused for its header) and `file` is not open.
bool open_csv_append(CsvFile& file, const std::string& path, const std::string& header,
                     const std::string& label, std::string& error);

// Writes `line` (with its line feed), after whatever is pending, in one write under the file's
// lock. A regular file whose last byte is no line feed (a line another write left unfinished,
// by this run or another) gets one first, so no two lines merge; what a write leaves is never
// cut off again, since another run may have appended meanwhile. A pipe, FIFO or device that
// takes no more is waited for in poll until it does or a stop is requested (stop_signal.h);
// the stop fails the line with the reason "stopped while the reader was not reading". The
// file's first failure prints "error: cannot write " + label + " " + path + ": " + the reason on
// standard error, or "error: " + label + " " + path + " was removed" for a regular file deleted
// while open (`removed` is set, and no line is written any more); every failure raises
// recording_write_failed(). False on failure or when `file` is not open.
bool append_csv_line(CsvFile& file, std::string_view line);

// From now on a line that would wait for a reader fails at once, as after a stop request: the
// process is ending and must not wait for a reader, nor for a thread that does.
void abandon_stalled_writes();

// Closes the descriptor; a failing close counts as a failed write. Nothing when not open.
void close_csv_file(CsvFile& file);

// True once a write to any CSV file of this process failed.
bool recording_write_failed();

// The exit status to end with: 1 instead of 0 once a write failed, else `status`.
int exit_status_after_writes(int status);

// Lowers the flag again (for tests that provoke more than one failure).
void clear_recording_write_failure();

}  // namespace tilekit

// SPDX-License-Identifier: MIT
#include "toolkit/record/csv_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "toolkit/record/output_file.h"
#include "toolkit/record/printable_text.h"
#include "toolkit/record/stop_signal.h"

namespace tilekit {
namespace {

std::atomic<bool> write_failed{false};
std::atomic<bool> waits_abandoned{false};

bool is_line_end(char c) {
    return c == '\r' || c == '\n';
}

// The first csv_first_line_limit bytes of the regular file open as `fd`, or all of it when it
// is shorter.
std::string head_of(int fd) {
    std::string head(csv_first_line_limit, '\0');
    std::size_t done = 0;
    while (done < head.size()) {
        const ssize_t n =
            pread(fd, head.data() + done, head.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    head.resize(done);
    return head;
}

// The first line of an existing regular file at `path` that could not be opened for appending:
// a foreign file is refused for its header even so.
CsvFirstLine first_line_of(const std::string& path, const std::string& header) {
    const int fd = open_output_for_reading(path);
    if (fd < 0) return {};
    const std::string head = head_of(fd);
    close(fd);
    return inspect_csv_start(head, header);
}

// False when the regular file open as `fd` ends without a line feed: a line was left unfinished.
bool ends_with_line_end(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || status.st_size == 0) return true;
    char last = '\n';
    return pread(fd, &last, 1, status.st_size - 1) != 1 || last == '\n';
}

// Runs that start together on a new file decide its header one at a time, and each line goes
// in whole after a look at the last byte. Advisory, and given up after csv_lock_wait_seconds: a
// stuck holder must not keep the program from starting or recording.
bool lock_file(int fd) {
    const auto give_up =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(csv_lock_wait_seconds);
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Waits until `fd` takes more bytes or a stop is requested; false for the stop.
bool wait_until_writable(int fd) {
    for (;;) {
        if (stop_requested() || waits_abandoned.load()) return false;
        pollfd waits[2] = {{fd, POLLOUT, 0}, {wake_pipe_read_end(), POLLIN, 0}};
        // The wake pipe's byte is left for its other waiters, so a stop ends this wait at once;
        // the timeout only bounds a wait without a wake pipe.
        const int ready = poll(waits, 2, csv_stall_poll_ms);
        if (ready > 0 && (waits[0].revents & (POLLOUT | POLLERR | POLLHUP))) return true;
    }
}

// Writes all of `data`, adding what went in to `written`; false with `reason` filled when the
// file takes no more.
bool write_all(int fd, std::string_view data, std::size_t& written, std::string& reason) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (wait_until_writable(fd)) continue;
            reason = "stopped while the reader was not reading";
            return false;
        }
        if (n < 0) {
            reason = std::strerror(errno);
            return false;
        }
        if (n == 0) {
            reason = std::strerror(ENOSPC);
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
        written += static_cast<std::size_t>(n);
    }
    return true;
}

void report_failure(CsvFile& file, const std::string& message) {
    write_failed.store(true);
    if (file.failure_reported) return;
    file.failure_reported = true;
    const std::string line = "error: " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void report_write_failure(CsvFile& file, const std::string& reason) {
    report_failure(file, "cannot write " + file.label + " " + file.path + ": " + reason);
}

// A regular file with no name left: its folder, or the file itself, was deleted.
bool was_removed(const CsvFile& file) {
    struct stat status {};
    return file.regular && fstat(file.fd, &status) == 0 && status.st_nlink == 0;
}

bool needs_quotes(std::string_view field) {
    return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

}  // namespace

std::string csv_field(std::string_view field) {
    if (!needs_quotes(field)) return std::string(field);
    std::string quoted(1, '"');
    quoted.reserve(field.size() + 2);
    for (char c : field) {
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

bool split_csv_fields(std::string_view record, std::vector<std::string>& fields) {
    fields.clear();
    std::size_t i = 0;
    for (;;) {
        std::string field;
        if (i < record.size() && record[i] == '"') {
            for (++i;; ++i) {
                if (i >= record.size()) return false;  // never closed
                if (record[i] != '"') {
                    field += record[i];
                } else if (i + 1 < record.size() && record[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    break;
                }
            }
            ++i;  // past the closing quote
            if (i < record.size() && record[i] != ',') return false;
        } else {
            const std::size_t comma = std::min(record.find(',', i), record.size());
            field.assign(record.substr(i, comma - i));
            if (field.find('"') != std::string::npos) return false;
            i = comma;
        }
        fields.push_back(std::move(field));
        if (i >= record.size()) return true;
        ++i;  // past the comma
    }
}

bool csv_record_open(std::string_view text) {
    // Quotes only open and close quoted fields or stand doubled inside one, so an odd count
    // leaves the last field open.
    std::size_t quotes = 0;
    for (char c : text) quotes += c == '"';
    return quotes % 2 == 1;
}

CsvFirstLine inspect_csv_start(std::string_view head, std::string_view header) {
    CsvFirstLine first;
    if (head.empty()) return first;
    std::string_view line = head.substr(0, csv_first_line_limit);
    const std::size_t line_feed = line.find('\n');
    if (line_feed != std::string_view::npos) line = line.substr(0, line_feed);
    while (!line.empty() && is_line_end(line.back())) line.remove_suffix(1);
    first.line.assign(line);
    first.start = line == header ? CsvStart::same_header : CsvStart::other_header;
    return first;
}

bool open_csv_append(CsvFile& file, const std::string& path, const std::string& header,
                     const std::string& label, std::string& error) {
    close_csv_file(file);
    file = CsvFile{};
    file.path = path;
    file.label = label;

    auto refuse = [&](const CsvFirstLine& first) {
        error = label + " " + path + " exists with different header '" +
                printable_excerpt(first.line) + "', expected '" + header +
                "'; refusing to append/truncate";
        return false;
    };
    OutputFile output;
    if (!open_output_append(path, label, output, error)) {
        const CsvFirstLine before = first_line_of(path, header);
        return before.start == CsvStart::other_header ? refuse(before) : false;
    }
    file.fd = output.fd;
    file.regular = output.regular;
    file.readable = output.readable;
    // Looked at under the lock: another run may be writing the header meanwhile.
    const bool locked = file.regular && lock_file(file.fd);
    const CsvFirstLine first =
        inspect_csv_start(file.readable ? head_of(file.fd) : std::string(), header);
    if (first.start == CsvStart::other_header) {
        close(file.fd);
        file.fd = -1;
        return refuse(first);
    }
    // A new or empty file, one that could not be read, or a stream with no past to see.
    if (first.start == CsvStart::empty) file.pending = header + "\n";
    if (!file.pending.empty()) append_csv_line(file, "");
    if (locked) flock(file.fd, LOCK_UN);
    return true;
}

bool append_csv_line(CsvFile& file, std::string_view line) {
    if (file.fd < 0 || file.removed) return false;
    if (was_removed(file)) {
        file.removed = true;
        report_failure(file, file.label + " " + file.path + " was removed");
        return false;
    }
    const bool locked = file.regular && lock_file(file.fd);
    // A line left unfinished, by this run or another, ends before this one begins.
    std::string data(file.readable && !ends_with_line_end(file.fd) ? 1 : 0, '\n');
    data += file.pending;
    data += line;
    std::size_t written = 0;
    std::string reason;
    const bool whole = write_all(file.fd, data, written, reason);
    if (locked) flock(file.fd, LOCK_UN);
    if (whole) {
        file.pending.clear();
        return true;
    }
    // What went in stays: another run may have appended after it by the time anything could
    // be cut. A file that cannot be read back gets its line end from here.
    if (written > 0) file.pending.assign(file.readable ? 0 : 1, '\n');
    report_write_failure(file, reason);
    return false;
}

void close_csv_file(CsvFile& file) {
    if (file.fd < 0) return;
    // Linux frees the descriptor even when close fails, so it is never retried.
    if (close(file.fd) != 0 && errno != EINTR) report_write_failure(file, std::strerror(errno));
    file.fd = -1;
}

void abandon_stalled_writes() {
    waits_abandoned.store(true);
}

bool recording_write_failed() {
    return write_failed.load();
}

int exit_status_after_writes(int status) {
    return status == 0 && recording_write_failed() ? 1 : status;
}

void clear_recording_write_failure() {
    write_failed.store(false);
}

}  // namespace tilekit

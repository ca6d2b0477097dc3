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

#include "toolkit/record/png.h"
#include "toolkit/record/printable_text.h"
#include "toolkit/record/stop_signal.h"

namespace tilekit {
namespace {

std::atomic<bool> write_failed{false};
std::atomic<bool> waits_abandoned{false};

struct ExistingFile {
    std::string head;        // the first csv_first_line_limit bytes at most
    bool read = false;       // the file could be read
    bool ends_open = false;  // its last byte is not a line feed
};

bool is_line_end(char c) {
    return c == '\r' || c == '\n';
}

// Reads until `buffer` is full or the file ends.
std::size_t read_fully(int fd, char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// What the regular file open as `appending` holds already, read through `path`. Anything else
// is never opened for reading: a FIFO would wait for a writer and a device may act on being
// opened.
ExistingFile inspect_existing_file(const std::string& path, int appending) {
    ExistingFile existing;
    struct stat target {};
    if (fstat(appending, &target) != 0 || !S_ISREG(target.st_mode)) return existing;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return existing;
    struct stat opened {};
    // Replaced by something else since it was opened for appending: not read either.
    if (fstat(fd, &opened) == 0 && opened.st_dev == target.st_dev &&
        opened.st_ino == target.st_ino) {
        existing.read = true;
        existing.head.resize(csv_first_line_limit);
        existing.head.resize(read_fully(fd, existing.head.data(), existing.head.size()));
        char last = '\n';
        if (opened.st_size > 0 && pread(fd, &last, 1, opened.st_size - 1) == 1)
            existing.ends_open = last != '\n';
    }
    close(fd);
    return existing;
}

// The first line of an existing regular file at `path`, before anything is opened for writing:
// a foreign file is refused even where it could not be appended to.
CsvFirstLine first_line_before_opening(const std::string& path, const std::string& header) {
    struct stat before {};
    if (stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return {};
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    const ExistingFile existing = inspect_existing_file(path, fd);
    close(fd);
    return inspect_csv_start(existing.head, header);
}

int open_for_appending(const std::string& path) {
    // O_NONBLOCK: a FIFO without a reader is refused at once instead of waiting for one, and a
    // reader that stops reading makes a write wait in poll, where a stop request can end it.
    return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
}

// Runs that start together on a new file decide its header one at a time. Advisory, and given
// up after csv_lock_wait_seconds: a stuck holder must not keep the program from starting.
bool lock_for_header(int fd) {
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

// Writes all of `data`; false with `reason` filled when the file takes no more.
bool write_all(int fd, std::string_view data, std::string& reason) {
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
    }
    return true;
}

void report_write_failure(CsvFile& file, const std::string& reason) {
    write_failed.store(true);
    if (file.failure_reported) return;
    file.failure_reported = true;
    const std::string message =
        "error: cannot write " + file.label + " " + file.path + ": " + reason + "\n";
    std::fwrite(message.data(), 1, message.size(), stderr);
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
    make_parent_dirs(path);

    auto refuse = [&](const CsvFirstLine& first) {
        error = label + " " + path + " exists with different header '" +
                printable_excerpt(first.line) + "', expected '" + header +
                "'; refusing to append/truncate";
        return false;
    };
    const CsvFirstLine before = first_line_before_opening(path, header);
    if (before.start == CsvStart::other_header) return refuse(before);
    const int fd = open_for_appending(path);
    struct stat opened {};
    if (fd < 0 || fstat(fd, &opened) != 0) {
        error = "cannot open " + label + " " + path + ": " + std::strerror(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    file.fd = fd;
    file.regular = S_ISREG(opened.st_mode);
    // Looked at again under the lock: another run may have written the header meanwhile.
    const bool locked = file.regular && lock_for_header(fd);
    const ExistingFile existing = inspect_existing_file(path, fd);
    const CsvFirstLine first = inspect_csv_start(existing.head, header);
    if (first.start == CsvStart::other_header) {
        close(fd);
        file.fd = -1;
        return refuse(first);
    }
    if (first.start == CsvStart::same_header) {
        // A line appended to an unterminated last line would merge with it (and a merged
        // header line would make the next run refuse the file).
        if (existing.ends_open) file.pending.assign(1, '\n');
    } else {
        // A new or empty file, one that could not be read, or a stream with no past to see.
        file.pending = header + "\n";
    }
    if (!file.pending.empty()) append_csv_line(file, "");
    if (locked) flock(fd, LOCK_UN);
    return true;
}

bool append_csv_line(CsvFile& file, std::string_view line) {
    if (file.fd < 0) return false;
    std::string joined;
    std::string_view data = line;
    if (!file.pending.empty()) {
        joined = file.pending;
        joined.append(line);
        data = joined;
    }
    const off_t length_before = file.regular ? lseek(file.fd, 0, SEEK_END) : -1;
    std::string reason;
    if (write_all(file.fd, data, reason)) {
        file.pending.clear();
        return true;
    }
    // Part of the line may be in: cut it off, so that the file still ends after a whole line.
    if (length_before >= 0) {
        [[maybe_unused]] const int cut = ftruncate(file.fd, length_before);
    }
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

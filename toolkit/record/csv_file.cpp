// SPDX-License-Identifier: MIT
#include "toolkit/record/csv_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "toolkit/record/png.h"

namespace tilekit {
namespace {

std::atomic<bool> write_failed{false};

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

// What a regular file at `path` holds already. Anything else is never opened for reading: a
// FIFO would wait for a writer and a device may act on being opened.
ExistingFile inspect_existing_file(const std::string& path) {
    ExistingFile existing;
    struct stat before {};
    if (stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return existing;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return existing;
    struct stat opened {};
    // Replaced by something else since the stat: not read either.
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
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

int open_for_appending(const std::string& path) {
    // O_NONBLOCK: a FIFO without a reader is refused at once instead of waiting for one.
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    // Rows are written whole, so the writes themselves block.
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// Writes all of `data`; false with `reason` filled when the file takes no more.
bool write_all(int fd, std::string_view data, std::string& reason) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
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

}  // namespace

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

    const ExistingFile existing = inspect_existing_file(path);
    const CsvFirstLine first = inspect_csv_start(existing.head, header);
    if (first.start == CsvStart::other_header) {
        error = label + " " + path + " exists with different header '" + first.line +
                "', expected '" + header + "'; refusing to append/truncate";
        return false;
    }
    const int fd = open_for_appending(path);
    struct stat opened {};
    if (fd < 0 || fstat(fd, &opened) != 0) {
        error = "cannot open " + label + " " + path + ": " + std::strerror(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    file.fd = fd;
    file.regular = S_ISREG(opened.st_mode);
    if (first.start == CsvStart::same_header) {
        // A line appended to an unterminated last line would merge with it (and a merged
        // header line would make the next run refuse the file).
        if (existing.ends_open) file.pending = "\n";
    } else {
        // A new or empty file, one that could not be read, or a stream with no past to see.
        file.pending = header + "\n";
    }
    if (!file.pending.empty()) append_csv_line(file, "");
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

// SPDX-License-Identifier: MIT
#include "app/metrics/metrics_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "toolkit/record/png.h"

namespace airplot {
namespace {

constexpr int temporary_name_attempts = 16;
constexpr char name_characters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// A new temporary file beside `path`, created here and only here (O_EXCL, never through a
// link). Its mode is that of any new file, so that a collector running as another user reads
// the renamed file as it would any other.
int create_temporary(const std::string& path, std::string& temporary) {
    static std::minstd_rand random(std::random_device{}());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof name_characters - 2);
    const std::string name_template = tilekit::temporary_path_template(path);
    const std::size_t suffix = name_template.size() - 6;  // the template's "XXXXXX"
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        temporary = name_template;
        for (std::size_t i = suffix; i < temporary.size(); ++i)
            temporary[i] = name_characters[pick(random)];
        const int fd = open(temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

bool replace_metrics_file(const std::string& path, std::string_view text, std::string& error) {
    struct stat at {};
    // Renaming over a device or a folder would take a name that is not ours to replace.
    if (stat(path.c_str(), &at) == 0 && !S_ISREG(at.st_mode)) {
        error = "not a regular file";
        return false;
    }
    std::string temporary;
    const int fd = create_temporary(path, temporary);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    bool done = write_all(fd, text);
    int saved = errno;
    if (close(fd) != 0 && done) {
        done = false;
        saved = errno;
    }
    if (done && rename(temporary.c_str(), path.c_str()) != 0) {
        done = false;
        saved = errno;
    }
    if (!done) {
        unlink(temporary.c_str());
        error = std::strerror(saved);
    }
    return done;
}

MetricsFile metrics_file_at(const std::string& path) {
    tilekit::make_parent_dirs(path);
    MetricsFile file;
    file.path = path;
    return file;
}

void write_metrics_file(MetricsFile& file, std::string_view text, std::FILE* err) {
    std::string reason;
    if (replace_metrics_file(file.path, text, reason)) return;
    file.failed = true;
    if (file.failure_reported) return;
    file.failure_reported = true;
    std::fprintf(err, "error: cannot write metrics file %s: %s\n", file.path.c_str(),
                 reason.c_str());
    std::fflush(err);
}

}  // namespace airplot

// SPDX-License-Identifier: MIT
#include "toolkit/record/output_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>

namespace tilekit {
namespace {

// The kernel's own bound on the links of one path walk.
constexpr int link_limit = 40;
// A temporary name keeps this much of the target's name, leaving room for its dot and suffix
// within the 255 bytes a name may have.
constexpr std::size_t temporary_name_limit = 200;

class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

// Why a walk or an open failed: a reason that goes after "cannot open LABEL PATH: ", or a
// message of its own.
struct Failure {
    std::string text;
    bool whole_message = false;
};

Failure system_failure(int error_number) {
    return {std::strerror(error_number)};
}

// One name of the path still to walk; `given` for the user's own, not a link's target.
struct Step {
    std::string name;
    bool given = true;
};

// Where a walk ended: the folder that holds the last name, and what is there.
struct Resting {
    Descriptor folder;
    std::string name;  // never empty, "." or ".."
    bool exists = false;
    struct stat status {};  // of the name itself (a link not followed), when it exists
    // A link of /proc (/proc/self/fd/1): it leads to an open file, not to a path, so the
    // kernel follows it, and `status` is of what it leads to.
    bool kernel_follows = false;
};

enum class Folders { create, leave };
enum class LastLink { follow, keep };

void split_into(std::deque<Step>& steps, const std::string& path, bool given) {
    std::deque<Step> split;
    std::size_t start = path[0] == '/' ? 1 : 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        split.push_back({path.substr(start, slash - start), given});
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    steps.insert(steps.begin(), split.begin(), split.end());
}

std::string joined(const std::string& shown, const std::string& name) {
    if (shown.empty()) return name;
    return shown.back() == '/' ? shown + name : shown + "/" + name;
}

// The kernel's protected-symlinks rule: in a sticky folder that everyone may write to, only
// links of this user or of the folder's owner are followed.
bool may_follow(const struct stat& folder, const struct stat& link) {
    if (!(folder.st_mode & S_ISVTX) || !(folder.st_mode & S_IWOTH)) return true;
    return link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

bool on_proc(int folder) {
    struct statfs system {};
    return fstatfs(folder, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

// Where the missing folder at the front of `steps` (just taken off) ends, when the path only
// passes through it: the index of the ".." that leaves it again, before the last name. -1
// when the path goes on inside it.
long passes_through(const std::deque<Step>& steps) {
    long depth = 1;
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        const std::string& name = steps[i].name;
        if (name.empty() || name == ".") continue;
        depth += name == ".." ? -1 : 1;
        if (depth == 0) return static_cast<long>(i);
    }
    return -1;
}

std::string read_link(int folder, const std::string& name) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = readlinkat(folder, name.c_str(), target.data(), target.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

class PathWalk {
  public:
    PathWalk(const std::string& path, Folders folders, LastLink last_link)
        : folders_(folders), last_link_(last_link) {
        split_into(steps_, path, true);
        shown_.assign(path[0] == '/' ? 1 : 0, '/');
        folder_.reset(open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    }

    bool run(Resting& at, Failure& failure) {
        if (folder_.get() < 0) return fail(failure, system_failure(errno));
        while (!steps_.empty()) {
            const Step step = steps_.front();
            steps_.pop_front();
            const bool last = steps_.empty();
            if (step.name.empty() || step.name == ".") {
                if (last) return fail(failure, system_failure(EISDIR));
                continue;
            }
            if (step.name == "..") {
                if (last) return fail(failure, system_failure(EISDIR));
                if (!enter("..", failure)) return false;
                continue;
            }
            struct stat status {};
            if (fstatat(folder_.get(), step.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) return fail(failure, system_failure(errno));
                if (last) return rest(at, step.name, nullptr);
                if (!make_folder(step, failure)) return false;
                continue;
            }
            const bool link = S_ISLNK(status.st_mode);
            if (link && !(last && last_link_ == LastLink::keep)) {
                if (!follow(step.name, status, last, at, failure)) return false;
                if (done_) return true;
                continue;
            }
            if (last) return rest(at, step.name, &status);
            if (!enter(step.name, failure)) return false;
        }
        return fail(failure, system_failure(ENOENT));  // an empty path
    }

  private:
    bool fail(Failure& failure, Failure reason) {
        failure = std::move(reason);
        return false;
    }

    bool rest(Resting& at, const std::string& name, const struct stat* status) {
        at.folder = std::move(folder_);
        at.name = name;
        at.exists = status != nullptr;
        if (status) at.status = *status;
        done_ = true;
        return true;
    }

    bool enter(const std::string& name, Failure& failure, int extra_flags = O_NOFOLLOW) {
        const int next =
            openat(folder_.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | extra_flags);
        if (next < 0) return fail(failure, system_failure(errno));
        folder_.reset(next);
        shown_ = joined(shown_, name);
        return true;
    }

    // A missing folder: passed over when the path only goes through it, else created when
    // the user's path names it.
    bool make_folder(const Step& step, Failure& failure) {
        const long leaves = passes_through(steps_);
        if (leaves >= 0) {
            steps_.erase(steps_.begin(), steps_.begin() + leaves + 1);
            return true;
        }
        if (folders_ == Folders::leave || !step.given) return fail(failure, system_failure(ENOENT));
        if (mkdirat(folder_.get(), step.name.c_str(), 0777) != 0 && errno != EEXIST)
            return fail(failure, {"cannot create directory " + joined(shown_, step.name) + ": " +
                                  std::strerror(errno)});
        return enter(step.name, failure);
    }

    bool follow(const std::string& name, const struct stat& link, bool last, Resting& at,
                Failure& failure) {
        struct stat folder {};
        if (fstat(folder_.get(), &folder) != 0) return fail(failure, system_failure(errno));
        if (!may_follow(folder, link))
            return fail(failure, {"refusing to follow " + joined(shown_, name) +
                                      ": a symlink owned by another user in a sticky folder",
                                  true});
        if (++links_ > link_limit) return fail(failure, system_failure(ELOOP));
        if (on_proc(folder_.get())) {
            if (!last) return enter(name, failure, 0);
            struct stat target {};
            const bool exists = fstatat(folder_.get(), name.c_str(), &target, 0) == 0;
            if (!exists && errno != ENOENT) return fail(failure, system_failure(errno));
            at.kernel_follows = true;
            return rest(at, name, exists ? &target : nullptr);
        }
        const std::string target = read_link(folder_.get(), name);
        if (target.empty()) return fail(failure, system_failure(ENOENT));
        if (target[0] == '/') {
            folder_.reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (folder_.get() < 0) return fail(failure, system_failure(errno));
            shown_.assign(1, '/');
        }
        split_into(steps_, target, false);
        return true;
    }

    std::deque<Step> steps_;
    std::string shown_;  // the folder reached, as messages name it
    Descriptor folder_;
    Folders folders_;
    LastLink last_link_;
    int links_ = 0;
    bool done_ = false;
};

bool walk(const std::string& path, Folders folders, LastLink last_link, Resting& at,
          Failure& failure) {
    if (path.empty()) {
        failure = system_failure(ENOENT);
        return false;
    }
    // A path that ends in a folder ("dir/", "a/.", "..") names no file: nothing is made for it.
    const std::string last = path.substr(path.rfind('/') + 1);
    if (last.empty() || last == "." || last == "..") {
        failure = system_failure(EISDIR);
        return false;
    }
    return PathWalk(path, folders, last_link).run(at, failure);
}

// Why nothing is written to what `mode` is, before it is opened; empty when it may be.
std::string unwritable_kind(mode_t mode, const std::string& label) {
    if (S_ISDIR(mode)) return std::strerror(EISDIR);
    if (S_ISBLK(mode)) return "a block device, not a " + label;
    if (S_ISSOCK(mode)) return "a socket, not a " + label;
    return "";
}

bool is_stream(mode_t mode) {
    return S_ISCHR(mode) || S_ISFIFO(mode);
}

int last_name_flags(const Resting& at) {
    return O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (at.kernel_follows ? 0 : O_NOFOLLOW);
}

bool write_all(int fd, std::span<const std::uint8_t> bytes, std::string& reason) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            reason = std::strerror(n < 0 ? errno : ENOSPC);
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

// Opens the stream `at` names, as it still is, and writes `bytes` into it, waiting for a
// reader that is slow but not for one that is not there.
bool write_into_stream(const Resting& at, std::span<const std::uint8_t> bytes,
                       std::string& reason) {
    Descriptor fd(openat(at.folder.get(), at.name.c_str(), O_WRONLY | last_name_flags(at)));
    struct stat opened {};
    if (fd.get() < 0 || fstat(fd.get(), &opened) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (!is_stream(opened.st_mode)) {
        reason = std::strerror(ELOOP);  // replaced by something else meanwhile
        return false;
    }
    const int flags = fcntl(fd.get(), F_GETFL);
    if (flags == -1 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (!write_all(fd.get(), bytes, reason)) return false;
    if (close(fd.release()) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

std::string random_suffix() {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char noise[6] = {};
    if (getrandom(noise, sizeof noise, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof noise)) {
        // O_EXCL keeps any name safe; the noise only spares attempts.
        static std::atomic<unsigned> counter{0};
        unsigned value = static_cast<unsigned>(getpid()) * 2654435761u + ++counter;
        for (unsigned char& byte : noise) {
            byte = static_cast<unsigned char>(value);
            value = value * 1103515245u + 12345u;
        }
    }
    std::string suffix;
    for (unsigned char byte : noise) suffix += letters[byte % (sizeof letters - 1)];
    return suffix;
}

// Writes `bytes` to a new file beside the name `at` rests on and renames it there once whole.
bool replace_whole(const Resting& at, std::span<const std::uint8_t> bytes, std::string& reason) {
    std::string base(1, '.');
    base.append(at.name, 0, temporary_name_limit).push_back('.');
    std::string temporary;
    Descriptor fd;
    for (int attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
        temporary = base + random_suffix();
        fd.reset(openat(at.folder.get(), temporary.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd.get() < 0 && errno != EEXIST) break;
    }
    if (fd.get() < 0) {
        reason = std::strerror(errno);
        return false;
    }
    bool done = write_all(fd.get(), bytes, reason);
    if (close(fd.release()) != 0 && done) {
        reason = std::strerror(errno);
        done = false;
    }
    // Renamed only when whole: a reader of the target sees the old file or the new one.
    if (done &&
        renameat(at.folder.get(), temporary.c_str(), at.folder.get(), at.name.c_str()) != 0) {
        reason = std::strerror(errno);
        done = false;
    }
    if (!done) unlinkat(at.folder.get(), temporary.c_str(), 0);
    return done;
}

// Where a whole file goes when `path` ends in a link: through it into a stream, or in place
// of the link. False with `failure` filled when the link may not be followed or leads to
// something that takes no file.
bool resolve_final_link(const std::string& path, const std::string& label, Resting& at,
                        Resting& target, bool& through, Failure& failure) {
    struct stat folder {};
    if (fstat(at.folder.get(), &folder) != 0) {
        failure = system_failure(errno);
        return false;
    }
    if (!may_follow(folder, at.status)) {
        failure = {
            "refusing to follow " + path + ": a symlink owned by another user in a sticky folder",
            true};
        return false;
    }
    through = false;
    Failure followed;
    if (!walk(path, Folders::leave, LastLink::follow, target, followed)) {
        if (followed.whole_message) {
            failure = followed;
            return false;
        }
        return true;  // leads nowhere: the link is replaced
    }
    if (!target.exists || S_ISREG(target.status.st_mode)) return true;
    if (is_stream(target.status.st_mode)) {
        through = true;
        return true;
    }
    const std::string kind = unwritable_kind(target.status.st_mode, label);
    failure = system_failure(ENXIO);
    if (!kind.empty()) failure.text = kind;
    return false;
}

}  // namespace

bool open_output_append(const std::string& path, const std::string& label, OutputFile& file,
                        std::string& error) {
    file = OutputFile{};
    auto fail = [&](const Failure& failure) {
        error = failure.whole_message ? failure.text
                                      : "cannot open " + label + " " + path + ": " + failure.text;
        return false;
    };
    // A link that takes the name between the look and the open is walked again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        Resting at;
        Failure failure;
        if (!walk(path, Folders::create, LastLink::follow, at, failure)) return fail(failure);
        if (at.exists) {
            const std::string kind = unwritable_kind(at.status.st_mode, label);
            if (!kind.empty()) return fail({kind});
        }
        const int flags = O_APPEND | O_CREAT | last_name_flags(at);
        const bool may_read = !at.exists || S_ISREG(at.status.st_mode);
        Descriptor fd(may_read ? openat(at.folder.get(), at.name.c_str(), O_RDWR | flags, 0666)
                               : -1);
        const bool readable = fd.get() >= 0;
        if (!readable) fd.reset(openat(at.folder.get(), at.name.c_str(), O_WRONLY | flags, 0666));
        if (fd.get() < 0) {
            if (errno == ELOOP && !at.kernel_follows) continue;
            return fail(system_failure(errno));
        }
        struct stat opened {};
        if (fstat(fd.get(), &opened) != 0) return fail(system_failure(errno));
        const std::string kind = unwritable_kind(opened.st_mode, label);
        if (!kind.empty()) return fail({kind});
        // Turned from a file into a stream meanwhile: opened again, for writing only.
        if (readable && !S_ISREG(opened.st_mode)) continue;
        file.fd = fd.release();
        file.regular = S_ISREG(opened.st_mode);
        file.readable = readable;
        return true;
    }
    return fail(system_failure(ELOOP));
}

int open_output_for_reading(const std::string& path) {
    Resting at;
    Failure failure;
    if (!walk(path, Folders::leave, LastLink::follow, at, failure) || !at.exists ||
        !S_ISREG(at.status.st_mode))
        return -1;
    Descriptor fd(openat(at.folder.get(), at.name.c_str(), O_RDONLY | last_name_flags(at)));
    struct stat opened {};
    if (fd.get() < 0 || fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return -1;
    return fd.release();
}

bool write_output_whole(const std::string& path, const std::string& label,
                        std::span<const std::uint8_t> bytes, std::string& error) {
    auto fail = [&](const Failure& failure) {
        error = failure.whole_message ? failure.text
                                      : "cannot write " + label + " " + path + ": " + failure.text;
        return false;
    };
    Resting at;
    Failure failure;
    if (!walk(path, Folders::create, LastLink::keep, at, failure)) return fail(failure);
    std::string reason;
    if (at.exists && S_ISLNK(at.status.st_mode)) {
        Resting target;
        bool through = false;
        if (!resolve_final_link(path, label, at, target, through, failure)) return fail(failure);
        if (through) return write_into_stream(target, bytes, reason) || fail({reason});
        return replace_whole(at, bytes, reason) || fail({reason});
    }
    if (at.exists && is_stream(at.status.st_mode))
        return write_into_stream(at, bytes, reason) || fail({reason});
    if (at.exists && !S_ISREG(at.status.st_mode)) {
        const std::string kind = unwritable_kind(at.status.st_mode, label);
        return fail(kind.empty() ? system_failure(ENXIO) : Failure{kind});
    }
    return replace_whole(at, bytes, reason) || fail({reason});
}

}  // namespace tilekit

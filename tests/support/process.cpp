// SPDX-License-Identifier: MIT
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

// Runs child processes for tests and collects their output and exit status. A RunningProcess
// spawns the child and starts a thread that drains both pipes into out_ and err_; wait_for()
// watches these texts grow, and finish() reaps the child, joins the thread and returns everything.
// mutex_ guards the texts and streams_closed_, and changed_ wakes the waiters. result_ is filled
// when the child is reaped, which can happen only once. with_fake_proc_net() and on_small_tmpfs()
// run nothing: they put a mount wrapper in front of a command.
extern char** environ;

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> child_environment(const ProcessSpec& command) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (!eq) continue;
        vars[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
    }
    // Comes before the command's own settings, so a DISPLAY given in command.env still reaches the
    // child.
    if (!command.keep_display) vars.erase("DISPLAY");
    for (const auto& [name, value] : command.env) {
        if (value)
            vars[name] = *value;
        else
            vars.erase(name);
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
    return out;
}

// Forks and execs; the child's stdout and stderr go to the returned pipes.
pid_t spawn(const ProcessSpec& command, int& out_fd, int& err_fd) {
    int out_pipe[2], err_pipe[2], in_pipe[2];
    // Close-on-exec keeps the pipe ends out of other children, where an open write end would hold
    // back end of file. The copies dup2 makes on 0, 1 and 2 do not inherit the flag.
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return -1;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) return -1;
    if (pipe2(in_pipe, O_CLOEXEC) != 0) return -1;
    std::vector<std::string> env = child_environment(command);
    // Built before the fork, since another thread may hold the allocator's lock at that moment and
    // the child could then never allocate. The pointers refer to strings in command.argv and env,
    // which outlive their use.
    std::vector<char*> argv, envp;
    for (const auto& a : command.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl. If it died before, the
        // child already has another parent and leaves here.
        if (getppid() != parent) _exit(127);
        // A process group of its own lets finish() kill the child together with its descendants
        // through the negative pid.
        setpgid(0, 0);
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // Follows the dup2 calls, so a test can also close 0, 1 or 2.
        for (int fd : command.closed_descriptors) close(fd);
        // An ignored signal stays ignored across exec, so what the test program ignores would
        // otherwise carry over to the child.
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        execvpe(argv[0], argv.data(), envp.data());
        std::fprintf(stderr, "exec %s: %s\n", argv[0], std::strerror(errno));
        // _exit skips the exit handlers and stdio buffers inherited from the test program, which
        // are the parent's to run and flush.
        _exit(127);
    }
    // While the parent held these write ends, the reader would never see end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(in_pipe[0]);
    if (pid < 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        close(in_pipe[1]);
        return -1;
    }
    if (!command.stdin_text.empty()) {
        ssize_t ignored = write(in_pipe[1], command.stdin_text.data(), command.stdin_text.size());
        (void)ignored;
    }
    // Gives the child end of file on its input, right away when stdin_text is empty.
    close(in_pipe[1]);
    out_fd = out_pipe[0];
    err_fd = err_pipe[0];
    return pid;
}

// The start of a command that runs in a private mount namespace: as root a plain one, as
// anyone else one inside a user namespace of its own, in which that user may mount.
std::vector<std::string> private_mount_namespace() {
    if (geteuid() == 0) return {"unshare", "-m"};
    return {"unshare", "--user", "--map-root-user", "--mount"};
}

void decode_status(int status, ProcessResult& result) {
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

// $1 mount point, $2 size, $3 filler bytes, $4 seed directory, $5 copy target, then the command.
// The command runs in the background so that the signals the wrapper gets can be passed on.
const char* const small_tmpfs_script = R"(
dir=$1 size=$2 fill=$3 seed=$4 out=$5
shift 5
mount -t tmpfs -o size="$size" airplot-test "$dir" || exit 125
if [ -n "$seed" ]; then cp -a "$seed/." "$dir/" || exit 125; fi
if [ "$fill" -gt 0 ]; then head -c "$fill" /dev/zero > "$dir/.filler" 2>/dev/null; fi
"$@" &
child=$!
trap 'kill -TERM "$child"' TERM
trap 'kill -INT "$child"' INT
# A wait cut short by a passed-on signal returns 128 + its number before the child has ended:
# wait again for the child's own status, also when it ended just after the signal.
while :; do
    wait "$child"
    status=$?
    [ "$status" -gt 128 ] || break
    kill -0 "$child" 2>/dev/null && continue
    wait "$child"
    again=$?
    [ "$again" -ne 127 ] && status=$again
    break
done
rm -f "$dir/.filler"
cp -a "$dir/." "$out/"
exit "$status"
)";

}  // namespace

ProcessResult run_process(const ProcessSpec& command) {
    RunningProcess process(command);
    return process.finish(command.timeout_seconds);
}

RunningProcess::RunningProcess(const ProcessSpec& command) {
    pid_ = spawn(command, out_fd_, err_fd_);
    if (pid_ > 0) reader_thread_ = std::thread([this] { reader(); });
}

RunningProcess::~RunningProcess() {
    if (pid_ > 0 && !result_) finish(0.0);
}

void RunningProcess::reader() {
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    int open_count = 2;
    char buffer[4096];
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // POLLHUP can arrive with data still in the pipe, so reading goes on until read
            // returns 0.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                // poll skips negative descriptors, so the other stream can go on alone.
                fds[i].fd = -1;
                --open_count;
                continue;
            }
            // Held for the append only, not during poll or read, so out() and err() do not block
            // while the child is silent.
            std::lock_guard lock(mutex_);
            (i == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
            changed_.notify_all();
        }
    }
    std::lock_guard lock(mutex_);
    // Tells wait_for() that no more text will come.
    streams_closed_ = true;
    changed_.notify_all();
}

std::string RunningProcess::out() const {
    std::lock_guard lock(mutex_);
    return out_;
}

std::string RunningProcess::err() const {
    std::lock_guard lock(mutex_);
    return err_;
}

bool RunningProcess::wait_for(
    const std::function<bool(const std::string&, const std::string&)>& ready,
    double timeout_seconds) {
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(timeout_seconds));
    std::unique_lock lock(mutex_);
    while (true) {
        // Runs with mutex_ held, so `ready` must use the texts it is passed and not call out() or
        // err(), which lock the same mutex.
        if (ready(out_, err_)) return true;
        if (streams_closed_) return false;
        // The lock is taken again before this returns, and text may have arrived meanwhile, hence
        // one last check.
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout)
            return ready(out_, err_);
    }
}

bool RunningProcess::wait_for_out(const std::string& needle, double timeout_seconds) {
    return wait_for([&](const std::string& out,
                        const std::string&) { return out.find(needle) != std::string::npos; },
                    timeout_seconds);
}

bool RunningProcess::wait_for_err(const std::string& needle, double timeout_seconds) {
    return wait_for([&](const std::string&,
                        const std::string& err) { return err.find(needle) != std::string::npos; },
                    timeout_seconds);
}

void RunningProcess::send_signal(int signal) {
    // Once the child is reaped the system may give its pid to another process, so no signal is
    // sent after that.
    if (pid_ > 0 && !result_) kill(pid_, signal);
}

bool RunningProcess::has_exited() {
    if (result_) return true;
    int status = 0;
    // WNOHANG returns 0 while the child runs. A successful call reaps it, so the status must be
    // kept for finish(), which could not ask for it again.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        result_.emplace();
        decode_status(status, *result_);
        return true;
    }
    return false;
}

ProcessResult RunningProcess::finish(double timeout_seconds) {
    ProcessResult result;
    if (pid_ <= 0) {
        result.err = "could not start process";
        return result;
    }
    // Skipped when has_exited() or an earlier finish() has already reaped the child.
    if (!result_) {
        auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(timeout_seconds));
        int status = 0;
        bool ended = false;
        // waitpid has no timeout, so the child is polled every 10 ms: a limit of 1 second means at
        // most about 100 tries.
        while (Clock::now() < deadline) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            result.timed_out = true;
            kill(-pid_, SIGKILL);
            // Reaches the child even if it has not yet got to setpgid, when the group does not
            // exist. SIGKILL cannot be caught, so the blocking waitpid that follows comes to an
            // end.
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        result_.emplace();
        decode_status(status, *result_);
        result_->timed_out = result.timed_out;
    }
    // Children of the process may still hold the pipes; end them too.
    kill(-pid_, SIGKILL);
    // The reader leaves its loop after both streams have ended, so the texts copied below are
    // complete. A second finish() finds nothing to join.
    if (reader_thread_.joinable()) reader_thread_.join();
    result = *result_;
    std::lock_guard lock(mutex_);
    result.out = out_;
    result.err = err_;
    return result;
}

void stop_child(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Allows 100 times 20 ms, about 2 seconds, for an orderly end before SIGKILL. The pid must be
    // a child of the caller, or waitpid never returns it.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

std::string airplot_binary() {
    return AIRPLOT_BINARY;
}

bool waiting_in_select(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    if (!(in >> number)) return false;  // "running", or no such process
#ifdef SYS_select
    if (number == SYS_select) return true;
#endif
    // Some architectures, such as arm64, have no select system call; there select() arrives as
    // pselect6.
    return number == SYS_pselect6;
}

std::string fixture_dir() {
    return TEST_FIXTURE_DIR;
}

bool fake_proc_net_available() {
    // The static local runs the probe once per test program; later calls return the stored answer.
    static const bool available = [] {
        char dir_template[] = "/tmp/airplot-netprobe-XXXXXX";
        char* dir = mkdtemp(dir_template);
        if (!dir) return false;
        std::string marker = std::string(dir) + "/wireless";
        if (FILE* f = std::fopen(marker.c_str(), "w")) {
            std::fputs("probe\n", f);
            std::fclose(f);
        }
        ProcessSpec probe;
        probe.argv = {"cat", "/proc/net/wireless"};
        probe.timeout_seconds = 10;
        ProcessResult r = run_process(with_fake_proc_net(probe, dir));
        std::filesystem::remove_all(dir);
        // The exit status alone would not do, since the real file may be readable too; only the
        // marker text shows that the mount took effect.
        return r.exit_status == 0 && r.out == "probe\n";
    }();
    return available;
}

ProcessSpec with_fake_proc_net(ProcessSpec command, const std::string& directory) {
    std::vector<std::string> argv = private_mount_namespace();
    // The directory becomes $0 and the command "$@". /proc/net leads to the net directory of the
    // process reading it, and exec keeps the shell's pid $$, so the command finds the mount under
    // its own pid. A failed mount stops the command from starting.
    argv.insert(argv.end(),
                {"sh", "-c", "mount --bind \"$0\" /proc/$$/net && exec \"$@\"", directory});
    argv.insert(argv.end(), command.argv.begin(), command.argv.end());
    command.argv = std::move(argv);
    return command;
}

bool small_tmpfs_available() {
    static const bool available = [] {
        char dir_template[] = "/tmp/airplot-tmpfsprobe-XXXXXX";
        char* dir = mkdtemp(dir_template);
        if (!dir) return false;
        const std::string mount_point = std::string(dir) + "/mount";
        const std::string copy = std::string(dir) + "/copy";
        std::filesystem::create_directory(mount_point);
        std::filesystem::create_directory(copy);
        ProcessSpec probe;
        probe.argv = {"sh", "-c", "echo probe > \"$0/probe\"", mount_point};
        probe.timeout_seconds = 10;
        SmallTmpfs tmpfs;
        tmpfs.mount_point = mount_point;
        tmpfs.copy_to = copy;
        ProcessResult r = run_process(on_small_tmpfs(probe, tmpfs));
        // Written on the tmpfs, so it is in the copy and not in the directory underneath.
        const bool worked = r.exit_status == 0 && std::filesystem::exists(copy + "/probe") &&
                            !std::filesystem::exists(mount_point + "/probe");
        std::filesystem::remove_all(dir);
        return worked;
    }();
    return available;
}

ProcessSpec on_small_tmpfs(ProcessSpec command, const SmallTmpfs& tmpfs) {
    std::vector<std::string> argv = private_mount_namespace();
    // The second "sh" fills $0, so the mount point is $1 as the script expects. The order must
    // match the script, and an empty seed still takes its place as $4, because `shift 5` has to
    // leave exactly the command.
    argv.insert(argv.end(), {"sh", "-c", small_tmpfs_script, "sh", tmpfs.mount_point, tmpfs.size,
                             std::to_string(tmpfs.fill_bytes), tmpfs.seed, tmpfs.copy_to});
    argv.insert(argv.end(), command.argv.begin(), command.argv.end());
    command.argv = std::move(argv);
    return command;
}

}  // namespace testing_support

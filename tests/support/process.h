// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

struct ProcessSpec {
    std::vector<std::string> argv;
    // Applied over this process's environment: a value sets the variable, nullopt unsets it.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    // DISPLAY is removed unless `env` sets it, so that nothing reaches a desktop by accident.
    bool keep_display = false;
    std::string stdin_text;
    double timeout_seconds = 20.0;
    // Standard descriptors (0, 1, 2) closed in the child before it starts, for a program
    // started without them.
    std::vector<int> closed_descriptors;
};

struct ProcessResult {
    int exit_status = -1;  // -1 when ended by a signal or not started
    int signal = 0;        // the signal that ended it, else 0
    bool timed_out = false;
    std::string out;
    std::string err;
};

// Runs to the end (killed with SIGKILL past the timeout).
ProcessResult run_process(const ProcessSpec& command);

// A process that runs while the test talks to it; output is collected in the background.
class RunningProcess {
  public:
    explicit RunningProcess(const ProcessSpec& command);
    ~RunningProcess();  // kills the process if it still runs
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    std::string out() const;
    std::string err() const;
    // Waits until `ready(out, err)` holds; false on timeout or when the process ended first
    // without it holding.
    bool wait_for(const std::function<bool(const std::string& out, const std::string& err)>& ready,
                  double timeout_seconds);
    bool wait_for_out(const std::string& needle, double timeout_seconds);
    bool wait_for_err(const std::string& needle, double timeout_seconds);
    void send_signal(int signal);
    bool has_exited();
    // Waits for the end (SIGKILL past the timeout) and returns everything it wrote.
    ProcessResult finish(double timeout_seconds);

  private:
    void reader();
    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string out_;
    std::string err_;
    bool streams_closed_ = false;
    std::thread reader_thread_;
    std::optional<ProcessResult> result_;
};

// True while the process `pid` is blocked in select or pselect: an event loop at rest, with no
// input to handle. A process running, or waiting for a reply in poll, is not.
bool waiting_in_select(pid_t pid);

// Ends a child of this process: SIGTERM, SIGKILL if it is still there two seconds later, and
// reaps it.
void stop_child(pid_t pid);

// Absolute path of the built airplot binary.
std::string airplot_binary();

// Directory of the committed test fixtures.
std::string fixture_dir();

// True when a fixture directory can be bind-mounted over a child's /proc/<pid>/net: as root in
// a private mount namespace, as anyone else in a user namespace where the kernel allows one;
// checked once.
bool fake_proc_net_available();

// `command` wrapped so that the program sees `directory` as its /proc/net.
ProcessSpec with_fake_proc_net(ProcessSpec command, const std::string& directory);

// A tmpfs of a few pages that only the wrapped command sees, to make a disk run full.
struct SmallTmpfs {
    std::string mount_point;  // an existing directory, hidden by the tmpfs meanwhile
    std::string size = "4k";  // tmpfs counts whole pages of 4 KiB
    long fill_bytes = 0;      // taken by a file ".filler" before the command starts
    std::string seed;         // a directory whose content is copied onto it first; empty: none
    std::string copy_to;      // an existing directory that gets its content (without the filler)
                              // once the command has ended
};

// True when a tmpfs can be mounted in a private mount namespace (as root, or as anyone else in
// a user namespace where the kernel allows one); checked once.
bool small_tmpfs_available();

// `command` run with `tmpfs` mounted; SIGINT and SIGTERM sent to the wrapper go on to the
// command. The wrapper ends with the command's status (128 + the signal when one ended it),
// or 125 when the tmpfs could not be set up.
ProcessSpec on_small_tmpfs(ProcessSpec command, const SmallTmpfs& tmpfs);

}  // namespace testing_support

#define REQUIRE_SMALL_TMPFS()                                                                    \
    do {                                                                                         \
        if (!testing_support::small_tmpfs_available())                                           \
            GTEST_SKIP() << "cannot mount a tmpfs here (needs root, or a kernel that lets "      \
                            "users make user namespaces, for unshare -Urm with mount -t tmpfs)"; \
    } while (0)

#define REQUIRE_FAKE_PROC_NET()                                                                \
    do {                                                                                       \
        if (!testing_support::fake_proc_net_available())                                       \
            GTEST_SKIP() << "cannot fake /proc/net here (needs root, or a kernel that lets "   \
                            "users make user namespaces, for unshare -Urm with mount --bind)"; \
    } while (0)

// SPDX-License-Identifier: MIT
#include "toolkit/record/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Node {
    dev_t device = 0;
    ino_t inode = 0;
    dev_t represents = 0;  // of a device
    bool operator==(const Node&) const = default;
};

bool node_of(int fd, Node& node) {
    struct stat s {};
    if (fstat(fd, &s) != 0) return false;
    node = {s.st_dev, s.st_ino, s.st_rdev};
    return true;
}

// Every combination of closed standard descriptors, in a child process: the closed ones end
// up on /dev/null, the open ones are left as they were, and nothing else is opened.
TEST(StandardStreams, ClosedOnesAreOpenedOnDevNullAndOpenOnesKept) {
    struct stat null_stat {};
    ASSERT_EQ(stat("/dev/null", &null_stat), 0);
    const Node dev_null{null_stat.st_dev, null_stat.st_ino, null_stat.st_rdev};
    for (int closed = 0; closed < 8; ++closed) {
        SCOPED_TRACE(testing::Message() << "closed mask " << closed);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each open one on a pipe of its own, to tell it from /dev/null afterwards.
            Node before[3];
            for (int fd = 0; fd < 3; ++fd) {
                int ends[2];
                if (pipe(ends) != 0) _exit(10);
                dup2(ends[fd == 0 ? 0 : 1], fd);
                close(ends[0]);
                close(ends[1]);
                node_of(fd, before[fd]);
            }
            // The lowest free descriptor above them: the same one must be free afterwards.
            const int spare = open("/dev/null", O_RDONLY);
            close(spare);
            for (int fd = 0; fd < 3; ++fd)
                if (closed & (1 << fd)) close(fd);
            if (!tilekit::open_closed_standard_streams()) _exit(11);
            for (int fd = 0; fd < 3; ++fd) {
                Node now;
                if (!node_of(fd, now)) _exit(20 + fd);
                if ((closed & (1 << fd) ? dev_null : before[fd]) != now) _exit(30 + fd);
            }
            const int after = open("/dev/null", O_RDONLY);
            if (after != spare) _exit(40);  // something was left open
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

}  // namespace

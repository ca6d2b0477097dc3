// SPDX-License-Identifier: MIT
#include "toolkit/record/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tilekit {

bool open_closed_standard_streams() {
    bool all_open = true;
    for (int wanted = 0; wanted <= 2; ++wanted) {
        if (fcntl(wanted, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number, which is `wanted` once the ones below it are open.
        const int fd = open("/dev/null", O_RDWR);
        if (fd == wanted) continue;
        if (fd < 0 || dup2(fd, wanted) != wanted) all_open = false;
        if (fd >= 0) close(fd);
    }
    return all_open;
}

}  // namespace tilekit

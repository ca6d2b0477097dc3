// SPDX-License-Identifier: MIT
#pragma once

namespace tilekit {

// SIGINT and SIGTERM turned into a stop request that a waiting thread notices at once: the
// handler raises a flag and writes one byte to a wake pipe that the waiter polls.

// Creates the wake pipe, both ends close-on-exec and non-blocking; true at once when it exists
// already. On failure both ends stay -1 and false is returned; a stop request then only raises
// the flag.
bool open_wake_pipe();

// The pipe's ends, or -1.
int wake_pipe_read_end();
int wake_pipe_write_end();

// Installs the handler for SIGINT and SIGTERM.
void install_stop_handlers();

bool stop_requested();

// What the handler does, callable without a signal; also safe inside a signal handler.
void request_stop();

// Lowers the flag again and empties the wake pipe (for tests that raise it more than once).
void clear_stop_request();

// Waits `seconds` on the monotonic clock; a byte in the wake pipe ends the wait early, a
// signal that interrupts it does not. The byte is left in the pipe.
void wait_for_wake(double seconds);

}  // namespace tilekit

// SPDX-License-Identifier: MIT
#pragma once

// The one way the program opens a file it writes: the readings, the event log, the scan file,
// the screenshots, and any output added after them. An output is a regular file, or a FIFO or
// character device the user named on purpose (/dev/stdout, a named pipe); a block device, a
// directory or a socket is refused with the reason.
//
// The path is walked one name at a time from an open folder (openat with O_NOFOLLOW), so that
// every symbolic link on the way is seen and judged by the kernel's protected-symlinks rule
// whether or not the system switched that rule on: in a sticky folder that everyone may write
// to, a link owned by someone else than this user and the folder's owner is not followed.
// Missing folders of the path the user gave are created on the way (0777 less the umask),
// except those it only passes through: "x/../y/f" creates y but no x. A link's own target gets
// no folders created.
//
// Two ways to write:
// - appending (CSV files): open_output_append, then whole lines, each in one write under the
//   file's lock (csv_file.h does all of that, header rules included);
// - a whole file (a picture, a metrics text): write_output_whole, which writes a new file
//   beside the target and renames it over the target once it is complete, so a reader sees
//   the old file or the new one and never a part.
//
// Messages: "cannot open " (appending) or "cannot write " (a whole file) + label + " " + path +
// ": " + the reason, which is the system's text, "cannot create directory DIR: " + the system's
// text, "a block device, not a " + label or "a socket, not a " + label; or, without that
// beginning, "refusing to follow LINK: a symlink owned by another user in a sticky folder".

#include <cstdint>
#include <span>
#include <string>

namespace tilekit {

struct OutputFile {
    int fd = -1;            // close-on-exec and non-blocking; the caller closes it
    bool regular = false;   // a regular file; otherwise a FIFO or a character device
    bool readable = false;  // fd reads too (a regular file that allows it): pread its content
};

// Opens `path` for appending (O_APPEND), creating it with 0666 less the umask when it is
// missing. A FIFO without a reader fails at once (ENXIO) instead of waiting for one. On false
// `error` holds the message and `file` is not open.
bool open_output_append(const std::string& path, const std::string& label, OutputFile& file,
                        std::string& error);

// An existing regular file at `path`, opened for reading by the same walk without creating
// anything; -1 for anything else and for what cannot be read.
int open_output_for_reading(const std::string& path);

// Makes `bytes` the whole content of `path`. Nothing there, a regular file or a link to one
// (or to nothing): a new file of 0666 less the umask is written beside it as ".NAME.XXXXXX"
// and renamed to `path` once complete; a link is replaced, not written through. A FIFO or
// character device, or a link to one: written into (a FIFO without a reader fails). On false
// `error` holds the message, and a file at `path` is as it was.
bool write_output_whole(const std::string& path, const std::string& label,
                        std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace tilekit

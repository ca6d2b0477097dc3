// SPDX-License-Identifier: MIT
#pragma once

// --metrics-file: the metrics for a textfile collector, replaced whole every second.

#include <cstdio>
#include <string>
#include <string_view>

namespace airplot {

struct MetricsFile {
    std::string path;
    bool failure_reported = false;
    bool failed = false;  // a write failed: the run ends with status 1
};

// Replaces the file at `path` with `text`: written to a new file in the same folder (".NAME."
// and six random characters, which a collector reading "*.prom" passes over) and renamed over
// `path` once complete, so that a reader sees the old content or the new, never a part. A link
// at `path` is replaced, not followed. Refused when `path` is (or leads to) anything but a
// regular file. On false `error` holds the system's reason and the new file is gone.
// The one place that creates the file: the project's shared opener is meant to take it over.
bool replace_metrics_file(const std::string& path, std::string_view text, std::string& error);

// The metrics file at `path`, its missing parent folders created.
MetricsFile metrics_file_at(const std::string& path);

// Writes `text` during the run; the first failure prints "error: cannot write metrics file
// PATH: reason" on `err`, and every one marks the file failed.
void write_metrics_file(MetricsFile& file, std::string_view text, std::FILE* err = stderr);

}  // namespace airplot

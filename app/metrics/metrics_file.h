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

// Replaces the file at `path` with `text` the way every whole output is written
// (output_file.h): a new file beside it (".NAME." and six random characters, which a collector
// reading "*.prom" passes over) renamed over `path` once complete, so that a reader sees the old
// content or the new, never a part; a link at `path` replaced, not followed. On false `error`
// holds the message ("cannot write metrics file PATH: reason") and nothing new is left.
bool replace_metrics_file(const std::string& path, std::string_view text, std::string& error);

// The metrics file at `path`; its missing folders are made by the first write.
MetricsFile metrics_file_at(const std::string& path);

// Writes `text` during the run; the first failure prints "error: " and its message on `err`,
// and every one marks the file failed.
void write_metrics_file(MetricsFile& file, std::string_view text, std::FILE* err = stderr);

}  // namespace airplot

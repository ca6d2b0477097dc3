// SPDX-License-Identifier: MIT
#include "app/metrics/metrics_file.h"

#include <cstdint>
#include <cstdio>
#include <span>

#include "toolkit/record/output_file.h"

namespace airplot {

// Writes the metrics text to its file and keeps the outcome: write_metrics_file calls
// replace_metrics_file each time and records failures in the MetricsFile, so the caller must pass
// the same one throughout the run.
bool replace_metrics_file(const std::string& path, std::string_view text, std::string& error) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    return tilekit::write_output_whole(path, "metrics file", bytes, error);
}

MetricsFile metrics_file_at(const std::string& path) {
    MetricsFile file;
    file.path = path;
    return file;
}

void write_metrics_file(MetricsFile& file, std::string_view text, std::FILE* err) {
    std::string error;
    if (replace_metrics_file(file.path, text, error)) return;
    // Not cleared by a later write that succeeds: one failure marks the whole run.
    file.failed = true;
    if (file.failure_reported) return;
    // Set before printing, so that a lasting fault such as a full disk gives one message, not one
    // for each write.
    file.failure_reported = true;
    std::fprintf(err, "error: %s\n", error.c_str());
    std::fflush(err);
}

}  // namespace airplot

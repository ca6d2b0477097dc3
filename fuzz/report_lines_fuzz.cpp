// SPDX-License-Identifier: MIT
// The report's line reader over any bytes, long lines above all: the first two bytes choose
// the limit (1 to 65536), the rest is the file. Every line must come out as a plain split at
// the line feeds says, cut to the limit where it is longer; then the whole report runs on the
// same bytes and may quote no more than its excerpt of them.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/survey/readings_log.h"
#include "app/survey/survey_report.h"
#include "fuzz/fuzz_input.h"

namespace {

int file_holding(std::string_view content) {
    const int fd = memfd_create("readings", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
        std::abort();
    lseek(fd, 0, SEEK_SET);
    return fd;
}

void check_lines(std::string_view content, std::size_t limit) {
    const int fd = file_holding(content);
    airplot::LineReader reader(fd);
    std::string line;
    std::size_t start = 0;
    for (airplot::ReadLine read; (read = reader.next(limit, line)) != airplot::ReadLine::end;) {
        if (read == airplot::ReadLine::failed || start >= content.size()) std::abort();
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos) end = content.size();
        std::string_view want = content.substr(start, end - start);
        start = end + 1;
        if (want.size() > limit) {
            if (read != airplot::ReadLine::too_long || line != want.substr(0, limit)) std::abort();
            continue;
        }
        if (!want.empty() && want.back() == '\r') want.remove_suffix(1);
        if (read != airplot::ReadLine::line || line != want) std::abort();
    }
    if (start < content.size()) std::abort();  // lines left unread
    close(fd);
}

void check_report(std::string_view content) {
    const int fd = file_holding(content);
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::FILE* err = std::tmpfile();
    const int status = airplot::run_report(path, fuzz_input::null_stream(), err);
    if (status != 0 && status != 2) std::abort();
    // Path, expected header and wording, and at most 80 characters escaped to four bytes each.
    const long printed = std::ftell(err);
    const long wording = 120;
    if (printed > static_cast<long>(path.size() + std::strlen(airplot::readings_header)) + wording +
                      80 * 4 + 3)
        std::abort();
    std::fclose(err);
    close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t limit = ((std::size_t{data[0]} << 8) | data[1]) + 1;
    const std::string_view content(reinterpret_cast<const char*>(data) + 2, size - 2);
    check_lines(content, limit);
    check_report(content);
    return 0;
}

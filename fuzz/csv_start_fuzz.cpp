// SPDX-License-Identifier: MIT
// The check of an existing log's first line, over any bytes: against the program's header,
// and against a header taken from the input itself (up to its first NUL byte) followed by the
// rest as the file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "toolkit/record/csv_file.h"

namespace {

void check(std::string_view head, std::string_view header) {
    const tilekit::CsvFirstLine first = tilekit::inspect_csv_start(head, header);
    if ((first.start == tilekit::CsvStart::empty) != head.empty()) std::abort();
    if (first.line.size() > tilekit::csv_first_line_limit) std::abort();
    if (head.substr(0, first.line.size()) != first.line) std::abort();
    if (first.line.find('\n') != std::string::npos) std::abort();
    if (!first.line.empty() && first.line.back() == '\r') std::abort();
    if ((first.start == tilekit::CsvStart::same_header) != (!head.empty() && first.line == header))
        std::abort();
    // The header itself, ended in any way, is always taken; the file's first bytes then are
    // nothing but it.
    if (header.find('\n') == std::string_view::npos && header.size() <= 4000 &&
        (header.empty() || header.back() != '\r')) {
        const std::string file = std::string(header) + "\r\n" + std::string(head);
        if (tilekit::inspect_csv_start(file, header).start != tilekit::CsvStart::same_header)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check(input, "timestamp,app,event,rx_bytes,tx_bytes");
    const std::size_t nul = input.find('\0');
    if (nul != std::string_view::npos) check(input.substr(nul + 1), input.substr(0, nul));
    return 0;
}

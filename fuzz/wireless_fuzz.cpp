// SPDX-License-Identifier: MIT
// The wireless table reader on any file: the input's first line names the wanted interface
// (empty: the first one), the rest is the table. Each line is also parsed as a row on its own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/sources/wireless.h"

namespace {

void check_row(const airplot::Sample& sample) {
    if (sample.interface.empty() || sample.interface.size() > airplot::max_interface_name)
        std::abort();
    if (sample.interface.find(':') != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t line_end = input.find('\n');
    const std::string wanted(input.substr(0, line_end));
    const std::string table(line_end == std::string_view::npos ? std::string_view{}
                                                               : input.substr(line_end + 1));

    std::size_t start = 0;
    while (start <= table.size()) {
        std::size_t end = table.find('\n', start);
        if (end == std::string::npos) end = table.size();
        const std::string row = table.substr(start, end - start);
        airplot::Sample sample;
        if (airplot::parse_wireless_row(row.c_str(), sample)) check_row(sample);
        start = end + 1;
    }

    std::FILE* file = fmemopen(const_cast<char*>(table.data()), table.size(), "r");
    if (!file) return 0;  // an empty table cannot be opened in memory; nothing to read then
    airplot::Sample sample;
    sample.interface = "untouched";
    const int result = airplot::read_wireless(wanted, sample, file);
    std::fclose(file);
    if (result == 0) {
        check_row(sample);
        // A row is taken only under the wanted name.
        if (!wanted.empty() && sample.interface != wanted) std::abort();
    } else if (result != -1 || sample.interface != "untouched") {
        std::abort();
    }
    return 0;
}

// SPDX-License-Identifier: MIT
// The whole report over a readings file and its scan file, both from any bytes: the input up
// to its first NUL is the readings file, the rest the scan file. The first byte's low bits put
// a header in front of each (the readings file's newer or older one, the scan file's), so that
// the rows are reached; a byte with bit 3 set leaves the scan file out. Whatever the files hold,
// the report ends with status 0 or 2, and everything it prints is as printable_text shows it:
// no control character but the line feed, no byte outside UTF-8, no cut escape.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/survey/readings_log.h"
#include "app/survey/scan_log.h"
#include "app/survey/survey_report.h"
#include "toolkit/record/printable_text.h"

namespace {

// A folder of this run's own, removed with its two files when the run ends.
char folder_name[] = "/tmp/airplot-report-fuzz-XXXXXX";

const std::string& folder() {
    static const std::string made = [] {
        if (!mkdtemp(folder_name)) std::abort();
        std::atexit([] { std::filesystem::remove_all(folder_name); });
        return std::string(folder_name);
    }();
    return made;
}

void write_file(const std::string& path, std::string_view content) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (!content.empty() && std::fwrite(content.data(), 1, content.size(), file) != content.size())
        std::abort();
    std::fclose(file);
}

std::string text_of(std::FILE* stream) {
    std::string text;
    std::rewind(stream);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
        text.append(buffer, n);
    std::fclose(stream);
    return text;
}

// Every line as printable_text leaves it.
void check_printable(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        if (tilekit::printable_text(line) != line) std::abort();
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t choice = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t nul = input.find('\0');
    const std::string_view readings = input.substr(0, nul);
    const std::string_view scans =
        nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

    const std::string path = folder() + "/readings.csv";
    const std::string scan_path = airplot::scan_file_path(path);
    const char* const readings_headers[] = {"", airplot::readings_header,
                                            airplot::readings_header_ten_columns,
                                            airplot::readings_header};
    std::string readings_file = readings_headers[choice & 3];
    if (!readings_file.empty()) readings_file += "\n";
    write_file(path, readings_file.append(readings));
    if (choice & 8) {
        unlink(scan_path.c_str());
    } else {
        std::string scan_file = choice & 4 ? std::string(airplot::scan_file_header) + "\n" : "";
        write_file(scan_path, scan_file.append(scans));
    }

    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (!out || !err) std::abort();
    const int status = airplot::run_report(path, out, err);
    if (status != 0 && status != 2) std::abort();
    check_printable(text_of(out));
    const std::string said = text_of(err);
    check_printable(said);
    if (status == 2 && said.empty()) std::abort();  // a refusal always says why
    return 0;
}

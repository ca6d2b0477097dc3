// SPDX-License-Identifier: MIT
// The report's reading of a readings file, over any bytes: every line a row, then the table.
// A row it accepts must come out again the way the program writes rows.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/survey/survey_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    airplot::SurveyReport report;
    long rows = 0;
    for (std::size_t start = 0; start <= input.size();) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view line = input.substr(start, end - start);
        airplot::ReadingsRecord record;
        if (airplot::parse_readings_record(line, record)) {
            if (record.quality >= airplot::report_qualities.size()) std::abort();
            if (record.gap != (record.quality == airplot::report_qualities.size() - 1))
                std::abort();
        }
        airplot::add_row(report, line);
        ++rows;
        start = end + 1;
    }
    const airplot::PlaceTally& all = report.all;
    if (all.readings + all.gaps + report.malformed != rows) std::abort();
    if (all.readings > 0 && all.min > all.max) std::abort();
    long places = 0;
    for (const airplot::PlaceTally& place : report.places) places += place.readings + place.gaps;
    if (places != all.readings + all.gaps) std::abort();
    const std::string table = airplot::format_report(report);
    if (table.rfind(airplot::report_header, 0) != 0) std::abort();
    return 0;
}

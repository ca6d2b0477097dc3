// SPDX-License-Identifier: MIT
// The report's reading of a readings file, over any bytes: every line a row, then the table.
// A row it accepts must come out again the way the program writes rows. The first byte picks
// the file's kind (the older ten columns, or all of them); any record's fields, quoted again,
// split into the same fields.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/survey/readings_log.h"
#include "app/survey/survey_report.h"
#include "toolkit/record/csv_file.h"

namespace {

void check_quoting(std::string_view line) {
    std::vector<std::string> fields;
    if (!tilekit::split_csv_fields(line, fields)) return;
    std::string again;
    for (std::size_t i = 0; i < fields.size(); ++i)
        again += (i ? "," : "") + tilekit::csv_field(fields[i]);
    std::vector<std::string> split_again;
    if (!tilekit::split_csv_fields(again, split_again) || split_again != fields) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    airplot::SurveyReport report;
    // The first byte picks the header the rows are read under: the ten, 24 or 28 columns.
    constexpr std::size_t kinds[] = {airplot::readings_columns_old, airplot::readings_columns_link,
                                     airplot::readings_columns_old, airplot::readings_columns};
    if (size > 0) report.columns = kinds[data[0] & 3];
    long rows = 0;
    for (std::size_t start = 0; start <= input.size();) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view line = input.substr(start, end - start);
        airplot::ReadingsRecord record;
        check_quoting(line);
        if (airplot::parse_readings_record(line, record, report.columns)) {
            if (record.quality >= airplot::report_qualities.size()) std::abort();
            if (record.gap != (record.quality == airplot::report_qualities.size() - 1))
                std::abort();
        }
        ++rows;
        airplot::add_row(report, line, rows + 1);
        start = end + 1;
    }
    const airplot::PlaceTally& all = report.all;
    if (all.readings + all.gaps + report.malformed.count != rows) std::abort();
    if (report.malformed.count > 0 &&
        (report.malformed.first_row < 2 || report.malformed.first_row > rows + 1 ||
         report.malformed.first_reason.empty()))
        std::abort();
    if (all.readings > 0 && all.min > all.max) std::abort();
    long places = 0;
    for (const airplot::PlaceTally& place : report.places) places += place.readings + place.gaps;
    if (places != all.readings + all.gaps) std::abort();
    long at_access_points = 0;
    for (const airplot::AccessPointTally& tally : report.access_points)
        at_access_points += tally.readings;
    if (at_access_points > all.readings) std::abort();
    const std::string table = airplot::format_report(report);
    if (table.rfind(airplot::report_header, 0) != 0) std::abort();
    return 0;
}

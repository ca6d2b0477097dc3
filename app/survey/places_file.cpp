// SPDX-License-Identifier: MIT
#include "app/survey/places_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "app/image/floor_plan.h"
#include "app/survey/survey_report.h"
#include "toolkit/record/csv_file.h"
#include "toolkit/record/printable_text.h"

namespace airplot {
namespace {

// Keeps the spots where places were measured in a CSV file and reads them back.
// record_place_position only appends, so a place is moved by a further row; read_places_file
// passes each data row to add_places_row, where the later row wins. Positions given as text and
// those from the file both go through parse_position and its pixel check, so the same bounds hold
// for both.
bool parse_pixel(std::string_view text, int& value) {
    // Digits only: from_chars alone would take a sign.
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    int parsed = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // Digits too many for an int fail through `ec`. The side itself is refused, as pixels count
    // from 0.
    if (result.ec != std::errc() || parsed >= floor_plan_max_side) return false;
    value = parsed;
    return true;
}

}  // namespace

std::string places_file_path(std::string_view readings_path) {
    return std::string(readings_path) + ".places.csv";
}

bool parse_position(std::string_view text, PlacePosition& position) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return false;
    // Filled apart and copied at the end, so that a good x before a bad y does not change
    // `position`. In "1,2,3" the second half is "2,3", which is refused for its comma.
    PlacePosition parsed;
    if (!parse_pixel(text.substr(0, comma), parsed.x) ||
        !parse_pixel(text.substr(comma + 1), parsed.y))
        return false;
    position = parsed;
    return true;
}

std::string places_row(const std::string& place, PlacePosition position) {
    return tilekit::csv_field(place) + "," + std::to_string(position.x) + "," +
           std::to_string(position.y) + "\n";
}

bool record_place_position(const std::string& readings_path, const std::string& place,
                           PlacePosition position, std::string& error) {
    tilekit::CsvFile file;
    if (!tilekit::open_csv_append(file, places_file_path(readings_path), places_file_header,
                                  "places file", error))
        return false;
    tilekit::append_csv_line(file, places_row(place, position));
    tilekit::close_csv_file(file);
    return true;
}

void add_places_row(PlacesFile& places, std::string_view row) {
    std::vector<std::string> fields;
    PlacePosition position;
    // The number of fields is tested before any is indexed. x and y are joined again so that
    // parse_position judges them as it does any other position.
    if (!tilekit::split_csv_fields(row, fields) || fields.size() != 3 || fields[0].empty() ||
        !parse_position(fields[1] + "," + fields[2], position)) {
        ++places.malformed;
        return;
    }
    // The index stored is the one push_back is about to fill; for a known place try_emplace
    // changes nothing. The rows "hall,10,20", "attic,5,5" and "hall,30,40" leave hall first, at
    // 30,40, and attic second.
    const auto [known, added] = places.index.try_emplace(fields[0], places.spots.size());
    if (added)
        places.spots.push_back({fields[0], position});
    else
        places.spots[known->second].position = position;
}

bool read_places_file(const std::string& path, PlacesFile& places, std::string& error) {
    auto cannot_read = [&](const std::string& reason) {
        error = "cannot read places file " + path + ": " + reason;
        return false;
    };
    std::string reason;
    const int fd = open_report_input(path, reason);
    if (fd < 0) return cannot_read(reason);
    LineReader reader(fd);
    std::string line;
    const ReadLine first = reader.next(tilekit::csv_first_line_limit, line);
    const bool has_header = first == ReadLine::line && line == places_file_header;
    const std::string first_line = first == ReadLine::end ? std::string() : line;
    ReadLine read = first;
    long row_number = 0;
    // Under another header no row is read, and `read` still holds the outcome of the first line.
    if (has_header)
        while ((read = next_report_record(reader, line, row_number)) != ReadLine::end &&
               read != ReadLine::failed) {
            // A line over the limit counts as malformed, while an empty one is passed over without
            // being counted.
            if (read == ReadLine::too_long)
                ++places.malformed;
            else if (!line.empty())
                add_places_row(places, line);
        }
    close(fd);
    // Tested before the header, because a failed first read also leaves has_header false and would
    // be reported as a wrong header. EIO stands in when the reader has no error number.
    if (read == ReadLine::failed)
        return cannot_read(std::strerror(reader.error() ? reader.error() : EIO));
    if (!has_header) {
        error = "places file " + path + " has header '" + tilekit::printable_excerpt(first_line) +
                "', expected '" + places_file_header + "'";
        return false;
    }
    return true;
}

}  // namespace airplot

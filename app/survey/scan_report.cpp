// SPDX-License-Identifier: MIT
#include "app/survey/scan_report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "app/survey/scan_log.h"
#include "app/survey/survey_report.h"
#include "toolkit/record/csv_file.h"
#include "toolkit/record/printable_text.h"

namespace airplot {
namespace {

constexpr std::size_t scan_fields = 10;

bool read_int(std::string_view text, int& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

std::string shown_place(const std::string& place) {
    return place.empty() ? "(none)" : place;
}

std::string format_place(const PlaceScans& place) {
    std::string networks;
    if (place.connected_channel.empty()) {
        networks = "(not connected in the scans)";
    } else {
        for (const ForeignNetwork& network : strongest_foreign(place)) {
            if (!networks.empty()) networks += ", ";
            networks += network.ssid + " " +
                        (network.signal_dbm ? std::to_string(*network.signal_dbm) + " dBm" : "-");
        }
        if (networks.empty()) networks = "none";
    }
    char line[1024];
    std::snprintf(line, sizeof line, "%-16.16s %-9s %s\n", shown_place(place.place).c_str(),
                  place.connected_channel.empty() ? "-" : place.connected_channel.c_str(),
                  networks.c_str());
    return line;
}

}  // namespace

bool parse_scan_record(std::string_view row, ScanRecord& record) {
    std::vector<std::string> fields;
    if (!tilekit::split_csv_fields(row, fields) || fields.size() != scan_fields) return false;
    int freq = 0, channel = 0, signal = 0;
    if (!read_int(fields[4], freq)) return false;
    if (!fields[5].empty() && !read_int(fields[5], channel)) return false;
    if (!fields[7].empty() && !read_int(fields[7], signal)) return false;
    if (fields[9] != "yes" && fields[9] != "no") return false;
    ScanRecord parsed;
    parsed.place = std::string(fields[1]);
    parsed.bssid = std::string(fields[2]);
    parsed.ssid = std::string(fields[3]);
    if (!fields[5].empty())
        parsed.channel = std::string(fields[5]) + " (" + std::string(fields[6]) + ")";
    if (!fields[7].empty()) parsed.signal_dbm = signal;
    parsed.associated = fields[9] == "yes";
    record = std::move(parsed);
    return true;
}

void add_scan_row(ScanReport& report, std::string_view row) {
    ScanRecord record;
    if (!parse_scan_record(row, record)) {
        ++report.malformed;
        return;
    }
    auto place = std::find_if(report.places.begin(), report.places.end(),
                              [&](const PlaceScans& p) { return p.place == record.place; });
    if (place == report.places.end()) {
        PlaceScans added;
        added.place = record.place;
        place = report.places.insert(report.places.end(), added);
    }
    if (record.associated) {
        place->connected_channel = record.channel;
        if (record.ssid != "(hidden)" && std::find(place->own_ssids.begin(), place->own_ssids.end(),
                                                   record.ssid) == place->own_ssids.end())
            place->own_ssids.push_back(record.ssid);
    }
    place->rows.push_back(std::move(record));
}

std::vector<ForeignNetwork> strongest_foreign(const PlaceScans& place) {
    std::vector<ForeignNetwork> found;
    for (const ScanRecord& row : place.rows) {
        if (row.associated || row.channel != place.connected_channel) continue;
        if (std::find(place.own_ssids.begin(), place.own_ssids.end(), row.ssid) !=
            place.own_ssids.end())
            continue;
        auto same = std::find_if(found.begin(), found.end(),
                                 [&](const ForeignNetwork& n) { return n.bssid == row.bssid; });
        if (same == found.end()) {
            found.push_back({row.bssid, row.ssid, row.signal_dbm});
        } else if (row.signal_dbm && (!same->signal_dbm || *row.signal_dbm > *same->signal_dbm)) {
            same->signal_dbm = row.signal_dbm;
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const ForeignNetwork& a, const ForeignNetwork& b) {
                         if (!a.signal_dbm || !b.signal_dbm)
                             return a.signal_dbm.has_value() && !b.signal_dbm;
                         return *a.signal_dbm > *b.signal_dbm;
                     });
    if (found.size() > report_foreign_networks) found.resize(report_foreign_networks);
    return found;
}

std::string format_scan_report(const ScanReport& report) {
    std::string text =
        "\nstrongest foreign networks on the connected channel\nplace            channel   "
        "networks\n";
    for (const PlaceScans& place : report.places) text += format_place(place);
    return text;
}

int report_scan_file(const std::string& path, std::FILE* out, std::FILE* err) {
    auto cannot_read = [&](const std::string& reason) {
        std::fprintf(err, "error: cannot read scan file %s: %s\n", path.c_str(), reason.c_str());
        return 2;
    };
    // A survey without scans has no scan file: the report ends with its table.
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 && errno == ENOENT) return 0;
    std::string reason;
    const int fd = open_report_input(path, reason);
    if (fd < 0) return cannot_read(reason);
    // Read as the readings file is: the header and each row with a bound.
    LineReader reader(fd);
    std::string header;
    const ReadLine first = reader.next(tilekit::csv_first_line_limit, header);
    const bool has_header = first == ReadLine::line && header == scan_file_header;
    std::vector<std::string> lines;
    long too_long = 0;
    ReadLine read = first;
    std::string line;
    if (has_header)
        while ((read = next_report_record(reader, line)) != ReadLine::end &&
               read != ReadLine::failed) {
            if (read == ReadLine::too_long)
                ++too_long;
            else
                lines.push_back(line);
        }
    close(fd);
    if (read == ReadLine::failed)
        return cannot_read(std::strerror(reader.error() ? reader.error() : EIO));
    if (!has_header) {
        const std::string shown =
            tilekit::printable_excerpt(first == ReadLine::end ? std::string() : header);
        std::fprintf(err, "error: scan file %s has header '%s', expected '%s'\n", path.c_str(),
                     shown.c_str(), scan_file_header);
        return 2;
    }
    ScanReport report;
    report.malformed = too_long;
    for (const std::string& row : lines)
        if (!row.empty()) add_scan_row(report, row);
    std::fputs(format_scan_report(report).c_str(), out);
    std::fflush(out);
    if (report.malformed > 0)
        std::fprintf(err, "report: %ld malformed scan row(s) skipped\n", report.malformed);
    return 0;
}

}  // namespace airplot

// SPDX-License-Identifier: MIT
#include "app/survey/scan_report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/radio/channels.h"
#include "app/radio/ssid.h"
#include "app/survey/file_columns.h"
#include "app/survey/scan_log.h"
#include "app/survey/survey_report.h"
#include "toolkit/record/csv_file.h"
#include "toolkit/record/printable_text.h"

namespace airplot {
namespace {

// The scan file's columns, counted from 0.
constexpr std::size_t place_column = 1, bssid_column = 2, ssid_column = 3, channel_column = 5,
                      band_column = 6, signal_column = 7, associated_column = 9;
// The place column's width, in characters, and the channel's.
constexpr std::size_t place_width = 16;
constexpr std::size_t channel_width = 9;

// "none" and "(not connected in the scans)" differ: the first is a known channel without foreign
// networks, the second an empty connected_channel. That is empty when no associated row was read,
// and also when the latest one named no channel.
std::string format_place(const PlaceScans& place) {
    std::string networks;
    if (place.connected_channel.empty()) {
        networks = "(not connected in the scans)";
    } else {
        for (const ForeignNetwork& network : strongest_foreign(place)) {
            if (!networks.empty()) networks += ", ";
            networks += shown_ssid(network.ssid) + " " +
                        (network.signal_dbm ? std::to_string(*network.signal_dbm) + " dBm" : "-");
        }
        if (networks.empty()) networks = "none";
    }
    const std::string channel = place.connected_channel.empty() ? "-" : place.connected_channel;
    return tilekit::printable_column(place.place.empty() ? "(none)" : place.place, place_width) +
           " " + tilekit::printable_column(channel, channel_width) + " " + networks + "\n";
}

// A strict order in which a known signal beats an unknown one: -40 is stronger than -70, -70 is
// stronger than none, and of two unknowns neither is stronger. std::sort below depends on that
// last case being false both ways.
bool stronger(const std::optional<int>& a, const std::optional<int>& b) {
    if (!a || !b) return a.has_value() && !b;
    return *a > *b;
}

}  // namespace

// Mixes the same three fields that operator== compares, so equal keys hash alike.
std::size_t SightingKeyHash::operator()(const SightingKey& key) const {
    const std::hash<std::string> hash;
    return (hash(key.channel) * 31 + hash(key.bssid)) * 31 + hash(key.ssid);
}

// Fills a local record and assigns it to `record` at the very end, so a malformed row leaves the
// caller's record as it was.
bool parse_scan_record(std::string_view row, ScanRecord& record, std::string* why) {
    auto malformed = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    const std::span<const ColumnRule> columns = scan_file_columns();
    std::vector<std::string> fields;
    // The field count is settled first, because the code below indexes `fields` up to column 9.
    std::string misfit = split_row(row, columns.size(), fields);
    if (!misfit.empty()) return malformed(std::move(misfit));
    std::vector<std::optional<double>> numbers;
    // Has to come before the channel check, which dereferences the number of a channel field that
    // is not empty.
    misfit = first_misfit(fields, columns, numbers);
    if (!misfit.empty()) return malformed(std::move(misfit));
    ScanRecord parsed;
    if (!fields[channel_column].empty()) {
        // A channel names its band: the two come together or not at all.
        const std::optional<WifiBand> band = band_named(fields[band_column]);
        // The band is tested first, as is_channel needs its value.
        if (!band || !is_channel(*band, static_cast<int>(*numbers[channel_column])))
            return malformed("channel " + fields[channel_column] + " is not a channel of the '" +
                             tilekit::printable_excerpt(fields[band_column], 20) + "' GHz band");
        // The band is part of the text because strongest_foreign compares channels as strings: "1
        // (2.4)" and "1 (6)" must not match.
        parsed.channel = fields[channel_column] + " (" + fields[band_column] + ")";
    }
    parsed.place = std::move(fields[place_column]);
    // Going through the number gives one spelling per address, so rows that write the same BSSID
    // differently meet under one key.
    parsed.bssid = bssid_text(bssid_number(fields[bssid_column]));
    parsed.ssid = std::move(fields[ssid_column]);
    if (numbers[signal_column]) parsed.signal_dbm = static_cast<int>(*numbers[signal_column]);
    parsed.associated = fields[associated_column] == "yes";
    record = std::move(parsed);
    return true;
}

void add_scan_row(ScanReport& report, std::string_view row, long row_number) {
    ScanRecord record;
    std::string why;
    if (!parse_scan_record(row, record, &why)) {
        count_malformed(report.malformed, row_number, why);
        return;
    }
    // places.size() is the index the new entry is about to get: with two places known, a third
    // maps to 2. For a known place the argument is ignored. An index stays valid when the vector
    // grows, which a pointer would not.
    const auto [found, added] = report.place_index.try_emplace(record.place, report.places.size());
    if (added) {
        report.places.emplace_back();
        report.places.back().place = record.place;
    }
    PlaceScans& place = report.places[found->second];
    // Counts well-formed rows over all places, associated ones included, so a smaller number means
    // earlier in the file.
    const std::uint64_t order = report.rows++;
    if (record.associated) {
        // The last associated row of a place decides its channel. Since a later row can still
        // change it, sightings are kept for every channel and filtered in strongest_foreign, once
        // the file is read.
        place.connected_channel = record.channel;
        // Unrelated hidden networks share this text, so taking it as an own name would drop all of
        // them from the foreign ones.
        if (record.ssid != "(hidden)") place.own_ssids.insert(record.ssid);
        return;
    }
    // A repeated sighting keeps its first_row and can only raise its signal: -70, then -60, then
    // -80 leaves -60.
    const auto [sighting, first] = place.sightings.try_emplace(
        SightingKey{record.channel, record.bssid, record.ssid}, Sighting{order, record.signal_dbm});
    if (!first && stronger(record.signal_dbm, sighting->second.signal_dbm))
        sighting->second.signal_dbm = record.signal_dbm;
}

std::vector<ForeignNetwork> strongest_foreign(const PlaceScans& place) {
    // Each BSSID once, under the name it was first heard with, at its strongest.
    struct Heard {
        std::uint64_t first_row;
        ForeignNetwork network;
    };
    std::unordered_map<std::string, Heard> by_bssid;
    for (const auto& [key, sighting] : place.sightings) {
        // Comparing names as well as leaving out associated rows drops the other access points of
        // the place's own network.
        if (key.channel != place.connected_channel || place.own_ssids.count(key.ssid)) continue;
        const auto [heard, added] = by_bssid.try_emplace(
            key.bssid, Heard{sighting.first_row, {key.bssid, key.ssid, sighting.signal_dbm}});
        if (added) continue;
        Heard& known = heard->second;
        // The map is walked in no particular order, so the lowest row number picks the name: a
        // BSSID heard as "(hidden)" in row 3 and "cafe" in row 8 stays "(hidden)", whichever comes
        // up first.
        if (sighting.first_row < known.first_row) {
            known.first_row = sighting.first_row;
            known.network.ssid = key.ssid;
        }
        if (stronger(sighting.signal_dbm, known.network.signal_dbm))
            known.network.signal_dbm = sighting.signal_dbm;
    }
    std::vector<Heard> heard;
    heard.reserve(by_bssid.size());
    for (auto& entry : by_bssid) heard.push_back(std::move(entry.second));
    // Strongest first; among equals, the one heard first.
    std::sort(heard.begin(), heard.end(), [](const Heard& a, const Heard& b) {
        // Asking both ways finds equal signals, two unknown ones included. A row starts at most
        // one sighting, so first_row never ties and the output does not depend on the hash map's
        // order.
        if (stronger(a.network.signal_dbm, b.network.signal_dbm)) return true;
        if (stronger(b.network.signal_dbm, a.network.signal_dbm)) return false;
        return a.first_row < b.first_row;
    });
    std::vector<ForeignNetwork> found;
    for (std::size_t i = 0; i < heard.size() && i < report_foreign_networks; ++i)
        found.push_back(std::move(heard[i].network));
    return found;
}

// The header's spacing follows place_width and channel_width plus one blank each: "place" is
// padded to 17 characters and "channel" to 10. A changed width needs a changed header.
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
    // Other stat failures go on to open_report_input, which supplies the reason for the message.
    if (stat(path.c_str(), &status) != 0 && errno == ENOENT) return 0;
    std::string reason;
    const int fd = open_report_input(path, reason);
    if (fd < 0) return cannot_read(reason);
    // Read as the readings file is: the header and each row with a bound, a row at a time.
    LineReader reader(fd);
    std::string line;
    const ReadLine first = reader.next(tilekit::csv_first_line_limit, line);
    // An overlong or unreadable first line counts as no header too, so its text is never taken for
    // one.
    const bool has_header = first == ReadLine::line && line == scan_file_header;
    ScanReport report;
    ReadLine read = first;
    long first_line = 0;
    // Without a header the loop does not run: `read` keeps the result of the first line and `line`
    // its text, and the checks below need both. An overlong record is counted as malformed and
    // reading goes on.
    while (has_header && (read = next_report_record(reader, line, first_line)) != ReadLine::end &&
           read != ReadLine::failed) {
        if (read == ReadLine::too_long)
            count_malformed(report.malformed, first_line, too_long_reason());
        else if (!line.empty())
            add_scan_row(report, line, first_line);
    }
    // Nothing returns between the open and this point, so the descriptor is closed on every path.
    close(fd);
    // Tested before the empty and header cases, so that a read error on the first line is not
    // reported as a wrong header. EIO stands in when the reader holds no error number.
    if (read == ReadLine::failed)
        return cannot_read(std::strerror(reader.error() ? reader.error() : EIO));
    if (first == ReadLine::end) {
        std::fprintf(err, "error: scan file %s is empty\n", path.c_str());
        return 2;
    }
    if (!has_header) {
        const std::string shown = tilekit::printable_excerpt(line);
        std::fprintf(err, "error: scan file %s has header '%s', expected '%s'\n", path.c_str(),
                     shown.c_str(), scan_file_header);
        return 2;
    }
    // The section is printed and flushed before the note, which keeps their order when `out` and
    // `err` share a terminal.
    std::fputs(format_scan_report(report).c_str(), out);
    std::fflush(out);
    if (report.malformed.count > 0)
        std::fprintf(err, "report: %s\n", malformed_note(report.malformed, "scan row(s)").c_str());
    return 0;
}

}  // namespace airplot

// SPDX-License-Identifier: MIT
#pragma once

// What each column of the survey's files may hold, as the report reads them back: one table
// per file, in the header's order. A row whose field does not read as its column's kind, or
// lies outside the kind's range, is malformed; a new column is a new entry.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace airplot {

enum class ColumnKind {
    text,        // anything
    timestamp,   // 2026-12-22T09:15:02.481Z
    count,       // a whole number 0..4294967295 (the kernel's 32-bit counters)
    level,       // the signal level in dBm, -256..63: every value the wireless table's byte gives
    dbm,         // another figure in dBm, -256..127: a signed byte too
    percent,     // 0..100
    frequency,   // MHz, the centre frequency of a channel (channels.h)
    channel,     // a channel number of some band (of the row's band: checked by the row)
    band,        // "2.4", "5" or "6"
    width,       // MHz, 1..320
    bitrate,     // Mb/s, 0..100000, with decimals
    round_trip,  // ms, 0 up to the echo timeout, with decimals
    share,       // a percentage with decimals, 0..100
    bssid,       // six pairs of hex digits, "a4:2b:b0:11:22:ff"
    quality,     // a word of report_qualities
    yes_no,      // "yes" or "no"
};

struct ColumnRule {
    std::string_view name;
    ColumnKind kind;
    bool required = false;  // an empty field is malformed too
};

// The readings file's columns: readings_columns of them, the first readings_columns_old in
// the older files.
std::span<const ColumnRule> readings_file_columns();

// The scan file's columns.
std::span<const ColumnRule> scan_file_columns();

// The column names joined by commas: the header of a file with these columns.
std::string header_of(std::span<const ColumnRule> columns);

// Splits a record (csv_file.h) into `fields`. Empty when it gives `columns` fields; else why
// not: "a double quote out of place", "10 fields where the header has 24".
std::string split_row(std::string_view row, std::size_t columns, std::vector<std::string>& fields);

// Checks each of `fields` against the rule of its column (`columns` has one per field) and
// puts the number each numeric one reads as into `numbers` (none for an empty or a text
// field). Empty when every field fits; else why the first one does not, naming its column and
// showing its value as printable_excerpt does, cut to 20 characters: "level_dbm 99999 outside
// -256..63", "bssid 'x' is not six hex pairs".
std::string first_misfit(const std::vector<std::string>& fields,
                         std::span<const ColumnRule> columns,
                         std::vector<std::optional<double>>& numbers);

// The six bytes of a BSSID that first_misfit accepted, as one number.
std::uint64_t bssid_number(std::string_view bssid);

// "a4:2b:b0:11:22:ff": the BSSID of bssid_number, in lower case.
std::string bssid_text(std::uint64_t number);

}  // namespace airplot

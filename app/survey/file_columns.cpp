// SPDX-License-Identifier: MIT
#include "app/survey/file_columns.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/ping/echo_tracker.h"
#include "app/radio/channels.h"
#include "app/survey/survey_report.h"
#include "toolkit/record/csv_file.h"
#include "toolkit/record/printable_text.h"

namespace airplot {
namespace {

using Kind = ColumnKind;

// Judges the fields of a survey CSV row by tables with one rule per column. A row passes through
// split_row, which cuts it and checks the number of fields, then through first_misfit, which hands
// each filled field to misfit together with the rule at the same position and keeps the numbers
// read. header_of builds the header line from the same kind of table, so position ties header,
// field and rule together. An entry put in the middle would shift the rule of each later column,
// and a file that has only the first columns is judged by the front of the table.
constexpr ColumnRule readings_rules[] = {
    {"timestamp", Kind::timestamp, true},
    {"place", Kind::text},
    {"interface", Kind::text},
    {"sample", Kind::count, true},
    {"level_dbm", Kind::level},
    {"link_percent", Kind::percent},
    {"quality", Kind::quality, true},
    {"bssid", Kind::bssid},
    {"freq_mhz", Kind::frequency},
    {"bitrate_mbps", Kind::bitrate},
    // The link's details, in the files that have them.
    {"ssid", Kind::text},
    {"channel", Kind::channel},
    {"band_ghz", Kind::band},
    {"width_mhz", Kind::width},
    {"signal_avg_dbm", Kind::dbm},
    {"beacon_dbm", Kind::dbm},
    {"rx_bitrate_mbps", Kind::bitrate},
    {"expected_mbps", Kind::bitrate},
    {"tx_packets", Kind::count},
    {"tx_retries", Kind::count},
    {"tx_failed", Kind::count},
    {"beacon_loss", Kind::count},
    {"noise_dbm", Kind::dbm},
    {"busy_percent", Kind::percent},
    // The echo figures, in the newest files.
    {"gateway_rtt_ms", Kind::round_trip},
    {"gateway_loss_percent", Kind::share},
    {"internet_rtt_ms", Kind::round_trip},
    {"internet_loss_percent", Kind::share},
};

// Only the entries marked true refuse an empty field; in the others an empty field passes unread.
constexpr ColumnRule scan_rules[] = {
    {"timestamp", Kind::timestamp, true},
    {"place", Kind::text},
    {"bssid", Kind::bssid, true},
    {"ssid", Kind::text},
    {"freq_mhz", Kind::frequency, true},
    {"channel", Kind::channel},
    {"band_ghz", Kind::band},
    {"signal_dbm", Kind::level},
    {"security", Kind::text},
    {"associated", Kind::yes_no, true},
};

// A value as a message shows it.
constexpr std::size_t shown_value_characters = 20;

struct Range {
    double low, high;
};

// The range of a numeric kind.
std::optional<Range> range_of(Kind kind) {
    // Frequencies and channels have no entry, since number_misfit looks them up as channels
    // instead. Any other numeric kind needs a case here, because number_misfit dereferences the
    // result without a test.
    switch (kind) {
        case Kind::count:
            return Range{0, 4294967295.0};
        case Kind::level:
            return Range{-256, 63};
        case Kind::dbm:
            return Range{-256, 127};
        case Kind::percent:
            return Range{0, 100};
        case Kind::width:
            return Range{1, 320};
        case Kind::bitrate:
            return Range{0, 100000};
        case Kind::round_trip:
            return Range{0, echo_timeout_seconds * 1000.0};
        case Kind::share:
            return Range{0, 100};
        default:
            return std::nullopt;
    }
}

// Too large is kept apart from not a number so that a long run of digits is reported as outside
// its range, not as unreadable text.
enum class Read { number, too_large, not_a_number };

// from_chars takes a leading minus but no plus sign or space, and stops at the first character
// that does not belong.
Read whole_number(std::string_view text, long long& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // Leftover text is tested before overflow: from_chars moves past all the digits even when they
    // overflow, so twenty nines followed by "x" are no number, while the digits alone are too
    // large.
    if (result.ptr != end || text.empty()) return Read::not_a_number;
    if (result.ec == std::errc::result_out_of_range) return Read::too_large;
    return result.ec == std::errc() ? Read::number : Read::not_a_number;
}

// A decimal as the program writes one ("54.0"), or in any plain form with an exponent: no
// space, sign "+", hexadecimal, "inf" or "nan". A result too small for a double is that small
// number, not an error.
bool decimal_number(std::string_view text, double& value) {
    std::size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
    std::size_t digits = 0;
    // Moves the shared index past a run of digits and returns how many there were.
    auto take_digits = [&] {
        std::size_t taken = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++taken;
        return taken;
    };
    digits += take_digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits += take_digits();
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
    // "-" do not.
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        // An exponent needs digits of its own: "1e" and "1e+" are refused.
        if (take_digits() == 0) return false;
    }
    if (i != text.size()) return false;
    // strtod reads up to a terminating null, which a string_view need not have, hence the copy.
    const std::string copy(text);
    value = std::strtod(copy.c_str(), nullptr);
    return true;  // past a double's largest: infinite, and so outside every range
}

bool hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool six_hex_pairs(std::string_view text) {
    if (text.size() != 17) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Every third character, at index 2, 5, 8, 11 and 14, is a colon; the other twelve are hex
        // digits of either case.
        const bool ok = i % 3 == 2 ? text[i] == ':' : hex_digit(text[i]);
        if (!ok) return false;
    }
    return true;
}

// "2026-12-22T09:15:02.481Z": digits where the pattern has them, the separators as they are.
bool valid_timestamp(std::string_view text) {
    // Each "d" stands for a digit and every other character for itself. Only the shape is
    // compared, not the calendar.
    constexpr std::string_view pattern = "dddd-dd-ddTdd:dd:dd.dddZ";
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == 'd' ? !digit : text[i] != pattern[i]) return false;
    }
    return true;
}

// One band is enough here, as the check sees a single field and not the band its row names.
bool some_band_has(int number) {
    for (const WifiBand band : {WifiBand::ghz_2_4, WifiBand::ghz_5, WifiBand::ghz_6})
        if (is_channel(band, number)) return true;
    return false;
}

std::string quoted(std::string_view value) {
    std::string text(1, '\'');
    text += tilekit::printable_excerpt(value, shown_value_characters);
    text += '\'';
    return text;
}

std::string bound_text(double bound) {
    char text[32];
    // Without decimals, as the bounds are whole: std::to_string would give "320.000000".
    std::snprintf(text, sizeof text, "%.0f", bound);
    return text;
}

// Why a whole number or decimal `text` is outside `rule`'s kind; empty when it is inside.
std::string number_misfit(const ColumnRule& rule, std::string_view text, double read) {
    const std::string shown = tilekit::printable_excerpt(text, shown_value_characters);
    // An infinite value equals its own floor and so counts as whole. The bounds below therefore
    // have to be tested before the cast to int, which is undefined for a value an int cannot hold.
    const bool whole = read == std::floor(read);
    if (rule.kind == Kind::frequency) {
        const bool real =
            whole && read >= 0 && read <= 100000 && channel_at(static_cast<int>(read));
        return real ? "" : std::string(rule.name) + " " + shown + " is not a channel's frequency";
    }
    if (rule.kind == Kind::channel) {
        const bool real =
            whole && read >= 0 && read <= 255 && some_band_has(static_cast<int>(read));
        return real ? "" : std::string(rule.name) + " " + shown + " is not a channel";
    }
    // The kinds that get this far all have an entry in range_of: misfit has returned for the
    // textual ones, and the two branches above for frequency and channel.
    const Range range = *range_of(rule.kind);
    // Both ends belong to the range: a width of 320 fits, and 400 gives "width_mhz 400 outside
    // 1..320".
    if (read >= range.low && read <= range.high) return "";
    return std::string(rule.name) + " " + shown + " outside " + bound_text(range.low) + ".." +
           bound_text(range.high);
}

// Why `text` is no value of `rule`'s kind; empty when it is one. Fills `number` for a numeric
// kind. The message is only built for a misfit: this runs for every field of every row.
std::string misfit(const ColumnRule& rule, std::string_view text, std::optional<double>& number) {
    auto is_not = [&](const char* what) {
        return std::string(rule.name) + " " + quoted(text) + " is not " + what;
    };
    // The textual kinds return from inside the switch and leave `number` empty; the numeric ones
    // fall out of it to be read below.
    switch (rule.kind) {
        case Kind::text:
            return "";
        case Kind::timestamp:
            return valid_timestamp(text) ? "" : is_not("a time stamp");
        case Kind::bssid:
            return six_hex_pairs(text) ? "" : is_not("six hex pairs");
        case Kind::band:
            return band_named(text) ? "" : is_not("2.4, 5 or 6");
        case Kind::yes_no:
            return text == "yes" || text == "no" ? "" : is_not("yes or no");
        case Kind::quality: {
            const bool known = std::find(report_qualities.begin(), report_qualities.end(), text) !=
                               report_qualities.end();
            return known ? "" : is_not("a quality word");
        }
        default:
            break;
    }
    double read = 0;
    // The kinds that may have decimals. A new one has to be named here too, or "54.0" would go to
    // whole_number and be refused as not a number.
    if (rule.kind == Kind::bitrate || rule.kind == Kind::round_trip || rule.kind == Kind::share) {
        if (!decimal_number(text, read)) return is_not("a number");
    } else {
        long long whole = 0;
        const Read outcome = whole_number(text, whole);
        if (outcome == Read::not_a_number) return is_not("a number");
        // An overflowing whole number becomes an infinity of its sign, which number_misfit then
        // finds outside every range: a level of minus twenty nines lies below -256. text[0]
        // exists, since an empty text was not a number.
        read = outcome == Read::too_large ? (text[0] == '-' ? -HUGE_VAL : HUGE_VAL)
                                          : static_cast<double>(whole);
    }
    // Set before the range is checked, so a number outside its range is stored as well; the
    // returned text alone tells whether it fits.
    number = read;
    return number_misfit(rule, text, read);
}

}  // namespace

// The span views a table that lasts as long as the program, so callers may keep it.
std::span<const ColumnRule> readings_file_columns() {
    return readings_rules;
}

std::span<const ColumnRule> scan_file_columns() {
    return scan_rules;
}

std::string header_of(std::span<const ColumnRule> columns) {
    std::string header;
    for (const ColumnRule& column : columns) {
        // The header is empty only before the first name, so this puts commas between names and
        // none at the front.
        if (!header.empty()) header += ',';
        header += column.name;
    }
    return header;
}

std::string split_row(std::string_view row, std::size_t columns, std::vector<std::string>& fields) {
    if (!tilekit::split_csv_fields(row, fields)) return "a double quote out of place";
    if (fields.size() == columns) return "";
    return std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
           " where the header has " + std::to_string(columns);
}

std::string first_misfit(const std::vector<std::string>& fields,
                         std::span<const ColumnRule> columns,
                         std::vector<std::optional<double>>& numbers) {
    // Clears what an earlier row left in a reused vector. Fields after the first misfit stay
    // without a number.
    numbers.assign(fields.size(), std::nullopt);
    for (std::size_t i = 0; i < fields.size() && i < columns.size(); ++i) {
        // An empty optional field is skipped before misfit sees it, so it counts as no value and
        // not as zero.
        if (fields[i].empty()) {
            if (columns[i].required) return std::string(columns[i].name) + " is empty";
            continue;
        }
        std::string why = misfit(columns[i], fields[i], numbers[i]);
        if (!why.empty()) return why;
    }
    return "";
}

std::uint64_t bssid_number(std::string_view bssid) {
    std::uint64_t number = 0;
    // Steps over two digits and their separator. "a4:2b" gives 0xa4 = 164, then 164 * 256 + 43 =
    // 42027; upper and lower case digits give the same number.
    for (std::size_t i = 0; i + 1 < bssid.size(); i += 3) {
        unsigned pair = 0;
        std::from_chars(bssid.data() + i, bssid.data() + i + 2, pair, 16);
        number = number << 8 | pair;
    }
    return number;
}

std::string bssid_text(std::uint64_t number) {
    // Seventeen characters and the terminating null. Each byte is masked to two digits, and bits
    // above the lowest 48 are dropped.
    char text[18];
    std::snprintf(
        text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x",
        static_cast<unsigned>(number >> 40 & 0xff), static_cast<unsigned>(number >> 32 & 0xff),
        static_cast<unsigned>(number >> 24 & 0xff), static_cast<unsigned>(number >> 16 & 0xff),
        static_cast<unsigned>(number >> 8 & 0xff), static_cast<unsigned>(number & 0xff));
    return text;
}

}  // namespace airplot

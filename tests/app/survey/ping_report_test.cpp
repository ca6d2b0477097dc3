// SPDX-License-Identifier: MIT
// The readings file's echo columns as the run writes them and the report reads them back, the
// rows whose figures do not read, and the report's table of them per place with its verdict.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/survey/ping_columns.h"
#include "app/survey/readings_log.h"
#include "app/survey/survey_report.h"
#include "tests/support/files.h"
#include "tests/support/output_capture.h"

namespace {

namespace ts = testing_support;
using airplot::PingColumns;
using airplot::PingFigures;
using airplot::TargetSecond;

constexpr std::int64_t kNoon = 1797940800000;  // 2026-12-22T12:00:00.000Z

// A reading's row of the newest file with `ping` as its last four fields.
std::string row_with_echo_fields(const std::string& ping) {
    airplot::Sample reading;
    reading.interface = "wlan0";
    reading.level = -60;
    reading.link = 50;
    // Written with the 24 link columns only, so that the echo fields can be any text, including
    // text ping_fields would not produce. A well-formed `ping` holds three commas and brings the
    // row to 28 fields.
    std::string row =
        airplot::readings_row(kNoon, "hall", "wlan0", 1, &reading, airplot::readings_columns_link);
    row.pop_back();  // the line feed
    return row + "," + ping;
}

TEST(EchoColumns, AsWrittenAndReadBack) {
    struct Case {
        const char* what;
        std::optional<PingFigures> second;  // none: a gap
        const char* fields;
        // What comes back is the rounded text, not the original figure: 3.24 is written as 3.2 and
        // read as 3.2.
        PingColumns read;
    };
    // Loss is the share of lost requests: 1 of 5 gives 20.0 and 1 of 6 gives 16.7. With every
    // request lost there is no round trip time, so that field is empty while the loss is 100.0.
    // With no requests there is no share to form, and both fields stay empty. A gap, nothing
    // pinged and no request yet thus all read back alike.
    const std::vector<Case> cases = {
        {"a gap", std::nullopt, ",,,", {}},
        {"nothing pinged", PingFigures{}, ",,,", {}},
        {"the gateway alone",
         PingFigures{TargetSecond{5, 1, 3.24}, std::nullopt},
         "3.2,20.0,,",
         {3.2, 20.0, std::nullopt, std::nullopt}},
        {"every request lost, and a share that is not a fifth",
         PingFigures{TargetSecond{5, 5, std::nullopt}, TargetSecond{6, 1, 18.35}},
         ",100.0,18.4,16.7",
         {std::nullopt, 100.0, 18.4, 16.7}},
        {"no request yet", PingFigures{TargetSecond{0, 0, std::nullopt}, std::nullopt}, ",,,", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null pointer stands for a gap; otherwise the pointer leads into the optional held by
        // the case.
        const std::string fields = airplot::ping_fields(c.second ? &*c.second : nullptr);
        EXPECT_EQ(fields, c.fields);
        airplot::ReadingsRecord read;
        // Filled beforehand so that empty fields have to clear old figures; a parser that merely
        // skipped them would leave 1.0 behind.
        read.ping = {1.0, 1.0, 1.0, 1.0};
        ASSERT_TRUE(airplot::parse_readings_record(row_with_echo_fields(fields), read,
                                                   airplot::readings_columns));
        EXPECT_EQ(read.ping, c.read);
    }
}

// Figures must be plain decimals: the leading blank, the hexadecimal form and nan are refused,
// though strtod would accept them. A round trip time needs its loss beside it, but a loss may
// stand alone, as when every request is lost. The case with five echo fields makes 24 + 5 = 29.
TEST(EchoColumns, FiguresThatDoNotRead) {
    const struct {
        const char* fields;
        const char* why;
    } cases[] = {
        {"1000.1,0,,", "gateway_rtt_ms 1000.1 outside 0..1000"},
        {"-1.0,0,,", "gateway_rtt_ms -1.0 outside 0..1000"},
        {",100.5,,", "gateway_loss_percent 100.5 outside 0..100"},
        {"3.2,,,", "gateway_rtt_ms without gateway_loss_percent"},
        {",,4.0,", "internet_rtt_ms without internet_loss_percent"},
        {" 5,0,,", "gateway_rtt_ms ' 5' is not a number"},
        {"0x10,0,,", "gateway_rtt_ms '0x10' is not a number"},
        {"1.2.3,0,,", "gateway_rtt_ms '1.2.3' is not a number"},
        {"nan,0,,", "gateway_rtt_ms 'nan' is not a number"},
        {",,,x", "internet_loss_percent 'x' is not a number"},
        {",,,,5", "29 fields where the header has 28"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        airplot::ReadingsRecord read;
        std::string why;
        EXPECT_FALSE(airplot::parse_readings_record(row_with_echo_fields(c.fields), read,
                                                    airplot::readings_columns, &why));
        EXPECT_EQ(why, c.why);
    }
    airplot::ReadingsRecord read;
    // The limits themselves are allowed, and figures without a decimal point read too. The reason
    // argument may be left out.
    EXPECT_TRUE(airplot::parse_readings_record(row_with_echo_fields("0,0,1000.0,100"), read,
                                               airplot::readings_columns));
    EXPECT_EQ(read.ping, (PingColumns{0.0, 0.0, 1000.0, 100.0}));
    // A gap has no figures.
    std::string gap =
        airplot::readings_row(kNoon, "hall", "wlan0", 1, nullptr, airplot::readings_columns_link);
    gap.pop_back();
    std::string why;
    EXPECT_FALSE(
        airplot::parse_readings_record(gap + ",2.0,0.0,,", read, airplot::readings_columns, &why));
    EXPECT_EQ(why, "gateway_rtt_ms given where quality is none");
}

struct Report {
    // Starts at a value the tests do not expect, so that only a finished run can give 0.
    int status = -1;
    std::string out, err;
};

Report report_of(const std::string& content) {
    ts::TempDir dir;
    ts::write_file(dir.file("r.csv"), content);
    // Two separate captures, so that a test can require standard error to be empty while the
    // report goes to the other stream.
    ts::OutputCapture out, err;
    Report r;
    r.status = airplot::run_report(dir.file("r.csv"), out.file(), err.file());
    r.out = out.take();
    r.err = err.take();
    return r;
}

// Rows are one second apart by sample number. A null `ping` still gives all 28 columns, with the
// last four empty.
std::string row(const char* place, long sample, int level, const PingFigures* ping) {
    airplot::Sample reading;
    reading.interface = "wlan0";
    reading.level = level;
    reading.link = 50;
    return airplot::readings_row(kNoon + sample * 1000, place, "wlan0", sample, &reading,
                                 airplot::readings_columns, ping);
}

TEST(PingReport, ATablePerPlaceAfterTheOthersThenTheVerdict) {
    // For the gateway, 2, 4 and 6 ms give a median of 4.0. The next figure, 5.8, lies at 0.95 of
    // the two steps between them: 4 + 0.9 * 2. One request lost of 15 is 6.7%. The internet times
    // are out of order, so they must be sorted to give 20.0 and 29.0.
    const PingFigures seconds[] = {{TargetSecond{5, 0, 2.0}, TargetSecond{5, 0, 10.0}},
                                   {TargetSecond{5, 0, 4.0}, TargetSecond{5, 0, 30.0}},
                                   {TargetSecond{5, 1, 6.0}, TargetSecond{5, 0, 20.0}}};
    const std::string header = std::string(airplot::readings_header) + "\n";
    std::string content = header;
    for (long i = 0; i < 3; ++i) content += row("kitchen", i, -50, &seconds[i]);
    // A place measured without --ping, with a gap.
    content += row("garage", 3, -80, nullptr);
    content += airplot::readings_row(kNoon, "garage", "wlan0", 4, nullptr);
    const Report r = report_of(content);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The verdict counts the three kitchen rows with echo figures, not the garage rows, which have
    // none. Such a place still gets a line, of dashes.
    const std::string table = std::string("\n") + airplot::ping_table_header +
                              "kitchen                     4.0             5.8          6.7%"
                              "             20.0             29.0           0.0%\n"
                              "garage                        -               -             -"
                              "                -                -              -\n"
                              "cause: too few readings to tell (3)\n";
    // Needed before the subtraction below, which would wrap round for shorter output and make
    // substr throw.
    ASSERT_GE(r.out.size(), table.size());
    EXPECT_EQ(r.out.substr(r.out.size() - table.size()), table) << r.out;
    // The first table is as it always was.
    EXPECT_EQ(r.out.rfind(airplot::report_header, 0), 0u);

    // No table where no row has figures, under either newer header; a 24-column file reads.
    const std::string unpinged = row("kitchen", 0, -50, nullptr);
    const std::string link_header = std::string(airplot::readings_header_link_columns) + "\n";
    // The last five characters are the four commas before the empty echo fields and the line feed;
    // without them 24 columns remain.
    const std::string link_row = unpinged.substr(0, unpinged.size() - 5) + "\n";
    for (const std::string& file : {header + unpinged, link_header + link_row}) {
        const Report plain = report_of(file);
        EXPECT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(plain.err, "");
        EXPECT_NE(plain.out.find("kitchen                 1     0   -50"), std::string::npos)
            << plain.out;
        EXPECT_EQ(plain.out.find("gateway_ms_p50"), std::string::npos) << plain.out;
        EXPECT_EQ(plain.out.find("cause:"), std::string::npos) << plain.out;
    }
}

TEST(PingReport, RowsWhoseFiguresDoNotFitAreMalformed) {
    const PingFigures figures{TargetSecond{5, 0, 2.0}, std::nullopt};
    const std::string good = row("hall", 0, -50, &figures);
    const std::string gap = airplot::readings_row(kNoon, "hall", "wlan0", 1, nullptr);
    const std::string header = std::string(airplot::readings_header) + "\n";
    const std::string cut = good.substr(0, good.size() - 5) + "\n";  // 24 fields
    // Dropping three commas and the line feed keeps the comma after column 24, so the figures land
    // in the echo columns and the field count stays right.
    const std::string gap_with_figures = gap.substr(0, gap.size() - 4) + "2.0,0.0,,\n";
    // The ten characters removed are "2.0,0.0,," and the line feed, which is all of the echo
    // fields.
    const std::string out_of_range = good.substr(0, good.size() - 10) + "1500.0,0.0,,\n";
    const Report r = report_of(header + good + cut + gap_with_figures + out_of_range);
    EXPECT_EQ(r.status, 0);
    // Malformed rows leave the status at 0. The header counts as row 1 and the good row as row 2,
    // so the first bad one is row 3. Taking five characters off the good row leaves "2.0,0" after
    // the 24 link columns, hence 26 fields. Only the first reason is given.
    EXPECT_EQ(r.err, "report: 3 malformed row(s) skipped (first: row 3, 26 fields where the header "
                     "has 28)\n")
        << r.out;
    EXPECT_NE(r.out.find("hall                    1     0   -50"), std::string::npos) << r.out;
}

}  // namespace

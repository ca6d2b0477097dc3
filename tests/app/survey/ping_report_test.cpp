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

std::vector<std::string> split(const std::string& fields) {
    std::vector<std::string> split;
    tilekit::split_csv_fields(fields, split);
    return split;
}

TEST(EchoColumns, AsWrittenAndReadBack) {
    struct Case {
        const char* what;
        std::optional<PingFigures> second;  // none: a gap
        const char* fields;
        PingColumns read;
    };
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
        const std::string fields = airplot::ping_fields(c.second ? &*c.second : nullptr);
        EXPECT_EQ(fields, c.fields);
        PingColumns read{1.0, 1.0, 1.0, 1.0};
        ASSERT_TRUE(airplot::read_ping_fields(split(fields), read));
        EXPECT_EQ(read, c.read);
    }
}

TEST(EchoColumns, FiguresThatDoNotRead) {
    for (const char* fields :
         {"1000.1,0,,", "-1.0,0,,", "3.2,,,", ",,4.0,", ",100.5,,", "1e2,0,,", " 5,0,,", "5.,0,,",
          ".5,0,,", "0x10,0,,", "1.2.3,0,,", "nan,0,,", ",,,x", ",,,,5"}) {
        SCOPED_TRACE(fields);
        PingColumns read{1.0, 1.0, 1.0, 1.0};
        EXPECT_FALSE(airplot::read_ping_fields(split(fields), read));
        EXPECT_EQ(read, (PingColumns{1.0, 1.0, 1.0, 1.0}));  // untouched
    }
    PingColumns read;
    EXPECT_TRUE(airplot::read_ping_fields(split("0,0,1000.0,100"), read));
    EXPECT_EQ(read, (PingColumns{0.0, 0.0, 1000.0, 100.0}));
}

struct Report {
    int status = -1;
    std::string out, err;
};

Report report_of(const std::string& content) {
    ts::TempDir dir;
    ts::write_file(dir.file("r.csv"), content);
    ts::OutputCapture out, err;
    Report r;
    r.status = airplot::run_report(dir.file("r.csv"), out.file(), err.file());
    r.out = out.take();
    r.err = err.take();
    return r;
}

std::string row(const char* place, long sample, int level, const PingFigures* ping) {
    airplot::Sample reading;
    reading.interface = "wlan0";
    reading.level = level;
    reading.link = 50;
    return airplot::readings_row(kNoon + sample * 1000, place, "wlan0", sample, &reading,
                                 airplot::readings_columns, ping);
}

TEST(PingReport, ATablePerPlaceAfterTheOthersThenTheVerdict) {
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
    const std::string table = std::string("\n") + airplot::ping_table_header +
                              "kitchen                     4.0             5.8          6.7%"
                              "             20.0             29.0           0.0%\n"
                              "garage                        -               -             -"
                              "                -                -              -\n"
                              "cause: too few readings to tell (3)\n";
    ASSERT_GE(r.out.size(), table.size());
    EXPECT_EQ(r.out.substr(r.out.size() - table.size()), table) << r.out;
    // The first table is as it always was.
    EXPECT_EQ(r.out.rfind(airplot::report_header, 0), 0u);

    // No table where no row has figures, under either newer header; a 24-column file reads.
    const std::string unpinged = row("kitchen", 0, -50, nullptr);
    const std::string link_header = std::string(airplot::readings_header_link_columns) + "\n";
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
    const std::string gap_with_figures = gap.substr(0, gap.size() - 4) + "2.0,0.0,,\n";
    const std::string out_of_range = good.substr(0, good.size() - 10) + "1500.0,0.0,,\n";
    const Report r = report_of(header + good + cut + gap_with_figures + out_of_range);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "report: 3 malformed row(s) skipped\n") << r.out;
    EXPECT_NE(r.out.find("hall                    1     0   -50"), std::string::npos) << r.out;
}

}  // namespace

// SPDX-License-Identifier: MIT
// The readings file: its rows for readings and gaps, the millisecond time stamps, opening
// under the exact header, and the rows a sampling run writes (live ticks only, never example
// data).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/sources/wireless.h"
#include "app/survey/readings_log.h"
#include "app/window/controls.h"
#include "tests/app/window/monitor_test_support.h"
#include "tests/support/files.h"

namespace {

namespace ts = testing_support;
using monitor_testing::MonitorFixture;

constexpr std::int64_t kMorning = 1797930902481;  // 2026-12-22T09:15:02.481Z

TEST(ReadingsTimestamp, UtcWithMilliseconds) {
    struct Case {
        std::int64_t unix_ms;
        const char* text;
    };
    // The time before 1970 needs division that rounds down: -1 ms belongs to second -1 with 999
    // ms, whereas plain integer division would give second 0 and a remainder of -1.
    const Case cases[] = {
        {kMorning, "2026-12-22T09:15:02.481Z"}, {0, "1970-01-01T00:00:00.000Z"},
        {999, "1970-01-01T00:00:00.999Z"},      {1000, "1970-01-01T00:00:01.000Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
    };
    for (const Case& c : cases) EXPECT_EQ(airplot::readings_timestamp(c.unix_ms), c.text);
}

// The percentage is the link value out of 70, rounded down: 54 gives 77 and 29 gives 41. Channel
// and band have no input of their own but follow from the frequency: 5180 gives 36 and 5, 2412
// gives 1 and 2.4, 5955 gives 1 and 6. Channel 1 occurs in two bands, so the band column is what
// tells them apart.
TEST(ReadingsRow, ReadingsAndGaps) {
    airplot::Sample table;  // the wireless table knows no BSSID, frequency or bitrate
    table.interface = "wlan0";
    table.link = 54;
    table.level = -56;
    airplot::Sample nl80211 = table;
    nl80211.bssid = "a4:2b:b0:11:22:ff";
    nl80211.freq_mhz = 5180;
    nl80211.bitrate_mbps = 866.7;
    airplot::Sample slow = nl80211;
    slow.level = -81;
    slow.link = 29;
    slow.bitrate_mbps = 6.0;
    airplot::Sample detailed = nl80211;
    detailed.freq_mhz = 5955;
    // Filled by position, so a member added or moved in the details shifts every value after it.
    // The run 9, 2, 8, 2 is set here but appears in no column of the expected row.
    detailed.details = {"home", 160, -57, -55, 780.0, 9, 2, 8, 2, 600.5, 120, 7, 1, 0, -92, 18};
    airplot::Sample comma = nl80211;
    comma.freq_mhz = 2412;
    // An unknown bitrate has to give an empty field, not 0.
    comma.bitrate_mbps.reset();
    comma.details.ssid = "Cafe, upstairs";
    // Quotes inside a field are doubled and the line break is kept, so this one row covers two
    // lines of the file.
    airplot::Sample quoted = comma;
    quoted.details.ssid = "say \"hi\"\nnow";
    struct Case {
        const char* what;
        std::string place;
        long sample;
        // Null makes the row a gap: level and percentage are empty and the quality is "none",
        // while place, interface and sample number are still written.
        const airplot::Sample* reading;
        const char* row;
    };
    const Case cases[] = {
        {"table reading", "kitchen", 0, &table,
         "2026-12-22T09:15:02.481Z,kitchen,wlan0,0,-56,77,good,,,,,,,,,,,,,,,,,,,,,\n"},
        {"nl80211 reading", "", 12, &nl80211,
         "2026-12-22T09:15:02.481Z,,wlan0,12,-56,77,good,a4:2b:b0:11:22:ff,5180,866.7,,36,5,,,,,,,,"
         ",,"
         ",,,,,\n"},
        {"weak", "attic", 3, &slow,
         "2026-12-22T09:15:02.481Z,attic,wlan0,3,-81,41,weak,a4:2b:b0:11:22:ff,5180,6.0,,36,5,,,,,,"
         ",,,,,,,,,\n"},
        {"every detail", "hall", 4, &detailed,
         "2026-12-22T09:15:02.481Z,hall,wlan0,4,-56,77,good,a4:2b:b0:11:22:ff,5955,866.7,home,1,6,"
         "160,-57,-55,780.0,600.5,120,7,1,0,-92,18,,,,\n"},
        {"an SSID with a comma", "hall", 4, &comma,
         "2026-12-22T09:15:02.481Z,hall,wlan0,4,-56,77,good,a4:2b:b0:11:22:ff,2412,,\"Cafe, "
         "upstairs\",1,2.4,,,,,,,,,,,,,,,\n"},
        {"an SSID with quotes and a line break", "hall", 4, &quoted,
         "2026-12-22T09:15:02.481Z,hall,wlan0,4,-56,77,good,a4:2b:b0:11:22:ff,2412,,\"say "
         "\"\"hi\"\"\nnow\",1,2.4,,,,,,,,,,,,,,,\n"},
        {"gap", "kitchen", 7, nullptr,
         "2026-12-22T09:15:02.481Z,kitchen,wlan0,7,,,none,,,,,,,,,,,,,,,,,,,,,\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(airplot::readings_row(kMorning, c.place, "wlan0", c.sample, c.reading), c.row);
        // Under the older headers: the first 24 columns (the echo figures' are empty here), or
        // the first ten alone.
        std::string row = c.row;
        // The five characters taken off are the four commas before the empty echo fields and the
        // line feed.
        EXPECT_EQ(airplot::readings_row(kMorning, c.place, "wlan0", c.sample, c.reading,
                                        airplot::readings_columns_link),
                  row.substr(0, row.size() - 5) + "\n");
        std::size_t end = 0;
        // Each pass moves `end` just past the next comma, so after ten it stands behind the tenth
        // field and `end - 1` drops that comma. Counting plain commas works because no case has
        // one in its first ten fields; the quoted SSID comes later.
        for (int comma = 0; comma < 10; ++comma) end = row.find(',', end) + 1;
        EXPECT_EQ(airplot::readings_row(kMorning, c.place, "wlan0", c.sample, c.reading,
                                        airplot::readings_columns_old),
                  row.substr(0, end - 1) + "\n");
    }
}

TEST(ReadingsLog, OpensUnderTheExactHeaderOnly) {
    const std::string header = std::string(airplot::readings_header) + "\n";
    struct Case {
        const char* what;
        std::optional<std::string> content;  // nullopt: no file yet
        bool opens;
        // Follows "readings file " and the path, which are known only once the temporary directory
        // exists.
        std::string error_tail;
        std::string details = ",,,,,,,,,,,,,,,,,,";  // what the row has after its first ten columns
        std::string note = "";                       // on standard error
    };
    const std::string older = std::string(airplot::readings_header_ten_columns) + "\n";
    const std::string link = std::string(airplot::readings_header_link_columns) + "\n";
    // The logged row fills seven columns, then has three commas plus `details`. Eighteen more
    // commas give 28 columns, fourteen give 24 and none gives ten, so an older file goes on with
    // its own width and gets a note. Any other header is refused.
    const Case cases[] = {
        {"new file", std::nullopt, true, ""},
        {"empty file", "", true, ""},
        {"same header",
         header + "2026-12-22T09:15:02.481Z,,wlan0,0,-56,77,good,,,,,,,,,,,,,,,,,,,,,\n", true, ""},
        {"the 24-column header",
         link + "2026-12-22T09:15:02.481Z,,wlan0,0,-56,77,good" + std::string(17, ',') + "\n", true,
         "", std::string(14, ','), "has the older 24-column header; writing those columns only\n"},
        {"the older header", older + "2026-12-22T09:15:02.481Z,,wlan0,0,-56,77,good,,,\n", true, "",
         "", "has the older ten-column header; writing those columns only\n"},
        {"the event log's header", "timestamp,app,event,rx_bytes,tx_bytes\n", false,
         " exists with different header 'timestamp,app,event,rx_bytes,tx_bytes', expected '" +
             std::string(airplot::readings_header) + "'; refusing to append/truncate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ts::TempDir dir;
        const std::string path = dir.file("survey/readings.csv");
        // Without content even the directory is missing, so opening the log has to create it as
        // well as the file.
        if (c.content) {
            std::filesystem::create_directory(dir.file("survey"));
            ts::write_file(path, *c.content);
        }
        airplot::ReadingsLog log;
        std::string error;
        ts::TempDir err_dir;
        std::FILE* err = std::fopen(err_dir.file("err").c_str(), "w+");
        ASSERT_NE(err, nullptr);
        EXPECT_EQ(airplot::open_readings_log(log, path, "hall", error, err), c.opens);
        // Closing flushes the stream; the note could otherwise still sit in its buffer when the
        // file is read.
        std::fclose(err);
        EXPECT_EQ(ts::read_file(err_dir.file("err")),
                  c.note.empty() ? "" : "airplot: readings file " + path + " " + c.note);
        if (!c.opens) {
            EXPECT_EQ(error, "readings file " + path + c.error_tail);
            // Reading the content is valid here because the one case that is refused has some.
            EXPECT_EQ(ts::read_file(path), *c.content);  // untouched
            continue;
        }
        airplot::Sample reading;
        reading.interface = "wlan0";
        reading.link = 70;
        reading.level = -40;
        airplot::log_reading(log, kMorning, "wlan0", 5, &reading);
        // The file is compared as a whole next, so it is closed first.
        tilekit::close_csv_file(log.file);
        // The header is written only to a new or empty file. Existing content must stay byte for
        // byte, with the new row after it.
        EXPECT_EQ(ts::read_file(path),
                  (c.content && !c.content->empty() ? *c.content : header) +
                      "2026-12-22T09:15:02.481Z,hall,wlan0,5,-40,100,excellent,,," + c.details +
                      "\n");
    }
}

// A window's run with its readings file in a temporary directory.
struct SurveyedMonitor : MonitorFixture {
    airplot::ReadingsLog log;
    // The tests advance this by hand, so time stamps do not depend on how fast they run.
    std::int64_t now_ms = kMorning;

    SurveyedMonitor() {
        std::string error;
        EXPECT_TRUE(airplot::open_readings_log(log, dir.file("readings.csv"), "hall", error))
            << error;
        // The run keeps the address of the log, and the clock below captures `this`, so the
        // fixture has to stay where it was built.
        window->run.readings = &log;
        window->run.wall_clock = [this] { return now_ms; };
    }
    // Read while the log is still open, so each row must have reached the file by the time its
    // tick returns.
    std::string rows() {
        const std::string text = ts::read_file(dir.file("readings.csv"));
        return text.substr(text.find('\n') + 1);
    }
};

// Starting the run already writes row 0, before any tick. A tick that finds no reading still takes
// a number and keeps the interface name, so the gaps are rows 1 and 2 and the returning reading is
// row 3. The uneven steps of 1001 and 999 ms show that the clock's own milliseconds are written,
// not a multiple of the interval.
TEST(ReadingsLog, EveryLiveTickWritesARowAndExampleDataNone) {
    SurveyedMonitor m;
    m.write_table({{"wlan0", 54, -56}});
    airplot::start_sampling(*m);
    m.now_ms += 1000;
    m.write_table({});
    airplot::sampling_tick(*m);
    m.now_ms += 1001;
    airplot::sampling_tick(*m);
    m.now_ms += 999;
    m.write_table({{"wlan0", 60, -48}});
    airplot::sampling_tick(*m);
    EXPECT_EQ(m.rows(),
              "2026-12-22T09:15:02.481Z,hall,wlan0,0,-56,77,good,,,,,,,,,,,,,,,,,,,,,\n"
              "2026-12-22T09:15:03.481Z,hall,wlan0,1,,,none,,,,,,,,,,,,,,,,,,,,,\n"
              "2026-12-22T09:15:04.482Z,hall,wlan0,2,,,none,,,,,,,,,,,,,,,,,,,,,\n"
              "2026-12-22T09:15:05.481Z,hall,wlan0,3,-48,85,excellent,,,,,,,,,,,,,,,,,,,,,\n");

    // Example data is not measured: "Show example data" and a failed Rescan write nothing.
    const std::string before = m.rows();
    airplot::show_example_data(*m);
    // The table has no eth9, so this rescan fails.
    m->entry.set_text("eth9");
    airplot::rescan(*m);
    EXPECT_EQ(m.rows(), before);
}

// A start that finds no reading leaves just the header. This differs from a tick that misses
// during a live run, which writes a gap row.
TEST(ReadingsLog, TheHeaderComesAtOnceAndNoRowWithoutAReading) {
    SurveyedMonitor m;  // no table at all
    airplot::start_sampling(*m);
    EXPECT_EQ(ts::read_file(m.dir.file("readings.csv")),
              std::string(airplot::readings_header) + "\n");
}

// The first start and its tick write two rows, three rescans with a tick each write six, and the
// last rescan one: samples 0 to 8. The clock is never moved, so the rows differ in their number
// alone.
TEST(ReadingsLog, ARescanNumbersOnInTheFileWhileTheWindowStartsAgain) {
    SurveyedMonitor m;
    m.write_table({{"wlan0", 54, -56}});
    airplot::start_sampling(*m);
    airplot::sampling_tick(*m);
    for (int rescan = 0; rescan < 3; ++rescan) {
        airplot::rescan(*m);
        airplot::sampling_tick(*m);
    }
    // Example data in between is written nowhere and takes no number.
    airplot::show_example_data(*m);
    airplot::rescan(*m);
    // The window's own rows start again at 0 with every run.
    EXPECT_EQ(ts::count_of(m.out.take(), "[0] wlan0 "), 6u);
    std::string expected;
    for (int sample = 0; sample < 9; ++sample)
        expected += "2026-12-22T09:15:02.481Z,hall,wlan0," + std::to_string(sample) +
                    ",-56,77,good,,,,,,,,,,,,,,,,,,,,,\n";
    EXPECT_EQ(m.rows(), expected);
}

}  // namespace
